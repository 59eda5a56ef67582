/*
 * Reads what was added to a file since the previous call, through a handle whose position stays
 * between calls. Each look drains the open file first, then compares the device and inode noted at
 * opening with what the path names now, and starts over on a mismatch or a shrunken file. An
 * unfinished line is carried from call to call.
 */
#include "historyfollower.h"

#include "store/historyline.h"

#include <sys/stat.h>

namespace {

bool statOf(const QString &path, struct stat &st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

THistoryFollower::THistoryFollower(const QString &path)
    : m_path(path)
{
    open(true);
}

void THistoryFollower::open(bool atEnd)
{
    m_file.close();
    // A begun line belongs to the file being left; kept, it would be joined to the first line of
    // the next one. If a check below fails, the file stays closed and the next newLines tries
    // again.
    m_partial.clear();
    m_cutting = false;
    struct stat st{};
    // Only a regular file: a FIFO would block the open.
    if (!statOf(m_path, st))
        return;
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::ReadOnly))
        return;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    if (atEnd)
        m_file.seek(m_file.size());
}

void THistoryFollower::readOn(QStringList &lines)
{
    for (;;) {
        const QByteArray bytes = m_file.read(64 * 1024);
        if (bytes.isEmpty())
            return;
        qsizetype from = 0;
        // With "ab\ncd" read, "ab" is reported and "cd" waits in m_partial; a later "ef\n"
        // completes it as "cdef".
        for (qsizetype lineBreak; (lineBreak = bytes.indexOf('\n', from)) >= 0; from = lineBreak + 1) {
            if (!m_cutting) {
                m_partial += bytes.mid(from, lineBreak - from);
                lines << QString::fromUtf8(m_partial.left(THistoryLine::MaxBytes))
                             + (m_partial.size() > THistoryLine::MaxBytes ? THistoryLine::CutMark : QString());
            }
            m_partial.clear();
            m_cutting = false;
        }
        if (m_cutting)
            continue;
        m_partial += bytes.mid(from);
        // An overlong line is reported before its break arrives, so m_partial stays bounded
        // between reads. Of 5000 bytes without a break, 4096 are shown and the rest is dropped up
        // to the next break.
        if (m_partial.size() > THistoryLine::MaxBytes) {
            lines << QString::fromUtf8(m_partial.left(THistoryLine::MaxBytes)) + THistoryLine::CutMark;
            m_partial.clear();
            m_cutting = true;
        }
    }
}

QStringList THistoryFollower::newLines()
{
    QStringList lines;
    if (!m_file.isOpen()) {
        // It did not exist at first, or it was moved away: a new one is new
        // from its start.
        open(false);
        if (m_file.isOpen())
            readOn(lines);
        return lines;
    }
    readOn(lines);
    struct stat named{};
    const bool there = statOf(m_path, named);
    if (!there || quint64(named.st_dev) != m_device || quint64(named.st_ino) != m_inode) {
        // Rotated: what was written to the old file before is read above.
        m_file.close();
        if (there) {
            open(false);
            readOn(lines);
        }
    } else if (named.st_size < m_file.pos()) {
        // Same file, but shorter than the position already read: at position 900 with 200 bytes
        // left, nothing more would be found without going back to the start.
        open(false);
        readOn(lines);
    }
    return lines;
}
