/*
 * Keeps the records of launched programs in the order they were appended; the pointers it hands
 * out stay owned by the list.
 */
#include "proghandle.h"

#include <algorithm>
#include <stdexcept>

TProgHandle *THwndArray::at(int index) const
{
    if (index < 0 || index >= count())
        throw std::out_of_range("launched-program list index out of bounds");
    return m_items[size_t(index)].get();
}

void THwndArray::append(std::unique_ptr<TProgHandle> entry)
{
    m_items.push_back(std::move(entry));
}

// Destroys the record, so pointers to it from at() or findByDesc() dangle afterwards. An entry
// that is not in the list changes nothing.
void THwndArray::remove(const TProgHandle *entry)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [entry](const auto &item) { return item.get() == entry; });
    if (it != m_items.end())
        m_items.erase(it);
}

TProgHandle *THwndArray::findByDesc(const TDesc &desc) const
{
    for (const auto &item : m_items)
        if (sameDescIgnoringAsciiCase(item->Desc, desc))
            return item.get();
    return nullptr;
}

bool sameDescIgnoringAsciiCase(const TDesc &a, const TDesc &b)
{
    if (a.length() != b.length())
        return false;
    // Independent of the C locale, unlike toupper(): bytes outside a to z have to match exactly.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (int i = 0; i < a.length(); ++i)
        if (upper(a.data()[i]) != upper(b.data()[i]))
            return false;
    return true;
}
