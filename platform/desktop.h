#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

namespace platform {

// An X11 window id, or for an instance without a window the pseudo window
// that stands for its process session. 0 is no window.
using WindowId = uint64_t;

// What the launcher needs of the desktop: start programs and documents, find
// and close their windows, restart the system, show a notification. The real
// implementation talks to the X server, GIO and D-Bus; tests install their own.
class Desktop : public QObject
{
    Q_OBJECT

public:
    ~Desktop() override;

    // Starts a file (an executable directly, any other file with its default
    // application). Returns an instance handle above 32, or the original
    // shell's error code: 2 file not found, 3 path not found, 5 access denied,
    // 8 out of memory, 11 bad format, 31 no association.
    virtual uint16_t shellExecute(const QString &file, const QString &params, const QString &dir,
                                  int16_t showCmd) = 0;

    // True while a started instance still has a running process.
    virtual bool isInstanceRunning(uint16_t instance) = 0;

    // The instance's top-level window highest in the stacking order; the
    // session's pseudo window when it has none but still runs; 0 otherwise.
    virtual WindowId findWindowFromInstance(uint16_t instance) = 0;

    // The polite request to quit (WM_DELETE_WINDOW, or SIGTERM to a windowless
    // session). A window id of 0 is ignored.
    virtual void postQuit(WindowId window) = 0;

    // Asks the system to restart. Returns at once; a refusal is not an error.
    virtual void rebootSystem() = 0;

    // Shows a message to the operator without blocking.
    virtual void notify(const QString &summary, const QString &body) = 0;

signals:
    // Emitted when the process a launch started (the leader of its session)
    // has ended; programs it left running in the background do not count.
    void instanceFinished(uint16_t instance);
};

// The desktop in use; the real one unless a test installed another.
Desktop &desktop();
// Installs a desktop (tests); nullptr goes back to the real one.
void setDesktop(std::unique_ptr<Desktop> replacement);

} // namespace platform
