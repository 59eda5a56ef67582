/*
 * Sends logind's Reboot call over the system bus and reports the outcome through answered. reboot
 * returns without waiting for the reply, and answered comes later from the event loop on every
 * path, so a loop has to run.
 */
#include "logindrestarter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

namespace {
// Long enough for a password prompt to be answered.
constexpr int kAuthorisationTimeoutMs = 10 * 60 * 1000;
} // namespace

LogindRestarter::LogindRestarter(QObject *parent)
    : LogindRestarter(QDBusConnection::systemBus(), parent)
{
}

LogindRestarter::LogindRestarter(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void LogindRestarter::reboot()
{
    if (!m_bus.isConnected()) {
        const QString detail = QStringLiteral("no system bus (%1)").arg(m_bus.lastError().message());
        qWarning("Cannot restart: %s.", qPrintable(detail));
        // Queued so that answered arrives after reboot has returned, as it does for a real reply;
        // with this as context, the call is dropped if the restarter is destroyed first.
        QMetaObject::invokeMethod(this, [this, detail] { emit answered(false, detail); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Reboot"));
    call << true; // interactive: polkit may ask the operator
    call.setInteractiveAuthorizationAllowed(true);
    // The explicit timeout matters because the usual D-Bus default of some 25 seconds would cut a
    // password prompt short. Running out of time arrives as an error reply, hence as
    // answered(false).
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAuthorisationTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<> reply = *w;
        w->deleteLater();
        if (reply.isError())
            qWarning("The restart was refused: %s", qPrintable(reply.error().message()));
        emit answered(!reply.isError(), reply.isError() ? QStringLiteral("%1 (%2)").arg(reply.error().message(),
                                                                                       reply.error().name())
                                                        : QStringLiteral("logind accepted the restart"));
    });
}

} // namespace platform
