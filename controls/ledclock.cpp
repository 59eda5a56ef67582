#include "ledclock.h"

#include "platform/clock.h"

#include <QEvent>
#include <QLocale>

namespace {

// The long time format of the locale without its time-zone field ('t'):
// the display has room for the time itself, and a zone in front of it (as
// some locales put it) would push the digits out of the grid.
QString longTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            result += c;
    }
    return result.simplified();
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TLEDClock::TLEDClock(QWidget *parent)
    : TLEDGadget(parent)
    , FTimer(this)
{
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setSingleShot(FPhaseLocked);
    connect(&FTimer, &QTimer::timeout, this, &TLEDClock::TimerExpired);
    FTimer.setInterval(FInterval);
    updateTimer();
    AdjustColumns();
    TimerExpired();
}

TLEDClock::~TLEDClock()
{
    // No tick may arrive while the rest of the control is torn down.
    FTimer.stop();
}

void TLEDClock::setOnTimer(std::function<void()> handler)
{
    FOnTimer = std::move(handler);
}

void TLEDClock::setInterval(int msecs)
{
    if (msecs == FInterval || msecs < 0 || msecs > 0xFFFF)
        return;
    FInterval = uint16_t(msecs);
    FTimer.setInterval(FInterval);
    updateTimer();
}

void TLEDClock::setShowSeconds(bool show)
{
    if (show == FShowSeconds)
        return;
    FShowSeconds = show;
    AdjustColumns();
    update();
}

void TLEDClock::AdjustColumns()
{
    setColumns(FShowSeconds ? 8 : 5);
}

void TLEDClock::updateTimer()
{
    // The control's own Enabled, not the parent's: the heartbeat keeps going
    // while a surrounding panel is disabled. A zero interval never ticks.
    const bool run = !testAttribute(Qt::WA_ForceDisabled) && FInterval > 0;
    if (!run)
        FTimer.stop();
    else if (!FTimer.isActive())
        armTimer();
}

void TLEDClock::armTimer()
{
    armTimer(platform::Clock::now().time());
}

void TLEDClock::armTimer(QTime now)
{
    if (FPhaseLocked)
        FTimer.start(phaseDelay(now.msecsSinceStartOfDay(), FInterval));
    else
        FTimer.start(FInterval);
}

int TLEDClock::phaseDelay(int msecOfDay, int interval)
{
    return platform::Clock::phaseDelay(msecOfDay, interval);
}

void TLEDClock::setPhaseLocked(bool locked)
{
    if (locked == FPhaseLocked)
        return;
    FPhaseLocked = locked;
    FTimer.setSingleShot(locked);
    if (FTimer.isActive()) {
        FTimer.stop();
        armTimer();
    }
}

void TLEDClock::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateTimer();
    TLEDGadget::changeEvent(event);
}

QString TLEDClock::timeCaption(QTime time, const QLocale &locale)
{
    // Formatted with the C locale so digits and AM/PM come out in the Latin
    // letters the display can draw.
    QString s = QLocale::c().toString(time, longTimeFormatWithoutZone(locale));
    if (s.size() < 2 || !isAsciiDigit(s.at(1)))
        s.prepend(QLatin1Char(' '));
    return s;
}

void TLEDClock::TimerExpired()
{
    if (FTimer.isActive() && testAttribute(Qt::WA_ForceDisabled)) {
        // Disabled while its parent was: Qt sent no change notice then.
        FTimer.stop();
        return;
    }
    // One reading of the clock serves the re-arm and the caption.
    const QTime now = platform::Clock::now().time();
    // Re-armed before the handler runs, so ticks go on while it shows a
    // modal window.
    if (FPhaseLocked && FInterval > 0 && !testAttribute(Qt::WA_ForceDisabled)
        && (FTimer.isActive() || sender() == &FTimer))
        armTimer(now);
    const QTime current(now.hour(), now.minute(), now.second());
    if (current != LastTime) {
        LastTime = current;
        setCaption(timeCaption(current, QLocale()));
    }
    if (FOnTimer)
        FOnTimer();
}
