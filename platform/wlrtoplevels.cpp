/*
 * Lists and steers native windows through the wlroots foreign toplevel protocol. The manager
 * announces a handle for each window, the listeners fill in a Toplevel, and its first "done" makes
 * it visible to windowsOfSession(). The protocol gives no pid, so windows are matched to a session
 * by comparing app ids with the names of its processes. Requests look the window up by id and
 * flush the connection. When the manager finishes or the connection breaks, drop() clears
 * everything, after which lookups find nothing and capabilities() is empty.
 */
#include "wlrtoplevels.h"

#include "platform/procstat.h"
#include "platform/waylandconnection.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <wayland-client.h>
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform {

// One announced window. It is held by unique_ptr because its address is the listener's data and
// must not move when m_toplevels grows.
struct WlrToplevels::Toplevel
{
    WlrToplevels *owner;
    uint64_t id;
    zwlr_foreign_toplevel_handle_v1 *handle;
    QString appId;
    bool transient = false;
    bool complete = false; // its first "done" came
};

namespace {

// Fits any listener slot: the argument types are deduced from the event it is assigned to.
template <typename... Args>
void ignore(void *, Args...)
{
}

} // namespace

// The listeners reach the directory's private parts.
struct WlrListeners
{
    static void appId(void *data, zwlr_foreign_toplevel_handle_v1 *, const char *appId)
    {
        static_cast<WlrToplevels::Toplevel *>(data)->appId = QString::fromUtf8(appId);
    }

    static void done(void *data, zwlr_foreign_toplevel_handle_v1 *)
    {
        auto *toplevel = static_cast<WlrToplevels::Toplevel *>(data);
        // Properties arrive as separate events and "done" closes the batch, so listeners of
        // windowsChanged() see a consistent window.
        toplevel->complete = true;
        emit toplevel->owner->windowsChanged();
    }

    // A window with a parent is a dialog of that one.
    static void parent(void *data, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *parent)
    {
        static_cast<WlrToplevels::Toplevel *>(data)->transient = parent != nullptr;
    }

    static void closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        auto *toplevel = static_cast<WlrToplevels::Toplevel *>(data);
        // Copied out first, since the erase below frees the toplevel.
        WlrToplevels *owner = toplevel->owner;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        std::erase_if(owner->m_toplevels, [toplevel](const auto &t) { return t.get() == toplevel; });
        emit owner->windowsChanged();
    }

    static constexpr zwlr_foreign_toplevel_handle_v1_listener handle = {
        .title = ignore,
        .app_id = appId,
        .output_enter = ignore,
        .output_leave = ignore,
        .state = ignore,
        .done = done,
        .closed = closed,
        .parent = parent,
    };

    static void toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *, zwlr_foreign_toplevel_handle_v1 *handle)
    {
        auto *owner = static_cast<WlrToplevels *>(data);
        auto toplevel = std::make_unique<WlrToplevels::Toplevel>(
            WlrToplevels::Toplevel {owner, owner->m_nextId++, handle, {}, false, false});
        // The listener goes on before control returns to the dispatcher, so the handle's first
        // events are not lost. No signal yet: the window has no app id until its events come.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &WlrListeners::handle, toplevel.get());
        owner->m_toplevels.push_back(std::move(toplevel));
    }

    static void finished(void *data, zwlr_foreign_toplevel_manager_v1 *)
    {
        static_cast<WlrToplevels *>(data)->drop();
    }

    static constexpr zwlr_foreign_toplevel_manager_v1_listener manager = {
        .toplevel = toplevel,
        .finished = finished,
    };
};

WlrToplevels::WlrToplevels(std::unique_ptr<WaylandConnection> connection, QObject *parent)
    : WindowDirectory(parent)
    , m_connection(std::move(connection))
{
    // Before the first round trip, which a compositor may let time out.
    connect(m_connection.get(), &WaylandConnection::disconnected, this, [this] {
        // The handles are destroyed while the display still exists; the connection keeps it until
        // its own destructor.
        drop();
        giveUp(m_connection->failure());
    });
    // Version 3 is the one that brought the parent event, which tells dialogs from main windows.
    m_manager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        m_connection->bind(&zwlr_foreign_toplevel_manager_v1_interface, 3));
    if (m_manager) {
        zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &WlrListeners::manager, this);
        // The windows there are now, before anything asks.
        m_connection->roundtrip();
    }
}

WlrToplevels::~WlrToplevels()
{
    // Runs before the members are destroyed, so m_connection still holds the display these objects
    // need.
    drop();
}

void WlrToplevels::drop()
{
    // Safe to repeat: the list is empty and the manager null after the first call, as when a break
    // is followed by the destructor.
    for (const auto &toplevel : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    m_toplevels.clear();
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    m_manager = nullptr;
}

QString WlrToplevels::name() const
{
    return QStringLiteral("the wlroots toplevel manager");
}

WindowDirectory::Capabilities WlrToplevels::capabilities() const
{
    if (!m_manager)
        return {};
    return Capability::ListsWindows | Capability::Close | Capability::Minimise | Capability::Maximise;
}

QStringList WlrToplevels::programNamesOfSession(pid_t session)
{
    QStringList names;
    // Both names are taken because they can differ: for a script, exe leads to the interpreter
    // while comm usually carries the script's name.
    for (const ProcessIds &process : processesOfSession(session)) {
        const QString proc = QStringLiteral("/proc/%1/").arg(process.pid);
        names << QFileInfo(QFile::symLinkTarget(proc + QLatin1String("exe"))).fileName();
        QFile comm(proc + QLatin1String("comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    // An exe link that cannot be read gives an empty name, which must not take part in the
    // matching.
    names.removeAll(QString());
    names.removeDuplicates();
    return names;
}

bool WlrToplevels::appIdNames(const QString &appId, const QStringList &programNames)
{
    if (appId.isEmpty())
        return false;
    // "org.gnome.gedit" and "gedit.desktop" name gedit as well.
    QString bare = appId;
    if (bare.endsWith(QLatin1String(".desktop")))
        bare.chop(8);
    // For "org.gnome.gedit.desktop" bare is "org.gnome.gedit" and last is "gedit"; an id without
    // dots gives the same text for both. A process called "gnome-system-mo" matches the id
    // "gnome-system-monitor" through the 15-character rule below.
    const QString last = bare.section(QLatin1Char('.'), -1);
    return std::any_of(programNames.begin(), programNames.end(), [&](const QString &name) {
        return name.compare(bare, Qt::CaseInsensitive) == 0 || name.compare(last, Qt::CaseInsensitive) == 0
            // The kernel keeps 15 characters of a command's name.
            || (name.size() == 15 && bare.startsWith(name, Qt::CaseInsensitive));
    });
}

QList<WindowDirectory::Window> WlrToplevels::windowsOfSession(pid_t session)
{
    QList<Window> windows;
    const QStringList names = programNamesOfSession(session);
    // Newest first: the protocol tells no stacking order.
    for (auto it = m_toplevels.rbegin(); it != m_toplevels.rend(); ++it) {
        // The pid stays 0, in keeping with capabilities(), which leaves out ProcessIds. With this
        // order the oldest window comes last, where WindowViewSetter looks for a session's first
        // one.
        if ((*it)->complete && appIdNames((*it)->appId, names))
            windows.append(Window {(*it)->id, !(*it)->transient, 0});
    }
    return windows;
}

WlrToplevels::Toplevel *WlrToplevels::find(uint64_t window) const
{
    const auto it = std::find_if(m_toplevels.begin(), m_toplevels.end(),
                                 [window](const auto &toplevel) { return toplevel->id == window; });
    return it == m_toplevels.end() ? nullptr : it->get();
}

void WlrToplevels::requestClose(uint64_t window)
{
    // An id whose window has closed meanwhile is passed over silently.
    if (Toplevel *toplevel = find(window)) {
        zwlr_foreign_toplevel_handle_v1_close(toplevel->handle);
        m_connection->flush();
    }
}

void WlrToplevels::requestView(uint64_t window, View view)
{
    Toplevel *toplevel = find(window);
    if (!toplevel)
        return;
    switch (view) {
    case View::Minimised:
        zwlr_foreign_toplevel_handle_v1_set_minimized(toplevel->handle);
        break;
    case View::Maximised:
        zwlr_foreign_toplevel_handle_v1_set_maximized(toplevel->handle);
        break;
    case View::Normal:
        // Nothing is sent for a normal view, so a minimised or maximised window stays as it is.
        return;
    }
    // libwayland only buffers a request; without the flush it could wait there until something
    // else is sent.
    m_connection->flush();
}

} // namespace platform
