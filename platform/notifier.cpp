/*
 * Sends notices to the desktop's notification service and remembers, for each replaceKey, the id
 * the service gave. notify either sends a notice or parks it while a call with the same key is
 * unanswered; serviceAnswered then stores the id and sends the parked one. Notices without a key
 * skip this bookkeeping and may overlap.
 */
#include "notifier.h"

#include "platform/clock.h"
#include "platform/programicon.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace platform {

namespace {
constexpr int kServiceTimeoutMs = 5000;
constexpr int kDefaultExpiry = -1; // the service decides
constexpr uchar kCriticalUrgency = 2;
} // namespace

Notifier::Notifier(QObject *parent)
    : Notifier(QDBusConnection::sessionBus(), parent)
{
}

Notifier::Notifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

Notifier::~Notifier() = default;

void Notifier::notify(Notice notice)
{
    notice.at = Clock::now();
    // Here notDelivered is emitted before notify returns, while a failed call reports it later.
    if (!m_bus.isConnected()) {
        emit notDelivered(notice);
        return;
    }
    if (!notice.replaceKey.isEmpty()) {
        Sent &sent = m_sent[notice.replaceKey];
        // Sent once the id of the one it replaces is known; a later one
        // with the same key replaces it in turn.
        if (sent.answerPending) {
            // The newest notice wins: if A is unanswered and B, then C arrive, C overwrites B, and
            // B gets neither signal.
            sent.waiting = notice;
            return;
        }
        sent.answerPending = true;
    }
    sendToService(notice);
}

void Notifier::sendToService(const Notice &notice)
{
    const auto known = m_sent.find(notice.replaceKey);
    // An id of 0 asks the service for a new notice; it is also used while no call with this key
    // has succeeded.
    const uint replacesId = notice.replaceKey.isEmpty() || known == m_sent.end() ? 0 : known->second.id;
    QVariantMap hints {{QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntry)}};
    QString icon;
    if (notice.urgency == Notice::Urgency::Critical) {
        // The urgency hint has to travel as a D-Bus byte, which is what Qt makes of a uchar; an
        // int would go out as another type.
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(kCriticalUrgency)));
        icon = programIcon(notice.program);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << replacesId << icon << notice.summary << notice.body
         << QStringList() << hints << kDefaultExpiry;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        serviceAnswered(notice, reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
    });
}

void Notifier::serviceAnswered(const Notice &notice, std::optional<uint> id)
{
    if (id)
        emit delivered();
    else
        emit notDelivered(notice);
    if (notice.replaceKey.isEmpty())
        return;
    // answerPending is still true during the signals above, so a slot that calls notify with the
    // same key parks its notice, and it is sent below.
    Sent &sent = m_sent[notice.replaceKey];
    // After an error the old id stays, so the next notice still replaces the last one shown.
    if (id)
        sent.id = *id;
    sent.answerPending = false;
    if (sent.waiting) {
        // Copied out before reset() destroys the parked notice.
        const Notice next = *sent.waiting;
        sent.waiting.reset();
        sent.answerPending = true;
        sendToService(next);
    }
}

} // namespace platform
