// A stand-in for a launched program. It records its pid, session id, the
// signal state it inherited, working directory and arguments (NUL-separated)
// in $QMLTEST_RECORD, then by $QMLTEST_MODE:
//   exit    ends at once (the default), with the status in $QMLTEST_STATUS
//   idle    runs without a window until SIGTERM
//   deaf    runs without a window and ignores SIGTERM; only SIGKILL ends it
//   window  opens an X11 window and ends when it gets WM_DELETE_WINDOW
//   bare-window  the same without WM_PROTOCOLS (the window manager must end it)
//   tool-window  a main window and a tool window on top of it, as Tk and
//           many editors have; a close of the tool window only closes that one
//   stubborn-window  a window that refuses WM_DELETE_WINDOW; SIGTERM ends it
//   self-activating-window  a window that asks to be activated once, when
//           it is first hidden (as GTK 4 does late after mapping), and
//           records "activated-itself", then "restored" when mapped again
//   startup-watch  records "listening", then the text of each startup
//           notification message sent to the root window ("startup remove:
//           ID=..."), until SIGTERM
//   fork-MODE  forks a child into a process group of its own that runs MODE,
//           and ends at once, as a wrapper script or a self-forking program
// What happened ("deleted", "tool-deleted", "refused", "sigterm",
// "sigterm-ignored", ...) is appended to $QMLTEST_RECORD.events.
// It sets no _NET_WM_PID, like many Xt programs: its owner must be found
// through the X-Resource extension.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/select.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

volatile sig_atomic_t g_terminated = 0;

std::string env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// "blocked/ignored": how many of the classic signals came blocked or ignored.
std::string inheritedSignals()
{
    sigset_t mask;
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    int blocked = 0;
    int ignored = 0;
    for (int sig = 1; sig < 32; ++sig) {
        struct sigaction action {};
        sigaction(sig, nullptr, &action);
        blocked += sigismember(&mask, sig);
        ignored += action.sa_handler == SIG_IGN;
    }
    return std::to_string(blocked) + '/' + std::to_string(ignored);
}

void writeRecord(int argc, char **argv, const std::string &signalState)
{
    const std::string path = env("QMLTEST_RECORD");
    if (path.empty())
        return;
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        std::strcpy(cwd, "?");
    std::string text = std::to_string(getpid()) + '\0' + std::to_string(getsid(0)) + '\0'
        + signalState + '\0' + cwd + '\0';
    for (int i = 1; i < argc; ++i)
        text += std::string(argv[i]) + '\0';
    // Written beside and renamed, so a reader never sees half of it.
    const std::string temporary = path + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        std::exit(3);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
}

void recordEvent(const char *what)
{
    const std::string path = env("QMLTEST_RECORD");
    if (path.empty())
        return;
    const int fd = open((path + ".events").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    const std::string line = std::string(what) + '\n';
    (void)!write(fd, line.data(), line.size());
    close(fd);
}

void onTerm(int)
{
    g_terminated = 1;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// SIGTERM stays blocked except while waiting, so it cannot slip in between
// the check and the wait.
sigset_t g_waitMask;

int runIdle()
{
    while (!g_terminated)
        sigsuspend(&g_waitMask);
    recordEvent("sigterm");
    return 0;
}

int runDeaf()
{
    for (;;) {
        sigsuspend(&g_waitMask);
        if (g_terminated)
            recordEvent("sigterm-ignored");
        g_terminated = 0;
    }
}

struct WindowTraits
{
    bool deleteProtocol = true;
    bool toolWindow = false;
    bool refuseDelete = false;
    bool activateWhenHidden = false;
};

// What a toolkit sends when it presents its window: a client's own request.
void requestActivation(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1; // from an application
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

xcb_window_t makeWindow(xcb_connection_t *c, xcb_screen_t *screen, int16_t x, const std::string &title,
                        bool deleteProtocol)
{
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, x, 10, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (deleteProtocol) {
        const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                            &deleteWindow);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(title.size()), title.data());
    return window;
}

// A utility window that stays above the main one.
void makeToolOf(xcb_connection_t *c, xcb_window_t tool, xcb_window_t main)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, tool, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &main);
    const xcb_atom_t utility = atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, tool, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &utility);
}

int runWindow(const WindowTraits &traits)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 4;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::string pid = std::to_string(getpid());
    const xcb_window_t window = makeWindow(c, screen, 10, "qmltest " + pid, traits.deleteProtocol);
    xcb_map_window(c, window);
    xcb_window_t tool = XCB_WINDOW_NONE;
    if (traits.toolWindow) {
        tool = makeWindow(c, screen, 240, "qmltest tool " + pid, true);
        makeToolOf(c, tool, window);
        xcb_map_window(c, tool);
    }
    xcb_flush(c);
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    bool activated = false;

    // SIGTERM must also end the wait for X events.
    const int fd = xcb_get_file_descriptor(c);
    while (!g_terminated) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &g_waitMask) < 0)
            continue;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (traits.activateWhenHidden && type == XCB_UNMAP_NOTIFY && !activated) {
                activated = true;
                requestActivation(c, screen->root, window);
                recordEvent("activated-itself");
            } else if (traits.activateWhenHidden && type == XCB_MAP_NOTIFY && activated) {
                recordEvent("restored");
            }
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            const bool isDelete = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                && message->data.data32[0] == deleteWindow;
            const xcb_window_t target = isDelete ? message->window : xcb_window_t(XCB_WINDOW_NONE);
            std::free(event);
            if (!isDelete)
                continue;
            if (tool != XCB_WINDOW_NONE && target == tool) {
                recordEvent("tool-deleted");
                xcb_destroy_window(c, tool);
                xcb_flush(c);
                tool = XCB_WINDOW_NONE;
            } else if (traits.refuseDelete) {
                recordEvent("refused");
            } else {
                recordEvent("deleted");
                xcb_disconnect(c);
                return 0;
            }
        }
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c); // a broken connection is still ours to free
            return 5;
        }
    }
    recordEvent("sigterm");
    xcb_disconnect(c);
    return 0;
}

// Startup notification messages come to the root in 20-byte pieces: the
// first of type _NET_STARTUP_INFO_BEGIN, the text ends at a NUL.
int runStartupWatch()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 4;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
    const xcb_atom_t begin = atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(c, "_NET_STARTUP_INFO");
    recordEvent("listening");
    std::string text;
    const int fd = xcb_get_file_descriptor(c);
    while (!g_terminated && !xcb_connection_has_error(c)) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &g_waitMask) < 0)
            continue;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && (message->type == begin || message->type == more)) {
                if (message->type == begin)
                    text.clear();
                const auto *piece = reinterpret_cast<const char *>(message->data.data8);
                const size_t length = strnlen(piece, 20);
                text.append(piece, length);
                if (length < 20)
                    recordEvent(("startup " + text).c_str());
            }
            std::free(event);
        }
    }
    xcb_disconnect(c);
    return 0;
}

int run(const std::string &mode)
{
    if (mode == "idle")
        return runIdle();
    if (mode == "deaf")
        return runDeaf();
    if (mode == "window")
        return runWindow({});
    if (mode == "bare-window")
        return runWindow({.deleteProtocol = false});
    if (mode == "tool-window")
        return runWindow({.toolWindow = true});
    if (mode == "stubborn-window")
        return runWindow({.refuseDelete = true});
    if (mode == "self-activating-window")
        return runWindow({.activateWhenHidden = true});
    if (mode == "startup-watch")
        return runStartupWatch();
    return std::atoi(env("QMLTEST_STATUS").c_str());
}

// The child carries on in the session in a process group of its own, as
// under a shell with job control; the parent is gone at once.
int forkAndRun(const std::string &mode)
{
    const pid_t child = fork();
    if (child < 0)
        return 6;
    if (child > 0)
        return 0;
    setpgid(0, 0);
    return run(mode);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string signalState = inheritedSignals();
    struct sigaction term {};
    term.sa_handler = onTerm;
    sigaction(SIGTERM, &term, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, &g_waitMask);
    writeRecord(argc, argv, signalState);
    const std::string mode = env("QMLTEST_MODE");
    if (mode.rfind("fork-", 0) == 0)
        return forkAndRun(mode.substr(5));
    return run(mode);
}
