#include "controlendpoint.h"

#include "app/controlservice.h"
#include "controladaptor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <QElapsedTimer>

#include <dlfcn.h>
#include <malloc.h>

namespace {

// Quiet this long after the last query, the heap gives back what a flood of
// answers left free.
constexpr int TrimAfterMs = 1000;

// A loop of calls that the launcher's own thread must carry out may not
// stand between it and its tick: past this many waiting, one is refused.
constexpr int MaxWaitingActions = 64;

// Large answers: how many may wait for one caller and for all, how long one
// slice of answering runs before the thread looks at new calls, and how much
// already answered may wait to go out before the next is made.
constexpr size_t MaxQueuedPerCaller = 10000;
constexpr size_t MaxQueued = 50000;
constexpr int AnswerSliceMs = 5;
constexpr long MaxOutgoingBytes = 4L * 1024 * 1024;
constexpr int OutgoingWaitMs = 5;

// What libdbus still holds to send on the connection; 0 where it cannot be
// asked.
long outgoingBytes(const QDBusConnection &bus)
{
    using GetOutgoingSize = long (*)(void *);
    static const auto getOutgoingSize =
        reinterpret_cast<GetOutgoingSize>(dlsym(RTLD_DEFAULT, "dbus_connection_get_outgoing_size"));
    return getOutgoingSize && bus.internalPointer() ? getOutgoingSize(bus.internalPointer()) : 0;
}

QString notRunningText(const ControlSnapshot &snapshot)
{
    return snapshot.state == ControlSnapshot::State::Closing
               ? QStringLiteral("The launcher is closing.")
               : QStringLiteral("The launcher is starting; try again in a moment.");
}

} // namespace

ControlEndpoint::ControlEndpoint(const QString &dataPath, ControlService *service)
    : m_dataPath(dataPath)
    , m_service(service)
    , m_snapshot(std::make_shared<const ControlSnapshot>())
    , m_trim(this)
    , m_answering(this)
{
    new ControlAdaptor(this);
    // Each answer is made in this thread and freed in the bus's; the heap
    // keeps the pages of a flood of them unless told.
    m_trim.setSingleShot(true);
    m_trim.setInterval(TrimAfterMs);
    connect(&m_trim, &QTimer::timeout, this, [] { malloc_trim(0); });
    m_answering.setSingleShot(true);
    connect(&m_answering, &QTimer::timeout, this, &ControlEndpoint::answerQueued);
}

void ControlEndpoint::trimSoon()
{
    m_trim.start();
}

void ControlEndpoint::publish(std::shared_ptr<const ControlSnapshot> snapshot)
{
    const QMutexLocker lock(&m_mutex);
    m_snapshot = std::move(snapshot);
}

std::shared_ptr<const ControlSnapshot> ControlEndpoint::snapshot() const
{
    const QMutexLocker lock(&m_mutex);
    return m_snapshot;
}

QString ControlEndpoint::mode() const
{
    return snapshot()->status.mode;
}

QString ControlEndpoint::next() const
{
    return snapshot()->next;
}

std::shared_ptr<const ControlSnapshot> ControlEndpoint::runningSnapshot()
{
    trimSoon();
    std::shared_ptr<const ControlSnapshot> s = snapshot();
    if (s->state == ControlSnapshot::State::Running)
        return s;
    if (calledFromDBus())
        sendErrorReply(control::ErrorStarting, notRunningText(*s));
    return nullptr;
}

QString ControlEndpoint::Status(QString &description, QString &time, QString &weekday, QString &reason, bool &waiting,
                                QString &due, QStringList &held, bool &nextHeld)
{
    const std::shared_ptr<const ControlSnapshot> s = runningSnapshot();
    if (!s)
        return {};
    description = s->status.description;
    time = s->status.time;
    weekday = s->status.weekday;
    reason = s->status.reason;
    waiting = s->status.waiting;
    due = s->status.due;
    held = s->status.held;
    nextHeld = s->status.nextHeld;
    return s->status.mode;
}

ControlRows ControlEndpoint::Rows()
{
    if (calledFromDBus()) {
        queueQuery(Query::Rows);
        return {};
    }
    const std::shared_ptr<const ControlSnapshot> s = runningSnapshot();
    return s ? s->rows : ControlRows();
}

const QString &ControlSnapshot::eventsJson() const
{
    std::call_once(m_eventsJsonMade, [this] {
        m_eventsJson = QString::fromUtf8(QJsonDocument(runTableJson(events)).toJson(QJsonDocument::Compact));
    });
    return m_eventsJson;
}

const ControlTable &ControlSnapshot::table() const
{
    std::call_once(m_tableMade, [this] {
        const QJsonArray array = runTableJson(events);
        m_table.reserve(array.size());
        for (const QJsonValue &event : array)
            m_table.append(listRowOf(event.toObject()));
    });
    return m_table;
}

QString ControlEndpoint::eventsDocument(const ControlSnapshot &snapshot) const
{
    // The events as the snapshot made them, and the rest as of this call,
    // in the order a JSON document keeps its keys.
    const QJsonObject rest{
        {QStringLiteral("schedule"), m_dataPath},
        {QStringLiteral("time"), isoTime(QDateTime::currentDateTime())},
        {QStringLiteral("mode"), snapshot.status.mode},
    };
    const QString tail = QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact));
    return QStringLiteral("{\"events\":") + snapshot.eventsJson() + QLatin1Char(',') + tail.mid(1);
}

QString ControlEndpoint::Events()
{
    if (calledFromDBus()) {
        queueQuery(Query::Events);
        return {};
    }
    const std::shared_ptr<const ControlSnapshot> s = runningSnapshot();
    return s ? eventsDocument(*s) : QString();
}

ControlTable ControlEndpoint::Table()
{
    if (calledFromDBus()) {
        queueQuery(Query::Table);
        return {};
    }
    const std::shared_ptr<const ControlSnapshot> s = runningSnapshot();
    return s ? s->table() : ControlTable();
}

void ControlEndpoint::queueQuery(Query query)
{
    std::deque<QueuedQuery> &mine = m_queries[message().service()];
    if (mine.size() >= MaxQueuedPerCaller || m_queued >= MaxQueued) {
        const size_t waiting = mine.size() >= MaxQueuedPerCaller ? mine.size() : m_queued;
        if (mine.empty())
            m_queries.erase(message().service());
        sendErrorReply(control::ErrorLimitsExceeded,
                       QStringLiteral("%1 queries wait for their answers already; try again in a moment.").arg(waiting));
        return;
    }
    setDelayedReply(true);
    mine.push_back({message(), connection(), query});
    ++m_queued;
    if (!m_answering.isActive())
        m_answering.start(0);
}

void ControlEndpoint::answerQueued()
{
    QElapsedTimer slice;
    slice.start();
    while (m_queued > 0 && slice.elapsed() < AnswerSliceMs) {
        // The next caller after the one answered last, in turn.
        auto next = m_queries.upper_bound(m_lastAnswered);
        if (next == m_queries.end())
            next = m_queries.begin();
        if (outgoingBytes(next->second.front().bus) > MaxOutgoingBytes) {
            m_answering.start(OutgoingWaitMs);
            return;
        }
        const QueuedQuery queued = std::move(next->second.front());
        next->second.pop_front();
        --m_queued;
        m_lastAnswered = next->first;
        if (next->second.empty())
            m_queries.erase(next);
        answer(queued);
    }
    trimSoon();
    if (m_queued > 0)
        m_answering.start(0);
}

void ControlEndpoint::answer(const QueuedQuery &queued)
{
    const std::shared_ptr<const ControlSnapshot> s = snapshot();
    if (s->state != ControlSnapshot::State::Running) {
        QDBusConnection(queued.bus).send(queued.call.createErrorReply(control::ErrorStarting, notRunningText(*s)));
        return;
    }
    QDBusConnection bus = queued.bus;
    switch (queued.query) {
    case Query::Rows:
        bus.send(queued.call.createReply(QVariant::fromValue(s->rows)));
        break;
    case Query::Events:
        bus.send(queued.call.createReply(eventsDocument(*s)));
        break;
    case Query::Table:
        bus.send(queued.call.createReply(QVariant::fromValue(s->table())));
        break;
    }
}

void ControlEndpoint::handOver(ControlAction action, const QString &argument, const QString &token)
{
    if (!calledFromDBus())
        return;
    // Refused before it goes anywhere: a huge text in the launcher's queue
    // (or its history) helps no one.
    for (const QString *text : {&argument, &token}) {
        if (text->size() > control::MaxArgumentLength) {
            sendErrorReply(control::ErrorInvalidArgs,
                           QStringLiteral("The argument is %1 characters long; the longest taken is %2.")
                               .arg(text->size())
                               .arg(control::MaxArgumentLength));
            return;
        }
    }
    if (*m_waiting >= MaxWaitingActions) {
        sendErrorReply(control::ErrorLimitsExceeded,
                       QStringLiteral("%1 calls wait for the launcher already; try again in a moment.")
                           .arg(MaxWaitingActions));
        return;
    }
    ++*m_waiting;
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    // Dropped with the service when it ends first: the caller's call then
    // fails as with a launcher that closed.
    QMetaObject::invokeMethod(
        m_service.data(),
        [service = m_service, waiting = m_waiting, call, bus, action, argument, token]() mutable {
            --*waiting;
            if (!service)
                return;
            const ControlService::Refusal refusal = service->carryOut(action, argument, token, call.service());
            bus.send(refusal.error.isEmpty() ? call.createReply() : call.createErrorReply(refusal.error, refusal.text));
        },
        Qt::QueuedConnection);
}
