#include "notifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMessageBox>
#include <QVariantMap>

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

void Notifier::notify(const QString &summary, const QString &body)
{
    if (!m_bus.isConnected()) {
        showFallback(summary, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << uint(0) << QString() << summary << body
         << QStringList() << QVariantMap() << kDefaultExpiry;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kServiceTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body](QDBusPendingCallWatcher *w) {
                const QDBusPendingReply<uint> reply = *w;
                w->deleteLater();
                if (reply.isError())
                    showFallback(summary, body);
                else
                    emit shown(true);
            });
}

void Notifier::showFallback(const QString &summary, const QString &body)
{
    auto *box = new QMessageBox(QMessageBox::Information, summary, body, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setModal(false);
    box->show();
    m_fallback = box;
    emit shown(false);
}

} // namespace platform
