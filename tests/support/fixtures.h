#pragma once

#include <initializer_list>

// Record images built byte by byte from the layout table, independent of the
// code under test.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct RecordSpec
{
    std::string desc = "Event";
    std::string time = "08:00:00";
    int16_t timeType = 2;
    uint8_t days[7] = {0, 0, 0, 0, 0, 0, 0}; // Sunday first
    int16_t action = 0;
    uint8_t force = 0;
    std::string fileName;
    std::string params;
    std::string workDir;
    int16_t view = 0;
    uint8_t wait = 0;
};

inline void putShort(QByteArray &rec, int offset, int capacity, const std::string &text)
{
    rec[offset] = char(uint8_t(text.size()));
    for (size_t i = 0; i < text.size() && int(i) < capacity; ++i)
        rec[offset + 1 + int(i)] = text[i];
}

inline void putInt16(QByteArray &rec, int offset, int16_t v)
{
    rec[offset] = char(uint16_t(v) & 0xFF);
    rec[offset + 1] = char(uint16_t(v) >> 8);
}

inline QByteArray record(const RecordSpec &s, char filler = '\0')
{
    QByteArray rec(1048, filler);
    putShort(rec, 0, 255, s.desc);
    putShort(rec, 256, 8, s.time);
    putInt16(rec, 265, s.timeType);
    for (int d = 0; d < 7; ++d)
        rec[267 + d] = char(s.days[d]);
    putInt16(rec, 274, s.action);
    rec[276] = char(s.force);
    putShort(rec, 277, 255, s.fileName);
    putShort(rec, 533, 255, s.params);
    putShort(rec, 789, 255, s.workDir);
    putInt16(rec, 1045, s.view);
    rec[1047] = char(s.wait);
    return rec;
}

// Writes a data file of these records; false when it cannot be written.
inline bool writeDataFile(const QString &path, const std::vector<RecordSpec> &records)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const RecordSpec &r : records)
        f.write(record(r));
    return f.flush();
}

// An event on the given weekdays (1 = Sunday), its file named as it is.
inline RecordSpec ev(std::string desc, std::string time, std::initializer_list<int> days, int16_t action = 0)
{
    RecordSpec s;
    s.desc = std::move(desc);
    s.time = std::move(time);
    s.action = action;
    s.fileName = s.desc;
    for (int d : days)
        s.days[d - 1] = 1;
    return s;
}

inline RecordSpec forced(RecordSpec s)
{
    s.force = 1;
    return s;
}

inline RecordSpec waitFor(RecordSpec s)
{
    s.timeType = 1;
    return s;
}

} // namespace fixtures
