/*
 * Keeps a local list of the compositor's windows, fed by Wayland events, and answers queries and
 * requests from it. The constructor binds the management global, whose listener adopts a handle
 * for an announced window; that handle's own events then fill in the pid, the parent and the end
 * of the initial state. A window stays hidden from queries until that state has come. Callers name
 * windows by local ids, looked up again at each request. Losing the connection empties the list.
 */
#include "plasmawindows.h"

#include "platform/procstat.h"
#include "platform/waylandconnection.h"

#include <algorithm>
#include <wayland-client.h>
#include "plasma-window-management-client-protocol.h"

namespace platform {

struct PlasmaWindows::PlasmaWindow
{
    PlasmaWindows *owner;
    // Taken from m_nextId and not reused, so a stale id cannot hit a newer window.
    uint64_t id;
    org_kde_plasma_window *handle;
    pid_t pid = 0;
    bool transient = false;
    bool complete = false; // its initial state came
};

namespace {

// The newest version whose events are all handled below.
constexpr uint32_t kMaxVersion = 16;

// Fits an event's signature by deduction. Unused events need a function too, since libwayland
// aborts when one arrives for a null slot.
template <typename... Args>
void ignore(void *, Args...)
{
}

} // namespace

struct PlasmaListeners
{
    using Window = PlasmaWindows::PlasmaWindow;

    static Window *of(void *data) { return static_cast<Window *>(data); }

    static void pidChanged(void *data, org_kde_plasma_window *, uint32_t pid)
    {
        of(data)->pid = pid_t(pid);
        // A pid that comes before the initial state is only stored; initialState announces the
        // window.
        if (of(data)->complete)
            emit of(data)->owner->windowsChanged();
    }

    static void parentWindow(void *data, org_kde_plasma_window *, org_kde_plasma_window *parent)
    {
        of(data)->transient = parent != nullptr;
    }

    static void initialState(void *data, org_kde_plasma_window *)
    {
        of(data)->complete = true;
        emit of(data)->owner->windowsChanged();
    }

    static void unmapped(void *data, org_kde_plasma_window *)
    {
        Window *window = of(data);
        // Saved first, because forget frees the record that data points to. The signal comes after
        // the removal, so a slot that asks for the list no longer finds this window.
        PlasmaWindows *owner = window->owner;
        owner->forget(window);
        emit owner->windowsChanged();
    }

    static constexpr org_kde_plasma_window_listener window = {
        .title_changed = ignore,
        .app_id_changed = ignore,
        .state_changed = ignore,
        .virtual_desktop_changed = ignore,
        .themed_icon_name_changed = ignore,
        .unmapped = unmapped,
        .initial_state = initialState,
        .parent_window = parentWindow,
        .geometry = ignore,
        .icon_changed = ignore,
        .pid_changed = pidChanged,
        .virtual_desktop_entered = ignore,
        .virtual_desktop_left = ignore,
        .application_menu = ignore,
        .activity_entered = ignore,
        .activity_left = ignore,
        .resource_name_changed = ignore,
    };

    static PlasmaWindows *owner(void *data) { return static_cast<PlasmaWindows *>(data); }

    // Before version 13 windows come by number only.
    static void windowById(void *data, org_kde_plasma_window_management *management, uint32_t id)
    {
        // From 13 on windowByUuid does the adopting; acting on both events could list a window
        // twice.
        if (owner(data)->m_version < 13)
            owner(data)->adopt(org_kde_plasma_window_management_get_window(management, id));
    }

    static void windowByUuid(void *data, org_kde_plasma_window_management *management, uint32_t,
                             const char *uuid)
    {
        owner(data)->adopt(org_kde_plasma_window_management_get_window_by_uuid(management, uuid));
    }

    static constexpr org_kde_plasma_window_management_listener management = {
        .show_desktop_changed = ignore,
        .window = windowById,
        .stacking_order_changed = ignore,
        .stacking_order_uuid_changed = ignore,
        .window_with_uuid = windowByUuid,
    };
};

PlasmaWindows::PlasmaWindows(std::unique_ptr<WaylandConnection> connection, QObject *parent)
    : WindowDirectory(parent)
    , m_connection(std::move(connection))
{
    // Before the first round trip, which a compositor may let time out.
    connect(m_connection.get(), &WaylandConnection::disconnected, this, [this] {
        drop();
        giveUp(m_connection->failure());
    });
    m_management = static_cast<org_kde_plasma_window_management *>(
        m_connection->bind(&org_kde_plasma_window_management_interface, kMaxVersion));
    if (m_management) {
        m_version = org_kde_plasma_window_management_get_version(m_management);
        org_kde_plasma_window_management_add_listener(m_management, &PlasmaListeners::management, this);
        // The windows there now, and then their states.
        m_connection->roundtrip();
        // The handles are requested while the first trip's events are handled, so their own events
        // need this second one.
        m_connection->roundtrip();
    }
}

PlasmaWindows::~PlasmaWindows()
{
    // Freeing a record does not free its proxy, and the proxies must go while m_connection still
    // exists.
    drop();
}

void PlasmaWindows::adopt(org_kde_plasma_window *handle)
{
    // On the heap, so that the address given to the listener holds when the vector grows.
    auto window = std::make_unique<PlasmaWindow>(PlasmaWindow {this, m_nextId++, handle});
    org_kde_plasma_window_add_listener(handle, &PlasmaListeners::window, window.get());
    m_windows.push_back(std::move(window));
}

void PlasmaWindows::forget(PlasmaWindow *window)
{
    // The destroy request exists from version 4; before it, only the client's side can be
    // released.
    if (m_version >= 4)
        org_kde_plasma_window_destroy(window->handle);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(window->handle));
    std::erase_if(m_windows, [window](const auto &w) { return w.get() == window; });
}

void PlasmaWindows::drop()
{
    while (!m_windows.empty())
        forget(m_windows.back().get());
    if (m_management)
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(m_management));
    // Null makes the destructor's drop harmless after a disconnect has already done the work.
    m_management = nullptr;
}

QString PlasmaWindows::name() const
{
    return QStringLiteral("KDE's window management");
}

WindowDirectory::Capabilities PlasmaWindows::capabilities() const
{
    if (!m_management)
        return {};
    return Capability::ListsWindows | Capability::ProcessIds | Capability::Close | Capability::Minimise
        | Capability::Maximise;
}

QList<WindowDirectory::Window> PlasmaWindows::windowsOfSession(pid_t session)
{
    QList<Window> windows;
    // Newest first. The session is looked up at the time of the call; a process that is gone
    // yields no value, which equals no session.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        const PlasmaWindow &window = **it;
        if (window.complete && window.pid > 0 && sessionOfProcess(window.pid) == session)
            windows.append(Window {window.id, !window.transient, window.pid});
    }
    return windows;
}

PlasmaWindows::PlasmaWindow *PlasmaWindows::find(uint64_t window) const
{
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [window](const auto &w) { return w->id == window; });
    return it == m_windows.end() ? nullptr : it->get();
}

void PlasmaWindows::requestClose(uint64_t window)
{
    // The window may have gone since its id was handed out. The flush sends the request now rather
    // than with some later one.
    if (PlasmaWindow *found = find(window)) {
        org_kde_plasma_window_close(found->handle);
        m_connection->flush();
    }
}

void PlasmaWindows::requestView(uint64_t window, View view)
{
    PlasmaWindow *found = find(window);
    if (!found)
        return;
    uint32_t flag = 0;
    switch (view) {
    case View::Minimised:
        flag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;
        break;
    case View::Maximised:
        flag = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MAXIMIZED;
        break;
    case View::Normal:
        return;
    }
    // The first argument selects the bits to change, the second gives their values: the same bit
    // in both sets it and leaves the others alone.
    org_kde_plasma_window_set_state(found->handle, flag, flag);
    m_connection->flush();
}

} // namespace platform
