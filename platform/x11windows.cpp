/*
 * Lists the client windows of an X server with their process ids, and asks windows to close,
 * minimise or maximise, without blocking for good on a frozen server. Connection wraps one xcb
 * link, and its await bounds each wait by a shared deadline. Public calls first pass
 * ensureConnection, which sets that deadline, and the queries check again before trusting what
 * they got. A link that breaks or times out is dropped by giveUp, after which a timer and
 * AnswerCheck lead to retryConnection. Events read by processEvents become clientsChanged.
 */
#include "x11windows.h"

#include "platform/answercheck.h"
#include "platform/durationtext.h"
#include "platform/routelimits.h"
#include "platform/showcommand.h"
#include "platform/socketwait.h"
#include "platform/x11probe.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace platform {

namespace {

// Frames of reparenting window managers hold the client a few levels down.
constexpr int kMaxFrameDepth = 3;

// Owns a reply that xcb allocated with malloc, hence free rather than delete. Copying is barred
// because two owners would free it twice. It may hold null, so test it before using the arrow.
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
    // For the helpers that take the reply over and free it themselves.
    T *release() { return std::exchange(data, nullptr); }
};

} // namespace

// One link to the server with the atoms and extension facts learnt on it. The query helpers need a
// successful open() first, and they wait on whatever remains of the deadline set by
// beginRequest().
struct X11Windows::Connection
{
    xcb_connection_t *connection = nullptr;
    int screenNumber = 0;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_ewmh_connection_t ewmh {};
    // Guards the wipe in the destructor: ewmh holds memory to free only after its atoms were read
    // successfully.
    bool ewmhReady = false;
    bool hasXRes = false;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t wmDeleteWindow = XCB_ATOM_NONE;
    xcb_atom_t wmChangeState = XCB_ATOM_NONE;
    xcb_atom_t wmClientLeader = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    // The present request's limit; a server that lets it pass is given up.
    QDeadlineTimer deadline;
    // Stays set once true. xcb itself sees no error in a slow server, so this flag is what makes
    // broken() report it.
    bool timedOut = false;

    ~Connection()
    {
        // The notifier may be the sender of the signal that drops the connection.
        if (notifier) {
            // Switched off before xcb_disconnect closes the descriptor it watches; the object
            // itself goes later, from the event loop.
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        // xcb_connect returns an object even when it fails, and that one has to be released
        // through xcb_disconnect as well.
        if (connection)
            xcb_disconnect(connection);
    }

    // Starts one request's time limit.
    void beginRequest() { deadline.setRemainingTime(routelimits::Request); }

    // The reply to a request sent on this connection, waited for no longer
    // than the request's limit; null on an error reply, a broken connection
    // or a server that did not answer in time (timedOut says which).
    template <typename T>
    Reply<T> await(unsigned int sequence)
    {
        // After one failure further calls return at once, so a long chain of queries does not wait
        // out the limit again for each window.
        if (timedOut || xcb_connection_has_error(connection))
            return Reply<T>(nullptr);
        // Requests may still sit in xcb's output buffer; without the flush the wait below could be
        // for an answer to something never sent.
        xcb_flush(connection);
        const int fd = xcb_get_file_descriptor(connection);
        while (true) {
            void *reply = nullptr;
            xcb_generic_error_t *error = nullptr;
            // An error reply also ends the wait, with reply left null, so callers see the same
            // null as for a lost link and must ask broken() to tell them apart.
            if (xcb_poll_for_reply(connection, sequence, &reply, &error)) {
                std::free(error);
                return Reply<T>(static_cast<T *>(reply));
            }
            if (xcb_connection_has_error(connection))
                return Reply<T>(nullptr);
            // Readable may only mean that an event or another reply arrived, so the loop polls
            // again. The deadline is not renewed, and steady event traffic cannot stretch the
            // wait.
            if (!waitReadable(fd, deadline)) {
                timedOut = true;
                return Reply<T>(nullptr);
            }
        }
    }

    // Every request sent so far has been answered.
    bool answered() { return bool(await<xcb_get_input_focus_reply_t>(xcb_get_input_focus(connection).sequence)); }

    bool broken() { return timedOut || xcb_connection_has_error(connection); }

    // The server creates a name it does not know yet (the 0 argument), so XCB_ATOM_NONE means that
    // the request failed.
    xcb_atom_t internAtom(const char *name)
    {
        auto reply = await<xcb_intern_atom_reply_t>(
            xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name).sequence);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // May stop halfway and return false; the destructor copes with each partial state, so the
    // caller just drops the object.
    bool open()
    {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            return false;
        // xcb_connect waits for good on a server that accepts and never answers.
        if (!x11ServerProblem(display).isEmpty())
            return false;
        connection = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        // Launched programs must not inherit our connection.
        const int fd = xcb_get_file_descriptor(connection);
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);

        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps to the screen named by the display: for ":0.1" screenNumber is 1 and the iterator
        // moves once. If the screens run out first, the open fails.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            return false;
        root = screens.data->root;

        // A default QDeadlineTimer has already expired, so this must come before the first await.
        // The one limit covers the remaining round trips of open().
        beginRequest();
        // The atoms' replies are all in once a later request is answered.
        xcb_intern_atom_cookie_t *atoms = xcb_ewmh_init_atoms(connection, &ewmh);
        if (!answered()) {
            xcb_ewmh_init_atoms_replies(&ewmh, atoms, nullptr); // frees the cookies; no wait on a broken link
            return false;
        }
        ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, atoms, nullptr);
        wmState = internAtom("WM_STATE");
        wmDeleteWindow = internAtom("WM_DELETE_WINDOW");
        wmChangeState = internAtom("WM_CHANGE_STATE");
        wmClientLeader = internAtom("WM_CLIENT_LEADER");
        hasXRes = queryXRes();

        // Waited for, so that every window mapped from now on is seen.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Substructure events report windows mapped directly under the root, and property events
        // report changes to the root's client lists. Those are the two kinds processEvents acts
        // on.
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        return answered() && ewmhReady;
    }

    // XResQueryClientIds needs version 1.2 of the extension.
    bool queryXRes()
    {
        // This reply belongs to xcb's own cache and must not be freed, so it is not wrapped in
        // Reply.
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
        if (!extension || !extension->present)
            return false;
        auto version = await<xcb_res_query_version_reply_t>(xcb_res_query_version(connection, 1, 2).sequence);
        // Compared as a pair: 1.2 and 2.0 pass, 1.1 does not.
        return version && (version->server_major > 1
                           || (version->server_major == 1 && version->server_minor >= 2));
    }

    // Asks for zero bytes of the value, since the returned type alone tells: it is XCB_ATOM_NONE
    // when the window lacks the property.
    bool hasProperty(xcb_window_t window, xcb_atom_t property)
    {
        auto reply = await<xcb_get_property_reply_t>(
            xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0).sequence);
        return reply && reply->type != XCB_ATOM_NONE;
    }

    // The root names a check window, and that window must name itself. A property left on the root
    // by a window manager that has ended fails the second test, because its window is gone.
    bool hasWindowManager()
    {
        const xcb_window_t check = supportingWmCheck(root);
        return check != XCB_WINDOW_NONE && supportingWmCheck(check) == check;
    }

    xcb_window_t supportingWmCheck(xcb_window_t window)
    {
        auto reply = await<xcb_get_property_reply_t>(xcb_ewmh_get_supporting_wm_check(&ewmh, window).sequence);
        xcb_window_t found = XCB_WINDOW_NONE;
        if (!reply || !xcb_ewmh_get_window_from_reply(&found, reply.data))
            return XCB_WINDOW_NONE;
        return found;
    }

    // Returns an empty list when the query fails, for instance because the window was destroyed
    // meanwhile.
    QList<xcb_window_t> childrenTopFirst(xcb_window_t window)
    {
        QList<xcb_window_t> result;
        auto tree = await<xcb_query_tree_reply_t>(xcb_query_tree(connection, window).sequence);
        if (!tree)
            return result;
        const xcb_window_t *children = xcb_query_tree_children(tree.data);
        // The server lists children bottom-most first.
        for (int i = xcb_query_tree_children_length(tree.data) - 1; i >= 0; --i)
            result.append(children[i]);
        return result;
    }

    // Searches depth first for the window carrying WM_STATE, which window managers set on clients.
    // A depth of 3 tests the frame and up to three levels beneath it; among siblings the topmost
    // match wins.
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

    // Returns 0 when the server gives no local process id, which ownerPid takes as a cue to try
    // the next source.
    pid_t xresPid(xcb_window_t window)
    {
        xcb_res_client_id_spec_t wanted {window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        auto reply = await<xcb_res_query_client_ids_reply_t>(xcb_res_query_client_ids(connection, 1, &wanted).sequence);
        if (!reply)
            return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.data); it.rem;
             xcb_res_client_id_value_next(&it)) {
            // The value is a list of 32-bit words, so its length is checked before the first word
            // is read.
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                && xcb_res_client_id_value_value_length(it.data) >= 1)
                return pid_t(*xcb_res_client_id_value_value(it.data));
        }
        return 0;
    }

    pid_t netWmPid(xcb_window_t window)
    {
        auto reply = await<xcb_get_property_reply_t>(xcb_ewmh_get_wm_pid(&ewmh, window).sequence);
        uint32_t pid = 0;
        if (reply && xcb_ewmh_get_cardinal_from_reply(&pid, reply.data))
            return pid_t(pid);
        return 0;
    }

    // The length of 1 counts 32-bit units, enough for one window id. A property of another type
    // comes back without a value and ends in XCB_WINDOW_NONE.
    xcb_window_t clientLeader(xcb_window_t window)
    {
        auto reply = await<xcb_get_property_reply_t>(
            xcb_get_property(connection, 0, window, wmClientLeader, XCB_ATOM_WINDOW, 0, 1).sequence);
        if (!reply || xcb_get_property_value_length(reply.data) < int(sizeof(xcb_window_t)))
            return XCB_WINDOW_NONE;
        return *static_cast<xcb_window_t *>(xcb_get_property_value(reply.data));
    }

    // False also when the request failed, so a caller has to check the connection before relying
    // on it.
    bool isTransient(xcb_window_t window)
    {
        auto reply = await<xcb_get_property_reply_t>(xcb_icccm_get_wm_transient_for(connection, window).sequence);
        xcb_window_t owner = XCB_WINDOW_NONE;
        return reply && xcb_icccm_get_wm_transient_for_from_reply(&owner, reply.data) && owner != XCB_WINDOW_NONE;
    }

    // The first type listed is the one the client prefers.
    xcb_atom_t windowType(xcb_window_t window)
    {
        auto reply = await<xcb_get_property_reply_t>(xcb_ewmh_get_wm_window_type(&ewmh, window).sequence);
        xcb_ewmh_get_atoms_reply_t types {};
        if (!reply || !xcb_ewmh_get_atoms_from_reply(&types, reply.data))
            return XCB_ATOM_NONE;
        reply.release(); // types holds it now
        // Copied out before the wipe frees the array that types points into.
        const xcb_atom_t first = types.atoms_len ? types.atoms[0] : xcb_atom_t(XCB_ATOM_NONE);
        xcb_ewmh_get_atoms_reply_wipe(&types);
        return first;
    }

    // Tells whether the client lists WM_DELETE_WINDOW among its protocols, meaning it wants to be
    // asked to close. A client without the property gives false.
    bool takesDeleteWindow(xcb_window_t window)
    {
        auto reply = await<xcb_get_property_reply_t>(
            xcb_icccm_get_wm_protocols(connection, window, ewmh.WM_PROTOCOLS).sequence);
        xcb_icccm_get_wm_protocols_reply_t protocols {};
        if (!reply || !xcb_icccm_get_wm_protocols_from_reply(reply.data, &protocols))
            return false;
        reply.release(); // protocols holds it now
        bool found = false;
        for (uint32_t i = 0; i < protocols.atoms_len; ++i)
            found = found || protocols.atoms[i] == wmDeleteWindow;
        xcb_icccm_get_wm_protocols_reply_wipe(&protocols);
        return found;
    }

    // Only queues the message, so the caller must flush. The event starts zeroed, which leaves the
    // three data words not passed in at 0.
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

// The check gets its own copy of the display name, read once here, so it needs nothing of this
// object while it runs elsewhere.
X11Windows::X11Windows(QObject *parent)
    : QObject(parent)
    , m_check(std::make_unique<AnswerCheck>([display = qgetenv("DISPLAY")] { return x11ServerProblem(display); }))
{
    m_retry.setInterval(kRetryInterval);
    connect(&m_retry, &QTimer::timeout, m_check.get(), &AnswerCheck::start);
    connect(m_check.get(), &AnswerCheck::finished, this, &X11Windows::retryConnection);
    // A failure here leaves m_x null and emits nothing; the retry timer is started by giveUp, when
    // an existing connection is lost.
    connectToServer();
}

X11Windows::~X11Windows() = default;

bool X11Windows::isConnected() const
{
    return m_x != nullptr;
}

bool X11Windows::connectToServer()
{
    // Kept local until open() succeeds, so m_x is either null or fully set up.
    auto x = std::make_unique<Connection>();
    if (!x->open())
        return false;
    x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->connection), QSocketNotifier::Read);
    connect(x->notifier.get(), &QSocketNotifier::activated, this, &X11Windows::processEvents);
    m_x = std::move(x);
    return true;
}

// Every query and request starts here, and starts its time limit: a broken
// connection is noticed before its empty answers could pass for "no window"
// (and a close for SIGTERM).
bool X11Windows::ensureConnection()
{
    // Checked before the new limit starts, as a fresh deadline would not clear an earlier timeout.
    // Callers must test the result, because the check may just have reset m_x.
    if (m_x) {
        checkConnection();
        if (m_x)
            m_x->beginRequest();
    }
    return m_x != nullptr;
}

// A server that broke the connection, or let a request's limit pass, is
// given up; a new connection is tried from the background.
bool X11Windows::checkConnection()
{
    // False means that m_x is now null, so nothing taken from it may be used afterwards.
    if (!m_x || !m_x->broken())
        return m_x != nullptr;
    giveUp(m_x->timedOut ? QStringLiteral("the X server did not answer within %1")
                                       .arg(durationText(routelimits::Request))
                                 : QStringLiteral("the connection to the X server broke"));
    return false;
}

void X11Windows::giveUp(const QString &why)
{
    // Reset before the signal goes out, so a slot that calls isConnected() already sees the loss.
    m_x.reset();
    qWarning("QmLaunch: %s; connecting again every %d s.", qPrintable(why), int(kRetryInterval.count()));
    m_retry.start();
    emit connectionLost(why);
}

// Connected again only once a check away from this thread found the server
// answering: a frozen one holds that check, not the launcher.
void X11Windows::retryConnection(const QString &failure)
{
    // A non-empty failure leaves the timer running for another round. The m_x test covers a check
    // that finishes when a connection already exists.
    if (!failure.isEmpty() || m_x || !connectToServer())
        return;
    m_retry.stop();
    qWarning("QmLaunch: connected to the X server again.");
    // Recovery is announced before the change, so listeners know the directory works again when
    // they are told to reread the windows.
    emit connectionBack();
    emit clientsChanged();
}

// Drains the whole queue and emits clientsChanged at most once, however many windows were mapped
// in between.
void X11Windows::processEvents()
{
    if (!m_x)
        return;
    bool changed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_x->connection)) {
        // The top bit marks events sent by another client; masking it makes 147 count as 19, a map
        // notify. Error replies have type 0 and are merely freed.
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
    // xcb_poll_for_event returns null both for an empty queue and for a broken link, so the
    // difference is settled here, before anything is announced.
    if (!checkConnection())
        return;
    if (changed)
        emit clientsChanged();
}

// Replies we waited for may have queued events behind them without the
// socket becoming readable again.
void X11Windows::scheduleEventCheck()
{
    // Queued rather than called directly, so clientsChanged is not emitted while a caller is still
    // working on the answer it asked for.
    QMetaObject::invokeMethod(this, &X11Windows::processEvents, Qt::QueuedConnection);
}

QList<uint32_t> X11Windows::managedClientsTopFirst()
{
    QList<uint32_t> result;
    // Uses m_x unchecked, so it may run only after ensureConnection() succeeded.
    auto reply = m_x->await<xcb_get_property_reply_t>(
        xcb_ewmh_get_client_list_stacking(&m_x->ewmh, m_x->screenNumber).sequence);
    xcb_ewmh_get_windows_reply_t stacking {};
    if (!reply || !xcb_ewmh_get_windows_from_reply(&stacking, reply.data))
        return result;
    reply.release(); // stacking holds it now
    // The list runs bottom to top.
    for (uint32_t i = stacking.windows_len; i > 0; --i)
        result.append(stacking.windows[i - 1]);
    xcb_ewmh_get_windows_reply_wipe(&stacking);
    return result;
}

// Finds clients by walking the root's children, at the cost of several round trips per child. It
// serves when no window manager publishes a list, or the list is empty.
QList<uint32_t> X11Windows::treeClientsTopFirst()
{
    QList<uint32_t> result;
    for (xcb_window_t child : m_x->childrenTopFirst(m_x->root)) {
        auto attributes = m_x->await<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes(m_x->connection, child).sequence);
        // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
        // no clients. A child destroyed since the listing has no attributes and is skipped too.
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
    // Some clients set their process id only on the leader window. A window that leads itself was
    // asked just above, so asking again is spared; 0 means the owner stays unknown.
    return leader != XCB_WINDOW_NONE && leader != window ? m_x->netWmPid(leader) : 0;
}

QList<X11Windows::Client> X11Windows::clientsTopFirst()
{
    QList<Client> clients;
    if (!ensureConnection())
        return clients;
    QList<uint32_t> windows;
    // The published list is read only when a live window manager is confirmed, since one that has
    // ended may have left a stale list on the root.
    if (m_x->hasWindowManager())
        windows = managedClientsTopFirst();
    if (windows.isEmpty())
        windows = treeClientsTopFirst();
    for (uint32_t window : windows)
        clients.append(Client {window, ownerPid(window)});
    // A link lost on the way would leave missing windows or pids of 0, so the whole list is
    // discarded rather than handed out in part.
    if (!checkConnection())
        return {};
    scheduleEventCheck();
    return clients;
}

// True for a window that has no owner and whose preferred type is normal or unset. A dialog tied
// to another window is therefore not a main window, whatever its type.
bool X11Windows::isMainWindow(uint32_t window)
{
    if (window == XCB_WINDOW_NONE || !ensureConnection() || m_x->isTransient(window))
        return false;
    const xcb_atom_t type = m_x->windowType(window);
    // windowType also returns XCB_ATOM_NONE on a lost link, which the next line would read as a
    // main window.
    if (!checkConnection())
        return false;
    return type == XCB_ATOM_NONE || type == m_x->ewmh._NET_WM_WINDOW_TYPE_NORMAL;
}

void X11Windows::requestClose(uint32_t window)
{
    if (window == XCB_WINDOW_NONE || !ensureConnection())
        return;
    // A client that takes part in the protocol gets the message itself and may still ask its user.
    // For others the request goes to the window manager by way of the root.
    if (m_x->takesDeleteWindow(window)) {
        m_x->sendClientMessage(window, window, m_x->ewmh.WM_PROTOCOLS, XCB_EVENT_MASK_NO_EVENT,
                               m_x->wmDeleteWindow, XCB_CURRENT_TIME);
    } else {
        xcb_ewmh_request_close_window(&m_x->ewmh, m_x->screenNumber, window, XCB_CURRENT_TIME,
                                      XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    }
    // Nothing waits for a reply after this, so without a flush the request could stay in the
    // buffer.
    xcb_flush(m_x->connection);
    if (checkConnection())
        scheduleEventCheck();
}

void X11Windows::requestView(uint32_t window, int16_t showCmd)
{
    if (window == XCB_WINDOW_NONE || !ensureConnection())
        return;
    if (showCmd == SW_SHOWMAXIMIZED) {
        // Both directions go in one request, so the window manager can maximise width and height
        // in a single step.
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
        // Other show commands send nothing, and the window keeps its state.
        return;
    }
    xcb_flush(m_x->connection);
}

} // namespace platform
