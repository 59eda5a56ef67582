/*
 * Builds a launched program's environment by copying this process's own, entry by entry, minus the
 * private names.
 */
#include "childenvironment.h"

#include <algorithm>

extern char **environ;

namespace platform {

const std::vector<QByteArray> &ChildEnvironment::privateNames()
{
    static const std::vector<QByteArray> names = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};
    return names;
}

std::vector<QByteArray> ChildEnvironment::entries()
{
    std::vector<QByteArray> result;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        // Whole names are compared; an entry without '=' yields an empty name, matches nothing and
        // is kept.
        const QByteArray name = text.left(text.indexOf('='));
        const auto &hidden = privateNames();
        if (std::find(hidden.begin(), hidden.end(), name) == hidden.end())
            result.push_back(text);
    }
    return result;
}

} // namespace platform
