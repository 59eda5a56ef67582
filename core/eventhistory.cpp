/*
 * Puts what happens to the schedule's events, the launcher and its operators into words and
 * appends them to the history log as lines. Reports on events and the launcher build an outcome
 * text and pass through write(), which stamps the schedule, appends the line and tells the
 * observer. Operator calls take their own path through byOperator(), which keeps state for each
 * client and folds rapid or repeated calls into one counted line. isOfClass() sorts lines by the
 * same wording, so the texts here serve as a format as well as messages.
 */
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
// isOfClass() matches these texts as prefixes. Rewording one takes the lines already in the files
// out of their class.
const QString CouldNotStart = QStringLiteral("could not start");
const QString Closed = QStringLiteral("closed");
const QString NothingToClose = QStringLiteral("nothing to close");
const QString RestartAsked = QStringLiteral("restart asked for");
const QString NotificationShown = QStringLiteral("notification shown");
const QString Maintenance = QStringLiteral("maintenance: nothing to do");
const QString Exited = QStringLiteral("exit: the launcher ends");
const QString LauncherStarted = QStringLiteral("launcher started");
const QString LauncherStopped = QStringLiteral("launcher stopped");
// The trailing space matters: "program closed: " begins with this text too, so a program closed by
// the schedule is both Ended and Closed.
const QString ProgramEnded = QStringLiteral("program ");
const QString ProgramClosed = QStringLiteral("program closed: ");

// Two of the texts end in "when" and make a sentence only once notRun() has added the later event.
// The switch has no default, so a compiler can warn when a new reason lacks its text.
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

// The leading space lets it follow an action directly. Folded lines go on after it with ", 3
// times", which is why isOfClass() looks for it anywhere in the outcome.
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

// Built on the first call and kept for the whole run, so the reference stays valid. A new class
// needs an entry here and a case in isOfClass().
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

// The classes overlap, so a caller may get true for several of them. "program exited with status 3
// " is both Ended and Failed, for example.
bool TEventHistory::isOfClass(const QString &outcome, OutcomeClass outcomeClass)
{
    const auto startsWith = [&outcome](const QString &text) { return outcome.startsWith(text); };
    const QString &programEnd = ProgramEnded;
    switch (outcomeClass) {
    case OutcomeClass::Started:
        return startsWith(Started);
    case OutcomeClass::Failed:
        // A program end counts as failed on a signal or on a status other than 0. The space after
        // the 0 is part of the test, so the text must go on after the number. Ends written with
        // ProgramClosed start differently and do not count as failures, whatever their status.
        return startsWith(CouldNotStart) || startsWith(programEnd + QStringLiteral("ended by signal"))
            || (startsWith(programEnd + QStringLiteral("exited with status "))
                && !startsWith(programEnd + QStringLiteral("exited with status 0 ")));
    case OutcomeClass::Ended:
        return startsWith(programEnd);
    case OutcomeClass::Closed:
        // "close: " from closedLater() does not begin with "closed", so it needs a test of its
        // own.
        return startsWith(Closed) || startsWith(QStringLiteral("close: ")) || startsWith(NothingToClose)
            || startsWith(ProgramClosed);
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

// The part of identityText() before the '#', the same for each occurrence of the event. The 0
// passed in is cut off again with the rest.
QString TEventHistory::eventIdentity(const TEvent &event)
{
    const QString identity = identityText({event, 0});
    return identity.left(identity.indexOf(QLatin1Char('#')));
}

// Hashes the record as its stored bytes and keeps the first 16 hex digits, then adds the
// occurrence, as in "<16 digits>#2". Lines are matched by this text, so a change to the record's
// layout or to the hash parts new lines from old ones.
QString TEventHistory::identityText(const TSchedule::RunIdentity &identity)
{
    TEvent record = identity.record;
    // Works on a copy with the days cleared, so an event keeps its identity when only its days
    // change.
    record.Days.fill(0);
    std::array<uint8_t, TEvent::RecordSize> image{};
    record.writeTo(image);
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char *>(image.data()), qsizetype(image.size())),
        QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(16)) + QLatin1Char('#') + QString::number(identity.occurrence);
}

// The last step for every line but the operator's. The observer hears of the line whatever
// append() returns.
void TEventHistory::write(THistoryLine line)
{
    line.schedule = m_schedule;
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

// A process id of 0 or less means there is no process to name. Both wordings begin with Started,
// so they fall in the same class.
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
    // All three arguments go in with one arg() call, so a "%3" inside a file name is not taken for
    // a place marker.
    write(when, event, QStringLiteral("%1 \"%2\": %3").arg(CouldNotStart, event.FileName.toQString(), reason),
          identity);
}

// Only the prefix depends on closedBySchedule. It decides whether isOfClass() sees a closing or an
// end that may have failed.
void TEventHistory::ended(const QDateTime &when, const QString &dueText, const QString &description,
                          const platform::ProgramEnd &end, const QString &identity, bool closedBySchedule)
{
    write(when, dueText, description, (closedBySchedule ? ProgramClosed : ProgramEnded) + end.text(), identity);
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

// The later event completes the reasons that end in "when", giving for example: did not run: its
// program was still running when "Backup" came due at 12:30:00.
void TEventHistory::notRun(const QDateTime &when, const TEvent &event, TSchedule::MissReason reason,
                           const QString &identity, const QString &later, const QDateTime &laterDue)
{
    QString why = missText(reason);
    // Null means there is no later event; a description that is empty but not null is still
    // quoted.
    if (!later.isNull())
        why += QStringLiteral(" \"%1\" came due at %2").arg(later, laterDue.time().toString(QStringLiteral("HH:mm:ss")));
    write(when, event, QStringLiteral("did not run: ") + why, identity);
}

// This wording and that of heldOver() hold both "did not run" and " by the operator", so such
// lines are in the classes NotRun and Operator.
void TEventHistory::skippedOnce(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, QStringLiteral("did not run: skipped once by the operator"), identity);
}

void TEventHistory::heldOver(const QDateTime &when, const TEvent &event, const QString &identity)
{
    write(when, event, QStringLiteral("did not run: it is held by the operator"), identity);
}

// Belongs to no event, so the due time, description and identity stay empty.
void TEventHistory::error(const QDateTime &when, const QString &message)
{
    write(when, QString(), QString(), QStringLiteral("error: ") + message, QString());
}

namespace {

// A fold that could not replace its line (another client's came after it)
// starts a new one at most this often; meanwhile it counts.
constexpr qint64 NewFoldedLineAfterMs = 5000;

// A client quiet this long has nothing left to fold into.
constexpr qint64 FoldWindowMs = 1000;

bool withinFoldWindow(const QDateTime &from, const QDateTime &to)
{
    // 999 ms is inside the window and 1000 ms is not. A negative span, after the clock was set
    // back, counts as outside.
    const qint64 ms = from.msecsTo(to);
    return ms >= 0 && ms < FoldWindowMs;
}

// Two calls that name no event are equal here, as all three texts are empty in both.
bool sameEventNamed(const THistoryLine &a, const THistoryLine &b)
{
    return a.identity == b.identity && a.dueText == b.dueText && a.description == b.description;
}

} // namespace

// A call folds only within a second of the client's last one, and then for either of two reasons:
// it repeats the same single action on the same event, or the client has made more than
// FoldAfterCalls calls within the window. byOperator() adds the present call to recentCalls first,
// so it is counted here.
bool TEventHistory::foldsInto(const OperatorClient &client, const THistoryLine &line, const QString &action) const
{
    if (!client.last || !withinFoldWindow(client.last->lastCall, line.when))
        return false;
    const OperatorLine &last = *client.last;
    const bool repeated = last.actions == QStringList{action} && last.oneEvent && sameEventNamed(last.line, line);
    return repeated || int(client.recentCalls.size()) > FoldAfterCalls;
}

// The calls a folded line counts and the file does not show yet go on a
// line of their own, at the moment of the last of them.
bool TEventHistory::appendOperatorLine(const QString &client, const THistoryLine &line)
{
    // fold() may rewrite the last line only while this names its own client.
    m_lastOperatorClient = client;
    return m_log.append(line, THistoryLog::Share::Operator);
}

// Starts a new line for the calls not yet in the file. Callers make sure that count is greater
// than written.
void TEventHistory::appendFolded(const QString &client, OperatorLine &folded, const QDateTime &when)
{
    // From here on the count covers the new line alone: with 12 calls counted and 9 written, it
    // says "3 times".
    folded.count -= folded.written;
    folded.line.when = folded.lastCall;
    folded.line.outcome = folded.actions.join(QStringLiteral(", ")) + ByTheOperator
                        + (folded.count > 1 ? QStringLiteral(", %1 times").arg(folded.count) : QString());
    // If the append fails, written becomes 0 and the calls stay pending for a later attempt.
    folded.written = appendOperatorLine(client, folded.line) ? folded.count : 0;
    // Set after a failure as well, so fold() waits its interval before it tries again.
    folded.writtenAt = when;
}

// Counts the call, then tries to show it by rewriting the client's last line in place, and only
// failing that by a new line. The observer is not told of folded calls.
void TEventHistory::fold(const QString &client, OperatorLine &folded, const THistoryLine &line,
                         const QString &action)
{
    ++folded.count;
    folded.lastCall = line.when;
    if (!folded.actions.contains(action))
        folded.actions << action;
    // Once cleared, oneEvent stays false for this folded line, and further calls join it only
    // through the client's call rate.
    if (folded.oneEvent && !sameEventNamed(folded.line, line)) {
        // Calls on several events: the line names none of them.
        folded.oneEvent = false;
        folded.line.dueText.clear();
        folded.line.description.clear();
        folded.line.identity.clear();
    }
    // A copy, so that folded.line changes only when the file has. It keeps the time of the line it
    // replaces; lastCall holds that of the newest call.
    THistoryLine replaced = folded.line;
    replaced.outcome = folded.actions.join(QStringLiteral(", ")) + ByTheOperator
                     + QStringLiteral(", %1 times").arg(folded.count);
    // Only the client's own line, still the last of the file.
    if (m_lastOperatorClient == client && m_log.replaceLast(replaced, THistoryLog::Share::Operator)) {
        folded.line = replaced;
        // Nothing is pending now. writtenAt is left alone, as it tells when the line was appended
        // and not when it was last rewritten.
        folded.written = folded.count;
        return;
    }
    // With a line appended at 12:00:00, a call at 12:00:03 is only counted, and one at 12:00:05
    // brings a new line. After the clock was set back the span is negative and the line is written
    // at once.
    const qint64 sinceWritten = folded.writtenAt.msecsTo(line.when);
    if (sinceWritten >= 0 && sinceWritten < NewFoldedLineAfterMs)
        return; // counted; a later line shows it
    // Another client's line lies after it now.
    appendFolded(client, folded, line.when);
}

// Pending counts live in memory only, so they must reach the file before the launcher ends.
void TEventHistory::writePendingFolds()
{
    for (auto &[name, client] : m_operatorClients)
        if (client.last && client.last->count > client.last->written)
            appendFolded(name, *client.last, client.last->lastCall);
}

// Does nothing up to 64 clients. Beyond that it drops those without a call in the last second;
// busy ones stay, even if that leaves more than 64.
void TEventHistory::forgetQuietClients(const QDateTime &now)
{
    // Bounded, however many clients come and go.
    constexpr size_t Remembered = 64;
    if (m_operatorClients.size() <= Remembered)
        return;
    for (auto it = m_operatorClients.begin(); it != m_operatorClients.end();) {
        std::optional<OperatorLine> &last = it->second.last;
        if (last && withinFoldWindow(last->lastCall, now)) {
            ++it;
            continue;
        }
        // Erasing the client would lose the calls not yet written, so they go to the file first.
        if (last && last->count > last->written)
            appendFolded(it->first, *last, last->lastCall);
        it = m_operatorClients.erase(it);
    }
}

// Writes a call on a line of its own or folds it into the client's last one. The event may be null
// when the action concerns none.
void TEventHistory::byOperator(const QDateTime &when, const TEvent *event, const QString &action,
                               const QString &identity, const QString &client)
{
    THistoryLine line;
    line.when = when;
    // Set here because operator lines do not pass through write().
    line.schedule = m_schedule;
    line.identity = identity;
    if (event) {
        line.dueText = eventTimeText(*event);
        line.description = event->Desc.toQString();
    }
    // Must come before the lookup below: it may erase this very client, and a reference taken
    // earlier would dangle.
    forgetQuietClients(when);
    OperatorClient &caller = m_operatorClients[client];
    // Also drops calls dated later than this one, which a clock set back leaves behind.
    std::erase_if(caller.recentCalls, [&when](const QDateTime &t) { return !withinFoldWindow(t, when); });
    caller.recentCalls.push_back(when);
    // One more than FoldAfterCalls is all foldsInto() needs to see the limit passed. Each call
    // adds a single entry, so removing the oldest is enough.
    if (caller.recentCalls.size() > size_t(FoldAfterCalls) + 1)
        caller.recentCalls.erase(caller.recentCalls.begin());
    // A loop of calls must not fill the files with its lines.
    if (foldsInto(caller, line, action)) {
        fold(client, *caller.last, line, action);
        return;
    }
    // The counted calls came earlier, so their line goes first; the assignment to caller.last
    // below would discard them.
    if (caller.last && caller.last->count > caller.last->written)
        appendFolded(client, *caller.last, when);
    line.outcome = action + ByTheOperator;
    appendOperatorLine(client, line);
    if (m_observer)
        m_observer(line.when, line.dueText, line.description, line.outcome);
    // Starts a new group of one call with nothing pending, which the client's next calls may fold
    // into.
    caller.last = OperatorLine{line, {action}, true, 1, 1, when, when};
}

void TEventHistory::launcherStarted(const QDateTime &when, const QString &version, qint64 processId)
{
    write(when, QString(), QString(), QStringLiteral("%1 (version %2, process %3)").arg(LauncherStarted, version)
                                          .arg(processId), QString());
}

// The signal number is used only for Stop::Signal and the words only for Stop::DisplayBroke.
void TEventHistory::launcherStopped(const QDateTime &when, Stop how, int signal, const QString &words)
{
    // Before the stop line, so that the operators' last calls stand above it in the file.
    writePendingFolds();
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

// A line without a schedule, or a history that has none set, matches anything; only two different
// names keep a line out.
bool TEventHistory::isOurs(const THistoryLine &line) const
{
    return line.schedule.isEmpty() || m_schedule.isEmpty() || line.schedule == m_schedule;
}

// The time of the newest line of this schedule, or an invalid time when there is none.
QDateTime TEventHistory::lastWritten() const
{
    QDateTime last;
    try {
        m_log.visitNewestFirst([&](const QString &text) {
            const auto line = THistoryLine::parse(text);
            if (line && isOurs(*line))
                last = line->when;
            // True goes on to the next older line, so lines that do not parse or belong to another
            // schedule are passed over.
            return !last.isValid();
        });
    } catch (const EInOutError &) {
    }
    // After a read error this is whatever was found before it, possibly nothing.
    return last;
}

// Takes the last lines of the log whichever schedule they belong to; isOurs() is not asked.
QStringList TEventHistory::newestFirst(int count) const
{
    QStringList lines;
    try {
        lines = m_log.lastLines(count);
    } catch (const EInOutError &e) {
        // The error text takes the place of the lines, so whoever shows the list shows the reason
        // too.
        return {QString::fromStdString(e.what())};
    }
    std::reverse(lines.begin(), lines.end());
    for (QString &line : lines)
        line = THistoryLine::shownAs(line);
    return lines;
}
