#pragma once

// What the launcher writes to its history, each outcome in plain words, and
// what it reads back: when the launcher last wrote.

#include "core/schedule.h"
#include "store/historylog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace platform {
struct CloseOutcome;
struct ProgramEnd;
} // namespace platform

class TEventHistory
{
public:
    // The classes of outcome a query asks for, each with the outcome texts
    // that belong to it; a line may be of more than one (a failed program
    // has ended as well).
    enum class OutcomeClass {
        Started,      // "started"
        Failed,       // "could not start", a program that exited with a status other than 0 or by a signal
        Ended,        // "program …": a launched program's end
        Closed,       // "closed", "close: …", "nothing to close", "program closed: …"
        NotRun,       // "did not run: …"
        Operator,     // "… by the operator" (Skip, Hold, Run)
        Notification, // "notification shown"
        Restart,      // "restart asked for", "restart: …"
        Maintenance,  // "maintenance: nothing to do"
        Exit,         // "exit: the launcher ends"
        Launcher,     // "launcher started", "launcher stopped: …"
    };
    struct OutcomeClassName
    {
        OutcomeClass outcomeClass;
        const char *name; // as --outcome takes it
    };
    static const std::vector<OutcomeClassName> &outcomeClassNames();
    static bool isOfClass(const QString &outcome, OutcomeClass outcomeClass);

    // How the launcher came to stop.
    enum class Stop { CloseBox, ExitEvent, Signal, DisplayBroke };

    // The identity a line carries for a listed row: a hash of its record
    // without the weekdays, "#", its place among identical rows.
    static QString identityText(const TSchedule::RunIdentity &identity);
    // An event's identity wherever it is listed: the hash of its record
    // without the weekdays (identityText without the place).
    static QString eventIdentity(const TEvent &event);

    explicit TEventHistory(const QString &path = THistoryLog::defaultPath());

    // Told once when the history cannot be written; the schedule goes on.
    void setFailureReport(std::function<void(const QString &message)> report);
    // Told of every outcome as it is written (or would have been, when the
    // file cannot be written).
    using Observer = std::function<void(const QDateTime &when, const QString &dueText, const QString &description,
                                        const QString &outcome)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    // The schedule's key (platform::InstanceLock::keyFor): written in every
    // line from then on, and lines of other schedules are not this one's.
    void setSchedule(const QString &key) { m_schedule = key; }

    // The identity, where given, is identityText's of the event's row.
    void started(const QDateTime &when, const TEvent &event, qint64 processId, const QString &identity = {});
    void couldNotStart(const QDateTime &when, const TEvent &event, const QString &reason,
                       const QString &identity = {});
    // closedBySchedule: a close event of the schedule ended it, which is no
    // failure whatever its status ("program closed: ended by signal 15 ...").
    void ended(const QDateTime &when, const QString &dueText, const QString &description,
               const platform::ProgramEnd &end, const QString &identity = {}, bool closedBySchedule = false);
    void closed(const QDateTime &when, const TEvent &event, const platform::CloseOutcome &outcome,
                const QString &identity = {});
    void closedLater(const QDateTime &when, const QString &dueText, const QString &description,
                     const platform::CloseOutcome &outcome, const QString &identity = {});
    void nothingToClose(const QDateTime &when, const TEvent &event, const QString &identity = {});
    void restartAsked(const QDateTime &when, const TEvent &event, const QString &identity = {});
    void restartAnswered(const QDateTime &when, const QString &dueText, const QString &description,
                         const QString &answer, const QString &identity = {});
    void notificationShown(const QDateTime &when, const TEvent &event, const QString &identity = {});
    void maintenance(const QDateTime &when, const TEvent &event, const QString &identity = {});
    void exited(const QDateTime &when, const TEvent &event, const QString &identity = {});
    // later: the row that came due while this one waited, and when.
    void notRun(const QDateTime &when, const TEvent &event, TSchedule::MissReason reason,
                const QString &identity = {}, const QString &later = QString(), const QDateTime &laterDue = QDateTime());
    // Its run was passed over, as the operator asked.
    void skippedOnce(const QDateTime &when, const TEvent &event, const QString &identity = {});
    // It came due while the operator held it.
    void heldOver(const QDateTime &when, const TEvent &event, const QString &identity = {});
    // Skip, Hold and Run; the event is the next one at that moment, if any.
    // client: who asked (the caller's name on the bus; empty for the window).
    // Written to the operator's share of the files. A call under a second
    // after the client's last one folds into that line, which counts it
    // ("Hold by the operator, 12 times"; "Hold, Run by the operator, 400
    // times"), when it is the same action on the same event, or when the
    // client has made more than FoldAfterCalls calls in the last second.
    static constexpr int FoldAfterCalls = 3;
    void byOperator(const QDateTime &when, const TEvent *event, const QString &action,
                    const QString &identity = {}, const QString &client = {});
    // An error the operator was shown (a file that cannot be read or saved).
    void error(const QDateTime &when, const QString &message);
    // The launcher's own start, and its stop with how it came (the signal's
    // number for Stop::Signal; for Stop::DisplayBroke, the display server's
    // or its library's words, where there are any).
    void launcherStarted(const QDateTime &when, const QString &version, qint64 processId);
    void launcherStopped(const QDateTime &when, Stop how, int signal = 0, const QString &words = QString());
    // A way to the desktop's windows went down or came back.
    void windowRoute(const QDateTime &when, const QString &text);

    // When the newest line of this schedule was written; invalid when there is none.
    QDateTime lastWritten() const;
    QString path() const { return m_log.path(); }
    // The newest lines first, each safe to show (THistoryLine::shownAs).
    QStringList newestFirst(int count) const;

private:
    void write(const QDateTime &when, const QString &dueText, const QString &description, const QString &outcome,
               const QString &identity);
    void write(const QDateTime &when, const TEvent &event, const QString &outcome, const QString &identity);
    void write(THistoryLine line);
    bool isOurs(const THistoryLine &line) const;

    // A client's operator line written last, which later calls may fold
    // into, and the moments of its calls in the last second.
    struct OperatorLine
    {
        THistoryLine line;
        QStringList actions; // in the order they came
        bool oneEvent = true; // every call it counts named the same event
        qint64 count = 0;     // the calls it counts, those not yet written too
        qint64 written = 0;   // of them, those the file shows
        QDateTime lastCall;
        QDateTime writtenAt;  // when the line was last appended
    };
    struct OperatorClient
    {
        std::optional<OperatorLine> last;
        std::vector<QDateTime> recentCalls;
    };
    bool foldsInto(const OperatorClient &client, const THistoryLine &line, const QString &action) const;
    void fold(const QString &client, OperatorLine &folded, const THistoryLine &line, const QString &action);
    void appendFolded(const QString &client, OperatorLine &folded, const QDateTime &when);
    bool appendOperatorLine(const QString &client, const THistoryLine &line);
    void writePendingFolds();
    void forgetQuietClients(const QDateTime &now);

    THistoryLog m_log;
    QString m_schedule;
    std::map<QString, OperatorClient> m_operatorClients;
    // Whose line this history wrote last to the operator's share.
    std::optional<QString> m_lastOperatorClient;
    Observer m_observer;
};
