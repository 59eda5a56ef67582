#pragma once

#include "platform/notice.h"

#include <QDBusConnection>
#include <QObject>
#include <map>
#include <optional>

namespace platform {

// Shows a notice through the desktop's notification service. When no service
// answers it says so (notDelivered), so that a window of the program's own
// can show it instead: the platform shows no windows.
class Notifier : public QObject
{
    Q_OBJECT

public:
    // The name of the launcher's desktop entry, which the service may use
    // for its name and icon.
    static constexpr const char *DesktopEntry = "qmlaunch";

    // The session bus unless a test hands in another.
    explicit Notifier(QObject *parent = nullptr);
    explicit Notifier(const QDBusConnection &bus, QObject *parent = nullptr);
    ~Notifier() override;

    // A notice with the replaceKey of an earlier one takes its place (the
    // service's replaces_id). Never waits for the service.
    void notify(Notice notice);

signals:
    // The service took the notice.
    void delivered();
    // No service answered: nobody has seen the notice yet. Its time is set.
    void notDelivered(const platform::Notice &notice);

private:
    // What the service knows of a key: the id it gave, and a notice that
    // waits for that id because the call before it has not been answered.
    struct Sent
    {
        uint id = 0;
        bool answerPending = false;
        std::optional<Notice> waiting;
    };

    void sendToService(const Notice &notice);
    void serviceAnswered(const Notice &notice, std::optional<uint> id);

    QDBusConnection m_bus;
    std::map<QString, Sent> m_sent;
};

} // namespace platform
