/*
 * Turns a recorded end into a phrase: text describes one process, or a whole session with its
 * first process in brackets.
 */
#include "programend.h"

#include "platform/durationtext.h"

#include <cstring>

namespace platform {

QString signalName(int signal)
{
    // Gives "TERM" for 15, without the prefix, and null for an unknown number.
    const char *abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? QStringLiteral("SIG") + QLatin1String(abbreviation) : QStringLiteral("unknown");
}

bool ProgramEnd::failed() const
{
    // A lost status does not count as a failure.
    return (how == How::Exited && code != 0) || how == How::Signalled;
}

QString ProgramEnd::text() const
{
    if (sessionRan) {
        const QString session = QStringLiteral("ended with the last process of its session after ") + durationText(*sessionRan);
        if (firstToldBefore)
            return session;
        // The copy without sessionRan takes the branch below, so the recursion ends after one
        // step.
        ProgramEnd first = *this;
        first.sessionRan.reset();
        return session + QStringLiteral(" (its first process %1)").arg(first.text());
    }
    const QString after = QStringLiteral(" after ") + durationText(ran);
    switch (how) {
    case How::Exited:
        return QStringLiteral("exited with status %1").arg(code) + after;
    case How::Signalled:
        // Signal 11 with a core gives "ended by signal 11 (SIGSEGV, core dumped)" before the
        // duration.
        return QStringLiteral("ended by signal %1 (%2%3)")
                   .arg(code)
                   .arg(signalName(code), coreDumped ? QStringLiteral(", core dumped") : QString())
            + after;
    case How::HandedOver:
        return QStringLiteral("handed to an application already running");
    case How::Unknown:
        break;
    }
    return QStringLiteral("ended, status unknown") + after;
}

} // namespace platform
