// Windows of launched programs on a real X server (Xvfb, from the test's
// wrapper) with openbox as the window manager, started here.
#include "launchfixture.h"
#include "platform/windowactivator.h"
#include "platform/x11windowdirectory.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
using platform::CloseOutcome;
using testsupport::LaunchFixture;

namespace {

// Upper limit in milliseconds for one wait. The waits poll and return as soon as their condition
// holds, so the full ten seconds are spent only when something fails.
constexpr int kWaitMs = 10000;

// Our own look at the X server, independent of the code under test.
class XProbe
{
public:
    // With a null display name xcb takes the display from DISPLAY. xcb_connect gives back a
    // connection object even when it fails, so the destructor can disconnect without a null check.
    XProbe() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~XProbe() { xcb_disconnect(m_c); }
    // The probe owns its connection; a copy would disconnect it a second time.
    XProbe(const XProbe &) = delete;
    XProbe &operator=(const XProbe &) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c); }
    // Root of the first screen the server lists. The screen number that DISPLAY may carry is not
    // looked at.
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }

    // Waits for the server's answer. The 0 means "create it if it does not exist", so a name
    // nobody has used yet still gets an atom, and XCB_ATOM_NONE comes back only when there is no
    // reply. xcb allocates replies with malloc, so the caller frees them.
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name),
                                            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    // Reads up to 64 32-bit values of a property of whatever type, which lets one helper serve
    // WM_STATE, atom lists and window ids alike. A missing property, a window that is gone and a
    // property of another format all give an empty list, so callers must check for empty before
    // they call first().
    QList<uint32_t> cardinals(xcb_window_t window, const char *property)
    {
        QList<uint32_t> values;
        auto *reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, atom(property), XCB_ATOM_ANY, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
            // The length is in bytes: a WM_STATE of 8 bytes yields 2 values, the state and then
            // the icon window.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                values.append(data[i]);
        }
        std::free(reply);
        return values;
    }

    // Asks for WM_NAME as type STRING. A title stored under another type, or a window that is
    // gone, gives an empty array. The text is copied out before the reply that holds it is freed.
    QByteArray name(xcb_window_t window)
    {
        auto *reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
        QByteArray text;
        if (reply)
            text = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }

    bool windowManagerRunning()
    {
        const QList<uint32_t> check = cardinals(root(), "_NET_SUPPORTING_WM_CHECK");
        // The root names a check window, and that window must name itself. A root property left by
        // a window manager that has ended fails here, because its window no longer exists and the
        // second read comes back empty.
        return !check.isEmpty() && cardinals(check.first(), "_NET_SUPPORTING_WM_CHECK") == check;
    }

    // openbox claims the screen before it has finished starting and drops
    // map requests until then: map a window of our own until it is managed.
    bool windowManagerManages()
    {
        const xcb_window_t window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        bool managed = false;
        // 20 attempts of 500 ms each make 10 s at most, the same as kWaitMs.
        for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
            // Mapping a window that is already mapped does nothing, so it is unmapped first to
            // make each attempt send a fresh map request. On the first pass the unmap has no
            // effect.
            xcb_unmap_window(m_c, window);
            xcb_map_window(m_c, window);
            xcb_flush(m_c);
            // The window manager puts WM_STATE on a window when it takes it over, so any value
            // there means the map request was handled.
            managed = QTest::qWaitFor([&] { return !cardinals(window, "WM_STATE").isEmpty(); }, 500);
        }
        xcb_destroy_window(m_c, window);
        // Destroying a window brings no reply to wait for, so the request is pushed out here.
        xcb_flush(m_c);
        return managed;
    }

private:
    xcb_connection_t *m_c;
};

// One openbox serves the whole suite, while each test gets its own probe and directory. Tests
// launch and close programs through the fixture's desktop, then check the result from outside
// through the probe.
class X11Test : public LaunchFixture
{
protected:
    static void SetUpTestSuite()
    {
        // A failed assertion returns from this function at once and leaves windowManager null,
        // which TearDownTestSuite allows for.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run (see run-under-xvfb.sh)";
        windowManager = new QProcess;
        windowManager->setProgram(QStringLiteral("openbox"));
        windowManager->setArguments({QStringLiteral("--sm-disable")});
        windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Its cache and settings stay in our temporary directory.
        static QTemporaryDir home;
        // The directory above is static because openbox goes on using it after this function
        // returns; a plain local would be deleted on return.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            environment.insert(QString::fromLatin1(name), home.path());
        windowManager->setProcessEnvironment(environment);
        windowManager->start();
        ASSERT_TRUE(windowManager->waitForStarted());
        // The fixture's own probe belongs to a test object, and none exists yet while the suite is
        // set up.
        XProbe probe;
        // Both checks are needed, in this order: the first shows that the screen is claimed, the
        // second that map requests are really handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe.windowManagerRunning(); }, kWaitMs));
        ASSERT_TRUE(probe.windowManagerManages());
    }

    static void TearDownTestSuite()
    {
        if (!windowManager)
            return;
        windowManager->terminate(); // by its pid
        // Asks politely first and kills after 10 s. The wait that follows lets the process be
        // collected before its QProcess is deleted.
        if (!windowManager->waitForFinished(kWaitMs))
            windowManager->kill();
        windowManager->waitForFinished(kWaitMs);
        delete windowManager;
        windowManager = nullptr;
    }

    // The windows of the instance's session as the launcher's directory
    // lists them, highest first.
    QList<platform::WindowDirectory::Window> windowsOf(uint16_t instance)
    {
        // The program's pid doubles as the id of its session, so windows made by processes it
        // forked are listed too.
        return directory.windowsOfSession(pid_t(desktop.processId(instance)));
    }

    // The instance's highest window, once it has one; 0 when none came.
    xcb_window_t awaitWindow(uint16_t instance)
    {
        xcb_window_t window = XCB_WINDOW_NONE;
        (void)QTest::qWaitFor(
            [&] {
                window = xcb_window_t(windowsOf(instance).value(0).id);
                // An empty list's value(0) is a default window whose id counts as none, so polling
                // goes on until a real one appears.
                return window != XCB_WINDOW_NONE;
            },
            kWaitMs);
        return window;
    }

    // The window's title carries the pid of the program that made it.
    QByteArray titleOf(pid_t pid) { return "qmltest " + QByteArray::number(pid); }

    // Has a connection of its own, so what the probe sees has already reached the server and does
    // not come from the launcher's state.
    XProbe probe;
    platform::X11WindowDirectory directory;
    static QProcess *windowManager;
};

QProcess *X11Test::windowManager = nullptr;

} // namespace

TEST_F(X11Test, WindowIsFoundAndClosedPolitely)
{
    const uint16_t instance = launch("window", "editor");
    expectStarted(instance);
    const auto record = awaitRecord("editor");
    ASSERT_TRUE(record);
    const xcb_window_t window = awaitWindow(instance);
    ASSERT_NE(window, 0u);
    // Ties the window found to the pid the program itself recorded, so a window of some other
    // program would not pass.
    EXPECT_EQ(probe.name(window), titleOf(record->pid));

    EXPECT_EQ(desktop.closeInstance(instance).text(), "asked 1 window to close");
    EXPECT_TRUE(awaitEvent("editor", "deleted"));
    EXPECT_TRUE(awaitFinished(instance));
    // The ended program must have been collected as well, not just noticed.
    EXPECT_EQ(zombieChildren(), 0);
}

// The window manager ends its connection, so the program exits with the
// status it gives a broken connection, long before the grace would send
// SIGTERM.
TEST_F(X11Test, WindowWithoutDeleteProtocolIsClosedByTheWindowManager)
{
    // Five minutes is far beyond the 10 s waits below, so an end seen there cannot come from the
    // grace running out.
    desktop.setCloseGrace(std::chrono::minutes(5));
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    QSignalSpy escalated(&desktop, &platform::Desktop::closeEscalated);
    const uint16_t instance = launch("bare-window", "bare");
    expectStarted(instance);
    ASSERT_NE(awaitWindow(instance), 0u);

    EXPECT_EQ(desktop.closeInstance(instance).text(), "asked 1 window to close");
    ASSERT_TRUE(awaitFinished(instance));
    ASSERT_EQ(finished.count(), 1);
    const auto end = finished.at(0).at(1).value<platform::ProgramEnd>();
    EXPECT_EQ(end.how, platform::ProgramEnd::How::Exited);
    EXPECT_EQ(end.code, 5) << end.text().toStdString();
    EXPECT_EQ(escalated.count(), 0);
    // The program logs "deleted" when it is asked to close. An empty log shows that it was not
    // asked and that its connection was cut instead.
    EXPECT_TRUE(events("bare").isEmpty());
}

// Two launches of one program and a windowless one: each close reaches its
// own program only, and an ended program's close reaches nobody.
TEST_F(X11Test, ACloseReachesItsOwnProgramOnlyAndAnEndedOneNobody)
{
    const uint16_t a = launch("window", "a");
    const uint16_t b = launch("window", "b");
    const uint16_t idle = launch("idle", "idle");
    const auto recordA = awaitRecord("a");
    const auto recordB = awaitRecord("b");
    const auto recordIdle = awaitRecord("idle");
    // All three programs must be up before the first close, or a stray request would have nobody
    // to reach and the test would prove nothing.
    ASSERT_TRUE(recordA && recordB && recordIdle);
    const xcb_window_t windowA = awaitWindow(a);
    const xcb_window_t windowB = awaitWindow(b);
    ASSERT_NE(windowA, 0u);
    ASSERT_NE(windowB, 0u);
    EXPECT_EQ(windowsOf(a).size(), 1);
    EXPECT_EQ(windowsOf(b).size(), 1);
    EXPECT_EQ(probe.name(windowA), titleOf(recordA->pid));
    EXPECT_EQ(probe.name(windowB), titleOf(recordB->pid));
    EXPECT_TRUE(windowsOf(idle).isEmpty());

    EXPECT_EQ(desktop.closeInstance(a).text(), "asked 1 window to close");
    ASSERT_TRUE(awaitFinished(a));
    // Closing an instance that has ended is allowed and reports that there was nothing to do. The
    // next check shows that the two closes left a single entry in a's log.
    EXPECT_EQ(desktop.closeInstance(a).action, CloseOutcome::Action::NothingToClose);
    EXPECT_EQ(events("a"), QStringList {"deleted"});
    EXPECT_TRUE(events("b").isEmpty());
    EXPECT_TRUE(events("idle").isEmpty());
    EXPECT_TRUE(desktop.isInstanceRunning(b));
    // The same window id as before: b's window was neither closed nor replaced.
    EXPECT_EQ(awaitWindow(b), windowB);

    // Among other programs' windows, a windowless one is ended by SIGTERM.
    EXPECT_EQ(desktop.closeInstance(idle).action, CloseOutcome::Action::Terminated);
    EXPECT_TRUE(awaitEvent("idle", "sigterm"));
    ASSERT_TRUE(awaitFinished(idle));
    EXPECT_TRUE(events("b").isEmpty());
    EXPECT_TRUE(desktop.isInstanceRunning(b));
}

TEST_F(X11Test, ViewReachesTheFirstWindow)
{
    const xcb_atom_t maxVert = probe.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t maxHorz = probe.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    // WM_STATE values from the ICCCM. A maximised window is still in the normal state; what marks
    // it is the pair of atoms in _NET_WM_STATE.
    constexpr uint32_t kNormalState = 1;
    constexpr uint32_t kIconicState = 3;
    // Show command 3 must maximise and 2 must minimise. 5 and the unknown 7 must both leave a
    // plain window, so a value that is not recognised falls back to normal.
    const struct {
        const char *name;
        int16_t showCmd;
        uint32_t wmState;
        bool maximized;
    } cases[] = {
        {"maximized", 3, kNormalState, true},
        {"minimized", 2, kIconicState, false},
        {"normal", 5, kNormalState, false},
        {"unknown value", 7, kNormalState, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t instance = launch("window", c.name, {}, {}, c.showCmd);
        const xcb_window_t window = awaitWindow(instance);
        ASSERT_NE(window, 0u);
        // Reads both properties anew on each poll, since the window manager may set them at
        // different moments. Only both atoms together count as maximised, and the empty check
        // guards first() while WM_STATE is not there yet.
        const auto matches = [&] {
            const QList<uint32_t> state = probe.cardinals(window, "_NET_WM_STATE");
            const bool maximized = state.contains(maxVert) && state.contains(maxHorz);
            const QList<uint32_t> wmState = probe.cardinals(window, "WM_STATE");
            return !wmState.isEmpty() && wmState.first() == c.wmState && maximized == c.maximized;
        };
        EXPECT_TRUE(QTest::qWaitFor(matches, kWaitMs));
    }
}

// The tool window lies on top; asked alone it would close and leave the
// program running.
TEST_F(X11Test, CloseAsksTheMainWindowBeforeTheToolWindowOnTop)
{
    const uint16_t instance = launch("tool-window", "editor");
    const auto record = awaitRecord("editor");
    ASSERT_TRUE(record);
    // The two windows need not appear together. Closing after the first would ask one window
    // instead of two, and the order matters only once the tool window is on top, which is first in
    // the list.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<platform::WindowDirectory::Window> windows = windowsOf(instance);
            return windows.size() == 2
                && probe.name(xcb_window_t(windows.first().id)) == "qmltest tool " + QByteArray::number(record->pid);
        },
        kWaitMs));

    const CloseOutcome outcome = desktop.closeInstance(instance);
    EXPECT_EQ(outcome.action, CloseOutcome::Action::AskedWindows);
    EXPECT_EQ(outcome.text(), "asked 2 windows to close");
    ASSERT_TRUE(awaitFinished(instance));
    EXPECT_EQ(events("editor"), QStringList {"deleted"});
}

// A program that forks its window and ends, as a wrapper script does.
TEST_F(X11Test, WindowOfAForkedProgramIsClosedAfterItsLeaderEnded)
{
    QSignalSpy finished(&desktop, &platform::Desktop::instanceFinished);
    QSignalSpy ended(&desktop, &platform::Desktop::sessionEnded);
    const uint16_t instance = launch("fork-window", "wrapper");
    ASSERT_NE(awaitWindow(instance), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, kWaitMs));
    // The first process has ended, yet the instance counts as running while its session still has
    // a process, here the one that owns the window.
    EXPECT_TRUE(desktop.isInstanceRunning(instance));

    EXPECT_EQ(desktop.closeInstance(instance).text(), "asked 1 window to close");
    ASSERT_TRUE(awaitFinished(instance));
    EXPECT_EQ(events("wrapper"), QStringList {"deleted"});
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(X11Test, ProgramThatStaysAfterTheGraceGetsSigterm)
{
    // Short enough to run out during the test; it shows up below as "0.3 s".
    desktop.setCloseGrace(300ms);
    QSignalSpy escalated(&desktop, &platform::Desktop::closeEscalated);
    const uint16_t instance = launch("stubborn-window", "stubborn");
    ASSERT_NE(awaitWindow(instance), 0u);

    EXPECT_EQ(desktop.closeInstance(instance).action, CloseOutcome::Action::AskedWindows);
    EXPECT_TRUE(awaitEvent("stubborn", "refused"));
    ASSERT_TRUE(escalated.wait(kWaitMs));
    EXPECT_EQ(escalated.at(0).at(0).value<uint16_t>(), instance);
    const auto outcome = escalated.at(0).at(1).value<CloseOutcome>();
    EXPECT_EQ(outcome.action, CloseOutcome::Action::TerminatedAfterGrace);
    EXPECT_EQ(outcome.text(), "still running after 0.3 s: sent SIGTERM");
    ASSERT_TRUE(awaitFinished(instance));
    // The exact list fixes the order: the window was asked first and refused, and the signal came
    // after that.
    EXPECT_EQ(events("stubborn"), (QStringList {"refused", "sigterm"}));
}

// GTK 4 asks for its window to be activated once it is mapped; where that
// request reaches the window manager after the launcher's, the activation
// shows the window again. The launcher asks again while the window settles.
TEST_F(X11Test, AWindowThatActivatesItselfLateStaysMinimised)
{
    constexpr uint32_t kIconicState = 3;
    const uint16_t instance = launch("self-activating-window", "late", {}, {}, 2);
    const xcb_window_t window = awaitWindow(instance);
    ASSERT_NE(window, 0u);
    // Waits until the late activation has shown the window again. Without this, the state set by
    // the first minimise could satisfy the check below before the activation had happened.
    ASSERT_TRUE(awaitEvent("late", "restored"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.cardinals(window, "WM_STATE").value(0) == kIconicState; },
                                kWaitMs));
}

TEST_F(X11Test, Gtk4WindowStartsMinimised)
{
    constexpr uint32_t kIconicState = 3;
    // The program launched is the Python interpreter, with the GTK 4 script passed as its
    // argument. The final 2 is the show command for minimised, as in the cases above.
    const uint16_t instance = launchFile(QStringLiteral("/usr/bin/python3"), "gtk4", "gtk4",
                                         QStringLiteral(QMLTEST_GTK4_PROGRAM), {}, 2);
    const xcb_window_t window = awaitWindow(instance);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.cardinals(window, "WM_STATE").value(0) == kIconicState; },
                                kWaitMs));
}

// A window of ours with an old user time, as the launcher's is when a second
// start reaches it over the bus, comes in front of a GTK 4 window the user
// has just clicked in.
TEST_F(X11Test, ActivationBringsOurWindowOverAFocusedGtk4Window)
{
    // A client separate from the probe owns this window. The connection must stay open to the end,
    // because the server destroys the window when its client disconnects.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = probe.root();
    const xcb_window_t ours = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, ours, root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const uint32_t oldUserTime = 1000;
    // Set before the window is mapped, so that the window manager finds the old time when it takes
    // the window over.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, ours, probe.atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                        &oldUserTime);
    xcb_map_window(c, ours);
    xcb_flush(c);
    const auto active = [&] { return probe.cardinals(root, "_NET_ACTIVE_WINDOW").value(0); };
    // Our window has to be active first, so that the GTK window is then seen to take the focus
    // from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() == ours; }, kWaitMs));

    const uint16_t instance = launchFile(QStringLiteral("/usr/bin/python3"), "gtk4", "gtk4",
                                         QStringLiteral(QMLTEST_GTK4_PROGRAM));
    const xcb_window_t gtk = awaitWindow(instance);
    ASSERT_NE(gtk, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() == gtk; }, kWaitMs));
    // Through the X test extension, as a user's click.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                                  QString::number(gtk), QStringLiteral("20"), QStringLiteral("20"),
                                                  QStringLiteral("click"), QStringLiteral("1")});
    // Confirms that the click arrived: the GTK window's user time must pass 1000, which makes it
    // newer than ours. While the property is missing, value(0) gives 0 and the wait goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.cardinals(gtk, "_NET_WM_USER_TIME").value(0) > oldUserTime; },
                                kWaitMs));

    platform::activateX11Window(ours, QString());
    // Focus and stacking are checked separately, since a window can be active while another still
    // covers it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return active() == ours; }, kWaitMs));
    // The list runs bottom to top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.cardinals(root, "_NET_CLIENT_LIST_STACKING").endsWith(ours); },
                                kWaitMs));
    xcb_disconnect(c);
}
