#pragma once

// The globals module: the event record and its vocabulary, the event table,
// the weekday names, the settings held for the run, and the shell routines.

#include "platform/showcommand.h"
#include "store/shortstring.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QObject;

constexpr int16_t MAX_EVENTS = 1000;

constexpr int16_t CMD_LAUNCH = 0;
constexpr int16_t CMD_CLOSE = 1;
constexpr int16_t CMD_NOTIFY = 2;
constexpr int16_t CMD_MAINTENANCE = 3;
constexpr int16_t CMD_REBOOT = 4;
constexpr int16_t CMD_EXIT = 5;

constexpr int16_t TIME_WAITFOR = 1;
constexpr int16_t TIME_SETTIME = 2;

constexpr int16_t VIEW_NORMAL = 0;
constexpr int16_t VIEW_MIN = 1;
constexpr int16_t VIEW_MAX = 2;

constexpr int16_t MODE_RUN = 1;
constexpr int16_t MODE_HOLD = 2;

// Show commands handed to the shell for the window views.
using platform::SW_SHOW;
using platform::SW_SHOWMINIMIZED;
using platform::SW_SHOWMAXIMIZED;

// Capacity of every text field of the record, and of the settings' path text.
constexpr int TextCapacity = 255;

using TDesc = ShortString<TextCapacity>;
using TTimeText = ShortString<8>;

// One event: 1048 bytes on disk, fields at fixed offsets, little-endian.
struct TEvent
{
    static constexpr int RecordSize = 1048;

    TDesc Desc;                       // 0
    TTimeText Time;                   // 256, "HH:MM:SS"
    int16_t TimeType = TIME_SETTIME;  // 265
    std::array<uint8_t, 8> Days{};    // 267..273: Days[1] Sunday .. Days[7] Saturday; Days[0] unused
    int16_t Action = CMD_LAUNCH;      // 274
    uint8_t Force = 0;                // 276
    TDesc FileName;                   // 277
    TDesc Params;                     // 533
    TDesc WorkDir;                    // 789
    int16_t View = VIEW_NORMAL;       // 1045
    uint8_t Wait = 0;                 // 1047

    // Only the value 1 counts as set, in Days and Force alike.
    bool runsOn(int day) const { return day >= 1 && day <= 7 && Days[size_t(day)] == 1; }

    void readFrom(std::span<const uint8_t, RecordSize> image);
    void writeTo(std::span<uint8_t, RecordSize> image) const;

    friend bool operator==(const TEvent &, const TEvent &) = default;
};

namespace EventLayout {
constexpr int Desc = 0;
constexpr int Time = 256;
constexpr int TimeType = 265;
constexpr int Days = 267;
constexpr int Action = 274;
constexpr int Force = 276;
constexpr int FileName = 277;
constexpr int Params = 533;
constexpr int WorkDir = 789;
constexpr int View = 1045;
constexpr int Wait = 1047;
} // namespace EventLayout

using PEvent = TEvent *;

// The event table. It owns its records; a position outside 0 to count - 1 is an
// error (std::out_of_range).
class TEventArray
{
public:
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    PEvent at(int index);
    const TEvent *at(int index) const;

    void append(std::unique_ptr<TEvent> event);
    void insert(int index, std::unique_ptr<TEvent> event);
    void removeAt(int index);
    void clear();

private:
    void checkIndex(int index) const;

    std::vector<std::unique_ptr<TEvent>> m_items;
};

// Exchanges the complete contents of two records.
void SwapEvents(PEvent a, PEvent b);

// Weekday names, DaysOfWeek[1] = "Sunday" to DaysOfWeek[7] = "Saturday".
extern const std::array<QString, 8> DaysOfWeek;

// Settings held for the run.
extern QString ExePath;     // the schedule's folder (DataFile::defaultDir()), ending in "/"
extern uint8_t HoldConfig;  // 1: hold the schedule after configuration
extern uint8_t ResumeByClock; // 1: go on from the clock after a restart
extern QString QuarnPath;   // path of the BBS host program
extern int32_t CloseGrace;  // seconds a program asked to close may take before SIGTERM

// Start a file through the desktop: an instance handle above 32, or a shell
// error code (32 or less). The owner is not used: a launch has no window of
// ours to belong to.
uint16_t ExecuteFile(const QString &FileName, const QString &Params, const QString &DefaultDir,
                     int16_t ShowCmd, QObject *Owner);
