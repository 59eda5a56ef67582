#pragma once

#include <QMetaType>
#include <QString>
#include <chrono>
#include <optional>

namespace platform {

// How the process a launch started (its session's leader) ended, and how long
// it ran, from the start to the moment it was reaped.
struct ProgramEnd
{
    enum class How {
        Exited,     // code is the exit status
        Signalled,  // code is the signal number
        HandedOver, // a document given to an application already running: no process of ours
        Unknown,    // the status was lost
    };

    How how = How::Unknown;
    int code = 0;
    bool coreDumped = false;
    std::chrono::milliseconds ran {0};
    // A program the launcher closed ends when the last process of its
    // session is gone, not when the first one (a wrapper, say) ended: then
    // this is how long the session ran, and the fields above tell how the
    // first process ended, unless that was told before.
    std::optional<std::chrono::milliseconds> sessionRan;
    bool firstToldBefore = false;

    // A non-zero exit status or a signal.
    bool failed() const;
    // "exited with status 3 after 2 min 5 s", "ended by signal 15 (SIGTERM) after 12 s";
    // "ended with the last process of its session after 14 s (its first
    // process ended by signal 15 (SIGTERM) after 12 s)".
    QString text() const;
};

// "SIGTERM" for 15; "unknown" for a number that names no signal.
QString signalName(int signal);

} // namespace platform

Q_DECLARE_METATYPE(platform::ProgramEnd)
