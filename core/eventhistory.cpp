#include "eventhistory.h"

#include "store/eventtext.h"
#include "platform/closeoutcome.h"
#include "platform/programend.h"
#include "store/ioerror.h"

#include <QLocale>

namespace {

// The outcomes of an event that ran; a later start-up reads them back to tell
// what ran today.
const QString Started = QStringLiteral("started");
const QString CouldNotStart = QStringLiteral("could not start");
const QString Closed = QStringLiteral("closed");
const QString NothingToClose = QStringLiteral("nothing to close");
const QString RestartAsked = QStringLiteral("restart asked for");
const QString NotificationShown = QStringLiteral("notification shown");
const QString Maintenance = QStringLiteral("maintenance: nothing to do");
const QString Exited = QStringLiteral("exit: the launcher ends");

bool isRunOutcome(const QString &outcome)
{
    for (const QString &ran : {Started, CouldNotStart, Closed, NothingToClose, RestartAsked, NotificationShown,
                               Maintenance, Exited})
        if (outcome.startsWith(ran))
            return true;
    return false;
}

QString missText(TSchedule::MissReason reason)
{
    switch (reason) {
    case TSchedule::MissReason::BeforeStartUp:
        return QStringLiteral("its second passed before the launcher started");
    case TSchedule::MissReason::OnHold:
        return QStringLiteral("its second passed on hold");
    case TSchedule::MissReason::DuringConfiguration:
        return QStringLiteral("its second passed during the configuration dialog");
    case TSchedule::MissReason::BusyOrAsleep:
        return QStringLiteral("its second passed while the machine was busy or asleep");
    case TSchedule::MissReason::PassedBeforeItsTurn:
        return QStringLiteral("its second had passed when the row above let it come next");
    case TSchedule::MissReason::DuringStartUp:
        return QStringLiteral("its second passed while the launcher was starting");
    case TSchedule::MissReason::ProgramStillRunning:
        return QStringLiteral("its program was still running when");
    case TSchedule::MissReason::PassedOver:
        return QStringLiteral("the row above it waited for its program when");
    case TSchedule::MissReason::DayEnded:
        return QStringLiteral("the day ended before it came due");
    case TSchedule::MissReason::DamagedTime:
        return QStringLiteral("its time is not HH:MM:SS");
    }
    return {};
}

struct Line
{
    QDateTime when;
    QString dueText, description, outcome;
};

std::optional<Line> parse(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char('\t'));
    if (fields.size() != 4)
        return std::nullopt;
    const QDateTime when = QLocale::c().toDateTime(fields[0], QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return std::nullopt;
    return Line{when, fields[1], fields[2], fields[3]};
}

// A day's lines fit many times over in what the file holds before it turns.
constexpr int LinesRead = 40000;

} // namespace

TEventHistory::TEventHistory(const QString &path)
    : m_log(path)
{
}

void TEventHistory::setFailureReport(std::function<void(const QString &)> report)
{
    m_log.setFailureReport(std::move(report));
}

void TEventHistory::write(const QDateTime &when, const QString &dueText, const QString &description,
                          const QString &outcome)
{
    m_log.append(when, dueText, description, outcome);
    if (m_observer)
        m_observer(when, dueText, description, outcome);
}

void TEventHistory::write(const QDateTime &when, const TEvent &event, const QString &outcome)
{
    write(when, eventTimeText(event), event.Desc.toQString(), outcome);
}

void TEventHistory::started(const QDateTime &when, const TEvent &event, qint64 processId)
{
    write(when, event,
          processId > 0 ? QStringLiteral("%1, process %2").arg(Started).arg(processId)
                        : QStringLiteral("%1 (handed to an application already running)").arg(Started));
}

void TEventHistory::couldNotStart(const QDateTime &when, const TEvent &event, const QString &reason)
{
    write(when, event, QStringLiteral("%1 \"%2\": %3").arg(CouldNotStart, event.FileName.toQString(), reason));
}

void TEventHistory::ended(const QDateTime &when, const QString &dueText, const QString &description,
                          const platform::ProgramEnd &end)
{
    write(when, dueText, description, QStringLiteral("program ") + end.text());
}

void TEventHistory::closed(const QDateTime &when, const TEvent &event, const platform::CloseOutcome &outcome)
{
    write(when, event, QStringLiteral("%1 \"%2\": %3").arg(Closed, event.FileName.toQString(), outcome.text()));
}

void TEventHistory::closedLater(const QDateTime &when, const QString &dueText, const QString &description,
                                const platform::CloseOutcome &outcome)
{
    write(when, dueText, description, QStringLiteral("close: ") + outcome.text());
}

void TEventHistory::nothingToClose(const QDateTime &when, const TEvent &event)
{
    write(when, event,
          QStringLiteral("%1: no program launched as \"%2\" runs").arg(NothingToClose, event.FileName.toQString()));
}

void TEventHistory::restartAsked(const QDateTime &when, const TEvent &event)
{
    write(when, event, RestartAsked);
}

void TEventHistory::restartAnswered(const QDateTime &when, const QString &dueText, const QString &description,
                                    const QString &answer)
{
    write(when, dueText, description, QStringLiteral("restart: ") + answer);
}

void TEventHistory::notificationShown(const QDateTime &when, const TEvent &event)
{
    write(when, event, NotificationShown);
}

void TEventHistory::maintenance(const QDateTime &when, const TEvent &event)
{
    write(when, event, Maintenance);
}

void TEventHistory::exited(const QDateTime &when, const TEvent &event)
{
    write(when, event, Exited);
}

void TEventHistory::notRun(const QDateTime &when, const TEvent &event, TSchedule::MissReason reason,
                           const QString &later, const QDateTime &laterDue)
{
    QString why = missText(reason);
    if (!later.isNull())
        why += QStringLiteral(" \"%1\" came due at %2").arg(later, laterDue.time().toString(QStringLiteral("HH:mm:ss")));
    write(when, event, QStringLiteral("did not run: ") + why);
}

void TEventHistory::notRunDayEnded(const QDateTime &when, const TEvent &event)
{
    write(when, event, QStringLiteral("did not run: the day ended before it came due"));
}

void TEventHistory::skippedOnce(const QDateTime &when, const TEvent &event)
{
    write(when, event, QStringLiteral("did not run: skipped once by the operator"));
}

void TEventHistory::byOperator(const QDateTime &when, const TEvent *event, const QString &action)
{
    const QString outcome = action + QStringLiteral(" by the operator");
    if (event)
        write(when, *event, outcome);
    else
        write(when, QString(), QString(), outcome);
}

std::set<std::pair<QString, QString>> TEventHistory::ranOn(const QDate &day) const
{
    // An unreadable history shows nothing as run.
    return ranOnIfReadable(day).value_or(std::set<std::pair<QString, QString>>());
}

std::optional<std::set<std::pair<QString, QString>>> TEventHistory::ranOnIfReadable(const QDate &day) const
{
    std::set<std::pair<QString, QString>> ran;
    QStringList lines;
    try {
        lines = m_log.lastLines(LinesRead);
    } catch (const EInOutError &) {
        return std::nullopt;
    }
    for (const QString &text : lines)
        if (const auto line = parse(text); line && line->when.date() == day && isRunOutcome(line->outcome))
            ran.emplace(line->dueText, line->description);
    return ran;
}

QDateTime TEventHistory::lastWritten() const
{
    try {
        const QStringList lines = m_log.lastLines(1);
        if (const auto line = lines.isEmpty() ? std::nullopt : parse(lines.last()))
            return line->when;
    } catch (const EInOutError &) {
    }
    return {};
}

QStringList TEventHistory::newestFirst(int count) const
{
    QStringList lines;
    try {
        lines = m_log.lastLines(count);
    } catch (const EInOutError &e) {
        return {QString::fromStdString(e.what())};
    }
    std::reverse(lines.begin(), lines.end());
    return lines;
}
