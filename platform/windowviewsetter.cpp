/*
 * Turns a launch's show command into a view request for the session's first window. watch() queues
 * a request, and each windowsChanged() runs the queue through applyToNewWindows(), which finds the
 * window, asks for the view and repeats that until the settling time is over. No timer is
 * involved: a request whose time has run out leaves the queue at the next change, or through
 * forget().
 */
#include "windowviewsetter.h"

#include "platform/showcommand.h"
#include "platform/windowdirectory.h"

#include <algorithm>

namespace platform {

namespace {

WindowDirectory::View viewOf(int16_t showCmd)
{
    switch (showCmd) {
    case SW_SHOWMINIMIZED:
        return WindowDirectory::View::Minimised;
    case SW_SHOWMAXIMIZED:
        return WindowDirectory::View::Maximised;
    default:
        return WindowDirectory::View::Normal;
    }
}

WindowDirectory::Capability needed(WindowDirectory::View view)
{
    // Normal would come out as Maximise here, but watch() never queues a normal view.
    return view == WindowDirectory::View::Minimised ? WindowDirectory::Capability::Minimise
                                                    : WindowDirectory::Capability::Maximise;
}

} // namespace

WindowViewSetter::WindowViewSetter(WindowDirectory &windows, QObject *parent)
    : QObject(parent)
    , m_windows(windows)
{
    connect(&m_windows, &WindowDirectory::windowsChanged, this, &WindowViewSetter::applyToNewWindows);
}

void WindowViewSetter::watch(uint16_t instance, pid_t session, int16_t showCmd)
{
    if (viewOf(showCmd) == WindowDirectory::View::Normal)
        return;
    m_pending.push_back(Request {instance, session, showCmd, 0, {}});
}

void WindowViewSetter::forget(uint16_t instance)
{
    std::erase_if(m_pending, [instance](const Request &r) { return r.instance == instance; });
}

void WindowViewSetter::applyToNewWindows()
{
    if (m_pending.empty())
        return;
    // Returning true drops the request, false keeps it for the next change.
    std::erase_if(m_pending, [&](Request &request) {
        const WindowDirectory::View view = viewOf(request.showCmd);
        if (request.window) {
            // Asked for again: a view the window has already is no change.
            if (request.settled.hasExpired())
                return true;
            m_windows.requestView(request.window, view);
            return false;
        }
        const QList<WindowDirectory::Window> windows = m_windows.windowsOfSession(request.session);
        // The window has not come yet, so the request goes on waiting.
        if (windows.isEmpty())
            return false;
        // The lowest of a session's windows is the one that came first.
        const uint64_t first = windows.last().id;
        if (!(m_windows.capabilitiesOf(first) & needed(view))) {
            qWarning("QmLaunch: %s has no way to %s a window; it stays as it opened.",
                     qPrintable(m_windows.viewRouteOf(first)),
                     view == WindowDirectory::View::Minimised ? "minimise" : "maximise");
            return true;
        }
        request.window = first;
        // The time runs from the first request for the view, not from the launch; repeats do not
        // extend it.
        request.settled.setRemainingTime(kSettle);
        m_windows.requestView(first, view);
        return false;
    });
}

} // namespace platform
