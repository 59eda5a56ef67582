#include "store/printable.h"

#include <gtest/gtest.h>

namespace {

// fromUtf8 stops at the NUL of a C string, so the NUL goes in as a QChar between two parts.
QString withNul(const char *before, const char *after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

} // namespace

TEST(Printable, ControlCharactersAreEscapedVisiblyForALineAndForJson)
{
    const struct { const char *name; QString text, line, json; } cases[] = {
        {"plain", "Backup", "Backup", "\"Backup\""},
        {"a title-setting and screen-clearing sequence", "\x1b]0;owned\x07\x1b[2J",
         "\\x1b]0;owned\\x07\\x1b[2J", "\"\\u001b]0;owned\\u0007\\u001b[2J\""},
        {"breaks and tabs", "a\nb\r\tc", "a\\nb\\r\\tc", "\"a\\nb\\r\\tc\""},
        {"NUL cuts nothing", withNul("a", "b"), "a\\x00b", "\"a\\u0000b\""},
        {"DEL and the C1 controls", QString::fromUtf8("\x7f\u0081\u008d\u008f\u0090\u009d"),
         "\\x7f\\x81\\x8d\\x8f\\x90\\x9d", "\"\\u007f\\u0081\\u008d\\u008f\\u0090\\u009d\""},
        {"line and paragraph separators", QString::fromUtf8("a\u2028b\u2029"), "a\\u2028b\\u2029",
         "\"a\\u2028b\\u2029\""},
        {"backslash and quote", "C:\\dir \"x\"", "C:\\\\dir \"x\"", "\"C:\\\\dir \\\"x\\\"\""},
        {"printable beyond ASCII stays", QString::fromUtf8("Zoë € ß"), QString::fromUtf8("Zoë € ß"),
         QString::fromUtf8("\"Zoë € ß\"")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(escapedForLine(c.text), c.line) << c.name;
        EXPECT_EQ(unescapedFromLine(c.line), c.text) << c.name << ": read back";
        EXPECT_EQ(jsonString(c.text), c.json) << c.name;
    }
    // With Keep the backslash is not doubled, so the four plain characters \x1b and a real escape
    // character come out alike and can no longer be told apart.
    EXPECT_EQ(escapedForLine("a\\x1b\x1b", Backslashes::Keep), "a\\x1b\\x1b") << "a file's own escapes stay";
    // What no escape wrote is read as written.
    for (const char *text : {"\\", "a\\", "\\q", "\\x1", "\\xZZ", "\\u12"})
        EXPECT_EQ(unescapedFromLine(text), text);
}
