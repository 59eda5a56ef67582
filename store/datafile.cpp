#include "datafile.h"

#include "store/filesaver.h"
#include "store/ioerror.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    for (int d = 1; d <= 7; ++d) {
        if (!record->runsOn(d))
            continue;
        auto copy = std::make_unique<TEvent>(*record);
        for (int other = 1; other <= 7; ++other)
            if (other != d)
                copy->Days[size_t(other)] = 0;
        table.append(std::move(copy));
    }
}

} // namespace

void DataFile::read(const QString &path, bool split, TEventArray &table)
{
    table.clear();
    if (!regularFileExists(path, QStringLiteral("open the data file")))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(path, QStringLiteral("open the data file"), file.errorString());
    read(file, path, split, table);
}

void DataFile::read(QIODevice &device, const QString &name, bool split, TEventArray &table)
{
    table.clear();
    const qint64 records = device.size() / TEvent::RecordSize;
    Image image{};
    for (qint64 i = 0; i < records; ++i) {
        const qint64 got = device.read(reinterpret_cast<char *>(image.data()), TEvent::RecordSize);
        if (got != TEvent::RecordSize)
            throw EInOutError(name, QStringLiteral("read record %1 of the data file").arg(i + 1),
                              got < 0 ? device.errorString() : QStringLiteral("the file ended early"));
        appendRecord(image, split, table);
    }
}

void DataFile::save(const QString &path, const TEventArray &table)
{
    // The first save of a schedule in the user's data folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileSaver file(path, QStringLiteral("data file"));
    file.open();
    Image image{};
    for (int i = 0; i < table.count(); ++i) {
        table.at(i)->writeTo(image);
        const QString operation = QStringLiteral("write record %1 of the data file").arg(i + 1);
        if (g_writeFaultHook && !g_writeFaultHook(i))
            file.fail(operation, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        file.write(reinterpret_cast<const char *>(image.data()), TEvent::RecordSize, operation);
    }
    file.commit();
}

void DataFile::setWriteFaultHook(std::function<bool(int)> hook)
{
    g_writeFaultHook = std::move(hook);
}
