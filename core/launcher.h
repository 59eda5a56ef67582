#pragma once

// The launcher beneath the window: it owns the schedule, the history writer
// and the programs it launched, carries out events through the desktop, and
// has one entry for the clock's tick. It has no widget: the main window shows
// what it answers and says what changed by its signals; the control service
// on the bus asks it the same.

#include "core/eventhistory.h"
#include "core/heartbeat.h"
#include "core/proghandle.h"
#include "core/runrecord.h"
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
        // When the machine last booted; empty: the system's (platform::bootTime).
        std::function<QDateTime()> bootTime;
        // The schedule's file (empty: the table is filled by hand, as tests
        // do) and the settings file an accepted edit writes and the held
        // events are kept in (empty: the settings directory's QmLaunch.ini).
        QString dataPath;
        QString settingsPath;
        // Off, nothing ticks but calls of beat() and tick(): tests set the time.
        bool heartbeat = true;
    };

    explicit TLauncher(const Options &options, QObject *parent = nullptr);
    ~TLauncher() override;

    // The event table, in the split shape while the schedule runs, in the
    // stored shape while it is edited (and after an accepted edit).
    TEventArray &table() { return *m_table; }
    const TEventArray &table() const { return *m_table; }
    // The schedule's file as stored, one entry per record, as last read or
    // saved: what the bus lists.
    const TEventArray &storedEvents() const { return m_stored; }

    // Start-up at this moment: the catch-up of forced events counts from it,
    // and the heartbeat begins.
    void start(const QDateTime &now);
    // The schedule runs (holds when it has no events), going on from where
    // the clock stands and from what ran before this start today.
    void beginRunning(const QDateTime &now);
    bool hasBegun() const { return m_begun; }

    // Reads the schedule's file in the split shape and lists today. An error
    // reading it (EInOutError) goes to the caller; what was read is listed.
    void readSchedule(const QDateTime &now);

    // The edit of the schedule, as the configuration dialog makes it: begin
    // holds the schedule and reads the file in the stored shape for the
    // dialog to edit; then exactly one of accept (the table and the options
    // are saved) or cancel (the file is read again). Either lists today and,
    // unless HoldConfig holds it, runs again. A failed read or save ends the
    // edit on hold and goes to the caller.
    struct EditedOptions
    {
        bool hold = false;
        bool resumeByClock = false;
        QString quarnPath;
    };
    TEventArray &beginEdit(const QDateTime &now);
    void acceptEdit(const QDateTime &now, const EditedOptions &options);
    void cancelEdit(const QDateTime &now);
    // The dialog failed before it could end: the edit ends on hold.
    void abandonEdit(const QDateTime &now);
    bool isEditing() const { return m_configuring; }
    // The file was replaced from outside (an import): taken as an accepted
    // edit is, the current event staying current.
    void reload(const QDateTime &now);

    // The launcher stops: the history says how, once (words: what the
    // display said, for Stop::DisplayBroke).
    void stopped(const QDateTime &now, TEventHistory::Stop how, int signal = 0, const QString &words = QString());
    bool hasStopped() const { return m_stopWritten; }

    // Every beat of the heartbeat: tick() at the clock's present moment.
    void beat();
    // A change of day, a jump of the clock, and what is due, in that order.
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

    // Lists today's events of the table as it stands.
    void listToday(const QDateTime &now);

    // The table is edited from begin (held) to end, which lists today and,
    // when the edit completed (accepted and saved, or cancelled) and
    // HoldConfig does not hold it, runs again. Before beginRunning() it is
    // the start-up configuration, after which the schedule begins.
    void beginConfiguration(const QDateTime &now);
    void endConfiguration(const QDateTime &now, bool completed);

    const TSchedule &schedule() const { return m_schedule; }
    const THwndArray &launched() const { return m_hwnds; }
    TEventHistory &history() { return *m_history; }
    const TEventHistory &history() const { return *m_history; }
    bool closing() const { return m_closing; }

signals:
    // What changed by one call into the launcher, said once when it returns,
    // in this order: the listing of today's rows was made anew; rows passed
    // over (their time stays red for the day); the pointer moved; the mode;
    // the next event as the display shows it.
    void listingChanged();
    void rowPassed(int row);
    void currentRowChanged(int row);
    void modeChanged(int16_t mode);
    void nextChanged(const TSchedule::Next &next);
    // A message for the operator that does not stop the schedule.
    void notice(const QString &text);
    // An exit event ran: the launcher ends.
    void exitRequested();
    // An outcome was written to the history.
    void outcomeWritten(const QDateTime &when, const QString &dueText, const QString &description,
                        const QString &outcome);

private:
    // Made on entering a call from outside; on leaving the outermost one it
    // says what changed.
    class Announcement
    {
    public:
        Announcement(TLauncher &launcher, const QDateTime &now);
        ~Announcement();
        Announcement(const Announcement &) = delete;
        Announcement &operator=(const Announcement &) = delete;

    private:
        TLauncher &m_launcher;
        bool m_outermost;
        int m_row;
        int16_t m_mode;
        quint64 m_listing;
    };
    void announceChanges(int rowBefore, int16_t modeBefore, quint64 listingBefore);
    void readDataFile(bool split);
    // The table is about to be replaced or edited: nothing reaches it until
    // it is listed again.
    void unlist();
    void endEditOnHold(const QDateTime &now);
    void readAgainAndEndEdit(const QDateTime &now);
    void showListing(bool complete);
    void relistToday(const QDateTime &now);
    void resumeDay(const QDateTime &now);
    bool mayCatchUp(const TEvent &event, const QDateTime &due) const;
    bool passedUnknown(const QDateTime &due) const;
    void startNewDay(const QDateTime &now);
    void advance(const QDateTime &now);
    // identity: of a row no longer listed; from: the moment the wait-for
    // row below counts from, when it is not the schedule's.
    void writeMiss(const TEvent &event, const TSchedule::Miss &miss, const QDateTime &now,
                   const QString &identity = {}, const QDateTime &from = {});
    void noteInRecord(const QString &identity, TRunRecord::Kind kind, const QDateTime &due, const QDateTime &at,
                      int reason = -1);
    void flushRecord();
    bool bootedSince(const QDateTime &moment) const;
    const QString &identityOfRow(int row) const;
    void noteIdentities();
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

    Options m_options;
    std::unique_ptr<TEventArray> m_table;
    TEventArray m_stored;
    THeartbeat m_heartbeat;
    bool m_begun = false;
    bool m_reportedUnread = false; // records past the limit, said once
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
    // What the next call's announcement says.
    int m_announcing = 0;
    quint64 m_listings = 0;
    std::set<int> m_passedRows;
    std::optional<TSchedule::Next> m_nextShown;
    QDateTime m_now; // the present moment of the call being announced
    // What became of each event on each day, across the launcher's starts.
    TRunRecord m_record;
    bool m_recordFileFound = false;
    bool m_reportedRecordFailure = false;
    // The history identity of each listed row, from row 1.
    std::vector<QString> m_rowIds;
    // What was left of the day when the configuration dialog opened.
    struct LeftOfDay
    {
        TEvent event;
        TSchedule::Miss miss;
        QString identity;
    };
    std::vector<LeftOfDay> m_dayLeftAtConfiguration;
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
