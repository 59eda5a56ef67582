// A stand-in for a launched program. It records its pid, session id, the
// signal state it inherited, working directory and arguments (NUL-separated) in $QMLTEST_RECORD, then by $QMLTEST_MODE:
//   exit    ends at once (the default)
//   idle    runs without a window until SIGTERM
//   window  opens an X11 window and ends when it gets WM_DELETE_WINDOW
//   bare-window  the same without WM_PROTOCOLS (the window manager must end it)
// What ended it ("deleted", "sigterm") is appended to $QMLTEST_RECORD.events.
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

int runWindow(bool deleteProtocol)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 4;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    if (deleteProtocol)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
    const std::string title = "qmltest " + std::to_string(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(title.size()), title.data());
    xcb_map_window(c, window);
    xcb_flush(c);

    // SIGTERM must also end the wait for X events.
    const int fd = xcb_get_file_descriptor(c);
    while (!g_terminated) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &g_waitMask) < 0)
            continue;
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool isDelete = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                && reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == deleteWindow;
            std::free(event);
            if (isDelete) {
                recordEvent("deleted");
                xcb_disconnect(c);
                return 0;
            }
        }
        if (xcb_connection_has_error(c))
            return 5;
    }
    recordEvent("sigterm");
    xcb_disconnect(c);
    return 0;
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
    if (mode == "idle")
        return runIdle();
    if (mode == "window")
        return runWindow(true);
    if (mode == "bare-window")
        return runWindow(false);
    return 0;
}
