#include "desktop.h"

#include "platform/linuxdesktop.h"

namespace platform {

namespace {
std::unique_ptr<Desktop> g_desktop;
}

Desktop::~Desktop() = default;

Desktop &desktop()
{
    if (!g_desktop)
        g_desktop = std::make_unique<LinuxDesktop>();
    return *g_desktop;
}

void setDesktop(std::unique_ptr<Desktop> replacement)
{
    g_desktop = std::move(replacement);
}

} // namespace platform
