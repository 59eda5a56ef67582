#pragma once

#include "platform/closeoutcome.h"
#include "platform/desktop.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <sys/types.h>

class QTimer;

namespace platform {

class InstanceTable;
class DesktopWindows;

// Ends a launched program as a whole: every top-level window of its session
// is asked to close, main windows first; a session that still runs when the
// grace period is over, or that has no window, gets SIGTERM in each of its
// process groups, and SIGKILL there when it still runs the kill grace later.
// The graces run on timers, so nothing waits.
class InstanceCloser : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultGrace {DefaultCloseGrace};

    InstanceCloser(InstanceTable &instances, DesktopWindows &windows, QObject *parent = nullptr);
    ~InstanceCloser() override;

    CloseOutcome close(uint16_t instance);
    // The instance has ended: nothing is left to follow up.
    void forget(uint16_t instance);
    void setGracePeriod(std::chrono::milliseconds grace);
    // From SIGTERM to SIGKILL.
    void setKillGracePeriod(std::chrono::milliseconds grace);

signals:
    // The grace ran out with the session still running, and SIGTERM went
    // out; or the kill grace did after SIGTERM, and SIGKILL went out.
    void escalated(uint16_t instance, const platform::CloseOutcome &outcome);

private:
    using Timers = std::map<uint16_t, std::unique_ptr<QTimer>>;

    QList<uint64_t> windowsOfSession(pid_t session);
    void startTimer(Timers &timers, uint16_t instance, std::chrono::milliseconds after,
                    void (InstanceCloser::*over)(uint16_t));
    void graceOver(uint16_t instance);
    void killGraceOver(uint16_t instance);

    InstanceTable &m_instances;
    DesktopWindows &m_windows;
    std::chrono::milliseconds m_grace = kDefaultGrace;
    std::chrono::milliseconds m_killGrace = kDefaultGrace;
    Timers m_pending;  // asked to close, SIGTERM follows
    Timers m_killing;  // SIGTERM sent, SIGKILL follows
};

} // namespace platform
