/*
 * Finds the X server's client windows with their owners and asks for them to be closed, minimised
 * or maximised. Connection wraps the xcb connection and its raw queries; X11Windows owns one in
 * m_x, null while there is no connection. Queries and requests go through ensureConnection()
 * first, because the helpers behind them use m_x unchecked. A socket notifier drives
 * processEvents(), which turns window maps and client list changes into clientsChanged; a break
 * drops m_x and starts m_retry, which connects again.
 */
#include "x11windows.h"

#include "platform/showcommand.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace platform {

namespace {

// Frames of reparenting window managers hold the client a few levels down.
constexpr int kMaxFrameDepth = 3;

// xcb replies are malloc'ed and belong to the caller, so this frees one at the end of its scope;
// copying is off because two owners would free it twice. Null is an ordinary value, for a failed
// request or a broken connection, and has to be tested before use.
template <typename T>
struct Reply
{
    T *data;
    explicit Reply(T *reply) : data(reply) {}
    ~Reply() { std::free(data); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return data; }
    explicit operator bool() const { return data != nullptr; }
};

// The 0 for only_if_exists makes the server create a missing atom, so NONE comes back only when
// the request itself fails.
xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    Reply reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Atoms are numbered by the server and may differ after it restarts, so they live with the
// connection and are fetched again at each reconnect.
struct X11Windows::Connection
{
    xcb_connection_t *connection = nullptr;
    int screenNumber = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_ewmh_connection_t ewmh {};
    bool ewmhReady = false;
    bool hasXRes = false;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t wmChangeState = XCB_ATOM_NONE;
    xcb_atom_t wmClientLeader = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        // The notifier may be the sender of the signal that drops the connection.
        if (notifier) {
            // Disabled before the descriptor is closed below, and deleted later from the event
            // loop, when its signal has returned.
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (connection)
            xcb_disconnect(connection);
    }

    // After false the object is only fit for destruction. The destructor copes with each stage of
    // a failed open, as connection, ewmhReady and notifier start out empty.
    bool open()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return false;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        // Launched programs must not inherit our connection.
        const int fd = xcb_get_file_descriptor(connection);
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);

        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps to the screen that DISPLAY names: for :0.1 screenNumber is 1 and the loop advances
        // once.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        root = screens.data->root;

        ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr);
        wmState = internAtom(connection, "WM_STATE");
        wmDeleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
        wmChangeState = internAtom(connection, "WM_CHANGE_STATE");
        wmClientLeader = internAtom(connection, "WM_CLIENT_LEADER");
        hasXRes = queryXRes();

        // Waited for, so that every window mapped from now on is seen.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask)));
        return ewmhReady;
    }

    // XResQueryClientIds needs version 1.2 of the extension.
    bool queryXRes()
    {
        // xcb owns this reply, so it is not wrapped in Reply, which would free it.
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
        if (!extension || !extension->present)
            return false;
        Reply version(xcb_res_query_version_reply(connection, xcb_res_query_version(connection, 1, 2),
                                                  nullptr));
        return version && (version->server_major > 1
                           || (version->server_major == 1 && version->server_minor >= 2));
    }

    // Asks for zero bytes of any type: the reply then carries little more than the type, which is
    // NONE when the property does not exist.
    bool hasProperty(xcb_window_t window, xcb_atom_t property)
    {
        Reply reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    // The EWMH check: the root names a window of the manager, and that window must name itself. A
    // property left on the root by a manager that has quit points to a window that is gone or does
    // not name itself, so it does not count.
    bool hasWindowManager()
    {
        xcb_window_t check = XCB_WINDOW_NONE;
        if (!xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, root),
                                                    &check, nullptr))
            return false;
        xcb_window_t self = XCB_WINDOW_NONE;
        return xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, check),
                                                      &self, nullptr)
            && self == check;
    }

    QList<xcb_window_t> childrenTopFirst(xcb_window_t window)
    {
        QList<xcb_window_t> result;
        Reply tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return result;
        const xcb_window_t *children = xcb_query_tree_children(tree.data);
        // The server lists children bottom-most first.
        for (int i = xcb_query_tree_children_length(tree.data) - 1; i >= 0; --i)
            result.append(children[i]);
        return result;
    }

    // Depth-first search for the window carrying WM_STATE, which window managers set on the
    // clients they manage. With depth 3 it looks at the frame and at most three levels under it;
    // among siblings the topmost match wins.
    xcb_window_t clientBelow(xcb_window_t frame, int depth)
    {
        if (hasProperty(frame, wmState))
            return frame;
        if (depth == 0)
            return XCB_WINDOW_NONE;
        for (xcb_window_t child : childrenTopFirst(frame)) {
            if (const xcb_window_t client = clientBelow(child, depth - 1))
                return client;
        }
        return XCB_WINDOW_NONE;
    }

    pid_t xresPid(xcb_window_t window)
    {
        xcb_res_client_id_spec_t wanted {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Reply reply(xcb_res_query_client_ids_reply(
            connection, xcb_res_query_client_ids(connection, 1, &wanted), nullptr));
        if (!reply)
            return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.data); it.rem;
             xcb_res_client_id_value_next(&it)) {
            // An entry can be of another kind or carry no value; one with at least one 32-bit word
            // is needed to read a pid.
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                && xcb_res_client_id_value_value_length(it.data) >= 1)
                return pid_t(*xcb_res_client_id_value_value(it.data));
        }
        return 0;
    }

    pid_t netWmPid(xcb_window_t window)
    {
        uint32_t pid = 0;
        if (xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, window), &pid, nullptr))
            return pid_t(pid);
        return 0;
    }

    xcb_window_t clientLeader(xcb_window_t window)
    {
        Reply reply(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, wmClientLeader, XCB_ATOM_WINDOW, 0, 1), nullptr));
        // A missing property still gives a reply, with length 0, too short for a window id.
        if (!reply || xcb_get_property_value_length(reply.data) < int(sizeof(xcb_window_t)))
            return XCB_WINDOW_NONE;
        return *static_cast<xcb_window_t *>(xcb_get_property_value(reply.data));
    }

    bool isTransient(xcb_window_t window)
    {
        xcb_window_t owner = XCB_WINDOW_NONE;
        return xcb_icccm_get_wm_transient_for_reply(
                   connection, xcb_icccm_get_wm_transient_for(connection, window), &owner, nullptr)
            && owner != XCB_WINDOW_NONE;
    }

    // The first type listed is the one the client prefers.
    xcb_atom_t windowType(xcb_window_t window)
    {
        xcb_ewmh_get_atoms_reply_t types {};
        if (!xcb_ewmh_get_wm_window_type_reply(&ewmh, xcb_ewmh_get_wm_window_type(&ewmh, window), &types,
                                               nullptr))
            return XCB_ATOM_NONE;
        const xcb_atom_t first = types.atoms_len ? types.atoms[0] : xcb_atom_t(XCB_ATOM_NONE);
        xcb_ewmh_get_atoms_reply_wipe(&types);
        return first;
    }

    // A client that does not list WM_DELETE_WINDOW has not agreed to handle the message, so
    // requestClose() then asks the window manager instead.
    bool takesDeleteWindow(xcb_window_t window)
    {
        xcb_icccm_get_wm_protocols_reply_t protocols {};
        if (!xcb_icccm_get_wm_protocols_reply(
                connection, xcb_icccm_get_wm_protocols(connection, window, ewmh.WM_PROTOCOLS), &protocols,
                nullptr))
            return false;
        bool found = false;
        for (uint32_t i = 0; i < protocols.atoms_len; ++i)
            found = found || protocols.atoms[i] == wmDeleteWindow;
        xcb_icccm_get_wm_protocols_reply_wipe(&protocols);
        return found;
    }

    // Queues the message without flushing; the callers do that. With an empty event mask the
    // server delivers it to the client that created the destination, while the substructure masks
    // on the root bring it to the window manager.
    void sendClientMessage(xcb_window_t destination, xcb_window_t window, xcb_atom_t type,
                           uint32_t eventMask, uint32_t data0, uint32_t data1)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        event.data.data32[0] = data0;
        event.data.data32[1] = data1;
        xcb_send_event(connection, 0, destination, eventMask, reinterpret_cast<const char *>(&event));
    }
};

X11Windows::X11Windows(QObject *parent)
    : QObject(parent)
{
    // Set up but not started: the timer runs only after a connection that once worked has broken.
    m_retry.setInterval(kRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &X11Windows::retryConnection);
    connectToServer();
}

X11Windows::~X11Windows() = default;

bool X11Windows::isConnected() const
{
    return m_x != nullptr;
}

// m_x is set only when open() succeeded, so a non-null m_x has its root and atoms ready. The
// attempt is timed from its start, failed or not, for ensureConnection().
bool X11Windows::connectToServer()
{
    m_lastAttempt.start();
    auto x = std::make_unique<Connection>();
    if (!x->open())
        return false;
    x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->connection), QSocketNotifier::Read);
    connect(x->notifier.get(), &QSocketNotifier::activated, this, &X11Windows::processEvents);
    m_x = std::move(x);
    return true;
}

// Every query and request starts here: a broken connection is noticed before
// its empty answers could pass for "no window" (and a close for SIGTERM).
bool X11Windows::ensureConnection()
{
    if (m_x && xcb_connection_has_error(m_x->connection))
        connectionLost();
    // Makes an overdue attempt at once when the timer has not had its turn, but not before the
    // interval has passed, so repeated queries do not each try a dead server.
    if (!m_x && m_retry.isActive() && m_lastAttempt.hasExpired(std::chrono::milliseconds(kRetryInterval).count()))
        retryConnection();
    return m_x != nullptr;
}

void X11Windows::connectionLost()
{
    m_x.reset();
    qWarning("QmLaunch: the connection to the X server broke; connecting again every %d s.",
             int(kRetryInterval.count()));
    m_retry.start();
}

void X11Windows::retryConnection()
{
    if (!connectToServer())
        return;
    m_retry.stop();
    qWarning("QmLaunch: connected to the X server again.");
    // Windows that came or went without a connection were not seen, so listeners are told to look
    // again.
    emit clientsChanged();
}

// Drains the queue and emits at most once, however many events there were. A queued call may
// arrive after the connection was lost, hence the check of m_x.
void X11Windows::processEvents()
{
    if (!m_x)
        return;
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
            changed = true;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            changed = changed || property->atom == m_x->ewmh._NET_CLIENT_LIST
                || property->atom == m_x->ewmh._NET_CLIENT_LIST_STACKING;
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    // xcb_poll_for_event returns null both for an empty queue and for a broken connection, so the
    // two are told apart here.
    if (xcb_connection_has_error(m_x->connection)) {
        connectionLost();
        return;
    }
    // Comes last because a slot may query again, and that can drop or replace m_x.
    if (changed)
        emit clientsChanged();
}

// Replies we waited for may have queued events behind them without the
// socket becoming readable again.
void X11Windows::scheduleEventCheck()
{
    // Queued, so that clientsChanged is not emitted in the middle of the query that called this.
    QMetaObject::invokeMethod(this, &X11Windows::processEvents, Qt::QueuedConnection);
}

// Empty when the manager keeps no _NET_CLIENT_LIST_STACKING, on which the caller falls back to the
// tree. The loop counts i down from windows_len and reads i - 1, since an unsigned i has no value
// below 0 to stop at: three windows are read as 2, 1, 0.
QList<uint32_t> X11Windows::managedClientsTopFirst()
{
    QList<uint32_t> result;
    xcb_ewmh_get_windows_reply_t stacking {};
    if (!xcb_ewmh_get_client_list_stacking_reply(
            &m_x->ewmh, xcb_ewmh_get_client_list_stacking(&m_x->ewmh, m_x->screenNumber), &stacking,
            nullptr))
        return result;
    // The list runs bottom to top.
    for (uint32_t i = stacking.windows_len; i > 0; --i)
        result.append(stacking.windows[i - 1]);
    xcb_ewmh_get_windows_reply_wipe(&stacking);
    return result;
}

QList<uint32_t> X11Windows::treeClientsTopFirst()
{
    QList<uint32_t> result;
    for (xcb_window_t child : m_x->childrenTopFirst(m_x->root)) {
        Reply attributes(xcb_get_window_attributes_reply(
            m_x->connection, xcb_get_window_attributes(m_x->connection, child), nullptr));
        // Override-redirect windows, such as menus and tooltips, bypass the window manager; a null
        // reply means the window vanished after the tree was read.
        if (!attributes || attributes->override_redirect)
            continue;
        if (const xcb_window_t client = m_x->clientBelow(child, kMaxFrameDepth))
            result.append(client);
        else if (attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            result.append(child); // no window manager: the child is the client
    }
    return result;
}

pid_t X11Windows::ownerPid(uint32_t window)
{
    // X-Resource knows every local client, also toolkits that set no
    // _NET_WM_PID, and a client cannot fake it.
    if (m_x->hasXRes) {
        if (const pid_t pid = m_x->xresPid(window))
            return pid;
    }
    if (const pid_t pid = m_x->netWmPid(window))
        return pid;
    const xcb_window_t leader = m_x->clientLeader(window);
    // The leader is asked only when it is another window, as this window's own property was just
    // read. 0 leaves the owner unknown.
    return leader != XCB_WINDOW_NONE && leader != window ? m_x->netWmPid(leader) : 0;
}

QList<X11Windows::Client> X11Windows::clientsTopFirst()
{
    QList<Client> clients;
    if (!ensureConnection())
        return clients;
    QList<uint32_t> windows;
    if (m_x->hasWindowManager())
        windows = managedClientsTopFirst();
    // Also reached when a manager is there but its stacking list is missing or empty.
    if (windows.isEmpty())
        windows = treeClientsTopFirst();
    for (uint32_t window : windows)
        clients.append(Client {window, ownerPid(window)});
    scheduleEventCheck();
    return clients;
}

bool X11Windows::isMainWindow(uint32_t window)
{
    if (window == XCB_WINDOW_NONE || !ensureConnection() || m_x->isTransient(window))
        return false;
    const xcb_atom_t type = m_x->windowType(window);
    // A window that states no type counts as normal; a type such as dialog or utility rules it
    // out.
    return type == XCB_ATOM_NONE || type == m_x->ewmh._NET_WM_WINDOW_TYPE_NORMAL;
}

void X11Windows::requestClose(uint32_t window)
{
    if (window == XCB_WINDOW_NONE || !ensureConnection())
        return;
    if (m_x->takesDeleteWindow(window)) {
        m_x->sendClientMessage(window, window, m_x->ewmh.WM_PROTOCOLS, XCB_EVENT_MASK_NO_EVENT,
                               m_x->wmDeleteWindow, XCB_CURRENT_TIME);
    } else {
        // This one goes to the root window for the window manager to act on, so without a manager
        // it has no effect.
        xcb_ewmh_request_close_window(&m_x->ewmh, m_x->screenNumber, window, XCB_CURRENT_TIME,
                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    xcb_flush(m_x->connection);
    scheduleEventCheck();
}

void X11Windows::requestView(uint32_t window, int16_t showCmd)
{
    if (window == XCB_WINDOW_NONE || !ensureConnection())
        return;
    // Both directions go in one message, as EWMH allows two states per request, so the window is
    // not maximised in two steps.
    if (showCmd == SW_SHOWMAXIMIZED) {
        xcb_ewmh_request_change_wm_state(&m_x->ewmh, m_x->screenNumber, window, XCB_EWMH_WM_STATE_ADD,
                                         m_x->ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                         m_x->ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    } else if (showCmd == SW_SHOWMINIMIZED) {
        // What XIconifyWindow sends.
        m_x->sendClientMessage(m_x->root, window, m_x->wmChangeState,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               XCB_ICCCM_WM_STATE_ICONIC, 0);
    } else {
        return;
    }
    xcb_flush(m_x->connection);
}

} // namespace platform
