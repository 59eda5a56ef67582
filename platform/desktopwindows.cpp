#include "desktopwindows.h"

#include "platform/gnomeshellwindows.h"
#include "platform/plasmawindows.h"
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

std::unique_ptr<WindowDirectory> chooseWaylandDirectory()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    // sway's IPC tells each window's pid, which its wlroots protocol does not.
    if (auto sway = SwayWindows::connectToSway())
        return sway;
    auto connection = WaylandConnection::connectToCompositor();
    if (!connection)
        return nullptr;
    if (connection->hasGlobal(PlasmaWindows::InterfaceName))
        return std::make_unique<PlasmaWindows>(std::move(connection));
    if (connection->hasGlobal(WlrToplevels::InterfaceName))
        return std::make_unique<WlrToplevels>(std::move(connection));
    return GnomeShellWindows::connectToShell();
}

} // namespace

DesktopWindows::DesktopWindows(QObject *parent)
    : DesktopWindows(std::make_unique<X11WindowDirectory>(), chooseWaylandDirectory(),
                     !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), parent)
{
    if (m_wayland && m_wayland->missingRoute().isEmpty())
        qInfo("QmLaunch: native Wayland windows through %s", qPrintable(m_wayland->name()));
    else if (m_waylandSession)
        qInfo("QmLaunch: %s", qPrintable(missingRoute()));
}

DesktopWindows::DesktopWindows(std::unique_ptr<WindowDirectory> x11, std::unique_ptr<WindowDirectory> wayland,
                               bool waylandSession, QObject *parent)
    : WindowDirectory(parent)
    , m_x11(std::move(x11))
    , m_wayland(std::move(wayland))
    , m_waylandSession(waylandSession)
{
    for (WindowDirectory *directory : {m_x11.get(), m_wayland.get()}) {
        if (directory)
            connect(directory, &WindowDirectory::windowsChanged, this, &WindowDirectory::windowsChanged);
    }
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
            window.id |= kWaylandFlag;
            windows.append(window);
        }
    }
    return windows + x11;
}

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

void DesktopWindows::requestView(uint64_t window, View view)
{
    if (WindowDirectory *directory = owner(window))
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
    return directory ? directory->capabilitiesOf(localId(window)) : Capabilities();
}

QString DesktopWindows::missingRoute() const
{
    if (!m_waylandSession)
        return {};
    if (m_wayland)
        return m_wayland->missingRoute();
    return QStringLiteral("this Wayland compositor offers no way to ask a native window to close");
}

} // namespace platform
