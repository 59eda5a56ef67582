#pragma once

// What the launcher writes to its history, each outcome in plain words, and
// what it reads back: what ran on a day, when the launcher last wrote.

#include "core/schedule.h"
#include "store/historylog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace platform {
struct CloseOutcome;
struct ProgramEnd;
} // namespace platform

class TEventHistory
{
public:
    explicit TEventHistory(const QString &path = THistoryLog::defaultPath());

    // Told once when the history cannot be written; the schedule goes on.
    void setFailureReport(std::function<void(const QString &message)> report);
    // Told of every outcome as it is written (or would have been, when the
    // file cannot be written).
    using Observer = std::function<void(const QDateTime &when, const QString &dueText, const QString &description,
                                        const QString &outcome)>;
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    void started(const QDateTime &when, const TEvent &event, qint64 processId);
    void couldNotStart(const QDateTime &when, const TEvent &event, const QString &reason);
    void ended(const QDateTime &when, const QString &dueText, const QString &description,
               const platform::ProgramEnd &end);
    void closed(const QDateTime &when, const TEvent &event, const platform::CloseOutcome &outcome);
    void closedLater(const QDateTime &when, const QString &dueText, const QString &description,
                     const platform::CloseOutcome &outcome);
    void nothingToClose(const QDateTime &when, const TEvent &event);
    void restartAsked(const QDateTime &when, const TEvent &event);
    void restartAnswered(const QDateTime &when, const QString &dueText, const QString &description,
                         const QString &answer);
    void notificationShown(const QDateTime &when, const TEvent &event);
    void maintenance(const QDateTime &when, const TEvent &event);
    void exited(const QDateTime &when, const TEvent &event);
    // later: the row that came due while this one waited, and when.
    void notRun(const QDateTime &when, const TEvent &event, TSchedule::MissReason reason,
                const QString &later = QString(), const QDateTime &laterDue = QDateTime());
    void notRunDayEnded(const QDateTime &when, const TEvent &event);
    // Its run was passed over, as the operator asked.
    void skippedOnce(const QDateTime &when, const TEvent &event);
    // Skip, Hold and Run; the event is the next one at that moment, if any.
    void byOperator(const QDateTime &when, const TEvent *event, const QString &action);

    // The (due text, description) of each event that ran on a day.
    std::set<std::pair<QString, QString>> ranOn(const QDate &day) const;
    // The same, or nothing when the history cannot be read.
    std::optional<std::set<std::pair<QString, QString>>> ranOnIfReadable(const QDate &day) const;
    QString path() const { return m_log.path(); }
    // When the newest line was written; invalid when there is none.
    QDateTime lastWritten() const;
    // The newest lines first.
    QStringList newestFirst(int count) const;

private:
    void write(const QDateTime &when, const QString &dueText, const QString &description, const QString &outcome);
    void write(const QDateTime &when, const TEvent &event, const QString &outcome);

    THistoryLog m_log;
    Observer m_observer;
};
