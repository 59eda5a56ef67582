#pragma once

#include "store/globals.h"

#include <memory>
#include <vector>

// One launched program: the launch event's description and the instance
// handle the shell returned (or its error code, 32 or less).
struct TProgHandle
{
    TDesc Desc;
    uint16_t HWnd = 0;
};

// The programs launched in this run, oldest first. Owns its records.
class THwndArray
{
public:
    int count() const { return int(m_items.size()); }
    TProgHandle *at(int index) const;
    void append(std::unique_ptr<TProgHandle> entry);
    void remove(const TProgHandle *entry);

    // The first entry whose description equals desc with the letters a to z
    // taken as upper case, or nullptr.
    TProgHandle *findByDesc(const TDesc &desc) const;

private:
    std::vector<std::unique_ptr<TProgHandle>> m_items;
};

// Upper case of the letters a to z only; every other byte stays.
bool sameDescIgnoringAsciiCase(const TDesc &a, const TDesc &b);
