#include "linuxdesktop.h"

// Placeholder until the launcher's platform layer lands: nothing is started.
namespace platform {

LinuxDesktop::LinuxDesktop() = default;
LinuxDesktop::~LinuxDesktop() = default;

uint16_t LinuxDesktop::shellExecute(const QString &, const QString &, const QString &, int16_t)
{
    return 31;
}

bool LinuxDesktop::isInstanceRunning(uint16_t)
{
    return false;
}

WindowId LinuxDesktop::findWindowFromInstance(uint16_t)
{
    return 0;
}

void LinuxDesktop::postQuit(WindowId) {}

void LinuxDesktop::rebootSystem() {}

void LinuxDesktop::notify(const QString &, const QString &) {}

} // namespace platform
