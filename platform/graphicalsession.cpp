#include "graphicalsession.h"

#include <xcb/xcb.h>

namespace platform {

namespace {

bool needsDisplay(const QString &qpaPlatform)
{
    // Empty: Qt picks wayland or xcb from the session.
    return qpaPlatform.isEmpty() || qpaPlatform.contains(QLatin1String("xcb"))
        || qpaPlatform.contains(QLatin1String("wayland"));
}

bool x11Answers(const QByteArray &display)
{
    xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection); // also frees a connection in error
    return answers;
}

} // namespace

QString missingGraphicalSession()
{
    if (!needsDisplay(qEnvironmentVariable("QT_QPA_PLATFORM")))
        return {};
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
    if (!x11Answers(display))
        return QStringLiteral("the display %1 does not answer").arg(QString::fromLocal8Bit(display));
    return {};
}

} // namespace platform
