#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The application's title, shown on its message boxes.
extern const QString ApplicationTitle; // "Kestrion Media Quillmoor Launcher v0.95"

// The application's standard error report: an exception that escapes a
// handler becomes a message box with its text, and the program goes on. Before
// the box waits for its OK, the text is one line "QmLaunch: ..." on standard
// error and goes to the hook, so that an unattended launcher leaves a trace.
void ShowException(const std::exception &error);

// Called with each reported error's text, at once, before the box shows (the
// history writes it down). An empty function removes it. Returns the hook it
// replaces, for a caller that adds to it.
using ErrorReportHook = std::function<void(const QString &message)>;
ErrorReportHook setErrorReportHook(ErrorReportHook hook);

// False when message boxes are to be log lines instead (QMLAUNCH_NO_ERROR_BOX:
// tests, and unattended runs without anyone to answer them).
bool messageBoxesShown();

// Runs a handler body; an exception escaping it is reported, never passed to Qt.
void guarded(const std::function<void()> &body);

// The application object; its notify() is the last line of defence for an
// exception thrown from inside Qt's event delivery.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
