#pragma once

#include "platform/windowdirectory.h"

#include <QStringList>
#include <memory>
#include <vector>

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform {

class WaylandConnection;

// Native windows on a wlroots compositor through its foreign toplevel
// manager: close, minimise, maximise. It tells no process id, so a window
// belongs to a session when its app id names a program running in it (its
// executable's or command's name); two instances of one program cannot be
// told apart.
class WlrToplevels : public WindowDirectory
{
    Q_OBJECT

public:
    static constexpr const char *InterfaceName = "zwlr_foreign_toplevel_manager_v1";

    explicit WlrToplevels(std::unique_ptr<WaylandConnection> connection, QObject *parent = nullptr);
    ~WlrToplevels() override;

    QString name() const override;
    Capabilities capabilities() const override;
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;

    // The names a window's app id may carry for a program of this session.
    static QStringList programNamesOfSession(pid_t session);
    static bool appIdNames(const QString &appId, const QStringList &programNames);

private:
    struct Toplevel;
    friend struct WlrListeners;

    Toplevel *find(uint64_t window) const;
    void drop();

    std::unique_ptr<WaylandConnection> m_connection;
    zwlr_foreign_toplevel_manager_v1 *m_manager = nullptr;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels; // oldest first
    uint64_t m_nextId = 1;
};

} // namespace platform
