#pragma once

// A main window for tests: its folder and settings in the test's own
// temporary folder, no splash, and ticks only when the test says.
#include "app/mainform.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "support/historyfields.h"
#include "support/installeddesktop.h"
#include "support/tempdir.h"

#include <QFile>
#include <QStringList>

#include <memory>

inline MainFormOptions testFormOptions(const testsupport::TempDir &dir, QStringList arguments = {})
{
    MainFormOptions options;
    options.arguments = std::move(arguments);
    options.exePath = dir.path();
    options.settingsPath = dir.file(QStringLiteral("QmLaunch.ini"));
    options.historyPath = dir.file(QStringLiteral("history.log"));
    options.showSplash = false;
    options.heartbeat = false; // the test says when the schedule ticks
    return options;
}

