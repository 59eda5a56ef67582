/*
 * Converts a length-prefixed Windows-1252 text to and from QString and its record field. Both ways
 * in, from typed text and from a field, end in assignBytes, which keeps the length between 0 and
 * the capacity.
 */
#pragma once

#include "platform/cp1252.h"

#include <algorithm>
#include <cstring>

template<int Capacity>
QString ShortString<Capacity>::toQString() const
{
    return platform::fromCp1252(m_chars.data(), m_length);
}

template<int Capacity>
void ShortString<Capacity>::assign(const QString &text)
{
    const QByteArray bytes = platform::toCp1252Lossy(text);
    assignBytes(bytes.constData(), int(bytes.size()));
}

template<int Capacity>
void ShortString<Capacity>::assignBytes(const char *bytes, int count)
{
    const int n = std::clamp(count, 0, Capacity);
    /* Clearing first leaves no tail of a longer earlier text behind a shorter one. */
    m_chars.fill(0);
    if (n > 0)
        std::memcpy(m_chars.data(), bytes, size_t(n));
    m_length = uint8_t(n);
}

template<int Capacity>
void ShortString<Capacity>::read(std::span<const uint8_t, byteSize> field)
{
    assignBytes(reinterpret_cast<const char *>(field.data() + 1), std::min<int>(field[0], Capacity));
}

template<int Capacity>
void ShortString<Capacity>::write(std::span<uint8_t, byteSize> field) const
{
    /* The bytes behind the text are zeroed, so equal texts give equal fields. */
    std::fill(field.begin(), field.end(), uint8_t(0));
    field[0] = m_length;
    std::memcpy(field.data() + 1, m_chars.data(), m_length);
}
