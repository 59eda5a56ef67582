#pragma once

#include "app/controlinterface.h"
#include "core/runtable.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

class ControlService;

// What the bus may read without waiting for the launcher: made by the
// control service on the launcher's thread whenever the launcher says that
// something changed, and never changed after.
struct ControlSnapshot
{
    enum class State { Starting, Running, Closing };
    State state = State::Starting;
    ControlStatus status;
    ControlRows rows;
    QString next; // the Next property
    // Every stored event with its next and last run.
    std::vector<RunTableEntry> events;

    // The events as the Events document's array, made once, by the first
    // call that asks (on the bus's thread, never the launcher's).
    const QString &eventsJson() const;
    // The same as the lines of the Table answer, made once as well.
    const ControlTable &table() const;

private:
    mutable std::once_flag m_eventsJsonMade;
    mutable QString m_eventsJson;
    mutable std::once_flag m_tableMade;
    mutable ControlTable m_table;
};

// What the bus may ask the launcher to do; carried out on its thread.
enum class ControlAction { Hold, Run, Skip, Reload, Configure, Activate, RunNow, SkipNext, HoldEvent, RunEvent };

// The object on the bus (the interface of org.kestrion.QmLaunch.Control.xml,
// through the adaptor the build generates from it). It lives in a thread of
// its own, so no query waits for the launcher's tick: Status, Rows, Events,
// Table and the properties are answered from the latest snapshot; every
// other call is handed to the control service and answered once the
// launcher has done it. The large answers (Rows, Events, Table) wait in a
// queue for each caller and are answered one caller at a time in turn, a
// slice at a time, while little of what was answered is still on its way
// out: a caller's flood of them holds up neither another caller's call nor
// the launcher, and never piles up its answers in memory.
class ControlEndpoint : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(QString Schedule READ schedule)
    Q_PROPERTY(QString Mode READ mode)
    Q_PROPERTY(QString Next READ next)

public:
    ControlEndpoint(const QString &dataPath, ControlService *service);

    // From any thread.
    void publish(std::shared_ptr<const ControlSnapshot> snapshot);
    std::shared_ptr<const ControlSnapshot> snapshot() const;

    QString schedule() const { return m_dataPath; }
    QString mode() const;
    QString next() const;

    // The interface's methods.
    QString Status(QString &description, QString &time, QString &weekday, QString &reason, bool &waiting,
                   QString &due, QStringList &held, bool &nextHeld);
    ControlRows Rows();
    QString Events();
    ControlTable Table();
    void Hold() { handOver(ControlAction::Hold); }
    void Run() { handOver(ControlAction::Run); }
    void Skip() { handOver(ControlAction::Skip); }
    void Reload() { handOver(ControlAction::Reload); }
    void Configure() { handOver(ControlAction::Configure); }
    void Activate(const QString &argument) { handOver(ControlAction::Activate, argument); }
    void ActivateWithToken(const QString &argument, const QString &token)
    {
        handOver(ControlAction::Activate, argument, token);
    }
    void RunNow(const QString &event) { handOver(ControlAction::RunNow, event); }
    void SkipNext(const QString &event) { handOver(ControlAction::SkipNext, event); }
    void HoldEvent(const QString &event) { handOver(ControlAction::HoldEvent, event); }
    void RunEvent(const QString &event) { handOver(ControlAction::RunEvent, event); }

private:
    enum class Query { Rows, Events, Table };
    struct QueuedQuery
    {
        QDBusMessage call;
        QDBusConnection bus;
        Query query;
    };

    std::shared_ptr<const ControlSnapshot> runningSnapshot();
    void trimSoon();
    void handOver(ControlAction action, const QString &argument = {}, const QString &token = {});
    void queueQuery(Query query);
    void answerQueued();
    void answer(const QueuedQuery &queued);
    QString eventsDocument(const ControlSnapshot &snapshot) const;

    const QString m_dataPath;
    QPointer<ControlService> m_service;
    mutable QMutex m_mutex;
    std::shared_ptr<const ControlSnapshot> m_snapshot;
    QTimer m_trim;
    // The queued queries by caller (its unique name on the bus), the caller
    // answered last, and how many wait in all.
    std::map<QString, std::deque<QueuedQuery>> m_queries;
    QString m_lastAnswered;
    size_t m_queued = 0;
    QTimer m_answering;
    // The actions handed to the launcher and not yet done.
    std::shared_ptr<std::atomic<int>> m_waiting = std::make_shared<std::atomic<int>>(0);
};
