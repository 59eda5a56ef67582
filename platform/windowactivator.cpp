#include "windowactivator.h"

#include "platform/gnomeshellwindows.h"
#include "platform/routelimits.h"
#include "platform/socketwait.h"
#include "platform/x11probe.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace platform {

namespace {

// _NET_ACTIVE_WINDOW's source: a pager, which is what a second start is.
constexpr uint32_t kSourcePager = 2;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// A window of our own on our connection: the sender of the messages below,
// and the way to learn the server's present time.
struct HelperWindow
{
    xcb_connection_t *connection;
    xcb_window_t id;

    HelperWindow(xcb_connection_t *c, xcb_window_t root)
        : connection(c)
        , id(xcb_generate_id(c))
    {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, 0, id, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    ~HelperWindow() { xcb_destroy_window(connection, id); }
    HelperWindow(const HelperWindow &) = delete;
    HelperWindow &operator=(const HelperWindow &) = delete;

    // A property change carries the server's time back, waited for no
    // longer than a request's limit.
    xcb_timestamp_t serverTime()
    {
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, atom(connection, "_QMLAUNCH_TIME"),
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection);
        const QDeadlineTimer deadline(routelimits::Request);
        while (!xcb_connection_has_error(connection)) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                const xcb_timestamp_t time = found ? reinterpret_cast<xcb_property_notify_event_t *>(event)->time : 0;
                std::free(event);
                if (found)
                    return time;
            }
            if (!waitReadable(xcb_get_file_descriptor(connection), deadline))
                break;
        }
        return XCB_CURRENT_TIME;
    }
};

// Ends the startup notification a menu or launcher began for the second
// start, which shows no window of its own: "remove: ID=..." in 20-byte
// pieces, the first of type _NET_STARTUP_INFO_BEGIN.
void endStartupNotification(xcb_connection_t *connection, xcb_window_t root, xcb_window_t sender,
                            const QString &startupId)
{
    QByteArray quoted = startupId.toUtf8();
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    QByteArray message = "remove: ID=\"" + quoted + "\"";
    message.append('\0');
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < message.size(); offset += 20) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset, std::min<qsizetype>(20, message.size() - offset));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
}

} // namespace

void activateX11Window(uint32_t window, const QString &token)
{
    // xcb_connect and the replies below would wait for good on a frozen server.
    if (!x11ServerProblem(qgetenv("DISPLAY")).isEmpty())
        return;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        HelperWindow helper(connection, root);
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window);
        event.type = atom(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = kSourcePager;
        event.data.data32[1] = helper.serverTime();
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        if (!token.isEmpty())
            endStartupNotification(connection, root, helper.id, token);
    }
    // A round trip before hanging up: the server may drop what a client
    // sent just before it closed the connection.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

void activateWindow(QWindow &window, const QString &token)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        activateX11Window(uint32_t(window.winId()), token);
        return;
    }
    // Qt's Wayland plugin takes the token from here for the activation
    // request it makes at once, and leaves it there when the compositor has
    // no xdg-activation: it is not for anything after.
    if (platform == QLatin1String("wayland") && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    window.requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    // GNOME Shell may keep a window back that asks for itself; our
    // extension there brings it forward as the shell's own overview would.
    if (platform == QLatin1String("wayland"))
        GnomeShellWindows::activateOwnWindow(window.title());
}

} // namespace platform
