#pragma once

#include "app/controlinterface.h"
#include "core/launcher.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QPointer>

class QDateTime;
class TLauncherWindow;

// What the launcher answers of the schedule, as the window shows it: the
// next event, and today's rows with the current one marked.
ControlStatus statusOf(const TLauncher &launcher, const QDateTime &now);
ControlRows rowsOf(const TLauncher &launcher);

// The launcher's control service on the session bus (the interface of
// org.kestrion.QmLaunch.Control.xml, through the adaptor the build generates
// from it). It asks the launcher, as the window's buttons do; of the window
// only to come to the front and to open the configuration.
class ControlService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(QString Schedule READ schedule)

public:
    enum class Registration { Registered, NameTaken, Failed };

    explicit ControlService(const QString &dataPath, QObject *parent = nullptr);
    ~ControlService() override;

    // Exports the object and takes this schedule's name; NameTaken when
    // another launcher of the schedule has it. Also queues for the common name.
    Registration registerOn(const QDBusConnection &bus);
    QString registrationError() const { return m_registrationError; }
    QString busName() const { return m_busName; }

    // The launcher and its window, once the window is shown. Until then
    // calls are answered with ErrorStarting, and an activation is kept for
    // it; detach() before they go.
    void attach(TLauncher *launcher, TLauncherWindow *window);
    void detach();

    QString schedule() const { return m_dataPath; }

    // The interface's methods.
    QString Status(QString &description, QString &time, QString &weekday, QString &reason, bool &waiting);
    ControlRows Rows();
    void Hold();
    void Run();
    void Skip();
    void Reload();
    void Configure();
    void Activate(const QString &argument);
    void ActivateWithToken(const QString &argument, const QString &token);

private:
    bool refusedBeforeWindow();
    bool refusedWhileDialogOpen();
    void refuse(const QString &error, const QString &text);
    static bool configurationShowing();
    void raiseWindow();
    void configureLater();

    QString m_dataPath;
    QString m_busName;
    QString m_registrationError;
    QDBusConnection m_bus;
    // The launcher ends with its window, first: while it is there, so is
    // the window.
    QPointer<TLauncher> m_launcher;
    TLauncherWindow *m_window = nullptr;
    bool m_attached = false;
    bool m_pendingActivate = false;
    bool m_pendingConfigure = false;
    QString m_activationToken; // for the next raise
};
