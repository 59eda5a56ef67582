// A history line as read from a file, and the escapes of any text.
#include "store/historyline.h"
#include "store/printable.h"

#include <cstdint>

namespace {

bool holdsControl(const QString &text, bool tabAllowed)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && !(tabAllowed && u == '\t')) || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Escaped, no text steers a terminal or breaks a line, and it reads back whole.
    const QString escaped = escapedForLine(text);
    if (holdsControl(escaped, false) || unescapedFromLine(escaped) != text || holdsControl(jsonString(text), false)
        || holdsControl(THistoryLine::shownAs(text), true))
        __builtin_trap();
    // A line read is written again as the same line.
    const auto line = THistoryLine::parse(text);
    if (line && !line->oldForm) {
        const auto again = THistoryLine::parse(QString::fromUtf8(line->toBytes()).chopped(1));
        if (!again || again->when != line->when || again->dueText != line->dueText
            || again->description != line->description || again->outcome != line->outcome
            || again->identity != line->identity || again->schedule != line->schedule)
            __builtin_trap();
    }
    return 0;
}
