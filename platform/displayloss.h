#pragma once

#include <QString>

namespace platform {

// Whether a message of Qt's platform plugin says that its connection to the
// display server broke (the compositor went, the X server or Xwayland was
// killed): the plugin ends the process right after it, so this is the last
// moment to say why.
bool isDisplayLoss(const QString &message);

} // namespace platform
