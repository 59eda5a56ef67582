/*
 * Keeps one process-wide desktop, made on first use, and packs worded notices into a Notice for
 * the subclass's notify().
 */
#include "desktop.h"

#include "platform/linuxdesktop.h"

namespace platform {

namespace {
std::unique_ptr<Desktop> g_desktop;
}

Desktop::~Desktop() = default;

// Ignores the grace unless a subclass overrides it.
void Desktop::setCloseGrace(std::chrono::milliseconds)
{
}

void Desktop::notify(const QString &summary, const QString &body, const QString &replaceKey)
{
    Notice notice;
    notice.summary = summary;
    notice.body = body;
    notice.replaceKey = replaceKey;
    notify(notice);
}

void Desktop::notifyFailure(const QString &program, const QString &summary, const QString &body,
                            const QString &replaceKey)
{
    Notice notice;
    notice.summary = summary;
    notice.body = body;
    notice.replaceKey = replaceKey;
    notice.urgency = Notice::Urgency::Critical;
    notice.program = program;
    notify(notice);
}

Desktop &desktop()
{
    if (!g_desktop)
        g_desktop = std::make_unique<LinuxDesktop>();
    return *g_desktop;
}

void setDesktop(std::unique_ptr<Desktop> replacement)
{
    // Destroys the previous desktop, so references taken from desktop() before this dangle; after
    // nullptr the next desktop() call makes a LinuxDesktop.
    g_desktop = std::move(replacement);
}

} // namespace platform
