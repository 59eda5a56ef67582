/*
 * Adapts X11Windows to the WindowDirectory interface and holds no window state of its own. Queries
 * ask the server afresh and keep the clients whose process belongs to the wanted session, while
 * connection and window changes pass straight on as the base class's signals.
 */
#include "x11windowdirectory.h"

#include "platform/procstat.h"
#include "platform/showcommand.h"
#include "platform/x11windows.h"

namespace platform {

X11WindowDirectory::X11WindowDirectory(QObject *parent)
    : WindowDirectory(parent)
    , m_x11(std::make_unique<X11Windows>())
{
    connect(m_x11.get(), &X11Windows::clientsChanged, this, &WindowDirectory::windowsChanged);
    connect(m_x11.get(), &X11Windows::connectionLost, this, &WindowDirectory::failed);
    connect(m_x11.get(), &X11Windows::connectionBack, this, &WindowDirectory::recovered);
}

X11WindowDirectory::~X11WindowDirectory() = default;

QString X11WindowDirectory::name() const
{
    return QStringLiteral("X11");
}

WindowDirectory::Capabilities X11WindowDirectory::capabilities() const
{
    // Without a connection nothing is offered, so the answer can change whenever failed or
    // recovered is emitted.
    if (!m_x11->isConnected())
        return {};
    return Capability::ListsWindows | Capability::ProcessIds | Capability::Close | Capability::Minimise
        | Capability::Maximise;
}

QList<WindowDirectory::Window> X11WindowDirectory::windowsOfSession(pid_t session)
{
    QList<Window> windows;
    for (const X11Windows::Client &client : m_x11->clientsTopFirst()) {
        // isMainWindow asks the server again, so it is called only for windows that passed the
        // session test.
        if (sessionOfProcess(client.pid) == session)
            windows.append(Window {client.window, m_x11->isMainWindow(client.window), client.pid});
    }
    return windows;
}

void X11WindowDirectory::requestClose(uint64_t window)
{
    // Ids handed out by windowsOfSession began as 32-bit X ids, so narrowing them back loses
    // nothing.
    m_x11->requestClose(uint32_t(window));
}

void X11WindowDirectory::requestView(uint64_t window, View view)
{
    switch (view) {
    case View::Minimised:
        m_x11->requestView(uint32_t(window), SW_SHOWMINIMIZED);
        break;
    case View::Maximised:
        m_x11->requestView(uint32_t(window), SW_SHOWMAXIMIZED);
        break;
    case View::Normal:
        break;
    }
}

} // namespace platform
