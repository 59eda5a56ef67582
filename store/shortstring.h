#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// A length-prefixed text of fixed capacity, as the record fields store it: one
// length byte, then the characters in Windows-1252. The bytes behind the text
// carry nothing.
template<int Capacity>
class ShortString
{
    static_assert(Capacity > 0 && Capacity <= 255);

public:
    static constexpr int capacity = Capacity;
    static constexpr int byteSize = Capacity + 1;

    ShortString() = default;
    explicit ShortString(const QString &text) { assign(text); }

    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    const char *data() const { return m_chars.data(); }

    QString toQString() const;

    // Stores the text, cut to the capacity; characters without a Windows-1252
    // code become "?". Callers that take typed text refuse such text first.
    void assign(const QString &text);
    // Returns false, and changes nothing, when the text does not fit exactly.

    void assignBytes(const char *bytes, int count);

    // A length byte above the capacity (a damaged file) reads as the capacity.
    void read(std::span<const uint8_t, byteSize> field);
    void write(std::span<uint8_t, byteSize> field) const;

    friend bool operator==(const ShortString &a, const ShortString &b)
    {
        return a.m_length == b.m_length
            && std::equal(a.m_chars.begin(), a.m_chars.begin() + a.m_length, b.m_chars.begin());
    }

private:
    uint8_t m_length = 0;
    std::array<char, Capacity> m_chars{};
};

#include "shortstring_impl.h"
