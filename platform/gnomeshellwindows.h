#pragma once

#include "platform/windowdirectory.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QHash>
#include <memory>

class QDBusMessage;

namespace platform {

// Native windows on GNOME Shell, which offers clients no protocol for other
// programs' windows, through the small extension of our own that the shell
// runs (gnome-shell/): a D-Bus object on the shell's own connection lists
// the windows of a process session the launcher started, with their pids,
// and closes (as the title bar's button does), minimises, maximises and
// activates them. The shell checks who calls; we trust only the owner of
// org.gnome.Shell. While the extension is off, nothing is reachable and
// missingRoute() says how to switch it on; it is asked again now and then.
class GnomeShellWindows : public WindowDirectory
{
    Q_OBJECT

public:
    // Null unless GNOME Shell owns its name on the session bus.
    static std::unique_ptr<GnomeShellWindows> connectToShell();
    // Tests: a shell (or a stand-in) on a bus of their own.
    explicit GnomeShellWindows(const QDBusConnection &bus, QObject *parent = nullptr);
    ~GnomeShellWindows() override;

    QString name() const override;
    Capabilities capabilities() const override;
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;
    QString missingRoute() const override;

    // Our own window with this title (else our first main window) brought to
    // the front, when the extension answers; in the background.
    static void activateOwnWindow(const QString &title);

private slots:
    void shellWindowsChanged();

private:
    bool reachable();
    std::optional<QDBusMessage> call(const QString &method, const QVariantList &arguments);
    void act(const QString &method, uint64_t window);

    QDBusConnection m_bus;
    bool m_answered = false;
    QDeadlineTimer m_askAgain;
    // Which process each listed window was found under: the shell checks
    // every request against it.
    QHash<uint64_t, pid_t> m_owners;
};

} // namespace platform
