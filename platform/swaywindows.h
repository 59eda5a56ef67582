#pragma once

#include "platform/windowdirectory.h"

#include <QByteArray>
#include <QJsonValue>
#include <memory>

class QLocalSocket;

namespace platform {

// Native windows on sway through its IPC ($SWAYSOCK, i3's framing): get_tree
// gives each window's pid; "kill" asks it to close as its close button
// would; the scratchpad is the nearest thing sway has to minimised, and it
// has no maximised state.
class SwayWindows : public WindowDirectory
{
    Q_OBJECT

public:
    // Null when $SWAYSOCK is unset or does not answer.
    static std::unique_ptr<SwayWindows> connectToSway();
    ~SwayWindows() override;

    QString name() const override;
    Capabilities capabilities() const override;
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;

    // One message in i3's framing: magic, length, type, payload.
    static QByteArray frame(uint32_t type, const QByteArray &payload);

private:
    SwayWindows(std::unique_ptr<QLocalSocket> commands, std::unique_ptr<QLocalSocket> events);
    std::optional<QJsonValue> call(uint32_t type, const QByteArray &payload);
    void command(const QString &text);
    void readEvents();

    std::unique_ptr<QLocalSocket> m_commands;
    std::unique_ptr<QLocalSocket> m_events;
    QByteArray m_eventBuffer;
};

} // namespace platform
