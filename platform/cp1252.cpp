/*
 * Converts between Windows-1252 bytes and Unicode with one table for 0x80 to 0x9F, searched
 * backwards for encoding. The strict and the lossy encoder differ only in what they do when that
 * search fails.
 */
#include "cp1252.h"

#include <array>

namespace platform {

namespace {

// Unicode code points of the bytes 0x80 to 0x9F; the rest equal their byte.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

int encodeChar(char16_t c)
{
    // U+0080 to U+009F must go through the table: U+0081 is found there, U+0080 is not and gives
    // -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The index gives the byte: U+20AC is at 0 and becomes 0x80.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QString fromCp1252(const char *data, int size)
{
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        // Plain char may be signed; without the cast a byte such as 0x80 could be negative and
        // miss the table.
        const auto b = static_cast<unsigned char>(data[i]);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b)));
    }
    return out;
}

QString fromCp1252(const QByteArray &bytes)
{
    return fromCp1252(bytes.constData(), int(bytes.size()));
}

bool toCp1252(const QString &text, QByteArray &out)
{
    QByteArray result;
    result.reserve(text.size());
    for (QChar ch : text) {
        const int code = encodeChar(ch.unicode());
        if (code < 0)
            return false;
        result.append(char(code));
    }
    out = result;
    return true;
}

bool canEncodeCp1252(const QString &text)
{
    for (QChar ch : text)
        if (encodeChar(ch.unicode()) < 0)
            return false;
    return true;
}

QByteArray toCp1252Lossy(const QString &text)
{
    QByteArray result;
    result.reserve(text.size());
    // Goes by UTF-16 unit, so a character outside the basic plane becomes two question marks.
    for (QChar ch : text) {
        const int code = encodeChar(ch.unicode());
        result.append(code < 0 ? '?' : char(code));
    }
    return result;
}

} // namespace platform
