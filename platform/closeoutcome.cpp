/*
 * Words a close as one English line, chosen by its action; a field that the action does not use is
 * ignored.
 */
#include "closeoutcome.h"

#include "platform/durationtext.h"

namespace platform {

QString CloseOutcome::text() const
{
    switch (action) {
    case Action::NothingToClose:
        return QStringLiteral("nothing to close (not running)");
    case Action::AskedWindows: {
        const QString asked = windows == 1 ? QStringLiteral("asked 1 window to close")
                                           : QStringLiteral("asked %1 windows to close").arg(windows);
        return route.isEmpty() ? asked : asked + QStringLiteral(" through ") + route;
    }
    case Action::Terminated:
        return noRoute.isEmpty() ? QStringLiteral("sent SIGTERM (no window)")
                                 : QStringLiteral("sent SIGTERM (no window; %1)").arg(noRoute);
    case Action::TerminatedAfterGrace:
        // The grace here is the wait before SIGTERM; in the next case the same field holds the
        // wait after it.
        return QStringLiteral("still running after %1: sent SIGTERM").arg(durationText(grace));
    case Action::KilledAfterGrace:
        return QStringLiteral("still running %1 after SIGTERM: sent SIGKILL").arg(durationText(grace));
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace platform
