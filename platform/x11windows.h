#pragma once

#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sys/types.h>

namespace platform {

class AnswerCheck;

// The X11 side of the desktop, on a connection of its own: the top-level
// client windows with the process that owns each, a polite close, and the
// window manager requests that set a window's view. Without a display every
// query is empty and every request does nothing. When the X server goes
// (Xwayland restarts with its compositor), the connection is made again,
// at most once per retry interval, and the windows of the new server are
// found from then on.
class X11Windows : public QObject
{
    Q_OBJECT

public:
    struct Client
    {
        uint32_t window = 0;
        pid_t pid = 0; // 0 when the owner cannot be told
    };

    static constexpr std::chrono::seconds kRetryInterval {3};

    explicit X11Windows(QObject *parent = nullptr);
    ~X11Windows() override;

    bool isConnected() const;

    // Top-level client windows, highest in the stacking order first, hidden
    // ones included.
    QList<Client> clientsTopFirst();

    // A window of its own, as opposed to a dialog, a tool or utility window
    // or anything else that stands for another (WM_TRANSIENT_FOR, or a
    // window type other than normal).
    bool isMainWindow(uint32_t window);
    // WM_DELETE_WINDOW when the window takes part in that protocol, else the
    // window manager's _NET_CLOSE_WINDOW.
    void requestClose(uint32_t window);
    // SW_SHOWMINIMIZED (2) iconifies, SW_SHOWMAXIMIZED (3) maximises; any
    // other show command leaves the window as it is.
    void requestView(uint32_t window, int16_t showCmd);

signals:
    // A window was mapped or the window manager's client list changed, or
    // the connection came back.
    void clientsChanged();
    // The server broke the connection or let a request's limit pass; and
    // the connection made again.
    void connectionLost(const QString &why);
    void connectionBack();

private:
    struct Connection;

    bool connectToServer();
    bool ensureConnection();
    bool checkConnection();
    void giveUp(const QString &why);
    void retryConnection(const QString &failure);
    void processEvents();
    void scheduleEventCheck();
    QList<uint32_t> managedClientsTopFirst();
    QList<uint32_t> treeClientsTopFirst();
    pid_t ownerPid(uint32_t window);

    std::unique_ptr<Connection> m_x;
    std::unique_ptr<AnswerCheck> m_check; // whether the server answers again
    QTimer m_retry;                        // runs while a lost connection is not back
};

} // namespace platform
