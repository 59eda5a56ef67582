#pragma once

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <optional>

// Whether one of our files is there to be read: false when nothing is at path.
// Anything but a regular file (after links) throws EInOutError for operation: a
// FIFO would block the open for ever, and a device would read as empty.
bool regularFileExists(const QString &path, const QString &operation);

// Writes one of our files whole. Where the folder allows it, a temporary file
// beside the old one replaces it at commit, so a failure or a kill leaves the old
// file. Where only the file itself may be written (a shared install whose folder
// the operator may not write to), it is written in place, keeping its owner and
// mode, and a failure puts the old contents back. Only a regular file is
// replaced. Every failure throws EInOutError naming the file.
class FileSaver
{
public:
    // kind names the file in errors: "data file", "settings file".
    FileSaver(const QString &path, const QString &kind);
    ~FileSaver();
    FileSaver(const FileSaver &) = delete;
    FileSaver &operator=(const FileSaver &) = delete;

    // Before open(): the file must not be written in place, for this reason;
    // where only that would do, open() fails saying so.
    void refuseInPlace(const QString &reason);
    void open();
    // operation says what was being written, for the error.
    void write(const char *data, qint64 size, const QString &operation);
    // Writes source's bytes from offset to its end, byte for byte, in bounded
    // memory; runs of zeros are left as holes, so a sparse file stays sparse.
    void copyFrom(QFile &source, qint64 offset, const QString &operation);
    // Abandons the save: the old file stays (or is put back), and the error is thrown.
    [[noreturn]] void fail(const QString &operation, const QString &reason);
    // Makes the new contents the file's, on disk.
    void commit();

private:
    bool openInPlace();
    // Closes without replacing and puts old contents back where written in
    // place: an empty text, or why they could not be.
    QString abandon();

    QString m_path;
    QString m_kind;
    QSaveFile m_file;
    bool m_inPlace = false;
    QString m_inPlaceRefused;
    std::optional<QByteArray> m_oldContents; // in place only
};
