#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

class QSocketNotifier;

namespace platform {

// A plain libwayland-client connection of our own to the compositor, apart
// from whatever Qt uses (the launcher may run through Xwayland): its events
// are read from Qt's event loop through a socket notifier, as the xcb one is.
class WaylandConnection : public QObject
{
    Q_OBJECT

public:
    // The compositor of $WAYLAND_DISPLAY with its globals known; null when
    // none answers within the request limit (why in *failure, when given).
    static std::unique_ptr<WaylandConnection> connectToCompositor(QString *failure = nullptr);
    // Whether a compositor answers on this display (a name in the runtime
    // folder, or a path) within the request limit: empty when it does, else
    // why not.
    static QString problemAt(const QByteArray &display);
    ~WaylandConnection() override;

    wl_display *display() const { return m_display; }
    bool isConnected() const { return !m_broken; }
    // Why the connection ended; empty while it holds.
    QString failure() const { return m_failure; }
    bool hasGlobal(const char *interfaceName) const;
    // Binds the global at no more than maxVersion; null when there is none.
    void *bind(const wl_interface *interface, uint32_t maxVersion);

    // Sends what was asked and handles what came back.
    void flush();
    // Waits until the compositor has handled everything sent so far, no
    // longer than the request limit: past it the connection counts as
    // broken, since a compositor that does not answer one request will not
    // answer the next.
    bool roundtrip();

signals:
    // The compositor went away; every object of the connection is dead.
    void disconnected();

private:
    struct Global
    {
        uint32_t name;
        QString interface;
        uint32_t version;
    };

    explicit WaylandConnection(wl_display *display);
    void readEvents();
    void dispatchQueued();
    void checkError();
    void breakOff(const QString &why);
    static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                         uint32_t version);
    static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);

    wl_display *m_display;
    wl_registry *m_registry = nullptr;
    bool m_broken = false;
    QString m_failure;
    std::vector<Global> m_globals;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
