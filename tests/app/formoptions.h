#pragma once

// A main window for tests: its folder and settings in the test's own
// temporary folder, no splash.
#include "app/mainform.h"
#include "support/tempdir.h"

inline MainFormOptions testFormOptions(const testsupport::TempDir &dir, QStringList arguments = {})
{
    MainFormOptions options;
    options.arguments = std::move(arguments);
    options.exePath = dir.path();
    options.settingsPath = dir.file(QStringLiteral("QmLaunch.ini"));
    options.showSplash = false;
    return options;
}
