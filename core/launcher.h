#pragma once

// The launcher beneath the window: it owns the schedule, the history writer
// and the programs it launched, carries out events through the desktop, and
// has one entry for the clock's tick. It has no widget: the main window shows
// what it answers and says what changed by its signals; the control service
// on the bus asks it the same.

#include "core/eventhistory.h"
#include "core/proghandle.h"
#include "core/schedule.h"
#include "platform/closeoutcome.h"
#include "platform/programend.h"
#include "store/globals.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <memory>
#include <set>

class TLauncher : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString historyPath;  // empty: the state directory's qmlaunch/history.log
        QString noticeTitle;  // the summary of a notify event's notification
        QString scheduleKey;  // names the schedule in the history's lines
        QString version;      // of the program, for the history's start line
        QString settingsPath; // empty: the settings directory's QmLaunch.ini (the held events)
    };

    // The table belongs to the main window; the launcher reads it and never
    // outlives it.
    TLauncher(const TEventArray *table, const Options &options, QObject *parent = nullptr);
    ~TLauncher() override;

    // Start-up at this moment: the catch-up of forced events counts from it.
    void start(const QDateTime &now);
    // The window is shown: the schedule runs (holds when it has no events),
    // going on from where the clock stands.
    void beginRunning(const QDateTime &now);

    // The launcher stops: the history says how, once.
    void stopped(const QDateTime &now, TEventHistory::Stop how, int signal = 0);

    // Every tick of the clock: a change of day, a jump of the clock, and what
    // is due, in that order.
    void tick(const QDateTime &now);

    // Skip, Hold and Run; by the operator (buttons, the bus) they are written
    // to the history first. client: who asked on the bus (empty: the window).
    void skip(const QDateTime &now, bool byOperator = false, const QString &client = {});
    void hold(const QDateTime &now, bool byOperator = false, const QString &client = {});
    void run(const QDateTime &now, bool byOperator = false, const QString &client = {});

    // One event out of turn, by the operator: runNow() carries out the event
    // of a row at once without moving the pointer; skipNext() passes over
    // that row's next run only. False when no such row is listed today.
    bool runNow(int row, const QDateTime &now, const QString &client = {});
    bool skipNext(int row, const QDateTime &now, const QString &client = {});

    // Any event of the schedule out of turn, by its table position.
    bool runNowAt(int position, const QDateTime &now, const QString &client = {});

    // One event held, by the operator: whenever it comes due it is passed
    // over with a line saying so; the rows after it go on. Kept by the
    // event's identity (TEventHistory::eventIdentity) in the settings file,
    // so it stays held across restarts and edits of other events. False
    // when it already was held (or not). Throws EInOutError when the
    // settings cannot be written; it is held (or not) in this run all the same.
    bool holdEvent(int position, const QDateTime &now, const QString &client = {});
    bool releaseEvent(int position, const QDateTime &now, const QString &client = {});
    bool isHeld(const TEvent &event) const;
    // A listed row whose next run the operator skipped.
    bool skipPending(int row) const;

    // The table is about to be replaced or edited: nothing reaches it until
    // listToday().
    void unlist();
    // Lists today's events and shows the next one.
    void listToday(const QDateTime &now);

    // The configuration dialog edits the table: from begin (held) to end,
    // which lists today and, when the dialog completed (accepted and saved,
    // or cancelled) and HoldConfig does not hold it, runs again from the
    // clock. shown: whether the window was shown, else it is a start-up
    // configuration, which goes on from the last run.
    void beginConfiguration(const QDateTime &now);
    void endConfiguration(const QDateTime &now, bool shown, bool completed);
    bool isConfiguring() const { return m_configuring; }

    const TSchedule &schedule() const { return m_schedule; }
    const THwndArray &launched() const { return m_hwnds; }
    TEventHistory &history() { return *m_history; }
    const TEventHistory &history() const { return *m_history; }
    bool closing() const { return m_closing; }

signals:
    // The listing of today's rows was made anew.
    void listingChanged();
    // The pointer moved to another row.
    void currentRowChanged(int row);
    // The next event as the display shows it.
    void nextChanged(const TSchedule::Next &next);
    // A row of today did not run and was passed over; its time stays red
    // until the day's listing is made anew for another day.
    void rowPassed(int row);
    void modeChanged(int16_t mode);
    // A message for the operator that does not stop the schedule.
    void notice(const QString &text);
    // An exit event ran: the launcher ends.
    void exitRequested();
    // An outcome was written to the history.
    void outcomeWritten(const QDateTime &when, const QString &dueText, const QString &description,
                        const QString &outcome);

private:
    void updateNext(const QDateTime &now);
    void showListing(bool complete);
    void relistToday(const QDateTime &now);
    void goOnFromStart(const QDateTime &now);
    void startNewDay(const QDateTime &now);
    bool advance(const QDateTime &now);
    void writeMiss(const TEvent &event, const TSchedule::Miss &miss, const QDateTime &now);
    bool handledFromHistory(const TSchedule::Miss &miss, const QDateTime &now);
    bool bootedSince(const QDateTime &moment) const;
    QString identityOfRow(int row) const;
    void processEvent(const QDateTime &now);
    void moveOn(const QDateTime &now);
    void setMode(int16_t mode, const QDateTime &now);

    // row: the listed row that runs, 0 when the event runs out of turn.
    void carryOut(const TEvent &event, const QDateTime &now, int row = 0);
    void launch(const TEvent &event, const QDateTime &now, int row);
    void closeLaunched(const TEvent &event, const QDateTime &now, const QString &identity);
    void dropEndedPrograms();
    void programFinished(uint16_t instance, const platform::ProgramEnd &end);
    void sessionEnded(uint16_t instance);
    void closeEscalated(uint16_t instance, const platform::CloseOutcome &outcome);
    void rebootAnswered(bool accepted, const QString &detail);
    void reportDamagedTime(int position, const TEvent &event);
    void reportingFailures(const std::function<void()> &body);
    bool passedAsHeld(const TEvent &event, int row, const QDateTime &now);
    QString settingsPath() const;
    void saveHeldEvents() const;

    const TEventArray *m_table;
    Options m_options;
    TSchedule m_schedule;
    std::unique_ptr<TEventHistory> m_history;

    // The programs launched in this run that may still run, oldest first,
    // and what the history says of each.
    THwndArray m_hwnds;
    struct Launched
    {
        QString dueText, description;
        bool closedByUs = false;
        QString identity;
        QString program; // as the event names it
    };
    std::map<uint16_t, Launched> m_launched;
    // The restart event whose answer is awaited.
    Launched m_restartAskedBy;
    // When the last run of the launcher last wrote its history.
    QDateTime m_previousRunEnd;

    std::set<int> m_reportedDamaged;
    // Going on from start-up: what the history says ran today (nothing
    // when it cannot be read).
    bool m_fromStart = false;
    std::optional<TEventHistory::Runs> m_ranBefore;
    bool m_reportedUnreadableHistory = false;
    // What was left of the day when the configuration dialog opened.
    std::vector<std::pair<TEvent, TSchedule::Miss>> m_dayLeftAtConfiguration;
    // The misses written, once per event and day; the rows passed today.
    std::vector<std::pair<TEvent, QDate>> m_missesWritten;
    std::vector<TSchedule::RunIdentity> m_passed;
    QDate m_passedOn;
    // Rows whose next run the operator skipped, by their run identity.
    std::vector<TSchedule::RunIdentity> m_skipOnce;
    // The identities of the events held one at a time.
    std::set<QString> m_heldEvents;
    bool m_closing = false;
    bool m_stopWritten = false;
    bool m_configuring = false;
    QDateTime m_configurationOpened;
    bool m_reportedOverflow = false;
};
