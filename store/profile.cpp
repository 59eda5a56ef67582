/*
 * Holds a profile text as a list of rows, edits single rows and joins them again. The row's text
 * is what values are read from and what is written out; the section and key beside it serve the
 * lookups, and must be set on rows added later just as parsing sets them. A lookup finds the
 * section header first, then the key between it and the next header, and the first match counts.
 */
#include "profile.h"

namespace {

// Notepad and other editors start a UTF-8 file with one.
const QByteArray ByteOrderMark = "\xEF\xBB\xBF";

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void Profile::parse(const QByteArray &text)
{
    m_lines.clear();
    m_byteOrderMark = text.startsWith(ByteOrderMark);
    // One "\r\n" anywhere selects that ending for the whole text when it is written again.
    m_newline = text.contains("\r\n") ? "\r\n" : "\n";
    QList<QByteArray> rows = text.mid(m_byteOrderMark ? ByteOrderMark.size() : 0).split('\n');
    // A text ending in a break splits into one empty row too many, which would add a blank line at
    // each rewrite.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (QByteArray row : rows) {
        if (row.endsWith('\r'))
            row.chop(1);
        Line line{row, {}, {}, false};
        const QByteArray trimmed = row.trimmed();
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            line.isSection = true;
            // "[ Main ]" has its bracket at 7, so six characters are taken and trimmed to "Main".
            // Without a closing bracket the length -1 takes the rest of the row.
            line.section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
        } else if (!trimmed.startsWith(';')) {
            // The first "=" divides the row, so a value may contain more of them; a row starting
            // with "=" gets no key.
            const int eq = row.indexOf('=');
            if (eq > 0)
                line.key = row.left(eq).trimmed();
        }
        m_lines.append(line);
    }
}

QByteArray Profile::serialise() const
{
    QByteArray out = m_byteOrderMark ? ByteOrderMark : QByteArray();
    for (const Line &line : m_lines)
        out += line.text + m_newline;
    return out;
}

int Profile::findSection(const QByteArray &section) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].isSection && sameName(m_lines[i].section, section))
            return i;
    return -1;
}

int Profile::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && !m_lines[i].isSection)
        ++i;
    return i;
}

int Profile::findKey(int header, const QByteArray &key) const
{
    const int end = sectionEnd(header);
    // Blank rows, comments and rows without "=" have an empty key and are passed over, even when
    // the key asked for is empty.
    for (int i = header + 1; i < end; ++i)
        if (!m_lines[i].key.isEmpty() && sameName(m_lines[i].key, key))
            return i;
    return -1;
}

std::optional<QByteArray> Profile::value(const QByteArray &section, const QByteArray &key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int line = findKey(header, key);
    if (line < 0)
        return std::nullopt;
    const QByteArray &text = m_lines[line].text;
    // Trimmed before the quotes are dropped, so spaces inside them survive: `k = " a "` gives " a
    // ". The size check keeps a lone quote from counting as both ends.
    QByteArray v = text.mid(text.indexOf('=') + 1).trimmed();
    // The profile functions drop one pair of enclosing quotes.
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        v = v.mid(1, v.size() - 2);
    return v;
}

void Profile::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    int header = findSection(section);
    if (header < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append(Line{{}, {}, {}, false});
        m_lines.append(Line{'[' + section + ']', section, {}, true});
        header = int(m_lines.size()) - 1;
    }
    const int line = findKey(header, key);
    if (line >= 0) {
        // The key keeps the file's spelling, while spaces around it and the old value go.
        m_lines[line].text = m_lines[line].key + '=' + value;
        return;
    }
    // After the section's last non-blank line.
    int at = sectionEnd(header);
    // With a header at 0, a key at 1, a blank at 2 and the next header at 3, the new row goes in
    // at 2, keeping the blank as separator. In an empty section it lands right below the header.
    while (at - 1 > header && m_lines[at - 1].text.trimmed().isEmpty())
        --at;
    m_lines.insert(at, Line{key + '=' + value, {}, key, false});
}
