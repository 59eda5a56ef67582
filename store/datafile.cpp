#include "datafile.h"

#include "store/filesaver.h"
#include "store/ioerror.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

const QString DataFile::FileName = QStringLiteral("qmlaunch.dat");

QString DataFile::dirFor(const QString &exeDir, bool scheduleBeside, bool exeDirWritable)
{
    // Nothing of a user's belongs in /usr, not even root's, who may write there.
    const bool systemFolder = exeDir.startsWith(QLatin1String("/usr/"));
    if (scheduleBeside || (exeDirWritable && !systemFolder))
        return exeDir;
    return platform::dataDir() + QStringLiteral("qmlaunch/");
}

QString DataFile::defaultDir()
{
    const QString exeDir = platform::executableDir();
    return dirFor(exeDir, QFileInfo::exists(exeDir + FileName), platform::folderWritable(exeDir));
}

QString DataFile::defaultPath()
{
    return defaultDir() + FileName;
}

namespace {

std::function<bool(int)> g_writeFaultHook;

using Image = std::array<uint8_t, TEvent::RecordSize>;

void appendRecord(const Image &image, bool split, TEventArray &table)
{
    auto record = std::make_unique<TEvent>();
    record->readFrom(image);
    if (!split) {
        table.append(std::move(record));
        return;
    }
    DataFile::appendSplit(*record, table);
}

} // namespace

void DataFile::appendSplit(const TEvent &record, TEventArray &table)
{
    for (int d = 1; d <= 7; ++d) {
        if (!record.runsOn(d))
            continue;
        auto copy = std::make_unique<TEvent>(record);
        for (int other = 1; other <= 7; ++other)
            if (other != d)
                copy->Days[size_t(other)] = 0;
        table.append(std::move(copy));
    }
}

QString DataFile::ReadResult::notice(const QString &name) const
{
    if (notRead <= 0)
        return {};
    const QString count = notReadAtLeast ? QStringLiteral("at least %1").arg(notRead) : QString::number(notRead);
    return QStringLiteral("The data file %1 holds more than %2 records: only the first %2 were read, and "
                          "%3 more were not read. The launcher lists and runs only those it read; a save "
                          "of the configuration keeps the rest after them, unchanged.")
        .arg(name)
        .arg(int(MAX_EVENTS))
        .arg(count);
}

DataFile::ReadResult DataFile::read(const QString &path, bool split, TEventArray &table)
{
    table.clear();
    if (!regularFileExists(path, QStringLiteral("open the data file")))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(path, QStringLiteral("open the data file"), file.errorString());
    return read(file, path, split, table);
}

DataFile::ReadResult DataFile::read(QIODevice &device, const QString &name, bool split, TEventArray &table)
{
    table.clear();
    ReadResult result;
    // A sequential device has no size to count by: read until it ends.
    const bool sized = !device.isSequential();
    const qint64 inFile = sized ? device.size() / TEvent::RecordSize : -1;
    const qint64 toRead = sized ? std::min<qint64>(inFile, MAX_EVENTS) : MAX_EVENTS;
    Image image{};
    for (qint64 i = 0; i < toRead; ++i) {
        const qint64 got = device.read(reinterpret_cast<char *>(image.data()), TEvent::RecordSize);
        if (!sized && got >= 0 && got < TEvent::RecordSize)
            return result; // its end, with a last record incomplete or none
        if (got != TEvent::RecordSize)
            throw EInOutError(name, QStringLiteral("read record %1 of the data file").arg(i + 1),
                              got < 0 ? device.errorString() : QStringLiteral("the file ended early"));
        appendRecord(image, split, table);
        ++result.records;
    }
    if (sized) {
        result.notRead = inFile - result.records;
    } else if (device.read(reinterpret_cast<char *>(image.data()), TEvent::RecordSize) == TEvent::RecordSize) {
        result.notRead = 1;
        result.notReadAtLeast = true;
    }
    return result;
}

namespace {

// Where the records that no read takes in begin.
constexpr qint64 UnreadFrom = qint64(MAX_EVENTS) * TEvent::RecordSize;

// The old file's bytes from UnreadFrom on, open for reading; closed when it
// holds no whole record there (the bytes of an incomplete last record go, as
// from any file). A table of more than MAX_EVENTS records came from no read
// (the dialog keeps the list within them): it is the whole schedule.
void openUnreadTail(QFile &old, const TEventArray &table)
{
    if (table.count() > MAX_EVENTS || !regularFileExists(old.fileName(), QStringLiteral("create the data file"))
        || QFileInfo(old.fileName()).size() < UnreadFrom + TEvent::RecordSize)
        return;
    if (!old.open(QIODevice::ReadOnly))
        throw EInOutError(old.fileName(),
                          QStringLiteral("read the records past the first %1, to keep them").arg(int(MAX_EVENTS)),
                          old.errorString());
}

} // namespace

void DataFile::save(const QString &path, const TEventArray &table)
{
    // The first save of a schedule in the user's data folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile old(path);
    openUnreadTail(old, table);
    const bool keepTail = old.isOpen();

    FileSaver file(path, QStringLiteral("data file"));
    if (keepTail)
        file.refuseInPlace(QStringLiteral("it holds records past the first %1 that the launcher did not read, "
                                          "and writing it in place could lose them")
                               .arg(int(MAX_EVENTS)));
    file.open();
    Image image{};
    for (int i = 0; i < table.count(); ++i) {
        table.at(i)->writeTo(image);
        const QString operation = QStringLiteral("write record %1 of the data file").arg(i + 1);
        if (g_writeFaultHook && !g_writeFaultHook(i))
            file.fail(operation, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        file.write(reinterpret_cast<const char *>(image.data()), TEvent::RecordSize, operation);
    }
    if (keepTail)
        file.copyFrom(old, UnreadFrom, QStringLiteral("keep the records past the first %1").arg(int(MAX_EVENTS)));
    file.commit();
}

void DataFile::setWriteFaultHook(std::function<bool(int)> hook)
{
    g_writeFaultHook = std::move(hook);
}
