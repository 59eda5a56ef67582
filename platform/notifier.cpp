#include "notifier.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QVariantMap>
#include <algorithm>

namespace platform {

namespace {
constexpr int kServiceTimeoutMs = 5000;
constexpr int kDefaultExpiry = -1; // the service decides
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

QMessageBox *Notifier::fallbackWindow() const
{
    return m_fallback;
}

void Notifier::notify(const QString &summary, const QString &body, const QString &replaceKey)
{
    const Notice notice {summary, body, replaceKey, Clock::now()};
    if (!m_bus.isConnected()) {
        showFallback(notice);
        return;
    }
    if (!replaceKey.isEmpty()) {
        Sent &sent = m_sent[replaceKey];
        // Sent once the id of the one it replaces is known; a later one
        // with the same key replaces it in turn.
        if (sent.answerPending) {
            sent.waiting = notice;
            return;
        }
        sent.answerPending = true;
    }
    sendToService(notice);
}

void Notifier::sendToService(const Notice &notice)
{
    const auto known = m_sent.find(notice.key);
    const uint replacesId = notice.key.isEmpty() || known == m_sent.end() ? 0 : known->second.id;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << replacesId << QString() << notice.summary << notice.body
         << QStringList() << QVariantMap() << kDefaultExpiry;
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
        emit shown(true);
    else
        showFallback(notice);
    if (notice.key.isEmpty())
        return;
    Sent &sent = m_sent[notice.key];
    if (id)
        sent.id = *id;
    sent.answerPending = false;
    if (sent.waiting) {
        const Notice next = *sent.waiting;
        sent.waiting.reset();
        sent.answerPending = true;
        sendToService(next);
    }
}

void Notifier::showFallback(const Notice &notice)
{
    if (!notice.key.isEmpty())
        std::erase_if(m_notices, [&](const Notice &n) { return n.key == notice.key; });
    m_notices.push_front(notice);
    if (m_notices.size() > size_t(kMaxNotices))
        m_notices.resize(kMaxNotices);

    if (!m_fallback) {
        auto *box = new QMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setModal(false);
        // A notice is the operator's own text, or a file name: never markup.
        box->setTextFormat(Qt::PlainText);
        // Closed by the operator: what it listed has been seen.
        connect(box, &QObject::destroyed, this, [this] { m_notices.clear(); });
        m_fallback = box;
    }
    m_fallback->setWindowTitle(notice.summary);
    m_fallback->setText(fallbackText());
    m_fallback->show();
    m_fallback->raise();
    emit shown(false);
}

// One line per notice, newest first, each with the time it came; the
// summary only where it differs from the newest one's, which is the title.
QString Notifier::fallbackText() const
{
    QStringList lines;
    const QString &title = m_notices.front().summary;
    for (const Notice &n : m_notices) {
        QString line = n.at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ");
        if (n.summary != title)
            line += n.summary + QStringLiteral(": ");
        lines << line + n.body;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace platform
