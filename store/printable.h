#pragma once

#include <QString>

// Text made safe for where it is shown: a terminal, a line-based file, a JSON
// document. A control character in a description must neither steer the
// terminal (an escape sequence can set its title or clear it) nor split a line
// or a field in two; it is shown as an escape instead, as systemctl and
// journalctl do.

// Whether a backslash already in the text is doubled. A text read back from a
// line-based file holds the file's own escapes and keeps its backslashes.
enum class Backslashes { Escape, Keep };

// Every C0 control, DEL, the C1 controls (U+0080–U+009F, which CP1252's
// unassigned bytes become) and the Unicode line and paragraph separators as
// `\n`, `\t`, `\r`, `\xHH` or `\uHHHH`; a backslash as `\\` unless kept.
QString escapedForLine(const QString &text, Backslashes backslashes = Backslashes::Escape);

// The text escapedForLine made with backslashes escaped, given back; an escape
// it does not know stays as written.
QString unescapedFromLine(const QString &line);

// The value of one hexadecimal digit, or -1.
int hexValue(QChar c);

// A JSON string, quotes included: what JSON requires escaped and, so that the
// document is safe on a terminal too, DEL, the C1 controls and the separators.
QString jsonString(const QString &text);
