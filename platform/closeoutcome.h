#pragma once

#include <QMetaType>
#include <QString>
#include <chrono>

namespace platform {

// What a close of an instance did, for the operator's record.
struct CloseOutcome
{
    enum class Action {
        NothingToClose,       // the instance no longer runs
        AskedWindows,         // windows asked to close; SIGTERM follows after the grace if it still runs
        Terminated,           // no window: SIGTERM at once
        TerminatedAfterGrace, // still running when the grace ran out: SIGTERM
        KilledAfterGrace,     // still running the kill grace after SIGTERM: SIGKILL
    };

    Action action = Action::NothingToClose;
    int windows = 0;
    std::chrono::milliseconds grace {0};
    // The route the windows were asked through, when it is not X11's
    // ("sway's IPC"); why no window could be asked, when the desktop has no
    // route to its native windows.
    QString route;
    QString noRoute;

    // "asked 2 windows to close", "asked 1 window to close through sway's
    // IPC", "sent SIGTERM (no window)", "sent SIGTERM (no window; ...)",
    // "nothing to close (not running)", "still running after 10 s: sent SIGTERM",
    // "still running 10 s after SIGTERM: sent SIGKILL".
    QString text() const;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::CloseOutcome)
