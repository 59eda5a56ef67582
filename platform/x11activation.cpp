/*
 * Asks the window manager to activate a window, over a short-lived xcb connection of its own.
 * activate() checks that _NET_ACTIVE_WINDOW is listed as supported, reads which window is active
 * now, fetches a server timestamp and sends the request with both. The event wait in serverTime()
 * relies on that connection being private: it throws away the events it reads until a property
 * change arrives.
 */
#include "x11activation.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace platform {

namespace {

// The server's time now: the timestamp of a property change on a window of
// our own, as ICCCM advises where no event carries one.
xcb_timestamp_t serverTime(xcb_connection_t *connection, xcb_window_t root)
{
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // Appending zero bytes leaves the property's content alone but still makes the server send
    // PropertyNotify, which carries the time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(connection);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    // The wait returns null when the connection breaks; the time then stays XCB_CURRENT_TIME.
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    xcb_destroy_window(connection, window);
    return time;
}

// False as well when the root window has no _NET_SUPPORTED list, as without an EWMH window
// manager.
bool supportsActiveWindow(xcb_ewmh_connection_t &ewmh)
{
    xcb_ewmh_get_atoms_reply_t supported {};
    if (!xcb_ewmh_get_supported_reply(&ewmh, xcb_ewmh_get_supported(&ewmh, 0), &supported, nullptr))
        return false;
    bool found = false;
    for (uint32_t i = 0; i < supported.atoms_len; ++i)
        found = found || supported.atoms[i] == ewmh._NET_ACTIVE_WINDOW;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    return found;
}

} // namespace

bool X11Activation::activate(uint32_t window)
{
    if (window == 0 || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    xcb_ewmh_connection_t ewmh {};
    bool sent = false;
    if (!xcb_connection_has_error(connection)
        && xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr)) {
        if (supportsActiveWindow(ewmh)) {
            xcb_window_t active = XCB_WINDOW_NONE;
            xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screen), &active, nullptr);
            const xcb_timestamp_t now = serverTime(connection, ewmh.screens[screen]->root);
            xcb_ewmh_request_change_active_window(&ewmh, screen, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, now,
                                                  active);
            // Checked, so the request has reached the server before we hang up.
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            // Means that the request was sent, not that the window manager granted it.
            sent = true;
        }
        xcb_ewmh_connection_wipe(&ewmh);
    }
    // xcb_connect hands back an object even when connecting failed, and that one has to be
    // released too.
    xcb_disconnect(connection);
    return sent;
}

bool X11Activation::activate(QWindow *window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    return activate(uint32_t(window->winId()));
}

} // namespace platform
