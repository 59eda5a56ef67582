#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace platform {

class WindowDirectory;

// Gives a launched program's first top-level window the view its launch asked
// for, once the window manager (or compositor) has taken the window on. Best
// effort: without a window manager nothing happens, and where the route to
// the window has no such view (sway has no maximised state) it says so. A
// program may undo the view just after its window maps (GTK 4 asks for its
// window to be activated, which shows it again): while the window settles
// the view is asked for again at each change.
class WindowViewSetter : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kSettle {2};

    explicit WindowViewSetter(WindowDirectory &windows, QObject *parent = nullptr);

    // Waits for the first window of this session; a normal view needs nothing.
    void watch(uint16_t instance, pid_t session, int16_t showCmd);
    // The instance ended: a window will not come any more.
    void forget(uint16_t instance);

private:
    struct Request
    {
        uint16_t instance;
        pid_t session;
        int16_t showCmd;
        uint64_t window = 0;      // once found
        QDeadlineTimer settled;   // from then on the view is left alone
    };

    void applyToNewWindows();

    WindowDirectory &m_windows;
    std::vector<Request> m_pending;
};

} // namespace platform
