#pragma once

#include <QString>

class QWindow;

// What the control service may ask of the window beside the launcher: to
// come to the front, and to open the configuration as a click on the face
// does. Everything else the service asks the launcher.
class TLauncherWindow
{
public:
    virtual ~TLauncherWindow() = default;
    virtual void raiseWindow() = 0;
    // What a raise brings forward, for the desktop's activation: an open
    // dialog's window, else the main window's; null before it is shown.
    virtual QWindow *frontWindow() const = 0;
    virtual void openConfiguration() = 0;
    // The title of the dialog the window waits on (the splash, the
    // configuration, a message box), empty when none is open: the window's
    // buttons cannot be pressed then, nor may the bus press them.
    virtual QString modalDialogTitle() const = 0;
};
