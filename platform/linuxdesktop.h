#pragma once

#include "platform/desktop.h"

#include <chrono>
#include <memory>
#include <sys/types.h>

namespace platform {

class DesktopWindows;
class InstanceCloser;
class InstanceTable;
class LogindRestarter;
class Notifier;
class WindowViewSetter;
struct LaunchTarget;

// The desktop on Linux: posix_spawn and GIO for launching, xcb and the
// Wayland compositor's own route for windows, logind for restart, the
// notification service for messages.
//
// An instance is the process session of the launched program's leader; it
// runs while anything in that session runs.
class LinuxDesktop : public Desktop
{
    Q_OBJECT

public:
    LinuxDesktop();
    ~LinuxDesktop() override;

    uint16_t shellExecute(const QString &file, const QString &params, const QString &dir,
                          int16_t showCmd) override;
    bool isInstanceRunning(uint16_t instance) override;
    CloseOutcome closeInstance(uint16_t instance) override;
    void setCloseGrace(std::chrono::milliseconds grace) override;
    void rebootSystem() override;
    qint64 processId(uint16_t instance) const override;
    void notify(const Notice &notice) override;
    using Desktop::notify;

    // How long a session may outlive SIGTERM before SIGKILL (tests).
    void setKillGracePeriod(std::chrono::milliseconds grace);

private:
    uint16_t startProgram(const LaunchTarget &target, const QString &argv0, const QStringList &arguments,
                          int16_t showCmd);
    uint16_t openDocument(const LaunchTarget &target, int16_t showCmd);
    uint16_t track(pid_t leader, int16_t showCmd);
    DesktopWindows &windows();

    std::unique_ptr<InstanceTable> m_instances;
    std::unique_ptr<DesktopWindows> m_windows;
    std::unique_ptr<WindowViewSetter> m_viewSetter;
    std::unique_ptr<InstanceCloser> m_closer;
    std::unique_ptr<LogindRestarter> m_restarter;
    std::unique_ptr<Notifier> m_notifier;
    std::chrono::milliseconds m_closeGrace;
    std::chrono::milliseconds m_killGrace;
};

} // namespace platform
