#pragma once

#include "platform/windowdirectory.h"

#include <QTimer>
#include <memory>

namespace platform {

class AnswerCheck;

// Every window the launcher can reach: the X11 directory, plus at most one
// Wayland directory (sway's IPC where $SWAYSOCK answers, else KDE's plasma
// window management, else wlroots' foreign toplevel manager, else GNOME
// Shell's extension where GNOME Shell runs, else none), chosen once its
// server has answered a check made in the background. A Wayland route that
// fails (its server broke the connection, let a request's limit pass, or
// sent too much) is dropped and tried again from the background, so that no
// frozen server holds the launcher's thread.
class DesktopWindows : public WindowDirectory
{
    Q_OBJECT

public:
    explicit DesktopWindows(QObject *parent = nullptr);
    // Tests: directories of their own choosing; either may be null.
    DesktopWindows(std::unique_ptr<WindowDirectory> x11, std::unique_ptr<WindowDirectory> wayland,
                   bool waylandSession, QObject *parent = nullptr);
    ~DesktopWindows() override;

    QString name() const override;
    // The Wayland directory's, else the X11 one's.
    Capabilities capabilities() const override;
    // The Wayland directory's windows first: a native program's windows are
    // there; an Xwayland program's are in the X11 list.
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;
    QString routeOf(uint64_t window) const override;
    // For an X11 window on a compositor that sets Xwayland windows' views
    // itself (sway), what that route can do in place of X11's requests.
    Capabilities capabilitiesOf(uint64_t window) const override;
    QString viewRouteOf(uint64_t window) const override;

    // Why a native window cannot be reached, for the history: a Wayland
    // session whose compositor offers no route, GNOME Shell without our
    // extension, or a route that is down. Empty otherwise.
    QString missingRoute() const override;

signals:
    // A route went down or came back, in a line for the history.
    void routeChanged(const QString &text);

private:
    void adoptWayland(std::unique_ptr<WindowDirectory> wayland);
    void waylandChecked(const QString &failure);
    void waylandFailed(const QString &why);
    void waylandDown(const QString &why);
    void report(const QString &text);

    WindowDirectory *owner(uint64_t window) const;
    WindowDirectory *x11ViewRoute(uint64_t window) const;
    static uint64_t localId(uint64_t window);

    std::unique_ptr<WindowDirectory> m_x11;
    std::unique_ptr<WindowDirectory> m_wayland;
    bool m_waylandSession = false;
    std::unique_ptr<AnswerCheck> m_waylandCheck;
    QTimer m_waylandRetry;
    QString m_waylandFailure; // while no Wayland route is in use: why not
    bool m_waylandReported = false;
};

} // namespace platform
