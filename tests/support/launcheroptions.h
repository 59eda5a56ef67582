#pragma once

// A launcher's options for tests: its history at this path, the run record
// beside it, a boot time the test chooses; no file of the schedule.
#include "core/launcher.h"

#include <functional>

inline TLauncher::Options launcherOptions(const QString &historyPath,
                                          std::function<QDateTime()> bootTime = {})
{
    TLauncher::Options options;
    options.historyPath = historyPath;
    options.noticeTitle = QStringLiteral("QmLaunch");
    options.bootTime = std::move(bootTime);
    return options;
}
