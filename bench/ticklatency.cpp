// Whole-process figures for the heartbeat, phase-locked or free-running:
//
//   ticklatency latency locked|free N
//       N launch events, one a second; each starts bench/starttime, which
//       records when it began. Prints the median and maximum delay from the
//       start of each event's second to the program's start.
//   ticklatency latency floor|floor-session N
//       the floor: a bare phase-locked Qt timer that starts the same program
//       N times, once a second, with a plain posix_spawn; floor-session gives
//       each a session of its own (POSIX_SPAWN_SETSID), as the launcher does.
//   ticklatency coverage locked|free SECONDS
//       counts the seconds that no tick of a 500 ms LED clock saw.
#include "app/mainform.h"
#include "controls/ledclock.h"
#include "platform/clock.h"
#include "resources/resources.h"
#include "store/datafile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

#if !defined(STARTTIME_PROGRAM)
#error "STARTTIME_PROGRAM must name the recording program"
#endif

namespace {

// Median and maximum delay from the start of each recorded program's second.
int report(const char *name, const QString &record, int count)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no program started\n");
        return 1;
    }
    std::vector<double> delays;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const double t = line.toDouble();
        delays.push_back((t - std::floor(t)) * 1000.0);
    }
    std::sort(delays.begin(), delays.end());
    if (delays.empty())
        return 1;
    std::printf("%s: %zu of %d programs started; delay from the second's start: median %.1f ms, max %.1f ms\n",
                name, delays.size(), count, delays[delays.size() / 2], delays.back());
    return 0;
}

// The same program started from a bare timer on the same phase as the LED
// clock's: what a tick costs before the spawn when it does nothing else.
int latencyFloor(int count, bool ownSession)
{
    QTemporaryDir dir;
    const QByteArray record = (dir.path() + QStringLiteral("/starts")).toLocal8Bit();
    QByteArray program = STARTTIME_PROGRAM;
    char *argv[] = {program.data(), const_cast<char *>(record.constData()), nullptr};
    const qint64 firstSecond = QDateTime::currentSecsSinceEpoch() + 3;
    int started = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QDateTime now = QDateTime::currentDateTime();
        timer.start(TLEDClock::phaseDelay(now.time().msecsSinceStartOfDay(), 500));
        if (now.time().msec() >= 500 || now.toSecsSinceEpoch() < firstSecond || started == count)
            return;
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        if (ownSession)
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, &attr, argv, environ) == 0)
            ++started;
        posix_spawnattr_destroy(&attr);
    });
    timer.start(TLEDClock::phaseDelay(QTime::currentTime().msecsSinceStartOfDay(), 500));
    QTimer::singleShot((count + 5) * 1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return report(ownSession ? "floor, own session" : "floor", QString::fromLocal8Bit(record), count);
}

int latency(bool locked, int count)
{
    QTemporaryDir dir;
    const QString record = dir.path() + QStringLiteral("/starts");
    TEventArray table;
    const QDateTime first = QDateTime::currentDateTime().addSecs(3);
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<TEvent>();
        const QTime t = first.addSecs(i).time();
        e->Desc.assign(QStringLiteral("start %1").arg(i));
        e->Time.assign(t.toString(QStringLiteral("HH:mm:ss")));
        e->TimeType = TIME_SETTIME;
        e->Days.fill(1);
        e->Days[0] = 0;
        e->FileName.assign(QStringLiteral(STARTTIME_PROGRAM));
        e->Params.assign(record);
        table.append(std::move(e));
    }
    DataFile::save(dir.path() + QStringLiteral("/qmlaunch.dat"), table);

    MainFormOptions options;
    options.exePath = dir.path();
    options.settingsPath = dir.path() + QStringLiteral("/QmLaunch.ini");
    options.showSplash = false;
    TMainForm form(options);
    form.SystemTime->setPhaseLocked(locked);
    form.show();
    QTimer::singleShot((count + 5) * 1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    return report(locked ? "phase-locked" : "free-running", record, count);
}

int coverage(bool locked, int seconds)
{
    TLEDClock clock;
    clock.setPhaseLocked(locked);
    clock.setInterval(500);
    std::set<qint64> seen;
    clock.setOnTimer([&seen] { seen.insert(platform::Clock::now().toSecsSinceEpoch()); });
    const qint64 begin = QDateTime::currentSecsSinceEpoch() + 1;
    QTimer::singleShot(1000 * seconds + 1500, qApp, &QCoreApplication::quit);
    qApp->exec();
    const qint64 end = begin + seconds;
    int unseen = 0;
    for (qint64 s = begin; s < end; ++s)
        unseen += seen.count(s) ? 0 : 1;
    std::printf("%s: %d of %d seconds seen by no tick\n", locked ? "phase-locked" : "free-running", unseen, seconds);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QMLAUNCH_NO_ERROR_BOX", "1");
    QApplication app(argc, argv);
    initResources();
    if (argc < 4)
        return 2;
    const QString mode = QString::fromLatin1(argv[1]);
    const QString timer = QString::fromLatin1(argv[2]);
    const bool locked = timer == QLatin1String("locked");
    const int n = std::atoi(argv[3]);
    if (mode != QLatin1String("latency"))
        return coverage(locked, n);
    if (timer.startsWith(QLatin1String("floor")))
        return latencyFloor(n, timer == QLatin1String("floor-session"));
    return latency(locked, n);
}
