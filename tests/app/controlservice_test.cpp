// The control service and the command-line options that talk to it: what
// they read off the window, and each option against a launcher on a private
// session bus of the test's own, or with none there.
#include "app/controlclient.h"
#include "app/controlservice.h"
#include "app/scheduletextcommand.h"
#include "app/mainform.h"
#include "core/runtable.h"
#include "store/datafile.h"
#include "store/settingsfile.h"
#include "config/confform.h"
#include "controls/ledclock.h"
#include "controls/stringgrid.h"
#include "formoptions.h"
#include "platform/instancelock.h"
#include "store/historyline.h"
#include "support/fakedesktop.h"
#include "support/fixtures.h"
#include "support/qtprinters.h"
#include "support/tempdir.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <unistd.h>

using fixtures::RecordSpec;
using fixtures::ev;
using fixtures::waitFor;
using platform::Clock;
using testsupport::FakeDesktop;

// How gtest shows a row: found beside ControlRow, in the global namespace.
void PrintTo(const ControlRow &row, std::ostream *os)
{
    *os << (row.current ? "> " : "  ") << row.time.toStdString() << ' ' << row.days.toStdString() << ' '
        << row.description.toStdString();
}

namespace {

// What arrives on a connection: the bus's signals, as messages.
class SignalLog : public QObject
{
    Q_OBJECT

public:
    QList<QDBusMessage> messages;
    // The names keep the order of messages, so an index found here can be used in messages
    // directly.
    QStringList members() const
    {
        QStringList names;
        for (const QDBusMessage &m : messages)
            names << m.member();
        return names;
    }

public slots:
    // Taking the whole message lets one slot receive signals with different arguments.
    void take(const QDBusMessage &message) { messages << message; }
};

// An upper limit, not a delay: the waits that use it end as soon as their condition holds.
constexpr int WaitMs = 15000;
// 2026-12-20 is a Sunday.
const QDateTime Sunday7(QDate(2026, 12, 20), QTime(7, 0, 0));
// Tuesday is day 3, so an event for day 2 alone gives no row at this moment.
const QDateTime Tuesday7(QDate(2026, 12, 22), QTime(7, 0, 0));


// Works on a copy and marks the record as one whose program is awaited, which is what wait-for
// rows after it count from.
RecordSpec awaited(RecordSpec s)
{
    s.wait = 1;
    return s;
}

// Days run from Sunday as 1. On Sunday the first two make rows 1 and 2; the third is stored but is
// not among today's rows.
const std::vector<RecordSpec> SundayTwo = {ev("Backup", "08:00:00", {1, 3}), ev("Report", "09:00:00", {1}),
                                           ev("Tuesday only", "10:00:00", {3})};

// One window on a data file in a folder of its own, with a fake desktop that records launches
// instead of making them. The window is the last member, so it is destroyed before the things it
// works on.
class ControlTest : public ::testing::Test
{
protected:
    void start(const std::vector<RecordSpec> &events, const QDateTime &now)
    {
        // An empty list writes no file at all, which is how a test gets a launcher without a
        // schedule. The clock is set before the window is made, because the window picks today's
        // rows from it.
        if (!events.empty()) {
            ASSERT_TRUE(fixtures::writeDataFile(dataPath, events));
        }
        Clock::setFixed(now);
        form = std::make_unique<TMainForm>(testFormOptions(dir));
        form->SystemTime->setInterval(0); // ticks come from the test alone
        form->show();
    }

    testsupport::TempDir dir;
    QString dataPath = dir.file(QStringLiteral("qmlaunch.dat"));
    InstalledDesktop<FakeDesktop> desktop;
    std::unique_ptr<TMainForm> form;
};

// What the window shows, as the service reads it.

TEST_F(ControlTest, TheStatusIsTheNextEventTheWindowShowsOrWhyThereIsNone)
{
    struct Case
    {
        const char *name;
        std::vector<RecordSpec> events;
        QDateTime now;
        // Steers the window between its start and the reading of its status; left empty where the
        // state after the start is the one wanted.
        std::function<void(TMainForm &)> then;
        // The checks below compare the first six values, up to the waiting flag; the last three
        // are there to complete the initializer.
        ControlStatus expected;
    } cases[] = {
        {"running", SundayTwo, Sunday7, {}, {"run", "Backup", "08:00:00", "Sunday", {}, false, {}, {}, false}},
        {"held", SundayTwo, Sunday7, [](TMainForm &f) { f.cmd_holdClick(); },
         {"hold", "Backup", "08:00:00", "Sunday", {}, false, {}, {}, false}},
        {"skipped", SundayTwo, Sunday7, [](TMainForm &f) { f.cmd_skipClick(); },
         {"run", "Report", "09:00:00", "Sunday", {}, false, {}, {}, false}},
        {"no data file", {}, Sunday7, {}, {"hold", {}, {}, {}, "the schedule has no events", false, {}, {}, false}},
        {"none today", {ev("Monday only", "08:00:00", {2})}, Tuesday7, {},
         {"run", {}, {}, {}, "no events today", false, {}, {}, false}},
        {"a damaged time", {ev("Broken", "8 o'clock", {1})}, Sunday7, {},
         {"run", {}, {}, {}, "the time of \"Broken\" is not HH:MM:SS", false, {}, {}, false}},
        {"waiting for its program", {awaited(ev("Long job", "07:00:00", {1})), waitFor(ev("After", "00:10:00", {1}))},
         Sunday7, [](TMainForm &f) { f.launcher()->beat(); },
         {"run", "After", "00:10:00", "Waiting", {}, true, {}, {}, false}}, // the pointer moved on at the launch
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is shared by the cases, so the file of the case before must go, or the one
        // without a data file would read it.
        QFile::remove(dataPath);
        start(c.events, c.now);
        // Calling an empty std::function would throw, hence the test before it.
        if (c.then)
            c.then(*form);
        const ControlStatus s = statusOf(*form->launcher());
        EXPECT_EQ(s.mode, c.expected.mode);
        EXPECT_EQ(s.description, c.expected.description);
        EXPECT_EQ(s.time, c.expected.time);
        EXPECT_EQ(s.weekday, c.expected.weekday);
        EXPECT_EQ(s.reason, c.expected.reason);
        EXPECT_EQ(s.waiting, c.expected.waiting);
        // Destroyed here because start() builds the next window before its assignment would
        // release this one; two windows would otherwise exist at once on the same file.
        form.reset();
    }
}

// Backup is stored for Sunday and Tuesday, yet its row shows Sunday alone, since today's rows are
// split by day. One skip moves the mark from row 1 to row 2, a second one takes it off both.
TEST_F(ControlTest, TheRowsAreTodaysWithTheNextOneMarked)
{
    start(SundayTwo, Sunday7);
    form->cmd_skipClick();
    const ControlRows expected = {{"@08:00:00", "S......", "Backup", false}, {"@09:00:00", "S......", "Report", true}};
    EXPECT_EQ(rowsOf(*form->launcher()), expected);
    // Past the last row none is current: the day is done.
    form->cmd_skipClick();
    EXPECT_FALSE(rowsOf(*form->launcher()).at(0).current);
    EXPECT_FALSE(rowsOf(*form->launcher()).at(1).current);
}

// Feeds made-up statuses to the formatter, without a window or a bus. The order of the values is
// mode, description, time, weekday, reason and the waiting flag, as in the status test; the later
// ones carry the held events and whether the next one is held.
TEST(ControlText, TheAnswersArePlainLines)
{
    EXPECT_EQ(statusText({"run", "Backup", "08:00:00", "Sunday", {}, false, {}, {}, false}),
              "Mode: run\nNext event: \"Backup\" at 08:00:00 on Sunday\n");
    EXPECT_EQ(statusText({"hold", {}, {}, {}, "no events today", false, {}, {}, false}), "Mode: hold\nNext event: none (no events today)\n");
    EXPECT_EQ(statusText({"run", "After", "09:00:00", "Sunday", {}, true, {}, {}, false}),
              "Mode: run\nNext event: \"After\" at 09:00:00 on Sunday\n"
              "Waiting for a launched program to end: wait-for rows count from then\n");
    // "Waiting" in the weekday's place is no day: it turns the time into a span after the awaited
    // program's end and drops the extra line about waiting. "Missed", just below, likewise
    // replaces "on Sunday" with a sentence of its own.
    EXPECT_EQ(statusText({"run", "Then", "00:30:00", "Waiting", {}, true, {}, {}, false}),
              "Mode: run\nNext event: \"Then\", 00:30:00 after the awaited program ends\n");
    EXPECT_EQ(statusText({"run", "Early", "07:00:00", "Missed", {}, false, {}, {}, false}),
              "Mode: run\nNext event: \"Early\" at 07:00:00, missed: its second passed without it running\n");
    // The last flag adds the line saying that the next event itself is held, and the list gives
    // the "Held:" line. The escape character in the second name must come out as the four visible
    // characters \x1b.
    EXPECT_EQ(statusText({"run", "Tea", "09:00:00", "Sunday", {}, false, {}, {"Tea", "Te\x1b[2Ja"}, true}),
              "Mode: run\nNext event: \"Tea\" at 09:00:00 on Sunday\n"
              "It is held: its moment passes it over (qmlaunch --run EVENT lets it run)\n"
              "Held: \"Tea\", \"Te\\x1b[2Ja\"\n");
    // Control characters from the file never reach the terminal raw.
    EXPECT_EQ(statusText({"run", "\x1b]0;owned\x07\x1b[2J\nx\u009d", "08:00:00", "Sunday", {}, false, {}, {}, false}),
              "Mode: run\nNext event: \"\\x1b]0;owned\\x07\\x1b[2J\\nx\\x9d\" at 08:00:00 on Sunday\n");

    const QDateTime now(QDate(2026, 12, 20), QTime(7, 0, 0));
    // At most two units are shown, from the largest one that is not zero: 2 * 3600 + 300 seconds
    // give "2h 5min", and 3 * 86400 + 7200 give "3d 2h". The second unit stays even when it is
    // zero, so -300 gives "5min 0s ago".
    const std::pair<int, const char *> lefts[] = {
        {0, "now"}, {40, "in 40s"}, {125, "in 2min 5s"}, {2 * 3600 + 300, "in 2h 5min"}, {3 * 86400 + 7200, "in 3d 2h"},
        {-300, "5min 0s ago"}};
    for (const auto &[seconds, text] : lefts)
        EXPECT_EQ(timeUntil(now.addSecs(seconds), now), text) << seconds;
}

// Formats a document built by hand, so that the layout is checked apart from the launcher that
// normally supplies the events.
TEST(ControlText, TheListIsATableOfEveryEventWithItsNextAndLastRun)
{
    const QDateTime now(QDate(2026, 12, 20), QTime(7, 0, 0));
    // Gives a moment as the document holds it, a text made by isoTime(): at(3600) is 08:00 on the
    // same day and at(-86400) is 07:00 the day before.
    auto at = [&](int seconds) { return QJsonValue(isoTime(now.addSecs(seconds))); };
    // The three events cover a full row, a wait-for row without next or last run, and a damaged
    // one with no row number. A value that is left out is shown as "-" in its column.
    const QJsonObject document{
        {"events",
         QJsonArray{
             QJsonObject{{"todaysRow", 1}, {"current", true}, {"time", "08:00:00"}, {"wait", false},
                         {"days", QJsonArray{"Sunday", "Tuesday"}}, {"next", at(3600)}, {"lastRun", at(-86400)},
                         {"lastOutcome", "started"}, {"action", "launch"}, {"forced", true},
                         {"description", "Back\nup"}, {"target", "/usr/bin/backup"}},
             QJsonObject{{"todaysRow", 2}, {"time", "00:30:00"}, {"wait", true},
                         {"days", QJsonArray{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                             "Saturday"}},
                         {"action", "notify"}, {"description", "Then"}},
             QJsonObject{{"time", "8 o'clock"}, {"wait", false}, {"days", QJsonArray{}}, {"action", "exit"},
                         {"description", "Broken"}, {"notRunning", "damaged time"}},
         }}};
    // The expected text also fixes the column widths, which follow the widest cell: "- (damaged
    // time)" pushes the second column to the right in the other lines. The current row has ">"
    // before its number, and the line break in "Back\nup" is shown escaped.
    EXPECT_EQ(eventsText(document, now).toStdString(),
              "TODAY             TIME        DAYS       NEXT                     LEFT        LAST                     "
              "OUTCOME  ACTION         EVENT\n"
              ">1                @08:00:00   Sun,Tue    Sun 2026-12-20 08:00:00  in 1h 0min  Sat 2026-12-19 07:00:00  "
              "started  launch,forced  \"Back\\nup\" /usr/bin/backup\n"
              "2                 +00:30:00   every day  -                        -           -                        "
              "-        notify         \"Then\"\n"
              "- (damaged time)  @8 o'clock  no day     -                        -           -                        "
              "-        exit           \"Broken\"\n");
}

// A dbus-daemon of the test's own, and connections to it by name.
class PrivateBus
{
public:
    // A failure leaves the address empty instead of throwing, and isUp() tells the fixture about
    // it.
    explicit PrivateBus(const testsupport::TempDir &dir)
        : m_config(dir.file(QStringLiteral("bus.conf")))
    {
        QFile file(m_config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // At a fixed path, so a bus started again is found where it was.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path="
                   + QFile::encodeName(dir.file(QStringLiteral("bus")))
                   + "</listen><auth>EXTERNAL</auth>"
                     // As the stock session bus: a message of 70 MB passes.
                     "<limit name=\"max_incoming_bytes\">1000000000</limit>"
                     "<limit name=\"max_message_size\">1000000000</limit>"
                     "<limit name=\"max_replies_per_connection\">50000</limit>"
                     "<policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        // Closed before the daemon starts, so that it reads the whole configuration and not what
        // has left the buffer so far.
        file.close();
        startDaemon();
    }
    // The bus goes away and comes back: every connection to it breaks.
    void restart()
    {
        stopDaemon();
        // Cleared first, so that a daemon that does not come back shows as down and the old
        // address is not taken for a live one.
        m_address.clear();
        startDaemon();
    }
    // Qt keeps connections by name for the whole process. They are dropped here so that the next
    // test can open "launcher" or "terminal" anew, on its own bus, and before the daemon they lead
    // to is stopped.
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        stopDaemon();
    }
    bool isUp() const { return !m_address.isEmpty(); }
    // The name must be new within the test: connectToBus() hands back the existing connection for
    // a name it already knows.
    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    void startDaemon()
    {
        // --nofork keeps the daemon as the direct child, so that terminate() reaches it. The
        // address it prints to descriptor 1 is the line read below.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                      QStringLiteral("--config-file=") + m_config});
        // The address is set only after a full line has arrived, which also shows that the daemon
        // got as far as listening.
        if (m_daemon.waitForStarted(WaitMs) && QTest::qWaitFor([&] { return m_daemon.canReadLine(); }, WaitMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Asks the daemon to end, and kills it if it is still there after WaitMs. The last wait
    // collects the process, so that a restart does not start a QProcess that is still running.
    void stopDaemon()
    {
        m_daemon.terminate(); // by its pid
        if (!m_daemon.waitForFinished(WaitMs))
            m_daemon.kill();
        m_daemon.waitForFinished(WaitMs);
    }

    QString m_config;
    QProcess m_daemon;
    // Empty while no daemon answers; isUp() rests on this.
    QString m_address;
    QStringList m_names;
};

struct Answer
{
    // No command tested here ends with -1, so an answer that was not filled in is not taken for a
    // result.
    int code = -1;
    QString out;
    QString err;
};

// Puts a ControlService on one connection of a private bus and a ControlClient on another, in one
// process. The launcher's side lives on the test's thread and the client on a second one, so the
// test has to keep its event loop going while a command is under way.
class ControlBusTest : public ControlTest
{
protected:
    // Whatever the calls so far queued on this thread (a configuration to
    // open) has run once this, queued after it, has.
    static void settle()
    {
        bool done = false;
        QTimer::singleShot(0, [&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, WaitMs));
    }

    void SetUp() override
    {
        // A failed assertion here makes gtest skip the test's body, so the tests need not check
        // for the bus again.
        ASSERT_TRUE(bus.isUp()) << "dbus-daemon did not start";
        ASSERT_TRUE(serviceBus.isConnected());
        ASSERT_TRUE(clientBus.isConnected());
    }
    void TearDown() override
    {
        // The service is attached to the window's launcher, so it goes before the window does.
        service.reset();
        form.reset();
    }

    // With attach false the service has its name on the bus but no launcher behind it, as while a
    // launcher is still starting.
    void startLauncher(const std::vector<RecordSpec> &events, bool attach = true)
    {
        start(events, Sunday7);
        service = std::make_unique<ControlService>(dataPath);
        // Registered before it is attached; this order is the one the launcher's start follows,
        // and calls may arrive between the two steps.
        ASSERT_EQ(service->registerOn(serviceBus), ControlService::Registration::Registered)
            << service->registrationError().toStdString();
        if (attach)
            service->attach(form->launcher(), form.get());
    }

    // The client blocks on its call as on a terminal; the launcher's side
    // answers from this thread's event loop meanwhile.
    Answer ask(const std::function<int(ControlClient &, QTextStream &, QTextStream &)> &what)
    {
        Answer answer;
        // The two streams are destroyed, and with that flushed into the strings, before the future
        // becomes ready. The test can therefore read the answer without a lock once the wait below
        // is over.
        auto done = std::async(std::launch::async, [&] {
            QTextStream out(&answer.out);
            QTextStream err(&answer.err);
            ControlClient client(dataPath, clientBus);
            return what(client, out, err);
        });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, WaitMs));
        // get() waits for the thread in any case, so the references the lambda holds to this frame
        // stay valid until it has ended.
        answer.code = done.get();
        return answer;
    }
    Answer run(const CommandLine &line)
    {
        return ask([line](ControlClient &c, QTextStream &out, QTextStream &err) { return c.run(line, out, err); });
    }
    Answer run(const QStringList &arguments)
    {
        // Goes through the real parser, so these tests also cover the way from the typed option to
        // the call.
        const CommandLine line = parseCommandLine(arguments);
        EXPECT_EQ(line.kind, CommandLine::Kind::Control) << arguments.join(' ').toStdString();
        return run(line);
    }
    Answer run(ControlCommand command)
    {
        return ask([command](ControlClient &c, QTextStream &out, QTextStream &err) { return c.run(command, out, err); });
    }
    Answer activate(const QString &argument)
    {
        return ask([argument](ControlClient &c, QTextStream &out, QTextStream &err) {
            return c.activate(argument, out, err);
        });
    }

    // Calls body with each configuration dialog that opens, in order. The
    // body runs from a timer of its own, so the watch goes on meanwhile.
    void onEachDialog(std::function<void(TConfForm &, int)> body)
    {
        // A child of the window, so the watch stops when the window is destroyed. What the body
        // captures by reference must last as long as that.
        auto *watch = new QTimer(form.get());
        // Shared because the timer's lambda outlives this call. A QPointer becomes null when its
        // dialog is deleted, so a later dialog at the same address still counts as a new one.
        auto seen = std::make_shared<QList<QPointer<TConfForm>>>();
        QObject::connect(watch, &QTimer::timeout, [seen, body] {
            auto *dialog = qobject_cast<TConfForm *>(QApplication::activeModalWidget());
            if (!dialog || seen->contains(dialog))
                return;
            seen->append(dialog);
            // The dialog is the timer's context: if it is gone before the timer fires, the body is
            // not called. The count starts at 1 for the first dialog.
            QTimer::singleShot(0, dialog, [dialog, body, count = int(seen->size())] { body(*dialog, count); });
        });
        watch->start(10);
    }

    // The members are built in this order and destroyed in reverse: the bus needs the folder of
    // the base class, the connections need the bus, and the service goes first of all.
    PrivateBus bus{dir};
    QDBusConnection serviceBus = bus.connect(QStringLiteral("launcher"));
    QDBusConnection clientBus = bus.connect(QStringLiteral("terminal"));
    std::unique_ptr<ControlService> service;
};

// The steps share one window, so each starts from the state the one before left. Skip works while
// the schedule is held, and Run then goes on from row 2 without moving back.
TEST_F(ControlBusTest, EachOptionSteersTheWindowAndAnswersWhatItShows)
{
    startLauncher(SundayTwo);
    struct Step
    {
        ControlCommand command;
        QString out;
        int16_t mode;
        int row;
    } steps[] = {
        {ControlCommand::Status, "Mode: run\nNext event: \"Backup\" at 08:00:00 on Sunday\n", MODE_RUN, 1},
        {ControlCommand::Hold, "Mode: hold\nNext event: \"Backup\" at 08:00:00 on Sunday\n", MODE_HOLD, 1},
        {ControlCommand::Skip, "Mode: hold\nNext event: \"Report\" at 09:00:00 on Sunday\n", MODE_HOLD, 2},
        {ControlCommand::Run, "Mode: run\nNext event: \"Report\" at 09:00:00 on Sunday\n", MODE_RUN, 2},
    };
    for (const Step &step : steps) {
        const Answer a = run(step.command);
        EXPECT_EQ(a.code, 0) << a.err.toStdString();
        EXPECT_EQ(a.out, step.out);
        // The window is read directly as well as through the answer, so a text that is right while
        // nothing happened would fail here.
        EXPECT_EQ(form->mode(), step.mode);
        EXPECT_EQ(form->EventGrid->row(), step.row);
    }
}

TEST_F(ControlBusTest, WithNoLauncherEachOptionSaysSoAndExitsOne)
{
    start(SundayTwo, Sunday7); // a window, but nothing on the bus
    // The commands that need no event; each must fail alike, with code 1, nothing on the output
    // and the schedule's path in the error.
    const ControlCommand all[] = {ControlCommand::Status, ControlCommand::List, ControlCommand::Hold,
                                  ControlCommand::Run, ControlCommand::Skip};
    for (ControlCommand command : all) {
        const Answer a = run(command);
        EXPECT_EQ(a.code, 1);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.err, QStringLiteral("No launcher runs for the schedule %1.\n").arg(dataPath));
    }
    // The window in this same process must stay as it was: without a service the commands have no
    // way to it.
    EXPECT_EQ(form->mode(), MODE_RUN);
    EXPECT_EQ(form->EventGrid->row(), 1);

    // One holds the lock but is not on this bus: the answer tells.
    platform::InstanceLock lock(dataPath);
    // The lock is taken by this process, which is why the message must name getpid().
    ASSERT_EQ(lock.acquire(), platform::InstanceLock::State::Acquired);
    const Answer a = run(ControlCommand::Status);
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.err, QStringLiteral("A launcher runs for the schedule %1 (pid %2), but it cannot be reached on "
                                    "this session bus.\n")
                         .arg(dataPath)
                         .arg(getpid()));
}

// The first activation opens the dialog, and the checks run from inside it, while the schedule is
// held for the configuration. Commands that would move or run something are refused with code 3,
// while a status is still answered.
TEST_F(ControlBusTest, ASecondStartBringsTheConfigurationOnceAndTheButtonsWaitForIt)
{
    startLauncher(SundayTwo);
    form->cmd_holdClick();
    bool checked = false;
    int dialogs = 0;
    // Reached again for a second dialog if one opens; it is then closed at once, and the count
    // kept here fails the test at the end.
    onEachDialog([&](TConfForm &dialog, int count) {
        dialogs = count;
        if (count > 1) {
            dialog.reject(); // the fault: a second dialog over the first
            return;
        }
        for (const QStringList &option : {QStringList{"--skip"}, QStringList{"--run-now", "Backup"},
                                          QStringList{"--skip-next", "1"}}) {
            const Answer held = run(option);
            EXPECT_EQ(held.code, 3) << option.join(' ').toStdString();
            EXPECT_TRUE(held.err.contains("waits for its dialog")) << held.err.toStdString();
        }
        const Answer status = run(ControlCommand::Status);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(status.out, "Mode: hold\nNext event: none (the configuration is open)\n");
        // Asking for the configuration while it is open succeeds, since it is already there, but
        // must not open a second dialog.
        EXPECT_EQ(activate(QStringLiteral("CONFIG")).code, 0);
        // Lets whatever the activation queued run while the first dialog is still open, where a
        // second one would show.
        QTest::qWait(0);
        checked = true;
        dialog.reject();
    });

    // Any argument that contains "config" asks for the dialog; the same rule holds for the
    // launcher's own first argument.
    const Answer first = activate(QStringLiteral("myconfig.txt"));
    EXPECT_EQ(first.out, QStringLiteral("QmLaunch already runs for the schedule %1; it opens its configuration.\n")
                             .arg(dataPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, WaitMs));
    // The body has rejected the dialog by now, but the click that opened it has yet to finish; the
    // mode is read after that.
    settle();
    EXPECT_EQ(dialogs, 1);
    // The Skip asked for meanwhile did not move the pointer; the face's flow
    // ran to its end and let the schedule run.
    EXPECT_EQ(form->EventGrid->row(), 1);
    EXPECT_EQ(form->mode(), MODE_RUN);

    // Without an argument the running launcher is only brought to the front, and the answer says
    // so.
    const Answer plain = activate(QString());
    EXPECT_EQ(plain.out, QStringLiteral("QmLaunch already runs for the schedule %1; its window comes to the front.\n")
                             .arg(dataPath));
}

// Covers the time between the service's name on the bus and its window. A command is refused with
// code 3, while a wish for the configuration is remembered and met once when the window is
// attached, unless that dialog has been open already.
TEST_F(ControlBusTest, BeforeTheWindowIsThereCallsAreAnsweredAndAConfigurationIsKeptForIt)
{
    // The window exists here, but the service has not been told of it, which is all that tells the
    // two phases apart.
    startLauncher(SundayTwo, /*attach=*/false);
    const Answer early = run(ControlCommand::Hold);
    EXPECT_EQ(early.code, 3);
    EXPECT_EQ(early.err, "The launcher is starting; try again in a moment.\n");
    EXPECT_EQ(form->mode(), MODE_RUN);

    int dialogs = 0;
    onEachDialog([&](TConfForm &dialog, int count) {
        dialogs = count;
        // Asked again while the start-up configuration is open: that one is it.
        if (count == 1)
            activate(QStringLiteral("CONFIG"));
        dialog.reject();
    });
    // Returns only when the dialog is closed, so the activation made from inside it comes before
    // attach(). Attaching must then not open the configuration once more.
    form->Smiley1Click(); // the start-up configuration ("qmlaunch CONFIG")
    service->attach(form->launcher(), form.get());
    settle();
    EXPECT_EQ(dialogs, 1);

    // The next start of the launcher, asked for its configuration during its splash.
    service.reset();
    // A new service on a new connection stands for the next start; the window and the dialog watch
    // stay, so the count goes on from 1.
    service = std::make_unique<ControlService>(dataPath);
    ASSERT_EQ(service->registerOn(bus.connect(QStringLiteral("next launcher"))),
              ControlService::Registration::Registered);
    activate(QStringLiteral("config"));
    service->attach(form->launcher(), form.get());
    // The kept wish opens the dialog from the event loop after attach() has returned, so it has to
    // be waited for; settle() then leaves room for a third that must not come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs == 2; }, WaitMs));
    settle();
    EXPECT_EQ(dialogs, 2);
}

// Follows the events from the history and the schedule into the JSON form, then checks that the
// plain table and the status agree with it. One event has run today, one is next, one belongs to
// another day and one has a damaged time.
TEST_F(ControlBusTest, TheListHasEveryStoredEventWithItsNextAndLastRun)
{
    // An earlier run's line as launchers write it (its identity and schedule
    // after the outcome), and the operator's Hold, which is no outcome.
    QFile earlier(dir.file(QStringLiteral("history.log")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // The first line gets the moment in the launcher's own form, the second a plain one; both
    // forms of line must be readable.
    const QString when = THistoryLine::momentText(QDateTime(QDate(2026, 12, 19), QTime(9, 0, 1)));
    earlier.write((when + "\t@09:00:00\tReport\tstarted (pid 7)\tid=0123456789abcdef#0\tschedule=fedcba98\n").toUtf8()
                  + "2026-12-19 09:30:00\t@09:00:00\tReport\tHold by the operator\n"
                  // A line of today's form: the fields after the outcome are not part of it.
                  + "2026-12-15T10:00:00+00:00\t@10:00:00\tTuesday only\tstarted, process 9\tid=ab#0\n");
    earlier.close();
    startLauncher({ev("Backup", "08:00:00", {1, 3}), ev("Report", "09:00:00", {1}), ev("Tuesday only", "10:00:00", {3}),
                   ev("Broken", "8 o'clock", {1})});
    Clock::setFixed(Sunday7.addSecs(3600));
    // The beat at 08:00:00 launches Backup, which moves the pointer to Report and makes this
    // moment Backup's last run.
    form->launcher()->beat(); // Backup runs at its second
    ASSERT_EQ(desktop->launches.size(), 1u);
    settle(); // the service's snapshot follows the launcher's signals

    const Answer a = run(QStringList{"--list", "--json"});
    ASSERT_EQ(a.code, 0) << a.err.toStdString();
    const QJsonObject document = QJsonDocument::fromJson(a.out.toUtf8()).object();
    EXPECT_EQ(document["mode"], "run");
    EXPECT_EQ(document["schedule"], dataPath);
    const QJsonArray events = document["events"].toArray();
    ASSERT_EQ(events.size(), 4);
    // A whole hour of a day in December 2026, in the same text form as the answer: local(22, 8) is
    // Tuesday the 22nd at 08:00.
    auto local = [](int day, int hour) { return QJsonValue(isoTime(QDateTime(QDate(2026, 12, day), QTime(hour, 0)))); };
    struct Expected
    {
        const char *description;
        // {} is a JSON null here. A missing key reads as undefined, which does not equal null, so
        // the key must be present even where there is no value.
        QJsonValue row;
        bool current;
        QJsonValue next;
        QJsonValue notRunning;
        QJsonArray days;
    } expected[] = {
        {"Backup", 1, false, local(22, 8), {}, {"Sunday", "Tuesday"}}, // ran today: next on Tuesday
        {"Report", 2, true, local(20, 9), {}, {"Sunday"}},
        {"Tuesday only", {}, false, local(22, 10), {}, {"Tuesday"}},
        {"Broken", 3, false, {}, "damaged time", {"Sunday"}},
    };
    for (int i = 0; i < 4; ++i) {
        const QJsonObject e = events[i].toObject();
        SCOPED_TRACE(expected[i].description);
        // Numbers count the stored events from 1 and differ from today's rows: "Broken" is number
        // 4 but row 3, since "Tuesday only" has no row today.
        EXPECT_EQ(e["number"], i + 1);
        EXPECT_EQ(e["description"], expected[i].description);
        EXPECT_EQ(e["todaysRow"], expected[i].row);
        EXPECT_EQ(e["current"], expected[i].current);
        EXPECT_EQ(e["next"], expected[i].next);
        EXPECT_EQ(e["notRunning"], expected[i].notRunning);
        EXPECT_EQ(e["days"], expected[i].days);
        EXPECT_EQ(e["action"], "launch");
    }
    EXPECT_EQ(events[0].toObject()["lastRun"], QJsonValue(isoTime(Sunday7.addSecs(3600))));
    EXPECT_TRUE(events[0].toObject()["lastOutcome"].toString().startsWith("started")) << a.out.toStdString();
    // The moment of the "started" line at 09:00:01, not of the later Hold line at 09:30, which is
    // the operator's action and no run.
    EXPECT_EQ(events[1].toObject()["lastRun"], QJsonValue(isoTime(QDateTime(QDate(2026, 12, 19), QTime(9, 0, 1)))));
    EXPECT_EQ(events[1].toObject()["lastOutcome"], "started (pid 7)");
    // The outcome ends at the next tab, so the id field behind it is not part of the text.
    EXPECT_EQ(events[2].toObject()["lastOutcome"], "started, process 9");
    EXPECT_TRUE(events[3].toObject()["lastRun"].isNull());

    // The lines the launcher makes are the table of its JSON form.
    const Answer list = run(ControlCommand::List);
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    // The clock is fixed, so the time left comes out the same here as in the launcher, and the two
    // texts can be compared whole.
    EXPECT_EQ(list.out, eventsText(document, Clock::now()));
    // The heading and the four events, one line each.
    EXPECT_EQ(list.out.count('\n'), 5);

    const Answer status = run(QStringList{"--status", "--json"});
    ASSERT_EQ(status.code, 0) << status.err.toStdString();
    const QJsonObject s = QJsonDocument::fromJson(status.out.toUtf8()).object();
    EXPECT_EQ(s["mode"], "run");
    EXPECT_EQ(s["next"]["description"], "Report");
    // Backup has run, so the next event is Report at 09:00; with a next event there is no reason
    // to give.
    EXPECT_EQ(s["next"]["due"], local(20, 9));
    EXPECT_TRUE(s["reason"].isNull());
}

// An event is named by its description or by its row number. A name that fits two rows, or none,
// ends with code 2 and a list to choose from, and nothing is launched.
TEST_F(ControlBusTest, OneEventIsRunOrSkippedByItsNameOrRowAndAnUnclearNameIsRefusedWithTheCandidates)
{
    startLauncher({ev("Backup", "08:00:00", {1}), ev("Report", "09:00:00", {1}), ev("Report", "10:00:00", {1})});
    const Answer now = run(QStringList{"--run-now", "Backup"});
    EXPECT_EQ(now.code, 0) << now.err.toStdString();
    ASSERT_EQ(desktop->launches.size(), 1u);
    EXPECT_EQ(desktop->launches[0].file, "Backup");
    // Running an event now is outside the day's order: row 1 is still the next one and will run at
    // its moment too.
    EXPECT_EQ(form->EventGrid->row(), 1); // the pointer stays

    const Answer ambiguous = run(QStringList{"--run-now", "Report"});
    EXPECT_EQ(ambiguous.code, 2);
    // Only the two candidates are listed here, while an unknown name gets all of today's rows.
    EXPECT_EQ(ambiguous.err, "2 of today's events are called \"Report\"; name one by its row:\n"
                             "  2  @09:00:00  Report\n  3  @10:00:00  Report\n");
    const Answer unknown = run(QStringList{"--skip-next", "Nightly"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.startsWith("No event of today is \"Nightly\"; today's rows:\n  1  @08:00:00  Backup\n"))
        << unknown.err.toStdString();
    EXPECT_EQ(desktop->launches.size(), 1u);

    // Backup is named by its row this time. As it was the next event, the answer already shows
    // Report at 09:00.
    const Answer skipped = run(QStringList{"--skip-next", "1"});
    EXPECT_EQ(skipped.code, 0) << skipped.err.toStdString();
    EXPECT_EQ(skipped.out, "Mode: run\nNext event: \"Report\" at 09:00:00 on Sunday\n");

    // The operator's actions are looked for in their own history file, each with the event it was
    // about.
    QFile history(dir.file(THistoryLog::OperatorFileName));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(history.readAll());
    EXPECT_TRUE(lines.contains("Backup\tRun now by the operator")) << lines.toStdString();
    EXPECT_TRUE(lines.contains("Backup\tSkip next by the operator")) << lines.toStdString();
}

// Holds one event, skips another once and runs a third that is not today's, then lets the day pass
// to see what is launched. The second half makes the settings file impossible to write and looks
// at what the caller is told.
TEST_F(ControlBusTest, OneEventIsHeldAndLetRunAndAnyEventOfTheScheduleRunsNow)
{
    startLauncher({ev("Backup", "08:00:00", {1, 3}), ev("Report", "09:00:00", {1}), ev("Tea", "09:30:00", {1}),
                   ev("Tuesday only", "10:00:00", {3})});
    const Answer held = run(QStringList{"--hold", "Report"});
    EXPECT_EQ(held.code, 0) << held.err.toStdString();
    EXPECT_EQ(held.out, "Mode: run\nNext event: \"Backup\" at 08:00:00 on Sunday\nHeld: \"Report\"\n");
    // Tea is passed over once; unlike the held Report this ends by itself.
    EXPECT_EQ(run(QStringList{"--skip-next", "Tea"}).code, 0);
    const Answer unknown = run(QStringList{"--hold", "Nightly"});
    EXPECT_EQ(unknown.code, 2);
    // Hold searches the whole schedule, so the message says "of the schedule" where --skip-next
    // says "of today".
    EXPECT_TRUE(unknown.err.startsWith("No event of the schedule is \"Nightly\"; today's rows:\n"))
        << unknown.err.toStdString();

    // The list shows both; the skip asked for is no run.
    const Answer list = run(QStringList{"--list"});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[2].startsWith("2 (held) ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("3 (skip pending) ")) << lines[3].toStdString();
    const QJsonArray events =
        QJsonDocument::fromJson(run(QStringList{"--list", "--json"}).out.toUtf8()).object()["events"].toArray();
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[1].toObject()["held"], true);
    EXPECT_EQ(events[2].toObject()["skipNext"], true);
    EXPECT_TRUE(events[2].toObject()["lastRun"].isNull()) << "the operator's Skip next is no run";

    // Not today's, and run all the same.
    const Answer now = run(QStringList{"--run-now", "Tuesday only"});
    EXPECT_EQ(now.code, 0) << now.err.toStdString();
    ASSERT_EQ(desktop->launches.size(), 1u);
    EXPECT_EQ(desktop->launches[0].file, "Tuesday only");

    // The held event's moment passes it over; the rows after it go on.
    for (const QTime t : {QTime(8, 0), QTime(9, 0), QTime(9, 30)}) {
        Clock::setFixed(QDateTime(Sunday7.date(), t));
        form->launcher()->beat();
    }
    // Two launches in total: "Tuesday only", run by hand before, and Backup at 08:00.
    ASSERT_EQ(desktop->launches.size(), 2u);
    EXPECT_EQ(desktop->launches[1].file, "Backup");
    EXPECT_TRUE(historyFields(dir, 2).contains("Report\tdid not run: it is held by the operator"))
        << historyFields(dir, 2).join('\n').toStdString();
    // The answers come from a snapshot that the service renews through the event loop, so this
    // lets it catch up with the beats.
    settle();

    // Every row of today has gone: the next is Tuesday's, with its moment.
    const Answer status = run(QStringList{"--status", "--json"});
    ASSERT_EQ(status.code, 0) << status.err.toStdString();
    const QJsonObject s = QJsonDocument::fromJson(status.out.toUtf8()).object();
    // On Tuesday Backup at 08:00 comes before "Tuesday only" at 10:00. The launcher has to look
    // past today to find it.
    EXPECT_EQ(s["next"]["description"], "Backup");
    EXPECT_EQ(s["next"]["due"], QJsonValue(isoTime(QDateTime(QDate(2026, 12, 22), QTime(8, 0)))));
    EXPECT_EQ(s["held"], QJsonArray({"Report"}));

    // Where the settings cannot be written, the caller is told it is not kept.
    ASSERT_TRUE(QFile::remove(dir.file("QmLaunch.ini")));
    ASSERT_TRUE(QDir().mkdir(dir.file("QmLaunch.ini")));
    const Answer unsaved = run(QStringList{"--hold", "Tea"});
    EXPECT_EQ(unsaved.code, 1);
    EXPECT_TRUE(unsaved.err.startsWith("Done until the launcher stops, but not kept for its next start:")
                && unsaved.err.contains("QmLaunch.ini"))
        << unsaved.err.toStdString();
    // The hold counts in the running launcher although it was not saved.
    EXPECT_TRUE(run(QStringList{"--status"}).out.contains("Held: \"Report\", \"Tea\""));
    // Letting Tea run again takes effect too, but it cannot be saved either, so the code is 1 once
    // more.
    EXPECT_EQ(run(QStringList{"--run", "Tea"}).code, 1);
    ASSERT_TRUE(QDir().rmdir(dir.file("QmLaunch.ini")));

    const Answer released = run(QStringList{"--run", "Report"});
    EXPECT_EQ(released.code, 0) << released.err.toStdString();
    // Report was the last one held: Tea had been released before, in spite of its code 1.
    EXPECT_FALSE(released.out.contains("Held")) << released.out.toStdString();
    // Held events are stored under a key made from the schedule's path, and this reads them back
    // from the file, not from the launcher.
    EXPECT_TRUE(SettingsFile::heldEvents(dir.file("QmLaunch.ini"), platform::InstanceLock::keyFor(dataPath)).isEmpty());
    const QStringList operatorLines = historyFields(dir, 2);
    EXPECT_TRUE(operatorLines.contains("Report\tHold event by the operator"));
    EXPECT_TRUE(operatorLines.contains("Report\tRun event by the operator"));
}

// Listens as another program on the bus would. The property signals must carry the property that
// changed and not repeat the other, and each outcome must be sent as its line is written.
TEST_F(ControlBusTest, TheBusIsToldOfEachOutcomeAndOfChangesOfModeAndNext)
{
    startLauncher(SundayTwo);
    SignalLog log;
    const QString path = control::ObjectPath;
    // Connected before the first command, since a signal sent earlier would be lost; log has to
    // outlive the calls that wait for it.
    ASSERT_TRUE(clientBus.connect(service->busName(), path, control::InterfaceName, "OutcomeWritten", &log,
                                  SLOT(take(QDBusMessage))));
    ASSERT_TRUE(clientBus.connect(service->busName(), path, control::PropertiesInterface, "PropertiesChanged", &log,
                                  SLOT(take(QDBusMessage))));
    EXPECT_EQ(run(ControlCommand::Hold).code, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.members().contains("PropertiesChanged"); }, WaitMs));
    const QDBusMessage held = log.messages[log.members().indexOf("PropertiesChanged")];
    EXPECT_EQ(held.arguments().at(0), control::InterfaceName);
    // Holding changes the mode but not the next event, so the map has a single entry.
    EXPECT_EQ(qdbus_cast<QVariantMap>(held.arguments().at(1)), (QVariantMap{{"Mode", "hold"}}));

    EXPECT_EQ(run(ControlCommand::Run).code, 0);
    Clock::setFixed(Sunday7.addSecs(3600));
    form->launcher()->beat(); // Backup runs; Report is next
    // One change each for Hold, Run and the move of the next event from Backup to Report.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.members().count("PropertiesChanged") == 3; }, WaitMs));
    // The operator's Hold and Run are outcomes too; then the run's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.members().count("OutcomeWritten") == 3; }, WaitMs));
    const QDBusMessage outcome = log.messages[log.members().lastIndexOf("OutcomeWritten")];
    // An outcome carries its moment, the event's description and the text, in this order.
    EXPECT_EQ(outcome.arguments().at(0), isoTime(Sunday7.addSecs(3600)));
    EXPECT_EQ(outcome.arguments().at(1), "Backup");
    EXPECT_TRUE(outcome.arguments().at(2).toString().startsWith("started")) << outcome.arguments().at(2).toString().toStdString();
    const QDBusMessage next = log.messages[log.members().lastIndexOf("PropertiesChanged")];
    EXPECT_EQ(qdbus_cast<QVariantMap>(next.arguments().at(1)), (QVariantMap{{"Next", "Sunday 09:00:00 Report"}}));

    // And they can be read.
    QDBusMessage get = QDBusMessage::createMethodCall(service->busName(), path, control::PropertiesInterface, "Get");
    get << control::InterfaceName << QStringLiteral("Next");
    // This blocks the launcher's own thread and runs no event loop, so the reply shows that a
    // property can be read without waiting for that thread.
    const QDBusMessage value = clientBus.call(get, QDBus::Block, WaitMs);
    ASSERT_EQ(value.type(), QDBusMessage::ReplyMessage) << value.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QDBusVariant>(value.arguments().at(0)).variant(), "Sunday 09:00:00 Report");
}

// A second thread sends 600 queries at once for 1000 rows each. In the middle of them an event
// falls due and another caller asks the same; neither may have to wait for the flood to end.
TEST_F(ControlBusTest, AFloodOfQueriesNeverHoldsBackADueEventNorAnotherCaller)
{
    std::vector<RecordSpec> day = {ev("Due", "08:00:00", {1})};
    // The rows after the first follow at one-second steps from 09:00:00 to 09:16:38, so none but
    // "Due" can fall due at 08:00.
    for (int i = 0; i < 999; ++i)
        day.push_back(ev("Row " + std::to_string(i), QTime(9, 0).addSecs(i).toString().toStdString(), {1}));
    startLauncher(day);
    // One second before the event is due: this beat launches nothing, and the next one comes at
    // the very second.
    Clock::setFixed(Sunday7.addSecs(3599));
    form->launcher()->beat();

    // Pipelined, as a hostile client sends them: each answer holds 1000 rows.
    constexpr int Calls = 600;
    // Atomic because the flood's thread writes both while the test and the other caller read them.
    std::atomic<int> answered = 0;
    std::atomic<bool> failed = false;
    auto flood = std::async(std::launch::async, [&] {
        const QDBusMessage rows = QDBusMessage::createMethodCall(service->busName(), control::ObjectPath,
                                                                 control::InterfaceName, "Rows");
        std::vector<QDBusPendingCall> calls;
        for (int i = 0; i < Calls; ++i)
            calls.push_back(clientBus.asyncCall(rows, WaitMs * 4));
        for (QDBusPendingCall &call : calls) {
            call.waitForFinished();
            // The result is kept before the call is replaced, as the replacement is itself an
            // error.
            failed = failed || call.isError();
            ++answered;
            // Drops the reply just read, so that 600 answers of 1000 rows are not all held until
            // the end.
            call = QDBusPendingCall::fromError(QDBusError());
        }
    });
    // Waits for the first answer, so that what follows happens while the flood is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered > 0; }, WaitMs));
    // Another caller's large answer comes in its turn, not after the flood's.
    QDBusConnection otherBus = bus.connect(QStringLiteral("other terminal"));
    std::atomic<int> answeredBeforeOther = -1;
    auto other = std::async(std::launch::async, [&] {
        const QDBusMessage reply = otherBus.call(QDBusMessage::createMethodCall(service->busName(), control::ObjectPath,
                                                                                control::InterfaceName, "Rows"),
                                                 QDBus::Block, WaitMs * 4);
        // Taken as soon as the reply is there; a later reading would count answers the other
        // caller did not wait for.
        answeredBeforeOther = answered.load();
        return reply.type() == QDBusMessage::ReplyMessage
            && qdbus_cast<ControlRows>(reply.arguments().value(0)).size() == 1000;
    });
    // Stays at -1 if the tick does not run at all, which the check for 0 or more would show.
    int answeredAtLaunch = -1;
    Clock::setFixed(Sunday7.addSecs(3600));
    // Queued rather than called, so that the beat has to take its turn in the same event loop as
    // the work for the flood.
    QTimer::singleShot(0, form.get(), [&] {
        form->launcher()->beat();
        answeredAtLaunch = answered;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                WaitMs * 4));
    EXPECT_FALSE(failed);
    ASSERT_EQ(desktop->launches.size(), 1u);
    EXPECT_EQ(desktop->launches[0].file, "Due");
    // The tick ran while the flood was still being answered.
    EXPECT_GE(answeredAtLaunch, 0);
    // Fewer than all 600 answered at the launch means that the tick came in between them.
    EXPECT_LT(answeredAtLaunch, Calls);
    EXPECT_TRUE(other.get());
    // Half is a wide margin: served in turn, the single call comes after a few of the flood's
    // answers, and served in order of arrival it would come near the end.
    EXPECT_LT(answeredBeforeOther, Calls / 2) << "answered before the other caller: " << answeredBeforeOther;
}

// Sends 200 Hold calls while the launcher's thread is blocked, so none can be carried out. The
// queue takes 64, and the other 136 must be refused at once, not kept waiting.
TEST_F(ControlBusTest, ALoopOfActionsWaitsInALimitedQueueAndTheRestIsRefusedAtOnce)
{
    startLauncher(SundayTwo);
    constexpr int Calls = 200;
    std::vector<QDBusPendingCall> calls;
    QDBusMessage hold = QDBusMessage::createMethodCall(service->busName(), control::ObjectPath,
                                                       control::InterfaceName, "Hold");
    // Sent while this, the launcher's thread, does nothing: the endpoint
    // takes them in order, so the last is answered once every one has been
    // queued or refused.
    std::async(std::launch::async, [&] {
        for (int i = 0; i < Calls; ++i)
            calls.push_back(clientBus.asyncCall(hold, WaitMs));
        // The last call can finish without the launcher's thread, because it is refused and not
        // queued.
        calls.back().waitForFinished();
    }).wait();
    // From here the event loop runs again and the queued calls are carried out and answered.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(calls.begin(), calls.end(), [](auto &c) { return c.isFinished(); }); }, WaitMs));
    int done = 0, limited = 0;
    for (QDBusPendingCall &call : calls) {
        // Both counts add a bool. Together they must make 200, so an error of another name would
        // show in the second figure.
        done += !call.isError();
        limited += call.error().name() == control::ErrorLimitsExceeded;
    }
    EXPECT_EQ(done, 64);
    EXPECT_EQ(limited, Calls - 64);
    // With the queue worked off, a new action is accepted again.
    EXPECT_EQ(run(ControlCommand::Run).code, 0);
}

// An argument of 70 MB passes the bus, whose limits are set to 1000000000 bytes, and has to be
// turned down by the service. The calls after it check that the service still listens.
TEST_F(ControlBusTest, AnOverlongArgumentIsRefusedAtOnceAndTheNextCallIsAnswered)
{
    startLauncher(SundayTwo);
    // Past libdbus's 63 MiB of held messages, where the service once went deaf.
    const QString huge(70 * 1000 * 1000, QLatin1Char('x'));
    QDBusMessage large = QDBusMessage::createMethodCall(service->busName(), control::ObjectPath,
                                                        control::InterfaceName, "Activate");
    large << huge;
    // Sent from another thread with twice the usual time, since so large a message has to travel
    // through the daemon first.
    auto reply = std::async(std::launch::async, [&] { return clientBus.call(large, QDBus::Block, WaitMs * 2); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                WaitMs * 2));
    const QDBusMessage refused = reply.get();
    EXPECT_EQ(refused.errorName(), control::ErrorInvalidArgs);
    // The message names the limit, 65536, so the caller learns what would be accepted.
    EXPECT_TRUE(refused.errorMessage().contains("65536")) << refused.errorMessage().toStdString();

    QDBusMessage status = QDBusMessage::createMethodCall(service->busName(), control::ObjectPath,
                                                         control::InterfaceName, "Status");
    for (int i = 0; i < 3; ++i) {
        // Two seconds and not WaitMs: a service that no longer reads its messages should show up
        // soon, three times over.
        auto answer = std::async(std::launch::async, [&] { return clientBus.call(status, QDBus::Block, 2000); });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, WaitMs));
        const QDBusMessage answered = answer.get();
        EXPECT_EQ(answered.type(), QDBusMessage::ReplyMessage) << answered.errorMessage().toStdString();
    }
    EXPECT_EQ(activate(QString()).code, 0);
}

// A restarted daemon has lost the names and the connections. The service must notice this by
// itself, open a new connection and take both its own name and the common one again.
TEST_F(ControlBusTest, WhenTheBusGoesAwayTheServiceConnectsAgainAndTakesItsNamesBack)
{
    start(SundayTwo, Sunday7);
    service = std::make_unique<ControlService>(dataPath);
    int attempts = 0;
    // The second argument is what the service calls to get a connection after a break. Each
    // attempt needs a new name, because Qt would hand back the broken connection for the old one.
    ASSERT_EQ(service->registerOn(serviceBus,
                                  [&] { return bus.connect(QStringLiteral("launcher again %1").arg(++attempts)); }),
              ControlService::Registration::Registered);
    service->attach(form->launcher(), form.get());

    bus.restart();
    ASSERT_TRUE(bus.isUp());
    // The client's connection broke as well, so it is replaced before the test can ask the new bus
    // anything.
    clientBus = bus.connect(QStringLiteral("terminal again"));
    // An owner is given as a unique name that begins with ":", and is empty while nobody has the
    // name. The wait therefore ends when the service is back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return clientBus.interface()->serviceOwner(service->busName()).value().startsWith(':'); }, WaitMs));
    EXPECT_TRUE(clientBus.interface()->isServiceRegistered(control::CommonBusName).value());
    const Answer a = run(ControlCommand::Status);
    EXPECT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_EQ(a.out, "Mode: run\nNext event: \"Backup\" at 08:00:00 on Sunday\n");
}

// The second start finds no name on the bus at first. It must wait for the launcher and then hand
// over its wish, instead of reporting that none runs.
TEST_F(ControlBusTest, ASecondStartWhileTheFirstIsNotYetOnTheBusWaitsForIt)
{
    start(SundayTwo, Sunday7);
    Answer answer;
    // Not done through ask(), which would return only after the answer; here the service is
    // registered while the client is still waiting.
    auto done = std::async(std::launch::async, [&] {
        QTextStream out(&answer.out);
        QTextStream err(&answer.err);
        answer.code = ControlClient(dataPath, clientBus).activate(QString(), out, err);
    });
    // Leaves the client time to ask in vain before the name is there.
    QTest::qWait(300); // the second start asks before the first has its name
    service = std::make_unique<ControlService>(dataPath);
    ASSERT_EQ(service->registerOn(serviceBus), ControlService::Registration::Registered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                WaitMs));
    EXPECT_EQ(answer.out, QStringLiteral("QmLaunch already runs for the schedule %1; its window comes to the front.\n")
                              .arg(dataPath))
        << answer.err.toStdString();
    EXPECT_EQ(answer.code, 0);
}

// The bus name is made from the schedule's path: a second service for the same path is refused,
// while one for another path gets a name of its own. The common name belongs to one of them at a
// time.
TEST_F(ControlBusTest, EachScheduleHasItsNameAndTheCommonNameGoesToTheFirst)
{
    startLauncher(SundayTwo);
    QDBusConnection secondBus = bus.connect(QStringLiteral("second"));
    ControlService again(dataPath);
    EXPECT_EQ(again.registerOn(secondBus), ControlService::Registration::NameTaken);

    QDBusConnection otherBus = bus.connect(QStringLiteral("other"));
    auto other = std::make_unique<ControlService>(dir.file(QStringLiteral("elsewhere/qmlaunch.dat")));
    ASSERT_EQ(other->registerOn(otherBus), ControlService::Registration::Registered);
    EXPECT_NE(other->busName(), service->busName());

    QDBusConnectionInterface *daemon = clientBus.interface();
    // The first service has the common name although the second asked for it as well.
    EXPECT_EQ(daemon->serviceOwner(control::CommonBusName).value(), serviceBus.baseService());
    service.reset();
    // Destroying the first service frees the name, and the one still running gets it without
    // asking again; its own name, checked last, is gone from the bus.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return daemon->serviceOwner(control::CommonBusName).value() == otherBus.baseService(); }, WaitMs));
    EXPECT_FALSE(daemon->isServiceRegistered(control::busNameFor(dataPath)).value());
}

// A running launcher as the bus sees it, from before the token or after.
class LauncherOnTheBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestrion.QmLaunch.Control")

public:
    // What was asked, as text that starts with the slot's name, so that a test sees which of the
    // two forms the client chose.
    QStringList calls;

public slots:
    Q_SCRIPTABLE void Activate(const QString &argument) { calls << QStringLiteral("Activate ") + argument; }
};

class TokenLauncherOnTheBus : public LauncherOnTheBus
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestrion.QmLaunch.Control")

public slots:
    // Has the token as a second argument; a launcher without this slot answers the call with an
    // error.
    Q_SCRIPTABLE void ActivateWithToken(const QString &argument, const QString &token)
    {
        calls << QStringLiteral("ActivateWithToken %1 %2").arg(argument, token);
    }
};

// A launcher from before the Table answer: the events as JSON only.
class JsonOnlyLauncherOnTheBus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kestrion.QmLaunch.Control")

public:
    // Returned word for word by Events(); the test fills it in before the object is put on the
    // bus.
    QString document;

public slots:
    Q_SCRIPTABLE QString Events() { return document; }
};

// The launcher here offers nothing but the JSON form, so the client has to make the table itself.
// The result has the same layout as the one a current launcher sends.
TEST_F(ControlBusTest, AnOlderLauncherIsListedFromItsJsonForm)
{
    start(SundayTwo, Sunday7);
    JsonOnlyLauncherOnTheBus older;
    const QDateTime next = Sunday7.addSecs(3600);
    older.document = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"events", QJsonArray{QJsonObject{{"todaysRow", 1},
                                                                    {"current", true},
                                                                    {"time", "08:00:00"},
                                                                    {"days", QJsonArray{"Sunday"}},
                                                                    {"next", isoTime(next)},
                                                                    {"action", "launch"},
                                                                    {"description", "Backup"}}}}})
            .toJson());
    QDBusConnection launcherBus = bus.connect(QStringLiteral("older"));
    // The name is the one the client works out from the path, so it finds this object in place of
    // a real service.
    ASSERT_TRUE(launcherBus.registerService(control::busNameFor(dataPath)));
    ASSERT_TRUE(launcherBus.registerObject(control::ObjectPath, &older, QDBusConnection::ExportScriptableSlots));
    // The first question fails, as the object has no such method, and the client asks for the JSON
    // form instead; the fallback must leave no trace in the code or the output.
    const Answer a = run(ControlCommand::List);
    EXPECT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_EQ(a.out.toStdString(),
              "TODAY  TIME       DAYS  NEXT                     LEFT        LAST  OUTCOME  ACTION  EVENT\n"
              ">1     @08:00:00  Sun   Sun 2026-12-20 08:00:00  in 1h 0min  -     -        launch  \"Backup\"\n");
    launcherBus.unregisterObject(control::ObjectPath);
    launcherBus.unregisterService(control::busNameFor(dataPath));
}

// Runs the same second start against two kinds of launcher: one takes the activation token, the
// other knows only the plain call. The user's answer is the same for both.
TEST_F(ControlBusTest, ASecondStartHandsOnItsTokenAndAnOlderLauncherIsStillAsked)
{
    start(SundayTwo, Sunday7);
    TokenLauncherOnTheBus current;
    LauncherOnTheBus older;
    const struct {
        const char *name;
        LauncherOnTheBus *launcher;
        QString expected;
    } cases[] = {
        {"current", &current, QStringLiteral("ActivateWithToken CONFIG token-from-the-menu")},
        {"older", &older, QStringLiteral("Activate CONFIG")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDBusConnection launcherBus = bus.connect(QString::fromLatin1(c.name));
        ASSERT_TRUE(launcherBus.registerService(control::busNameFor(dataPath)));
        ASSERT_TRUE(launcherBus.registerObject(control::ObjectPath, c.launcher, QDBusConnection::ExportScriptableSlots));
        // Set anew for each case, because the client removes it from the environment once it has
        // read it.
        qputenv("XDG_ACTIVATION_TOKEN", "token-from-the-menu");
        const Answer a = activate(QStringLiteral("CONFIG"));
        EXPECT_TRUE(a.out.endsWith("it opens its configuration.\n")) << a.out.toStdString();
        // Exactly one call must have arrived: a plain Activate after an accepted token call would
        // bring the window up twice.
        EXPECT_EQ(c.launcher->calls, QStringList {c.expected});
        // Used once: a program the launcher starts later does not get it.
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        // Both cases use the same bus name, so it is given back before the next launcher asks for
        // it.
        launcherBus.unregisterObject(control::ObjectPath);
        launcherBus.unregisterService(control::busNameFor(dataPath));
    }
}

// An import replaces the file and the running launcher takes it at once;
// with its configuration open the import is refused and the file stays.
TEST_F(ControlBusTest, AnImportIsTakenAtOnceOrRefusedWhileTheConfigurationIsOpen)
{
    startLauncher(SundayTwo);
    // Moves the pointer to row 2 beforehand, so that an import can be seen to start again from the
    // first row.
    form->cmd_skipClick();
    const QString textPath = dir.file(QStringLiteral("schedule.txt"));
    QFile text(textPath);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Event\nDesc Tea\nTime @16:00:00\nDays Sunday Monday\nAction notify\nFileName Time for tea\n"
               "Event\nDesc Never\nTime @17:00:00\nDays none\nAction exit\n");
    text.close();
    // Runs the import on the client's thread with an empty text as its standard input, since the
    // schedule comes from the file.
    const auto import = [&] {
        return ask([&](ControlClient &c, QTextStream &out, QTextStream &err) {
            QString none;
            QTextStream in(&none);
            return ScheduleTextCommand(dataPath, c, in, out, err).importFrom(textPath);
        });
    };
    QFile file(dataPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept for the comparison below: the import writes the file, so a refusal has to come before
    // that or leave the same bytes.
    const QByteArray before = file.readAll();
    file.close();

    bool refused = false;
    // Runs while the dialog is open. An import and an edit are tried from there, and both must be
    // turned down with code 3.
    onEachDialog([&](TConfForm &dialog, int) {
        const Answer a = import();
        EXPECT_EQ(a.code, 3) << a.err.toStdString();
        EXPECT_TRUE(a.err.contains("waits for its dialog")) << a.err.toStdString();
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "a refused import leaves the file as it was";
        file.close();
        // An edit refused alike keeps the operator's text for later.
        qputenv("VISUAL", "sed -i s/Backup/Backed/");
        // The editor is a sed command that changes Backup to Backed, so the edited text differs
        // from the schedule without anybody typing.
        const Answer edited = ask([&](ControlClient &c, QTextStream &out, QTextStream &err) {
            QString none;
            QTextStream in(&none);
            return ScheduleTextCommand(dataPath, c, in, out, err).edit();
        });
        qunsetenv("VISUAL");
        EXPECT_EQ(edited.code, 3) << edited.err.toStdString();
        // The path is cut out of the message, between "your text stays in " and the next
        // semicolon, as there is no other place that tells it.
        const QString kept = edited.err.section(QStringLiteral("your text stays in "), 1).section(QLatin1Char(';'), 0, 0);
        QFile keptFile(kept);
        EXPECT_TRUE(keptFile.open(QIODevice::ReadOnly)) << edited.err.toStdString();
        EXPECT_TRUE(keptFile.readAll().contains("Desc      Backed\n"));
        // The kept text lies where the message says and is removed by hand, so the test leaves
        // nothing behind.
        keptFile.remove();
        refused = true;
        dialog.reject();
    });
    // Returns when the dialog has been rejected, so the checks above have run by the next line.
    form->Smiley1Click();
    ASSERT_TRUE(refused);
    // The old schedule is still in force: two rows for Sunday, as before the refused import.
    EXPECT_EQ(rowsOf(*form->launcher()).size(), 2);

    const Answer a = import();
    EXPECT_EQ(a.code, 0) << a.err.toStdString();
    EXPECT_EQ(a.out, QStringLiteral("2 event(s) saved to %1; the running launcher took them.\n").arg(dataPath));
    // Listed again from its first row, and running, as after an accepted configuration.
    const ControlRows expected = {{"@16:00:00", "S......", "Tea", true}};
    EXPECT_EQ(rowsOf(*form->launcher()), expected);
    EXPECT_EQ(form->mode(), MODE_RUN);
    EXPECT_EQ(form->eventArray()->count(), 2); // both days of Tea, split
}

} // namespace

#include "controlservice_test.moc"
