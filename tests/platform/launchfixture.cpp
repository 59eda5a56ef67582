/*
 * Starts the test program through the desktop and follows it from outside. The mode and the record
 * path travel to the program in environment variables, and it answers through files in the
 * temporary directory: a record with NUL separators and a list of events. The await functions poll
 * these files or the desktop while Qt's event loop runs. Started instances are remembered with
 * their record names, so that the teardown can get from an instance to its session and kill what
 * is left there.
 */
#include "launchfixture.h"

#include "platform/procstat.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>

namespace testsupport {

namespace {
constexpr int kStartTimeoutMs = 10000;
} // namespace

QString LaunchFixture::testProgram()
{
    return QStringLiteral(QMLTEST_PROGRAM);
}

uint16_t LaunchFixture::launch(const QString &mode, const QString &name, const QString &params,
                               const QString &dir, int16_t showCmd)
{
    return launchFile(testProgram(), mode, name, params, dir, showCmd);
}

uint16_t LaunchFixture::launchFile(const QString &file, const QString &mode, const QString &name,
                                   const QString &params, const QString &dir, int16_t showCmd)
{
    // The variables are set in this process for the child to inherit. Mode and record stay set
    // afterwards and are overwritten by the next launch.
    qputenv("QMLTEST_MODE", mode.toUtf8());
    qputenv("QMLTEST_RECORD", QFile::encodeName(temp.file(name)));
    const uint16_t instance = desktop.shellExecute(file, params, dir, showCmd);
    qunsetenv("QMLTEST_STATUS"); // for this launch only
    // Values up to 32 are error codes: nothing was started, so there is nothing to clean up.
    if (instance > 32)
        m_started[instance] = name;
    return instance;
}

void LaunchFixture::expectStarted(uint16_t instance)
{
    EXPECT_GT(instance, 32) << "the launch failed with shell error " << instance;
}

void LaunchFixture::TearDown()
{
    for (const auto &[instance, name] : m_started) {
        // Also where the desktop has lost track of a session (a failing
        // test): what runs in it came from this launch, and must not outlive
        // the test holding its output open.
        const QString record = temp.file(name);
        // With no record and nothing running, awaitRecord() would only wait out its full ten
        // seconds.
        if (!desktop.isInstanceRunning(instance) && !QFile::exists(record))
            continue;
        if (const auto started = awaitRecord(name)) {
            for (const platform::ProcessIds &process : platform::processesOfSession(started->session)) {
                // kill() gives two negated groups a special meaning: 0 would signal the test's own
                // group, and -1 every process it may signal.
                if (process.group > 1)
                    ::kill(-process.group, SIGKILL);
            }
        }
        // Lets the desktop notice the end and reap the program before it is destroyed itself.
        awaitFinished(instance);
    }
}

std::optional<ProgramRecord> LaunchFixture::awaitRecord(const QString &name)
{
    QFile file(temp.file(name));
    if (!QTest::qWaitFor([&] { return file.exists(); }, kStartTimeoutMs) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<QByteArray> fields = file.readAll().split('\0');
    // Each field ends with a NUL, so a record without arguments splits into five parts: pid,
    // session, signals, directory and an empty rest. Fewer means an incomplete record.
    if (fields.size() < 5)
        return std::nullopt;
    fields.removeLast(); // after the final separator
    ProgramRecord record;
    record.pid = fields.takeFirst().toInt();
    record.session = fields.takeFirst().toInt();
    record.signalState = QString::fromUtf8(fields.takeFirst());
    record.workDir = QFile::decodeName(fields.takeFirst());
    for (const QByteArray &argument : fields)
        record.arguments.append(QString::fromLocal8Bit(argument));
    return record;
}

QStringList LaunchFixture::events(const QString &name) const
{
    QFile file(temp.file(name + QStringLiteral(".events")));
    // No file yet reads as no events, which lets awaitEvent() poll before the program has written
    // any.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool LaunchFixture::awaitEvent(const QString &name, const QString &event)
{
    // Whole lines are compared, so waiting for "sigterm" is not satisfied by "sigterm-ignored".
    return QTest::qWaitFor([&] { return events(name).contains(event); }, kStartTimeoutMs);
}

bool LaunchFixture::awaitFinished(uint16_t instance)
{
    return QTest::qWaitFor([&] { return !desktop.isInstanceRunning(instance); }, kStartTimeoutMs);
}

int LaunchFixture::zombieChildren()
{
    int zombies = 0;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program name in parentheses may itself contain spaces or parentheses, so the split
        // starts after the last one. "42 (a b) Z 7" leaves "Z 7", the state and the parent's pid.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1) == self.toLatin1())
            ++zombies;
    }
    return zombies;
}

} // namespace testsupport
