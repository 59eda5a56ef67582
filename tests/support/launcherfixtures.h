#pragma once

// Launchers for tests, without a window: events made from their fields, a
// launcher of them, and its options.
#include "core/launcher.h"
#include "platform/clock.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <span>

// An event record from its fields, read as the data file's reader reads one.
inline std::unique_ptr<TEvent> eventOf(const fixtures::RecordSpec &fields)
{
    const QByteArray image = fixtures::record(fields);
    auto e = std::make_unique<TEvent>();
    e->readFrom(std::span<const uint8_t, TEvent::RecordSize>(reinterpret_cast<const uint8_t *>(image.constData()),
                                                            TEvent::RecordSize));
    return e;
}

// A launcher of these events (the table is the launcher's own).
inline std::unique_ptr<TLauncher> launcherOf(const TEventArray &events, const TLauncher::Options &options)
{
    auto launcher = std::make_unique<TLauncher>(options);
    for (int i = 0; i < events.count(); ++i)
        launcher->table().append(std::make_unique<TEvent>(*events.at(i)));
    return launcher;
}

// Starts it at this moment, the clock set there: the history's first line,
// today listed, the schedule running.
inline void startAt(TLauncher &launcher, const QDateTime &now)
{
    platform::Clock::setFixed(now);
    launcher.start(now);
    launcher.listToday(now);
    launcher.beginRunning(now);
}

// Its history at this path, the run record and the settings file beside it,
// a boot time the test chooses; no file of the schedule.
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
