#pragma once

#include "ledgadget.h"

#include "platform/clock.h"

#include <QTime>
#include <QTimer>

#include <functional>
#include <optional>

class QLocale;

// An LED display of the time of day with a timer of its own: each tick brings
// the caption up to date (a repaint only when the second changed) and then
// calls the OnTimer handler, so one control is both clock face and heartbeat.
class TLEDClock : public TLEDGadget
{
    Q_OBJECT

public:
    explicit TLEDClock(QWidget *parent = nullptr);
    ~TLEDClock() override;

    // Called on every tick, after the caption is up to date.
    void setOnTimer(std::function<void()> handler);

    // Milliseconds, 0 to 65535; 0 stops the ticks. Other values are ignored.
    int interval() const { return FInterval; }
    void setInterval(int msecs);

    bool showSeconds() const { return FShowSeconds; }
    void setShowSeconds(bool show);

    // Phase lock (on by default): each tick re-arms the timer for a few
    // milliseconds after the next multiple of the interval on the wall clock,
    // so with 500 ms one tick comes just after each second begins and one half
    // a second later. Off, the timer simply repeats every interval.
    bool phaseLocked() const { return FPhaseLocked; }
    void setPhaseLocked(bool locked);

    // Milliseconds from msecOfDay to the next phase-locked tick.
    static int phaseDelay(int msecOfDay, int interval);
    static constexpr int PhaseOffset = platform::Clock::PhaseOffsetMs;

    // One tick, as the timer delivers it.
    void TimerExpired();

    // The caption for a time of day: the locale's long time format without a
    // time-zone field, a space in front of a one-digit hour.
    static QString timeCaption(QTime time, const QLocale &locale);

protected:
    void changeEvent(QEvent *event) override;

private:
    void AdjustColumns();
    void updateTimer();
    void armTimer();
    void armTimer(QTime now);

    std::optional<QTime> LastTime;
    QTimer FTimer;
    uint16_t FInterval = 100;
    bool FShowSeconds = true;
    bool FPhaseLocked = true;
    std::function<void()> FOnTimer;
};
