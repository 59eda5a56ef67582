#pragma once

#include <QDBusConnection>
#include <QObject>

namespace platform {

// Asks systemd-logind to restart the machine. The call is asynchronous and
// may wait for the operator to authorise it; a refusal, an error or a missing
// logind only leaves a warning, and the launcher goes on.
class LogindRestarter : public QObject
{
    Q_OBJECT

public:
    // The system bus unless a test hands in a private one.
    explicit LogindRestarter(QObject *parent = nullptr);
    explicit LogindRestarter(const QDBusConnection &bus, QObject *parent = nullptr);

    void reboot();

signals:
    // logind's answer arrived (or the request could not be sent), with what
    // it said in words.
    void answered(bool accepted, const QString &detail);

private:
    QDBusConnection m_bus;
};

} // namespace platform
