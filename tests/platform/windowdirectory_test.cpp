// The window directory made of an X11 one and a Wayland one, with fake
// routes, and the view setter on it; and how the wlroots route matches a
// window's app id to a program.
#include "platform/desktopwindows.h"
#include "platform/showcommand.h"
#include "platform/windowviewsetter.h"
#include "platform/wlrtoplevels.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::DesktopWindows;
using platform::WindowDirectory;
using platform::WlrToplevels;

namespace {

// A route that lists the windows it was given and records what it was asked.
class FakeDirectory : public WindowDirectory
{
public:
    FakeDirectory(QString name, Capabilities capabilities, QList<Window> windows)
        : m_name(std::move(name))
        , m_capabilities(capabilities)
        , m_windows(std::move(windows))
    {
    }

    QString name() const override { return m_name; }
    Capabilities capabilities() const override { return m_capabilities; }
    Capabilities x11ViewCapabilities() const override { return m_x11Views; }
    void requestX11View(uint32_t window, View view) override { x11Views.append({window, view}); }
    QList<Window> windowsOfSession(pid_t) override { return m_windows; }
    void requestClose(uint64_t window) override { closed.append(window); }
    void requestView(uint64_t window, View view) override { views.append({window, view}); }
    QString missingRoute() const override { return missing; }

    QString missing; // a route that is there but cannot reach windows now
    QList<uint64_t> closed;
    QList<std::pair<uint64_t, View>> views;
    QList<std::pair<uint64_t, View>> x11Views;
    Capabilities m_x11Views;
    // Fails as a route does when its server stops answering.
    void fail(const QString &why) { giveUp(why); }

private:
    QString m_name;
    Capabilities m_capabilities;
    QList<Window> m_windows;
};

using Cap = WindowDirectory::Capability;

} // namespace

TEST(WindowDirectoryTest, NativeWindowsComeFirstAndEachRequestReachesItsOwnRoute)
{
    // pid 40 is an Xwayland program, which the compositor lists as well;
    // pid 41 is native, with a dialog.
    auto x11 = std::make_unique<FakeDirectory>(QStringLiteral("X11"), Cap::Close | Cap::Maximise,
                                               QList<WindowDirectory::Window> {{0x600001, true, 40}});
    // Window 7 belongs to pid 40, which the X11 route lists too; 8 and 9 belong to pid 41, and 8
    // is the dialog, as its main flag is false.
    auto sway = std::make_unique<FakeDirectory>(
        QStringLiteral("sway's IPC"), Cap::Close | Cap::Minimise,
        QList<WindowDirectory::Window> {{7, true, 40}, {8, false, 41}, {9, true, 41}});
    // Both pointers are moved from below. The objects stay where they are, so these references
    // still reach them afterwards.
    FakeDirectory &x11Route = *x11;
    FakeDirectory &swayRoute = *sway;
    DesktopWindows windows(std::move(x11), std::move(sway), true);

    const QList<WindowDirectory::Window> found = windows.windowsOfSession(41);
    // Four windows go in and three come out: 8, 9 and then 0x600001. Number 7 is dropped, since
    // its pid 40 already has a window from X11, and asking both would close one window twice.
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[2].id, 0x600001u);
    EXPECT_EQ(windows.routeOf(found[0].id), "sway's IPC");
    EXPECT_EQ(windows.routeOf(found[2].id), "X11");
    EXPECT_FALSE(found[0].main);
    // The maximised view is X11's to give, not sway's.
    EXPECT_FALSE(windows.capabilitiesOf(found[0].id) & Cap::Maximise);
    EXPECT_TRUE(windows.capabilitiesOf(found[2].id) & Cap::Maximise);

    for (const WindowDirectory::Window &window : found)
        windows.requestClose(window.id);
    // The second entry is native window 9, so the view must arrive there under that id.
    windows.requestView(found[1].id, WindowDirectory::View::Minimised);
    EXPECT_EQ(swayRoute.closed, (QList<uint64_t> {8, 9}));
    EXPECT_EQ(x11Route.closed, (QList<uint64_t> {0x600001}));
    ASSERT_EQ(swayRoute.views.size(), 1);
    EXPECT_EQ(swayRoute.views[0].first, 9u);

    // A change in either route has to be passed on by the combined directory, which makes two
    // signals.
    QSignalSpy changed(&windows, &WindowDirectory::windowsChanged);
    emit swayRoute.windowsChanged();
    emit x11Route.windowsChanged();
    EXPECT_EQ(changed.count(), 2);
}

// sway manages Xwayland windows itself and ignores the X11 requests for a
// view: its IPC sets them, and says what it cannot.
TEST(WindowDirectoryTest, AnX11WindowsViewGoesThroughTheCompositorThatManagesIt)
{
    auto x11 = std::make_unique<FakeDirectory>(QStringLiteral("X11"), Cap::Close | Cap::Minimise | Cap::Maximise,
                                               QList<WindowDirectory::Window> {{0x600001, true, 40}});
    auto sway = std::make_unique<FakeDirectory>(QStringLiteral("sway's IPC"), Cap::Close | Cap::Minimise,
                                                QList<WindowDirectory::Window> {});
    sway->m_x11Views = Cap::Minimise;
    FakeDirectory &x11Route = *x11;
    FakeDirectory &swayRoute = *sway;
    DesktopWindows windows(std::move(x11), std::move(sway), true);

    const uint64_t window = windows.windowsOfSession(40).value(0).id;
    EXPECT_TRUE(windows.capabilitiesOf(window) & Cap::Minimise);
    EXPECT_FALSE(windows.capabilitiesOf(window) & Cap::Maximise) << "sway has no maximised state";
    EXPECT_EQ(windows.viewRouteOf(window), "sway's IPC");
    EXPECT_EQ(windows.routeOf(window), "X11") << "it is still closed over X11";
    windows.requestView(window, WindowDirectory::View::Minimised);
    windows.requestClose(window);
    EXPECT_TRUE(x11Route.views.isEmpty());
    ASSERT_EQ(swayRoute.x11Views.size(), 1);
    EXPECT_EQ(swayRoute.x11Views[0].first, 0x600001u);
    EXPECT_EQ(x11Route.closed, (QList<uint64_t> {0x600001}));
}

// A route whose server stops answering is dropped: its windows are out of
// reach, the history hears why once, and a close names the reason.
TEST(WindowDirectoryTest, AFailedWaylandRouteIsDroppedAndSaysWhy)
{
    auto sway = std::make_unique<FakeDirectory>(QStringLiteral("sway's IPC"), Cap::Close,
                                                QList<WindowDirectory::Window> {{7, true, 41}});
    FakeDirectory &swayRoute = *sway;
    DesktopWindows windows(nullptr, std::move(sway), true);
    QSignalSpy said(&windows, &DesktopWindows::routeChanged);
    swayRoute.fail(QStringLiteral("sway's IPC did not answer within 2.0 s"));
    EXPECT_TRUE(windows.windowsOfSession(41).isEmpty());
    EXPECT_EQ(windows.missingRoute(), "sway's IPC did not answer within 2.0 s");
    ASSERT_EQ(said.count(), 1);
    EXPECT_TRUE(said[0][0].toString().startsWith("sway's IPC did not answer within 2.0 s: native Wayland windows "
                                                 "out of reach"));
}

TEST(WindowDirectoryTest, OnlyAWaylandSessionWithoutARouteSaysItHasNone)
{
    const auto x11 = [] { return std::make_unique<FakeDirectory>(QStringLiteral("X11"), Cap::Close, QList<WindowDirectory::Window> {}); };
    // GNOME Shell without its extension: the route is there, and says what
    // would switch it on.
    const auto switchedOff = [&] {
        auto route = x11();
        route->missing = QStringLiteral("switch the extension on");
        return route;
    };
    EXPECT_EQ(DesktopWindows(x11(), nullptr, true).missingRoute(),
              "this Wayland compositor offers no way to ask a native window to close");
    EXPECT_EQ(DesktopWindows(x11(), nullptr, false).missingRoute(), "");
    EXPECT_EQ(DesktopWindows(x11(), x11(), true).missingRoute(), "");
    EXPECT_EQ(DesktopWindows(x11(), switchedOff(), true).missingRoute(), "switch the extension on");
    EXPECT_EQ(DesktopWindows(switchedOff(), nullptr, false).missingRoute(), "");
}

TEST(WindowDirectoryTest, AViewIsAskedAgainOfTheSameNativeWindowWhileItSettles)
{
    auto x11 = std::make_unique<FakeDirectory>(QStringLiteral("X11"), Cap::Close | Cap::Maximise,
                                               QList<WindowDirectory::Window> {});
    auto shell = std::make_unique<FakeDirectory>(QStringLiteral("the GNOME Shell extension"),
                                                 Cap::Close | Cap::Maximise, QList<WindowDirectory::Window> {{5, true, 41}});
    FakeDirectory &x11Route = *x11;
    FakeDirectory &shellRoute = *shell;
    DesktopWindows windows(std::move(x11), std::move(shell), true);
    platform::WindowViewSetter views(windows);

    views.watch(1, 41, platform::SW_SHOWMAXIMIZED);
    // The window maps, then the program shows itself again.
    emit shellRoute.windowsChanged();
    emit shellRoute.windowsChanged();
    const std::pair<uint64_t, WindowDirectory::View> maximised {5, WindowDirectory::View::Maximised};
    EXPECT_EQ(shellRoute.views, (QList<std::pair<uint64_t, WindowDirectory::View>> {maximised, maximised}));
    EXPECT_TRUE(x11Route.views.isEmpty());
}

TEST(WindowDirectoryTest, AnAppIdNamesTheProgramsOfASession)
{
    const QStringList programs {QStringLiteral("gedit"), QStringLiteral("qml_xdgclient"),
                                QStringLiteral("gnome-text-edit")}; // a command's name, cut at 15
    // Case is ignored, the last dotted part is enough, and a .desktop ending is dropped. The 17
    // characters of gnome-text-editor match the name cut at 15, but geditor must not match gedit,
    // which is too short to have been cut.
    const struct {
        const char *appId;
        bool names;
    } cases[] = {
        {"gedit", true},
        {"GEdit", true},
        {"org.gnome.gedit", true},
        {"gedit.desktop", true},
        {"qml_xdgclient", true},
        {"gnome-text-editor", true},
        {"geditor", false},
        {"org.gnome.Nautilus", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WlrToplevels::appIdNames(QString::fromLatin1(c.appId), programs), c.names) << c.appId;
}
