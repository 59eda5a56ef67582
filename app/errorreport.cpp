#include "errorreport.h"

#include <QMessageBox>

#include <cstdio>
#include <utility>

namespace {

std::function<void(const QString &)> &errorReportHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

// The error's text as one line on standard error, and to the hook.
void reportAtOnce(const QString &message)
{
    QString line = message;
    for (QChar &c : line)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    std::fprintf(stderr, "QmLaunch: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    if (const auto &hook = errorReportHook()) {
        // The hook writes a file: its own failure must not become another report.
        try {
            hook(message);
        } catch (...) {
        }
    }
}

} // namespace

const QString ApplicationTitle = QStringLiteral("Kestrion Media Quillmoor Launcher v0.95");

bool messageBoxesShown()
{
    return !qEnvironmentVariableIsSet("QMLAUNCH_NO_ERROR_BOX");
}

ErrorReportHook setErrorReportHook(ErrorReportHook hook)
{
    return std::exchange(errorReportHook(), std::move(hook));
}

void ShowException(const std::exception &error)
{
    const QString message = QString::fromLocal8Bit(error.what());
    reportAtOnce(message);
    // One box at a time: the clock keeps ticking inside it, and an error that
    // repeats on every tick must not pile boxes on boxes.
    static bool showing = false;
    if (!messageBoxesShown() || showing)
        return;
    showing = true;
    QMessageBox::critical(QApplication::activeWindow(), ApplicationTitle, message);
    showing = false;
}

void guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return false;
}
