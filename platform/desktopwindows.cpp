#include "desktopwindows.h"

#include "platform/answercheck.h"
#include "platform/durationtext.h"
#include "platform/gnomeshellwindows.h"
#include "platform/plasmawindows.h"
#include "platform/routelimits.h"
#include "platform/swaywindows.h"
#include "platform/waylandconnection.h"
#include "platform/wlrtoplevels.h"
#include "platform/x11windowdirectory.h"

#include <algorithm>

namespace platform {

namespace {

// X11 ids use 29 bits and the desktop's session windows bit 32: Wayland
// windows get a bit of their own.
constexpr uint64_t kWaylandFlag = uint64_t(1) << 40;

// Run away from the launcher's thread: whether the server of the route that
// will be chosen answers. sway's IPC where $SWAYSOCK names a live socket,
// else the compositor itself.
QString waylandRouteProblem(const QString &swaySocket, const QByteArray &display)
{
    if (!swaySocket.isEmpty()) {
        const QString problem = SwayWindows::problemAt(swaySocket);
        if (problem != SwayWindows::NotThere)
            return problem;
    }
    return WaylandConnection::problemAt(display);
}

// Made once its server answered, so connecting takes no time to speak of;
// a server that froze just then is given up at its first round trip.
std::unique_ptr<WindowDirectory> chooseWaylandDirectory()
{
    // sway's IPC tells each window's pid, which its wlroots protocol does not.
    if (auto sway = SwayWindows::connectToSway())
        return sway;
    auto connection = WaylandConnection::connectToCompositor();
    if (!connection)
        return nullptr;
    std::unique_ptr<WindowDirectory> directory;
    if (connection->hasGlobal(PlasmaWindows::InterfaceName))
        directory = std::make_unique<PlasmaWindows>(std::move(connection));
    else if (connection->hasGlobal(WlrToplevels::InterfaceName))
        directory = std::make_unique<WlrToplevels>(std::move(connection));
    else
        return GnomeShellWindows::connectToShell();
    return directory;
}

} // namespace

DesktopWindows::DesktopWindows(QObject *parent)
    : DesktopWindows(std::make_unique<X11WindowDirectory>(), nullptr,
                     !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), parent)
{
    if (!m_waylandSession)
        return;
    // The Wayland route comes once its server has answered, from a check
    // that never holds the launcher's thread; till then, and while a route
    // that failed is down, native windows are out of reach.
    m_waylandCheck = std::make_unique<AnswerCheck>(
        [sway = qEnvironmentVariable("SWAYSOCK"), display = qgetenv("WAYLAND_DISPLAY")] {
            return waylandRouteProblem(sway, display);
        });
    connect(m_waylandCheck.get(), &AnswerCheck::finished, this, &DesktopWindows::waylandChecked);
    m_waylandRetry.setSingleShot(true);
    m_waylandRetry.setInterval(routelimits::Retry);
    connect(&m_waylandRetry, &QTimer::timeout, m_waylandCheck.get(), &AnswerCheck::start);
    m_waylandFailure = QStringLiteral("the Wayland compositor has not answered yet");
    m_waylandCheck->start();
}

DesktopWindows::DesktopWindows(std::unique_ptr<WindowDirectory> x11, std::unique_ptr<WindowDirectory> wayland,
                               bool waylandSession, QObject *parent)
    : WindowDirectory(parent)
    , m_x11(std::move(x11))
    , m_waylandSession(waylandSession)
{
    if (m_x11) {
        connect(m_x11.get(), &WindowDirectory::windowsChanged, this, &WindowDirectory::windowsChanged);
        // X11's own lines on standard error say it; the history hears it here.
        connect(m_x11.get(), &WindowDirectory::failed, this, [this](const QString &why) {
            emit routeChanged(QStringLiteral("X11 windows out of reach: %1").arg(why));
        });
        connect(m_x11.get(), &WindowDirectory::recovered, this, [this] {
            emit routeChanged(QStringLiteral("X11 windows in reach again"));
        });
    }
    adoptWayland(std::move(wayland));
}

void DesktopWindows::adoptWayland(std::unique_ptr<WindowDirectory> wayland)
{
    m_wayland = std::move(wayland);
    if (!m_wayland)
        return;
    connect(m_wayland.get(), &WindowDirectory::windowsChanged, this, &WindowDirectory::windowsChanged);
    connect(m_wayland.get(), &WindowDirectory::failed, this, &DesktopWindows::waylandFailed);
}

void DesktopWindows::waylandChecked(const QString &failure)
{
    if (!failure.isEmpty()) {
        waylandDown(failure);
        return;
    }
    std::unique_ptr<WindowDirectory> directory = chooseWaylandDirectory();
    if (directory && !directory->failure().isEmpty()) {
        waylandDown(directory->failure());
        return;
    }
    const bool wasDown = m_waylandReported;
    m_waylandFailure.clear();
    m_waylandReported = false;
    adoptWayland(std::move(directory));
    if (wasDown && m_wayland)
        report(QStringLiteral("%1 answers again: native Wayland windows in reach").arg(m_wayland->name()));
    else if (m_wayland && m_wayland->missingRoute().isEmpty())
        qInfo("QmLaunch: native Wayland windows through %s", qPrintable(m_wayland->name()));
    else
        qInfo("QmLaunch: %s", qPrintable(missingRoute()));
    // Windows that came meanwhile are found now.
    emit windowsChanged();
}

void DesktopWindows::waylandFailed(const QString &why)
{
    // Dropped after the signal that says so has been handled.
    if (m_wayland)
        m_wayland.release()->deleteLater();
    waylandDown(why);
}

// Once per outage, however often it is tried again.
void DesktopWindows::waylandDown(const QString &why)
{
    m_waylandFailure = why;
    if (!m_waylandReported) {
        m_waylandReported = true;
        report(QStringLiteral("%1: native Wayland windows out of reach, tried again every %2")
                   .arg(why, durationText(routelimits::Retry)));
    }
    m_waylandRetry.start();
}

void DesktopWindows::report(const QString &text)
{
    qWarning("QmLaunch: %s", qPrintable(text));
    emit routeChanged(text);
}

DesktopWindows::~DesktopWindows() = default;

QString DesktopWindows::name() const
{
    if (m_wayland)
        return m_wayland->name();
    return m_x11 ? m_x11->name() : QString();
}

WindowDirectory::Capabilities DesktopWindows::capabilities() const
{
    if (m_wayland)
        return m_wayland->capabilities();
    return m_x11 ? m_x11->capabilities() : Capabilities();
}

QList<WindowDirectory::Window> DesktopWindows::windowsOfSession(pid_t session)
{
    const QList<Window> x11 = m_x11 ? m_x11->windowsOfSession(session) : QList<Window>();
    QList<Window> windows;
    if (m_wayland) {
        for (Window window : m_wayland->windowsOfSession(session)) {
            // KWin and wlroots list Xwayland windows too: a program reached
            // over X11 is not asked a second time.
            const bool onX11 = window.pid > 0
                && std::any_of(x11.begin(), x11.end(), [&](const Window &w) { return w.pid == window.pid; });
            if (onX11)
                continue;
            // The loop works on a copy, so the directory's own id stays unmarked: 5 becomes
            // 0x10000000005 in this list.
            window.id |= kWaylandFlag;
            windows.append(window);
        }
    }
    return windows + x11;
}

// May be null when that side is absent; the callers then do nothing or return an empty answer.
WindowDirectory *DesktopWindows::owner(uint64_t window) const
{
    return (window & kWaylandFlag) ? m_wayland.get() : m_x11.get();
}

uint64_t DesktopWindows::localId(uint64_t window)
{
    return window & ~kWaylandFlag;
}

void DesktopWindows::requestClose(uint64_t window)
{
    if (WindowDirectory *directory = owner(window))
        directory->requestClose(localId(window));
}

// The Wayland route where it sets the views of the X11 directory's windows.
WindowDirectory *DesktopWindows::x11ViewRoute(uint64_t window) const
{
    const bool x11 = !(window & kWaylandFlag) && m_x11;
    return x11 && m_wayland && m_wayland->x11ViewCapabilities() ? m_wayland.get() : nullptr;
}

void DesktopWindows::requestView(uint64_t window, View view)
{
    if (WindowDirectory *route = x11ViewRoute(window))
        route->requestX11View(uint32_t(window), view);
    else if (WindowDirectory *directory = owner(window))
        directory->requestView(localId(window), view);
}

QString DesktopWindows::routeOf(uint64_t window) const
{
    const WindowDirectory *directory = owner(window);
    return directory ? directory->routeOf(localId(window)) : QString();
}

WindowDirectory::Capabilities DesktopWindows::capabilitiesOf(uint64_t window) const
{
    const WindowDirectory *directory = owner(window);
    Capabilities capabilities = directory ? directory->capabilitiesOf(localId(window)) : Capabilities();
    if (const WindowDirectory *route = x11ViewRoute(window)) {
        capabilities &= ~Capabilities(Capability::Minimise | Capability::Maximise);
        capabilities |= route->x11ViewCapabilities();
    }
    return capabilities;
}

QString DesktopWindows::viewRouteOf(uint64_t window) const
{
    if (const WindowDirectory *route = x11ViewRoute(window))
        return route->name();
    return routeOf(window);
}

QString DesktopWindows::missingRoute() const
{
    if (!m_waylandSession)
        return {};
    if (m_wayland)
        return m_wayland->missingRoute();
    if (!m_waylandFailure.isEmpty())
        return m_waylandFailure;
    return QStringLiteral("this Wayland compositor offers no way to ask a native window to close");
}

} // namespace platform
