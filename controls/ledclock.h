#pragma once

#include "ledgadget.h"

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

    std::optional<QTime> LastTime;
    QTimer FTimer;
    uint16_t FInterval = 100;
    bool FShowSeconds = true;
    std::function<void()> FOnTimer;
};
