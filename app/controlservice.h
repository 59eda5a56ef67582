#pragma once

#include "app/controlendpoint.h"
#include "app/controlinterface.h"
#include "core/launcher.h"
#include "core/runtable.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class QDateTime;
class TLauncherWindow;

// What the launcher answers of the schedule, as the window shows it: the
// next event, and today's rows with the current one marked.
ControlStatus statusOf(const TLauncher &launcher);
ControlRows rowsOf(const TLauncher &launcher);

// The launcher's control service on the session bus. Its object on the bus
// (ControlEndpoint) runs in a thread of its own and reads what this service
// keeps ready; what it asks the launcher to do, this service does on the
// launcher's thread, as the window's buttons do. Of the window it asks only
// to come to the front and to open the configuration.
class ControlService : public QObject
{
    Q_OBJECT

public:
    enum class Registration { Registered, NameTaken, Failed };

    explicit ControlService(const QString &dataPath, QObject *parent = nullptr);
    ~ControlService() override;

    // Exports the object and takes this schedule's name; NameTaken when
    // another launcher of the schedule has it. Also queues for the common name.
    // When the connection breaks, a new one comes from reconnect (by default
    // the session bus), at most once every few seconds, and takes both names
    // back.
    Registration registerOn(const QDBusConnection &bus, std::function<QDBusConnection()> reconnect = {});
    QString registrationError() const { return m_registrationError; }
    QString busName() const { return m_busName; }

    // The launcher and its window, once the window is shown. Until then
    // calls are answered with ErrorStarting, and an activation is kept for
    // it; detach() before they go.
    void attach(TLauncher *launcher, TLauncherWindow *window);
    void detach();

    // An action the bus asked for, on the launcher's thread: empty when done,
    // else the error to answer.
    struct Refusal
    {
        QString error, text;
    };
    // token: the activation token a second start brought (Activate only);
    // client: the caller's name on the bus, for the history.
    Refusal carryOut(ControlAction action, const QString &argument, const QString &token = {},
                     const QString &client = {});

private:
    Refusal refusalBeforeWindow() const;
    Refusal refusalWhileDialogOpen() const;
    Refusal activate(const QString &argument);
    Refusal outOfTurn(ControlAction action, const QString &event, const QString &client);
    static bool configurationShowing();
    void raiseWindow();
    void configureLater();

    void refreshLater();
    void refresh();
    void announce(const ControlSnapshot &before, const ControlSnapshot &now);
    void sendOutcome(const QDateTime &when, const QString &description, const QString &outcome);
    bool takeNames(QDBusConnection &bus);
    void watchConnection();

private slots:
    void checkConnection();

private:

    QString m_dataPath;
    QString m_busName;
    QString m_registrationError;
    QDBusConnection m_bus;
    std::function<QDBusConnection()> m_reconnect;
    QTimer m_connectionCheck;
    QThread m_thread;
    ControlEndpoint *m_endpoint; // lives in m_thread, deleted when it ends
    std::shared_ptr<const ControlSnapshot> m_snapshot;
    // Today's rows as texts, made once per listing.
    ControlRows m_rowTexts;
    // The newest outcome of each event, from the history and as written.
    LastRuns m_lastRuns;
    bool m_rowsStale = true;
    bool m_refreshQueued = false;
    // The launcher ends with its window, first: while it is there, so is
    // the window.
    QPointer<TLauncher> m_launcher;
    TLauncherWindow *m_window = nullptr;
    QList<QMetaObject::Connection> m_launcherConnections;
    bool m_attached = false;
    bool m_pendingActivate = false;
    bool m_pendingConfigure = false;
    // The second start's activation token, until a window takes it.
    QString m_activationToken;
};
