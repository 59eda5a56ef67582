#pragma once
// Temporary stand-in until the LED controls land.
#include "platform/colors.h"
#include <QLabel>
#include <QTimer>
#include <functional>
class TLEDClock : public QLabel
{
    Q_OBJECT
public:
    explicit TLEDClock(QWidget *parent = nullptr) : QLabel(parent)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { if (m_onTimer) m_onTimer(); });
        m_timer.start(500);
    }
    void setOnTimer(std::function<void()> f) { m_onTimer = std::move(f); }
    void setInterval(int ms) { if (ms > 0) m_timer.start(ms); else m_timer.stop(); }
    void setUnlitColor(platform::TColor) {}
private:
    QTimer m_timer;
    std::function<void()> m_onTimer;
};
