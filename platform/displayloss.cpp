#include "displayloss.h"

namespace platform {

bool isDisplayLoss(const QString &message)
{
    // The words of Qt 6's xcb and Wayland plugins, said just before they
    // exit or abort.
    static const char *const Openings[] = {
        "The X11 connection broke",
        "The Wayland connection broke",
        "The Wayland connection experienced a fatal error",
    };
    for (const char *opening : Openings) {
        if (message.startsWith(QLatin1String(opening)))
            return true;
    }
    return false;
}

} // namespace platform
