#pragma once

#include "platform/desktop.h"

namespace platform {

// The desktop on Linux: posix_spawn and GIO for launching, xcb for windows,
// logind for restart, the notification service for messages.
class LinuxDesktop : public Desktop
{
    Q_OBJECT

public:
    LinuxDesktop();
    ~LinuxDesktop() override;

    uint16_t shellExecute(const QString &file, const QString &params, const QString &dir,
                          int16_t showCmd) override;
    bool isInstanceRunning(uint16_t instance) override;
    WindowId findWindowFromInstance(uint16_t instance) override;
    void postQuit(WindowId window) override;
    void rebootSystem() override;
    void notify(const QString &summary, const QString &body) override;
};

} // namespace platform
