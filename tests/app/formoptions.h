#pragma once

// A main window for tests: its folder and settings in the test's own
// temporary folder, no splash, and ticks only when the test says.
#include "app/mainform.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "support/historyfields.h"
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

// Installs a fake desktop for a test's life and puts the real one and the
// system clock back after; error boxes become log lines meanwhile. Declare it
// before the window, so the window goes first.
template<class Fake>
class InstalledDesktop
{
public:
    InstalledDesktop()
    {
        qputenv("QMLAUNCH_NO_ERROR_BOX", "1");
        auto fake = std::make_unique<Fake>();
        m_fake = fake.get();
        platform::setDesktop(std::move(fake));
    }
    ~InstalledDesktop()
    {
        platform::setDesktop(nullptr);
        platform::Clock::useSystem();
    }
    Fake *operator->() const { return m_fake; }
    Fake *get() const { return m_fake; }

private:
    Fake *m_fake = nullptr;
};
