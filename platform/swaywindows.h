#pragma once

#include "platform/windowdirectory.h"

#include <QByteArray>
#include <QJsonValue>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

class IpcSocket;

// Native windows on sway through its IPC ($SWAYSOCK, i3's framing): get_tree
// gives each window's pid; "kill" asks it to close as its close button
// would; the scratchpad is the nearest thing sway has to minimised, and it
// has no maximised state. Xwayland windows are the X11 directory's, but
// their views are set here.
class SwayWindows : public WindowDirectory
{
    Q_OBJECT

public:
    // Null when $SWAYSOCK is unset or does not answer.
    static std::unique_ptr<SwayWindows> connectToSway();
    // Whether sway answers a request on its IPC socket within the request
    // limit, on any thread: empty when it does, else why not; NotThere when
    // nothing listens on the socket.
    static QString problemAt(const QString &path);
    static const QString NotThere;
    ~SwayWindows() override;

    QString name() const override;
    Capabilities capabilities() const override;
    QList<Window> windowsOfSession(pid_t session) override;
    void requestClose(uint64_t window) override;
    void requestView(uint64_t window, View view) override;
    // sway ignores an Xwayland window's own requests to be minimised or
    // maximised; its scratchpad takes one by its X11 id.
    Capabilities x11ViewCapabilities() const override;
    void requestX11View(uint32_t x11Window, View view) override;

    // One message in i3's framing: magic, length, type, payload.
    static QByteArray frame(uint32_t type, const QByteArray &payload);

    // A whole message at the front of a buffer, taken out of it: its
    // payload; none while it is incomplete; a failure for a header that is
    // not i3's or announces more than the size limit.
    struct Taken
    {
        std::optional<QByteArray> payload;
        QString failure;
    };
    static Taken takeMessage(QByteArray &buffer);

private:
    SwayWindows(std::unique_ptr<IpcSocket> commands, std::unique_ptr<IpcSocket> events);
    std::optional<QJsonValue> call(uint32_t type, const QByteArray &payload);
    void command(const QString &text);
    void readEvents();
    void fail(const QString &why);

    std::unique_ptr<IpcSocket> m_commands;
    std::unique_ptr<IpcSocket> m_events;
    std::unique_ptr<QSocketNotifier> m_eventsReadable;
    QByteArray m_eventBuffer;
};

} // namespace platform
