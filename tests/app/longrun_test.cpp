// Sixteen days of a realistic schedule, driven by the real tick handler with
// the clock stepping half a second at a time, against an expectation written
// out from the scheduling rules. The local zone is a made-up one whose summer
// time starts on Monday 1 March 2027 at 02:00 and ends on Thursday 11 March at
// 03:00, so both changes fall inside the run.
#include "app/mainform.h"
#include "formoptions.h"
#include "config/confform.h"
#include "controls/stringgrid.h"
#include "platform/clock.h"
#include "support/fakedesktop.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using fixtures::RecordSpec;
using fixtures::ev;
using fixtures::forced;
using fixtures::waitFor;
using platform::Clock;

namespace {

// Launches, closes, restarts and the exit, each with the wall-clock second it
// happened at.
class RecordingDesktop : public testsupport::FakeDesktop
{
public:
    uint16_t shellExecute(const QString &file, const QString &params, const QString &dir, int16_t showCmd) override
    {
        log << stamp() + " launch " + file;
        return FakeDesktop::shellExecute(file, params, dir, showCmd);
    }
    platform::CloseOutcome closeInstance(uint16_t instance) override
    {
        log << stamp() + " close";
        return FakeDesktop::closeInstance(instance);
    }
    void rebootSystem() override
    {
        log << stamp() + " restart";
        FakeDesktop::rebootSystem();
    }
    static QString stamp() { return Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
    QStringList log;
};


constexpr int Sun = 1, Mon = 2, Tue = 3, Wed = 4, Thu = 5, Fri = 6, Sat = 7;

std::vector<RecordSpec> schedule()
{
    RecordSpec closer = ev("closer", "21:00:00", {Mon, Tue, Wed, Thu, Fri}, CMD_CLOSE);
    closer.fileName = "MORNING"; // the launch's description in another case
    return {
        forced(ev("spring", "02:30:00", {Mon})),
        forced(ev("fall", "02:30:00", {Thu})),
        ev("morning", "06:00:00", {Mon, Tue, Wed, Thu, Fri}),
        waitFor(ev("chain1", "00:30:00", {Mon, Tue, Wed, Thu, Fri})),
        waitFor(ev("chain2", "00:00:10", {Mon, Tue, Wed, Thu, Fri})),
        forced(ev("noon", "12:00:00", {Sun, Mon, Tue, Wed, Thu, Fri, Sat})),
        ev("evening", "20:00:00", {Sun, Mon, Tue, Wed, Thu, Fri, Sat}),
        closer,
        forced(ev("late", "23:59:30", {Sat})),
        waitFor(ev("satwait", "00:10:00", {Sat})), // runs into Sunday: replaced at midnight
        ev("reboot", "22:00:00", {Sun}, CMD_REBOOT),
    };
}

// What the rules say must happen, day by day, with the scripted disturbances:
// 26 Feb busy around noon (forced: caught up) and at 20:00 (not forced:
// passed over, the closer still runs); 1 Mar spring forward (the forced 02:30
// runs at 03:00); 2 Mar held over 06:00 (passed over at once: the chain counts
// from 06:00) and skipped at 06:15 (chain1 skipped, chain2 counts from the
// skip); 5 Mar suspended from 09:00 to 13:00 (noon caught up); 9 Mar a
// configuration adds an exit on Thursdays at 23:00; 11 Mar fall back.
QStringList expectation()
{
    QStringList out;
    const auto add = [&out](const QDate &d, const char *time, const QString &what) {
        out << d.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time) + QLatin1Char(' ') + what;
    };
    for (QDate d(2027, 2, 25); d <= QDate(2027, 3, 11); d = d.addDays(1)) {
        const int wd = d.dayOfWeek() % 7 + 1;
        const bool workday = wd >= Mon && wd <= Fri;
        const bool busyFriday = d == QDate(2027, 2, 26);
        if (wd == Mon)
            add(d, d == QDate(2027, 3, 1) ? "03:00:00" : "02:30:00", "launch spring");
        if (wd == Thu)
            add(d, "02:30:00", "launch fall");
        if (workday) {
            if (d == QDate(2027, 3, 2)) {
                add(d, "06:15:10", "launch chain2");
            } else {
                add(d, "06:00:00", "launch morning");
                add(d, "06:30:00", "launch chain1");
                add(d, "06:30:10", "launch chain2");
            }
        }
        add(d, busyFriday ? "12:00:05" : d == QDate(2027, 3, 5) ? "13:00:00" : "12:00:00", "launch noon");
        // The busy Friday's unforced evening is passed over; the close
        // after it still runs. On the held morning nothing was launched to
        // close.
        if (!busyFriday)
            add(d, "20:00:00", "launch evening");
        if (workday && d != QDate(2027, 3, 2))
            add(d, "21:00:00", "close");
        if (wd == Sun)
            add(d, "22:00:00", "restart");
        if (wd == Sat)
            add(d, "23:59:30", "launch late");
        if (d == QDate(2027, 3, 11))
            add(d, "23:00:00", "exit");
    }
    return out;
}

class LongRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "SIM0SDT,J60/2,J70/3");
        tzset();
    }
    void TearDown() override
    {
        form.reset();
        if (m_oldTz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldTz);
        tzset();
    }

    static qint64 msAt(int month, int day, int h, int m, int s)
    {
        return QDateTime(QDate(2027, month, day), QTime(h, m, s)).toMSecsSinceEpoch();
    }

    // Accepts the configuration dialog as soon as it shows, adding an exit
    // event for Thursdays at 23:00.
    void acceptConfigurationAddingAnExit()
    {
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<TConfForm *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto bye = std::make_unique<TEvent>();
            bye->Desc.assign(QStringLiteral("bye"));
            bye->Time.assign(QStringLiteral("23:00:00"));
            bye->TimeType = TIME_SETTIME;
            bye->Days[Thu] = 1;
            bye->Action = CMD_EXIT;
            dialog->table().append(std::move(bye));
            dialog->accept();
        });
        form->Smiley1Click();
    }

    testsupport::TempDir dir;
    InstalledDesktop<RecordingDesktop> desktop;
    std::unique_ptr<TMainForm> form;
    QByteArray m_oldTz;
};

} // namespace

TEST_F(LongRun, SixteenDaysRunEveryDueEventExactlyOnce)
{
    ASSERT_TRUE(fixtures::writeDataFile(dir.file("qmlaunch.dat"), schedule()));
    qint64 now = msAt(2, 25, 0, 0, 0);
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(now));
    form = std::make_unique<TMainForm>(testFormOptions(dir));
    form->show();
    ASSERT_EQ(form->mode(), MODE_RUN);

    struct Window { qint64 from, to; };
    const Window busy[] = {
        {msAt(2, 26, 11, 59, 58), msAt(2, 26, 12, 0, 5)},
        {msAt(2, 26, 19, 59, 59), msAt(2, 26, 20, 0, 2)},
    };
    const qint64 holdAt = msAt(3, 2, 5, 59, 0), runAt = msAt(3, 2, 6, 10, 0), skipAt = msAt(3, 2, 6, 15, 0);
    const qint64 suspendAt = msAt(3, 5, 9, 0, 0), resumeAt = msAt(3, 5, 13, 0, 0);
    const qint64 configAt = msAt(3, 9, 10, 0, 0);
    const qint64 end = msAt(3, 12, 0, 0, 0);
    bool exited = false;

    for (; now < end; now += 500) {
        if (now == suspendAt)
            now = resumeAt;
        Clock::setFixed(QDateTime::fromMSecsSinceEpoch(now));
        bool skipped = false;
        for (const Window &w : busy)
            skipped = skipped || (now > w.from && now < w.to);
        if (now == holdAt)
            form->cmd_holdClick();
        if (now == runAt)
            form->cmd_runClick();
        if (now == skipAt)
            form->cmd_skipClick();
        if (now == configAt)
            acceptConfigurationAddingAnExit();
        if (!skipped)
            form->launcher()->beat();
        if (!exited && !form->isVisible()) {
            exited = true;
            desktop->log << RecordingDesktop::stamp() + " exit";
        }
    }

    const QStringList expected = expectation();
    const QStringList &actual = desktop->log;
    for (int i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        ASSERT_LT(i, actual.size()) << "missing from " << expected[i].toStdString();
        ASSERT_LT(i, expected.size()) << "unexpected " << actual[i].toStdString();
        ASSERT_EQ(actual[i], expected[i]) << "at entry " << i;
    }
    EXPECT_EQ(desktop->reboots, 2);
}

namespace {

// Half-second ticks through one night of Europe/Berlin.
QStringList runNight(const QDate &saturday, const std::vector<RecordSpec> &events, testsupport::TempDir &dir,
                     const InstalledDesktop<RecordingDesktop> &desktop, std::unique_ptr<TMainForm> &form)
{
    fixtures::writeDataFile(dir.file("qmlaunch.dat"), events);
    qint64 now = QDateTime(saturday, QTime(22, 0, 0)).toMSecsSinceEpoch();
    const qint64 end = QDateTime(saturday.addDays(1), QTime(6, 0, 0)).toMSecsSinceEpoch();
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(now));
    form = std::make_unique<TMainForm>(testFormOptions(dir));
    form->show();
    for (; now < end; now += 500) {
        Clock::setFixed(QDateTime::fromMSecsSinceEpoch(now));
        form->launcher()->beat();
    }
    return desktop->log;
}

} // namespace

TEST_F(LongRun, RealZoneFallBackRunsNothingTwice)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // The only Sunday event: after it runs the pointer wraps back onto it,
    // and the hour from 02:00 to 03:00 comes round a second time.
    const QStringList log = runNight(QDate(2026, 10, 24), {forced(ev("fall", "02:30:00", {Sun}))}, dir, desktop, form);
    EXPECT_EQ(log, QStringList{"2026-10-25 02:30:00 launch fall"});
}

TEST_F(LongRun, RealZoneSpringForwardRunsAForcedEventInTheMissingHourOnce)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QStringList log = runNight(QDate(2027, 3, 27),
                                     {forced(ev("spring", "02:30:00", {Sun})), ev("lost", "02:45:00", {Sun}),
                                      ev("after", "04:00:00", {Sun})},
                                     dir, desktop, form);
    // Both times in the missing hour run at the first second after it, in
    // row order; the row after them runs at its time.
    EXPECT_EQ(log, (QStringList{"2027-03-28 03:00:00 launch spring", "2027-03-28 03:00:00 launch lost",
                                "2027-03-28 04:00:00 launch after"}));
}
