/*
 * Walks a file from its end towards its start, handing out one line per call. The constructor
 * loads the last chunk; previous() then searches it backwards for a line break and has
 * readChunkBefore() fetch the chunk in front whenever the line's start lies further back.
 */
#include "backwardlines.h"

#include "store/filesaver.h"
#include "store/ioerror.h"

namespace {

constexpr qint64 Chunk = 64 * 1024;
const QString Operation = QStringLiteral("read the history");

} // namespace

TBackwardLines::TBackwardLines(const QString &path, qsizetype maxBytes)
    : m_path(path)
    , m_file(path)
    , m_maxBytes(maxBytes)
{
    if (!regularFileExists(path, Operation))
        return;
    if (!m_file.open(QIODevice::ReadOnly))
        throw EInOutError(path, Operation, m_file.errorString());
    m_chunkStart = m_file.size();
    if (m_chunkStart == 0)
        return;
    readChunkBefore();
    if (m_chunk.endsWith('\n'))
        --m_chunkEnd;
    m_linePending = m_chunkStart > 0 || m_chunkEnd > 0;
}

void TBackwardLines::readChunkBefore()
{
    const qint64 size = std::min(Chunk, m_chunkStart);
    m_chunkStart -= size;
    if (!m_file.seek(m_chunkStart))
        throw EInOutError(m_path, Operation, m_file.errorString());
    m_chunk = m_file.read(size);
    if (m_chunk.size() != size)
        throw EInOutError(m_path, Operation, m_file.errorString());
    m_chunkEnd = m_chunk.size();
}

bool TBackwardLines::previous(QByteArray &line, bool &cut)
{
    line.clear();
    cut = false;
    if (!m_linePending)
        return false;
    // Read back to the line's start, keeping only its first m_maxBytes.
    const auto takeFrom = [&](qsizetype from) {
        // Pieces arrive last first, so each goes in front: with a limit of 4, "def" then "abc"
        // makes "abcdef", cut to "abcd".
        line.prepend(m_chunk.constData() + from, m_chunkEnd - from);
        if (line.size() > m_maxBytes) {
            line.truncate(m_maxBytes);
            cut = true;
        }
    };
    for (;;) {
        // At 0 the start position would be -1, which lastIndexOf takes as the last byte, searching
        // the used chunk again.
        const qsizetype lineBreak = m_chunkEnd > 0 ? m_chunk.lastIndexOf('\n', m_chunkEnd - 1) : -1;
        if (lineBreak >= 0) {
            takeFrom(lineBreak + 1);
            m_chunkEnd = lineBreak;
            return true;
        }
        takeFrom(0);
        m_chunkEnd = 0;
        if (m_chunkStart == 0) {
            // The file's first line has no break before it, so reaching offset 0 ends it.
            m_linePending = false;
            return true;
        }
        readChunkBefore();
    }
}
