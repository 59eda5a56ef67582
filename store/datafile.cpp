/*
 * Finds, reads and writes the schedule as a run of fixed-size records. A read goes record by
 * record through one buffer into the table, as stored or split by weekday, and counts what lies
 * past the limit instead of loading it. A save counts those records afresh in the old file, then
 * has FileSaver build the new file and replace the old one at commit. Nothing is carried from a
 * read to a save: whether the tail is kept hangs only on the old file's size and the table's
 * count.
 */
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
    // A schedule beside the program wins even under /usr or in a folder that cannot be written, so
    // an existing one is not passed over. With none there, a writable /usr/bin/ still gives the
    // user's data folder.
    if (scheduleBeside || (exeDirWritable && !systemFolder))
        return exeDir;
    return platform::dataDir() + QStringLiteral("qmlaunch/");
}

QString DataFile::defaultDir()
{
    const QString exeDir = platform::executableDir();
    // The name is joined without a separator, so exeDir must end in "/".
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
    // A record set for Monday and Wednesday gives two entries, Monday's first; one with no day set
    // gives none. A full file of 1000 records can so become up to 7000 entries, which is why
    // ReadResult counts records and not entries.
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
                          "of the configuration keeps the rest behind them only when it keeps all %2, and "
                          "drops them otherwise.")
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
    // The division leaves out an incomplete last record: 2100 bytes give 2 records and 4 bytes
    // over. A file of 1003 records gives toRead 1000 and, after the loop, notRead 3.
    const qint64 inFile = sized ? device.size() / TEvent::RecordSize : -1;
    const qint64 toRead = sized ? std::min<qint64>(inFile, MAX_EVENTS) : MAX_EVENTS;
    Image image{};
    for (qint64 i = 0; i < toRead; ++i) {
        const qint64 got = device.read(reinterpret_cast<char *>(image.data()), TEvent::RecordSize);
        if (!sized && got >= 0 && got < TEvent::RecordSize)
            return result; // its end, with a last record incomplete or none
        // With a known size this record was counted as whole, so a short read is an error here and
        // not the end. The message counts records from 1.
        if (got != TEvent::RecordSize)
            throw EInOutError(name, QStringLiteral("read record %1 of the data file").arg(i + 1),
                              got < 0 ? device.errorString() : QStringLiteral("the file ended early"));
        appendRecord(image, split, table);
        ++result.records;
    }
    if (sized) {
        result.notRead = inFile - result.records;
    } else if (device.read(reinterpret_cast<char *>(image.data()), TEvent::RecordSize) == TEvent::RecordSize) {
        // One more whole record followed the first 1000. It is read only to learn that and is not
        // added to the table; those behind it stay uncounted, so the notice says "at least 1".
        result.notRead = 1;
        result.notReadAtLeast = true;
    }
    return result;
}

namespace {

// Where the records that no read takes in begin.
constexpr qint64 UnreadFrom = qint64(MAX_EVENTS) * TEvent::RecordSize;

// The whole records of the old file from UnreadFrom on (the bytes of an
// incomplete last record go, as from any file).
qint64 unreadRecords(const QString &path)
{
    if (!regularFileExists(path, QStringLiteral("create the data file")))
        return 0;
    // UnreadFrom is 1000 * 1048 = 1048000, so an old file of 1050100 bytes has 2100 bytes past it,
    // which is 2 whole records. A shorter file gives a negative number, raised to 0.
    return std::max<qint64>(0, (QFileInfo(path).size() - UnreadFrom) / TEvent::RecordSize);
}

} // namespace

QString DataFile::SaveResult::notice(const QString &name) const
{
    if (dropped <= 0)
        return {};
    return QStringLiteral("The %1 record(s) of %2 past its first %3, which were never read, are dropped: behind "
                          "fewer than %3 events they would have run unseen.")
        .arg(dropped)
        .arg(name)
        .arg(int(MAX_EVENTS));
}

DataFile::SaveResult DataFile::save(const QString &path, const TEventArray &table)
{
    // The first save of a schedule in the user's data folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SaveResult result;
    const qint64 unread = unreadRecords(path);
    // Behind a full table the unread records lie where they lay; a table of
    // more than MAX_EVENTS records came from no read and is the whole schedule.
    const bool keepTail = unread > 0 && table.count() == MAX_EVENTS;
    // Opened before the saver starts, so that an unreadable tail stops the save while the old file
    // is untouched. The handle must stay open until copyFrom has run.
    QFile old(path);
    if (keepTail && !old.open(QIODevice::ReadOnly))
        throw EInOutError(path, QStringLiteral("read the records past the first %1, to keep them").arg(int(MAX_EVENTS)),
                          old.errorString());

    FileSaver file(path, QStringLiteral("data file"));
    // Writing in place would empty the very file the tail is still to be read from.
    if (keepTail)
        file.refuseInPlace(QStringLiteral("it holds records past the first %1 that the launcher did not read, "
                                          "and writing it in place could lose them")
                               .arg(int(MAX_EVENTS)));
    file.open();
    Image image{};
    for (int i = 0; i < table.count(); ++i) {
        table.at(i)->writeTo(image);
        const QString operation = QStringLiteral("write record %1 of the data file").arg(i + 1);
        // fail() does not return: it abandons the save and throws, so no later record is written.
        if (g_writeFaultHook && !g_writeFaultHook(i))
            file.fail(operation, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        file.write(reinterpret_cast<const char *>(image.data()), TEvent::RecordSize, operation);
    }
    // The table has just written exactly 1000 records, so the copy starts at the offset the tail
    // had in the old file. It must come after the loop and before the commit.
    if (keepTail)
        file.copyFrom(old, UnreadFrom, QStringLiteral("keep the records past the first %1").arg(int(MAX_EVENTS)));
    file.commit();
    // Reached only when the commit succeeded, so a loss is reported only once it is real. With 3
    // unread records, a table of 999 or of 1001 events gives dropped = 3.
    if (!keepTail)
        result.dropped = unread;
    return result;
}

void DataFile::setWriteFaultHook(std::function<bool(int)> hook)
{
    g_writeFaultHook = std::move(hook);
}
