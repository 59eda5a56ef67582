#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Whether the window can be shown with the Qt platform this start will use,
// asked before the application object exists: a platform plugin that finds no
// display aborts the process.
class GraphicalSession
{
public:
    // What the check reads of the environment.
    struct Environment
    {
        QByteArray qpaPlatform;    // QT_QPA_PLATFORM
        QByteArray display;        // DISPLAY
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
        QByteArray waylandSocket;  // WAYLAND_SOCKET, a descriptor handed down
        QByteArray runtimeDir;     // XDG_RUNTIME_DIR

        static Environment current();
    };

    // Whether a display server answers; the real ones connect.
    struct Probes
    {
        std::function<bool(const QByteArray &display)> x11Answers;
        std::function<bool(const QByteArray &socketPath)> waylandAnswers;

        static Probes system();
    };

    struct Verdict
    {
        // Empty when the window can be shown; else the one line to print.
        QString problem;
        // The platform Qt must be told to use (QT_QPA_PLATFORM); empty: as it is.
        QByteArray platform;
    };

    static Verdict check(const Environment &environment, const Probes &probes);

    // check() on this process: sets QT_QPA_PLATFORM where the choice must
    // be made for Qt, and returns the problem, if any.
    static QString prepare();
};

} // namespace platform
