#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// A text the operator names on the command line, read and written with the
// care a file from anywhere needs. Every failure throws EInOutError naming it.
class TextFile
{
public:
    // Ample for the text of a full schedule, every byte of its texts escaped.
    static constexpr qint64 MaxSize = 8 << 20;

    // The bytes of a regular file, at most MaxSize of them. A FIFO, a device
    // or a folder is refused before a byte is read (a FIFO without a writer
    // would block for ever, /dev/zero never ends), and so is a text that holds
    // a NUL byte: it is no text.
    static QByteArray read(const QString &path);
    // The same from an open stream (standard input): read up to MaxSize + 1
    // bytes, never more.
    static QByteArray read(QIODevice &device, const QString &name);

    // Replaces the file named by a new one holding bytes, never writing
    // through a symbolic link that someone else owns in a folder others may
    // write to (another user's link in /tmp). A link of the operator's own is
    // followed, so a text kept elsewhere under a link stays there. A FIFO or
    // a terminal is written to, not replaced.
    static void write(const QString &path, const QByteArray &bytes);
};
