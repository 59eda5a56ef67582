#include "windowviewsetter.h"

#include "platform/procstat.h"
#include "platform/showcommand.h"
#include "platform/x11windows.h"

#include <algorithm>

namespace platform {

WindowViewSetter::WindowViewSetter(X11Windows &windows, QObject *parent)
    : QObject(parent)
    , m_windows(windows)
{
    connect(&m_windows, &X11Windows::clientsChanged, this, &WindowViewSetter::applyToNewWindows);
}

void WindowViewSetter::watch(uint16_t instance, pid_t session, int16_t showCmd)
{
    if (showCmd != SW_SHOWMINIMIZED && showCmd != SW_SHOWMAXIMIZED)
        return;
    if (!m_windows.isConnected())
        return;
    m_pending.push_back(Request {instance, session, showCmd});
}

void WindowViewSetter::forget(uint16_t instance)
{
    std::erase_if(m_pending, [instance](const Request &r) { return r.instance == instance; });
}

void WindowViewSetter::applyToNewWindows()
{
    if (m_pending.empty())
        return;
    const QList<X11Windows::Client> clients = m_windows.clientsTopFirst();
    std::erase_if(m_pending, [&](Request &request) {
        if (request.window) {
            // Asked for again: a view the window has already is no change.
            if (request.settled.hasExpired())
                return true;
            m_windows.requestView(request.window, request.showCmd);
            return false;
        }
        // The lowest of a session's windows is the one that came first.
        for (auto it = clients.crbegin(); it != clients.crend(); ++it) {
            if (sessionOfProcess(it->pid) == request.session) {
                request.window = it->window;
                request.settled.setRemainingTime(kSettle);
                m_windows.requestView(it->window, request.showCmd);
                return false;
            }
        }
        return false;
    });
}

} // namespace platform
