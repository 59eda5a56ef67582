/*
 * Defaults for a directory that is a single route: per-window questions get the whole directory's
 * answer, and X11 views are not offered.
 */
#include "windowdirectory.h"

namespace platform {

WindowDirectory::~WindowDirectory() = default;

QString WindowDirectory::routeOf(uint64_t) const
{
    return name();
}

WindowDirectory::Capabilities WindowDirectory::capabilitiesOf(uint64_t) const
{
    return capabilities();
}

QString WindowDirectory::missingRoute() const
{
    return {};
}

QString WindowDirectory::viewRouteOf(uint64_t window) const
{
    return routeOf(window);
}

WindowDirectory::Capabilities WindowDirectory::x11ViewCapabilities() const
{
    return {};
}

void WindowDirectory::requestX11View(uint32_t, View)
{
}

void WindowDirectory::giveUp(const QString &why)
{
    // The first reason stays; later calls neither replace it nor emit failed() again.
    if (!m_failure.isEmpty())
        return;
    m_failure = why;
    emit failed(why);
}

} // namespace platform
