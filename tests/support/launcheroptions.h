#pragma once

// A launcher's options for tests: its history at this path, the run record
// and the settings file beside it, a boot time the test chooses; no file of
// the schedule.
#include "core/launcher.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

inline TLauncher::Options launcherOptions(const QString &historyPath,
                                          std::function<QDateTime()> bootTime = {})
{
    TLauncher::Options options;
    options.historyPath = historyPath;
    options.settingsPath = QFileInfo(historyPath).dir().filePath(QStringLiteral("QmLaunch.ini"));
    options.noticeTitle = QStringLiteral("QmLaunch");
    options.bootTime = std::move(bootTime);
    return options;
}
