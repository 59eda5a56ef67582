/*
 * A single-shot timer, armed afresh from the wall clock for each beat, so lateness does not add
 * up.
 */
#include "heartbeat.h"

#include "platform/clock.h"

THeartbeat::THeartbeat(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Armed before the signal, so beats go on inside a slot's nested event loop, and a slot's
        // stop() holds.
        arm();
        emit beat();
    });
}

void THeartbeat::start()
{
    arm();
}

void THeartbeat::stop()
{
    m_timer.stop();
}

void THeartbeat::arm()
{
    m_timer.start(platform::Clock::phaseDelay(platform::Clock::now().time().msecsSinceStartOfDay(), IntervalMs));
}
