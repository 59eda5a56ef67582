#include "closeoutcome.h"

#include "platform/durationtext.h"

namespace platform {

QString CloseOutcome::text() const
{
    switch (action) {
    case Action::NothingToClose:
        return QStringLiteral("nothing to close (not running)");
    case Action::AskedWindows:
        return windows == 1 ? QStringLiteral("asked 1 window to close")
                            : QStringLiteral("asked %1 windows to close").arg(windows);
    case Action::Terminated:
        return QStringLiteral("sent SIGTERM (no window)");
    case Action::TerminatedAfterGrace:
        return QStringLiteral("still running after %1: sent SIGTERM").arg(durationText(grace));
    case Action::KilledAfterGrace:
        return QStringLiteral("still running %1 after SIGTERM: sent SIGKILL").arg(durationText(grace));
    }
    return {};
}

} // namespace platform
