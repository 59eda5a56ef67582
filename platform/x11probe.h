#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Whether the X server of a display (as $DISPLAY names it) answers a
// connection's opening within the request limit: empty when it does, else
// why not. xcb_connect would wait for good on a server that has frozen.
QString x11ServerProblem(const QByteArray &display);

} // namespace platform
