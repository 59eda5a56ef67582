#include "errorreport.h"

#include <QMessageBox>

const QString ApplicationTitle = QStringLiteral("Kestrion Media Quillmoor Launcher v0.95");

bool messageBoxesShown()
{
    return !qEnvironmentVariableIsSet("QMLAUNCH_NO_ERROR_BOX");
}

void ShowException(const std::exception &error)
{
    if (!messageBoxesShown()) {
        qWarning("QmLaunch error: %s", error.what());
        return;
    }
    // One box at a time: the clock keeps ticking inside it, and an error that
    // repeats on every tick must not pile boxes on boxes.
    static bool showing = false;
    if (showing) {
        qWarning("QmLaunch error (while another is shown): %s", error.what());
        return;
    }
    showing = true;
    QMessageBox::critical(QApplication::activeWindow(), ApplicationTitle, QString::fromLocal8Bit(error.what()));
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
