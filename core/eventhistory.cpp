#include "eventhistory.h"

#include "store/eventtext.h"
#include "platform/closeoutcome.h"
#include "platform/programend.h"
#include "store/ioerror.h"

#include <QCryptographicHash>
#include <QLocale>

#include <array>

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
const QString LauncherStarted = QStringLiteral("launcher started");
const QString LauncherStopped = QStringLiteral("launcher stopped");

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

// A day's lines fit many times over in what the files hold; going back stops
// a day before the day asked for (a clock set back may have mixed the order).
constexpr int DaysReadBack = 1;

const QString ByTheOperator = QStringLiteral(" by the operator");

} // namespace

TEventHistory::TEventHistory(const QString &path)
    : m_log(path)
{
}

void TEventHistory::setFailureReport(std::function<void(const QString &)> report)
{
    m_log.setFailureReport(std::move(report));
}

bool TEventHistory::Runs::contains(const QString &identity, const QString &dueText,
                                   const QString &description) const
{
    return (!identity.isEmpty() && identities.count(identity) > 0)
        || textsWithoutIdentity.count({dueText, THistoryLog::asField(description)}) > 0;
}

const std::vector<TEventHistory::OutcomeClassName> &TEventHistory::outcomeClassNames()
{
    static const std::vector<OutcomeClassName> names = {
        {OutcomeClass::Started, "started"},       {OutcomeClass::Failed, "failed"},
        {OutcomeClass::Ended, "ended"},           {OutcomeClass::Closed, "closed"},
        {OutcomeClass::NotRun, "not-run"},        {OutcomeClass::Operator, "operator"},
        {OutcomeClass::Notification, "notification"}, {OutcomeClass::Restart, "restart"},
        {OutcomeClass::Maintenance, "maintenance"}, {OutcomeClass::Exit, "exit"},
        {OutcomeClass::Launcher, "launcher"},
    };
    return names;
}

bool TEventHistory::isOfClass(const QString &outcome, OutcomeClass outcomeClass)
{
    const auto startsWith = [&outcome](const QString &text) { return outcome.startsWith(text); };
    const QString programEnd = QStringLiteral("program ");
    switch (outcomeClass) {
    case OutcomeClass::Started:
        return startsWith(Started);
    case OutcomeClass::Failed:
        return startsWith(CouldNotStart) || startsWith(programEnd + QStringLiteral("ended by signal"))
            || (startsWith(programEnd + QStringLiteral("exited with status "))
                && !startsWith(programEnd + QStringLiteral("exited with status 0 ")));
    case OutcomeClass::Ended:
        return startsWith(programEnd);
    case OutcomeClass::Closed:
        return startsWith(Closed) || startsWith(QStringLiteral("close: ")) || startsWith(NothingToClose);
    case OutcomeClass::NotRun:
        return startsWith(QStringLiteral("did not run"));
    case OutcomeClass::Operator:
        return outcome.contains(ByTheOperator);
    case OutcomeClass::Notification:
        return startsWith(NotificationShown);
    case OutcomeClass::Restart:
        return startsWith(RestartAsked) || startsWith(QStringLiteral("restart: "));
    case OutcomeClass::Maintenance:
        return startsWith(Maintenance);
    case OutcomeClass::Exit:
        return startsWith(Exited);
    case OutcomeClass::Launcher:
        return startsWith(LauncherStarted) || startsWith(LauncherStopped);
    }
    return false;
}

QString TEventHistory::identityText(const TSchedule::RunIdentity &identity)
{
    TEvent record = identity.record;
    record.Days.fill(0);
    std::array<uint8_t, TEvent::RecordSize> image{};
    record.writeTo(image);
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(image.data()), qsizetype(image.size())),
        QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(16)) + QLatin1Char('#') + QString::number(identity.occurrence);
}

void TEventHistory::write(THistoryLine line)
{
    line.schedule = m_schedule;
    m_operatorLine.reset();
    m_log.append(line);
    if (m_observer)
        m_observer(line.when, line.dueText, line.description, line.outcome);
}

void TEventHistory::write(const QDateTime &when, const QString &dueText, const QString &description,
                          const QString &outcome, const QString &identity)
{
    THistoryLine line;
    line.when = when;
    line.dueText = dueText;
    line.description = description;
    line.outcome = outcome;
    line.identity = identity;
    write(std::move(line));
}

void TEventHistory::write(const QDateTime &when, const TEvent &event, const QString &outcome,
                          const QString &identity)
{
    write(when, eventTimeText(event), event.Desc.toQString(), outcome, identity);
}

void TEventHistory::started(const QDateTime &when, const TEvent &event, qint64 processId, const QString &identity)
{
    write(when, event,
          processId > 0 ? QStringLiteral("%1, process %2").arg(Started).arg(processId)
                        : QStringLiteral("%1 (handed to an application already running)").arg(Started),
          identity);
}

void TEventHistory::couldNotStart(const QDateTime &when, const TEvent &event, const QString &reason,
                                  const QString &identity)
{
    write(when, event, QStringLiteral("%1 \"%2\": %3").arg(CouldNotStart, event.FileName.toQString(), reason),
          identity);
}

void TEventHistory::ended(const QDateTime &when, const QString &dueText, const QString &description,
                          const platform::ProgramEnd &end, const QString &identity)
{
    write(when, dueText, description, QStringLiteral("program ") + end.text(), identity);
}

void TEventHistory::closed(const QDateTime &when, const TEvent &event, const platform::CloseOutcome &outcome,
                           const QString &identity)
{
    write(when, event, QStringLiteral("%1 \"%2\": %3").arg(Closed, event.FileName.toQString(), outcome.text()),
          identity);
}

void TEventHistory::closedLater(const QDateTime &when, const QString &dueText, const QString &description,
                                const platform::CloseOutcome &outcome, const QString &identity)
{
    write(when, dueText, description, QStringLiteral("close: ") + outcome.text(), identity);
}

void TEventHistory::nothingToClose(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event,
          QStringLiteral("%1: no program launched as \"%2\" runs").arg(NothingToClose, event.FileName.toQString()),
          identity);
}

void TEventHistory::restartAsked(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, RestartAsked, identity);
}

void TEventHistory::restartAnswered(const QDateTime &when, const QString &dueText, const QString &description,
                                    const QString &answer, const QString &identity)
{
    write(when, dueText, description, QStringLiteral("restart: ") + answer, identity);
}

void TEventHistory::notificationShown(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, NotificationShown, identity);
}

void TEventHistory::maintenance(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, Maintenance, identity);
}

void TEventHistory::exited(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, Exited, identity);
}

void TEventHistory::notRun(const QDateTime &when, const TEvent &event, TSchedule::MissReason reason,
                           const QString &identity, const QString &later, const QDateTime &laterDue)
{
    QString why = missText(reason);
    if (!later.isNull())
        why += QStringLiteral(" \"%1\" came due at %2").arg(later, laterDue.time().toString(QStringLiteral("HH:mm:ss")));
    write(when, event, QStringLiteral("did not run: ") + why, identity);
}

void TEventHistory::skippedOnce(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, QStringLiteral("did not run: skipped once by the operator"), identity);
}

void TEventHistory::error(const QDateTime &when, const QString &message)
{
    write(when, QString(), QString(), QStringLiteral("error: ") + message, QString());
}

void TEventHistory::byOperator(const QDateTime &when, const TEvent *event, const QString &action,
                               const QString &identity)
{
    THistoryLine line;
    line.when = when;
    line.schedule = m_schedule;
    line.identity = identity;
    if (event) {
        line.dueText = eventTimeText(*event);
        line.description = event->Desc.toQString();
    }
    // A loop of calls must not push the rest of the history out of its files.
    if (m_operatorLine && m_operatorLine->action == action && m_operatorLine->line.identity == identity
        && m_operatorLine->line.dueText == line.dueText && m_operatorLine->line.description == line.description
        && m_operatorLine->line.when.msecsTo(when) >= 0 && m_operatorLine->line.when.msecsTo(when) < 1000) {
        OperatorLine &folded = *m_operatorLine;
        ++folded.count;
        folded.line.outcome = action + ByTheOperator + QStringLiteral(", %1 times").arg(folded.count);
        if (m_log.replaceLast(folded.line))
            return;
    }
    line.outcome = action + ByTheOperator;
    write(line);
    m_operatorLine = OperatorLine{line, action, 1};
}

void TEventHistory::launcherStarted(const QDateTime &when, const QString &version, qint64 processId)
{
    write(when, QString(), QString(), QStringLiteral("%1 (version %2, process %3)").arg(LauncherStarted, version)
                                          .arg(processId), QString());
}

void TEventHistory::launcherStopped(const QDateTime &when, Stop how, int signal, const QString &words)
{
    QString why;
    switch (how) {
    case Stop::CloseBox:
        why = QStringLiteral("its window was closed");
        break;
    case Stop::ExitEvent:
        why = QStringLiteral("an exit event");
        break;
    case Stop::Signal:
        why = QStringLiteral("signal %1 (%2)").arg(signal).arg(platform::signalName(signal));
        break;
    case Stop::DisplayBroke:
        why = QStringLiteral("the display connection broke");
        if (!words.isEmpty())
            why += QStringLiteral(" (%1)").arg(words);
        break;
    }
    write(when, QString(), QString(), LauncherStopped + QStringLiteral(": ") + why, QString());
}

void TEventHistory::windowRoute(const QDateTime &when, const QString &text)
{
    write(when, QString(), QString(), text, QString());
}

bool TEventHistory::isOurs(const THistoryLine &line) const
{
    return line.schedule.isEmpty() || m_schedule.isEmpty() || line.schedule == m_schedule;
}

TEventHistory::Runs TEventHistory::ranOn(const QDate &day) const
{
    Runs runs;
    try {
        m_log.visitNewestFirst([&](const QString &text) {
            const auto line = THistoryLine::parse(text);
            if (!line)
                return true;
            if (line->when.date() < day.addDays(-DaysReadBack))
                return false;
            if (line->when.date() == day && isOurs(*line) && isRunOutcome(line->outcome)) {
                const std::pair<QString, QString> byText{line->dueText, THistoryLog::asField(line->description)};
                runs.texts.insert(byText);
                if (line->identity.isEmpty())
                    runs.textsWithoutIdentity.insert(byText);
                else
                    runs.identities.insert(line->identity);
            }
            return true;
        });
    } catch (const EInOutError &e) {
        runs.readError = QString::fromStdString(e.what());
    }
    return runs;
}

QDateTime TEventHistory::lastWritten() const
{
    QDateTime last;
    try {
        m_log.visitNewestFirst([&](const QString &text) {
            const auto line = THistoryLine::parse(text);
            if (line && isOurs(*line))
                last = line->when;
            return !last.isValid();
        });
    } catch (const EInOutError &) {
    }
    return last;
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
    for (QString &line : lines)
        line = THistoryLine::shownAs(line);
    return lines;
}
