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

    // "asked 2 windows to close", "sent SIGTERM (no window)",
    // "nothing to close (not running)", "still running after 10 s: sent SIGTERM",
    // "still running 10 s after SIGTERM: sent SIGKILL".
    QString text() const;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::CloseOutcome)
