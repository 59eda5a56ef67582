#include "datafile.h"

#include "store/ioerror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const QString DataFile::FileName = QStringLiteral("qmlaunch.dat");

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

// The rename is only durable once the folder itself is synced.
void syncFolder(const QString &path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString DataFile::defaultPath()
{
    return ExePath + FileName;
}

void DataFile::read(const QString &path, bool split, TEventArray &table)
{
    table.clear();
    QFile file(path);
    if (!file.exists())
        return;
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(path, QStringLiteral("create the data file"), file.errorString());

    Image image{};
    for (int i = 0; i < table.count(); ++i) {
        table.at(i)->writeTo(image);
        const bool injectedFault = g_writeFaultHook && !g_writeFaultHook(i);
        if (injectedFault || file.write(reinterpret_cast<const char *>(image.data()), TEvent::RecordSize)
                                 != TEvent::RecordSize) {
            const QString reason = injectedFault ? QString::fromLocal8Bit(std::strerror(ENOSPC)) : file.errorString();
            file.cancelWriting();
            throw EInOutError(path, QStringLiteral("write record %1 of the data file").arg(i + 1), reason);
        }
    }
    if (!file.commit())
        throw EInOutError(path, QStringLiteral("save the data file"), file.errorString());
    syncFolder(path);
}

void DataFile::setWriteFaultHook(std::function<bool(int)> hook)
{
    g_writeFaultHook = std::move(hook);
}
