// The display check before Qt starts: which platform it leaves, names or
// refuses for each combination of what is set and what answers; and the
// Wayland probe against a live, a frozen and a stale socket.
#include "platform/graphicalsession.h"
#include "support/tempdir.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using platform::GraphicalSession;

namespace {

// Displays named "live…" answer, any other does not.
GraphicalSession::Probes fakeProbes()
{
    // The fake Wayland probe looks for "/live" and not just "live", so it answers only a name that
    // was joined to a folder: "/run" and "live-0" give "/run/live-0", while a bare "live-0" gets
    // no answer.
    return {[](const QByteArray &display) { return display.startsWith(":live"); },
            [](const QByteArray &path) { return path.contains("/live"); }};
}

TEST(GraphicalSessionTest, ThePlatformQtWillUseMustFindItsDisplay)
{
    // Each env lists, in order, the platform asked for, the X display, the Wayland display, a
    // handed-down Wayland socket and the runtime folder. An empty platform with an empty problem
    // means that the choice is left as it was.
    const struct {
        const char *name;
        GraphicalSession::Environment env;
        const char *platform; // what Qt is told to use
        const char *problem;  // a part of the one line; empty: none
    } cases[] = {
        {"x11 session", {"", ":live0", "", "", "/run"}, "xcb", ""},
        {"wayland session", {"", "", "live-0", "", "/run"}, "wayland", ""},
        {"both answer: Qt picks", {"", ":live0", "live-0", "", "/run"}, "", ""},
        {"stale wayland, live X", {"", ":live0", "wayland-9", "", "/run"}, "xcb", ""},
        {"dead X, live wayland", {"", ":7", "live-0", "", "/run"}, "wayland", ""},
        {"absolute wayland path", {"", "", "/tmp/live-1", "", ""}, "wayland", ""},
        {"handed-down wayland socket", {"", "", "", "5", ""}, "wayland", ""},
        {"nothing set", {"", "", "", "", "/run"}, "", "needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"dead X alone", {"", ":7", "", "", "/run"}, "", "needs a graphical session (the display :7 does not answer)"},
        {"stale wayland alone", {"", "", "wayland-9", "", "/run"}, "",
         "needs a graphical session (no Wayland compositor answers at WAYLAND_DISPLAY=wayland-9)"},
        {"wayland without a runtime folder", {"", "", "live-0", "", ""}, "",
         "no Wayland compositor answers at WAYLAND_DISPLAY=live-0"},
        {"both dead", {"", ":7", "wayland-9", "", "/run"}, "",
         "(the display :7 does not answer, and no Wayland compositor answers at WAYLAND_DISPLAY=wayland-9)"},
        {"xcb asked, only wayland", {"xcb", "", "live-0", "", "/run"}, "",
         "cannot show its window with QT_QPA_PLATFORM=xcb: DISPLAY is not set; unset QT_QPA_PLATFORM or set it to wayland."},
        {"xcb asked, X dead, wayland live", {"xcb", ":7", "live-0", "", "/run"}, "",
         "QT_QPA_PLATFORM=xcb: the display :7 does not answer; unset QT_QPA_PLATFORM or set it to wayland."},
        {"wayland asked, only X", {"wayland", ":live0", "", "", "/run"}, "",
         "QT_QPA_PLATFORM=wayland: WAYLAND_DISPLAY is not set; unset QT_QPA_PLATFORM or set it to xcb."},
        {"wayland-egl asked, stale socket, X live", {"wayland-egl", ":live0", "wayland-9", "", "/run"}, "",
         "QT_QPA_PLATFORM=wayland-egl: no Wayland compositor answers at WAYLAND_DISPLAY=wayland-9; unset"},
        {"xcb asked, stale wayland alone", {"xcb", "", "wayland-9", "", "/run"}, "",
         "needs a graphical session (no Wayland compositor answers at WAYLAND_DISPLAY=wayland-9)"},
        {"xcb asked and answers", {"xcb:nograb", ":live0", "", "", "/run"}, "", ""},
        {"a list: one that answers will do", {"wayland;xcb", ":live0", "wayland-9", "", "/run"}, "", ""},
        {"no display needed", {"offscreen", "", "", "", ""}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GraphicalSession::Verdict verdict = GraphicalSession::check(c.env, fakeProbes());
        // Checked for the failing cases too: a verdict that carries a problem names no platform.
        EXPECT_EQ(verdict.platform, QByteArray(c.platform));
        // An empty text is contained in any string, so the cases without a problem need the
        // stricter check that nothing at all was said.
        if (*c.problem) {
            EXPECT_TRUE(verdict.problem.contains(QLatin1String(c.problem))) << verdict.problem.toStdString();
            EXPECT_FALSE(verdict.problem.contains(QLatin1Char('\n')));
        } else {
            EXPECT_TRUE(verdict.problem.isEmpty()) << verdict.problem.toStdString();
        }
    }
}

// Returns a listening descriptor that the caller must close, or -1. The path has to be shorter
// than sun_path.
int listeningSocket(const QByteArray &path)
{
    // Zeroed first, because the copy below leaves out the path's terminating NUL.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file, and listen lets the kernel complete a connection before accept
    // is called. A client can therefore connect to a listener that nobody serves.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A compositor in miniature: it answers the probe's one request (a sync)
// with the callback's "done", as a live compositor does.
void answerOneSync(int listener)
{
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0)
        return;
    // Three 32-bit words: the object, the size with the opcode, and the id of the new callback.
    uint32_t request[3] = {};
    if (::recv(client, request, sizeof request, MSG_WAITALL) == sizeof request) {
        // The upper 16 bits of the second word hold the message size, 12 bytes for three words of
        // 4.
        const uint32_t done[3] = {request[2], 12u << 16, 1}; // the callback's id, opcode 0, a serial
        (void)!::send(client, done, sizeof done, MSG_NOSIGNAL);
    }
    char rest;
    (void)!::recv(client, &rest, 1, 0); // until the probe hangs up
    ::close(client);
}

// A compositor that is gone leaves its socket file behind; one that has
// frozen accepts and never answers.
TEST(GraphicalSessionTest, TheWaylandProbeTellsALiveCompositorFromAFrozenOrStaleOne)
{
    const testsupport::TempDir temp;
    const QByteArray live = temp.file(QStringLiteral("wayland-1")).toLocal8Bit();
    const QByteArray frozen = temp.file(QStringLiteral("wayland-2")).toLocal8Bit();
    const QByteArray stale = temp.file(QStringLiteral("wayland-3")).toLocal8Bit();
    const int liveFd = listeningSocket(live);
    const int frozenFd = listeningSocket(frozen);
    // Asserted before the thread starts: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    ASSERT_GE(liveFd, 0);
    ASSERT_GE(frozenFd, 0);
    ::close(listeningSocket(stale));
    // Runs beside the test because the probe call below waits for the answer that this thread
    // gives.
    std::thread compositor(answerOneSync, liveFd);

    const auto probes = GraphicalSession::Probes::system();
    EXPECT_TRUE(probes.waylandAnswers(live));
    // Nobody accepts here, yet the connect succeeds through the backlog, so a connection alone
    // must not count as an answer.
    EXPECT_FALSE(probes.waylandAnswers(frozen));
    // Closing the listener did not remove its file, so the path exists but a connect to it is
    // refused.
    EXPECT_FALSE(probes.waylandAnswers(stale));
    EXPECT_FALSE(probes.waylandAnswers(temp.file(QStringLiteral("none")).toLocal8Bit()));
    // The thread ends once the probe has hung up; only then may the listener it was given be
    // closed.
    compositor.join();
    ::close(liveFd);
    ::close(frozenFd);
}

} // namespace
