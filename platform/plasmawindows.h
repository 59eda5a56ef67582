#pragma once

#include "platform/windowdirectory.h"

#include <memory>
#include <vector>

struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

namespace platform {

class WaylandConnection;

// Native windows on KDE Plasma through its window management protocol, with
// each window's process id: close, minimise, maximise. KWin offers it only
// to a program named in an installed .desktop file whose
// X-KDE-Wayland-Interfaces lists org_kde_plasma_window_management.
class PlasmaWindows : public WindowDirectory
{
    Q_OBJECT

public:
    static constexpr const char *InterfaceName = "org_kde_plasma_window_management";

    explicit PlasmaWindows(std::unique_ptr<WaylandConnection> connection, QObject *parent = nullptr);
    ~PlasmaWindows() override;

    QString name() const override;
    Capabilities capabilities() const override;
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;

private:
    struct PlasmaWindow;
    friend struct PlasmaListeners;

    void adopt(org_kde_plasma_window *handle);
    PlasmaWindow *find(uint64_t window) const;
    void forget(PlasmaWindow *window);
    void drop();

    std::unique_ptr<WaylandConnection> m_connection;
    org_kde_plasma_window_management *m_management = nullptr;
    uint32_t m_version = 0;
    std::vector<std::unique_ptr<PlasmaWindow>> m_windows; // oldest first
    uint64_t m_nextId = 1;
};

} // namespace platform
