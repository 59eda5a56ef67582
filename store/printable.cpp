/*
 * Escapes control characters for a line of text or a JSON string, and undoes the line form. Both
 * writers share one test for what a control is and one table of short escapes, and differ in the
 * hex form and in the treatment of quotes and backslashes. The reader must know each escape the
 * line writer can produce, so a change to one needs the other.
 */
#include "printable.h"

#include <algorithm>

namespace {

bool isControl(char16_t u)
{
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

QString hexEscape(char16_t u, bool json)
{
    if (json || u > 0xFF)
        return QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
}

// The short escape both forms share, or nothing.
const char *shortEscape(char16_t u)
{
    switch (u) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\b': return "\\b";
    case '\f': return "\\f";
    default: return nullptr;
    }
}

// The code of the `digits` hex digits at from, or -1.
int hexAt(const QString &text, qsizetype from, int digits)
{
    if (from + digits > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexValue(text[from + i]);
        if (d < 0)
            return -1;
        // For "1b" the value goes from 1 to 1 * 16 + 11 = 27.
        value = value * 16 + d;
    }
    return value;
}

} // namespace

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

QString escapedForLine(const QString &text, Backslashes backslashes)
{
    // Most texts need no escape: they are handed back as they are, shared.
    const bool plain = std::none_of(text.cbegin(), text.cend(), [backslashes](QChar c) {
        return isControl(c.unicode()) || (c == QLatin1Char('\\') && backslashes == Backslashes::Escape);
    });
    if (plain)
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // With Backslashes::Keep a backslash falls through to the next branch and is copied, as it
        // is no control.
        if (u == '\\' && backslashes == Backslashes::Escape)
            out += QLatin1String("\\\\");
        else if (!isControl(u))
            out += c;
        else if (const char *e = shortEscape(u))
            out += QLatin1String(e);
        else
            out += hexEscape(u, false);
    }
    return out;
}

QString unescapedFromLine(const QString &line)
{
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied too.
        if (line[i] != QLatin1Char('\\') || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char16_t next = line[i + 1].unicode();
        // 0 can mean "no short escape" here because none of them stands for U+0000; that one is
        // written \x00 and comes back through code, where 0 is a valid value.
        const char16_t simple = next == '\\' ? u'\\' : next == 'n' ? u'\n' : next == 't' ? u'\t'
                              : next == 'r' ? u'\r' : next == 'b' ? u'\b' : next == 'f' ? u'\f' : 0;
        const int digits = next == 'x' ? 2 : next == 'u' ? 4 : 0;
        int code = digits ? hexAt(line, i + 2, digits) : -1;
        // A lone half of a surrogate pair is no character: escapedForLine
        // never writes one, and it could not be written back as UTF-8.
        if (code >= 0 && QChar::isSurrogate(char32_t(code)))
            code = -1;
        if (simple) {
            out += QChar(simple);
            // Both characters of the pair are consumed, so the second backslash of an escaped one
            // cannot begin another escape with the letter after it.
            ++i;
        } else if (code >= 0) {
            out += QChar(char16_t(code));
            // Skips the letter and its digits, the loop itself the backslash: for \x1b that is 3 +
            // 1 characters.
            i += 1 + digits;
        } else {
            // Only the backslash is copied; what follows is read as ordinary text in the next
            // rounds.
            out += line[i];
        }
    }
    return out;
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Backslashes are doubled whatever the text's source, so a reader of the JSON gets exactly
        // the given text back.
        if (u == '"' || u == '\\')
            out += QLatin1Char('\\') + c;
        else if (!isControl(u))
            out += c;
        else if (const char *e = shortEscape(u))
            out += QLatin1String(e);
        else
            out += hexEscape(u, true);
    }
    return out + QLatin1Char('"');
}
