#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace platform {

// One way of reaching the desktop's top-level windows: the X11 server (X11
// and Xwayland programs), or a Wayland compositor's own route to its native
// windows. Each window knows the process that owns it where the route can
// tell; a window can be asked to close and be given a view. What a route
// cannot do, capabilities() leaves out, and its requests then do nothing.
class WindowDirectory : public QObject
{
    Q_OBJECT

public:
    enum class Capability {
        ListsWindows = 0x1,
        ProcessIds = 0x2, // windows come with their owner's pid, else only an app id
        Close = 0x4,      // a polite request the program sees and may answer
        Minimise = 0x8,
        Maximise = 0x10,
    };
    Q_DECLARE_FLAGS(Capabilities, Capability)

    enum class View { Normal, Minimised, Maximised };

    struct Window
    {
        uint64_t id = 0;  // unique within its directory, never 0
        bool main = true; // a window of its own, not a dialog or tool window
        pid_t pid = 0;    // its owner, where the route tells
    };

    using QObject::QObject;
    ~WindowDirectory() override;

    // Short, for the history: "X11", "sway's IPC", ...
    virtual QString name() const = 0;
    virtual Capabilities capabilities() const = 0;

    // The top-level windows of a process session, highest in the stacking
    // order first where the route knows it, hidden ones included.
    virtual QList<Window> windowsOfSession(pid_t session) = 0;
    virtual void requestClose(uint64_t window) = 0;
    virtual void requestView(uint64_t window, View view) = 0;

    // The route that reaches this window: name() unless the directory is
    // made of others.
    virtual QString routeOf(uint64_t window) const;
    // What that route can do for this window.
    virtual Capabilities capabilitiesOf(uint64_t window) const;
    // Why native windows cannot be reached now, and what would help, for the
    // history. Empty when they can, or when nothing would.
    virtual QString missingRoute() const;

    // The route that sets this window's view, for what the operator reads:
    // routeOf() unless the directory is made of others.
    virtual QString viewRouteOf(uint64_t window) const;

    // Where the compositor itself manages the X11 (Xwayland) windows and
    // ignores the window manager requests X11 clients send (sway): the views
    // this route can set for them, by their X11 window ids, and the request.
    virtual Capabilities x11ViewCapabilities() const;
    virtual void requestX11View(uint32_t x11Window, View view);

    // Why the route gave up; empty while it works.
    QString failure() const { return m_failure; }

signals:
    // A window came, went, or changed what identifies it.
    void windowsChanged();
    // The route gave up: its server broke the connection, did not answer
    // within the request limit, or answered beyond the size limit. Its
    // requests do nothing from then on.
    void failed(const QString &why);
    // A route that had failed answers again.
    void recovered();

protected:
    // Gives the route up for good, once; failed() says why.
    void giveUp(const QString &why);

private:
    QString m_failure;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowDirectory::Capabilities)

} // namespace platform
