#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The lines of a file from its end back to its start, newest first, in
// bounded memory: a chunk at a time, and of a line longer than maxBytes only
// its first maxBytes are kept (a 50 MB file without a line break costs one
// pass over it, not 50 MB). The break that ends the last line starts no line
// of its own. A file that cannot be read throws EInOutError.
class TBackwardLines
{
public:
    // No file, or none there, gives no lines; a file that is not a regular
    // one (a FIFO would block) throws.
    TBackwardLines(const QString &path, qsizetype maxBytes);

    // The line before the one last given; false at the start of the file.
    bool previous(QByteArray &line, bool &cut);

private:
    void readChunkBefore();

    QString m_path;
    QFile m_file;
    qsizetype m_maxBytes;
    QByteArray m_chunk;       // the file from m_chunkStart on, up to m_chunkEnd unread
    qint64 m_chunkStart = 0;
    qsizetype m_chunkEnd = 0;
    bool m_linePending = false; // a line ends where reading stands
};
