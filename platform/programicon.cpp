// Built with QT_NO_KEYWORDS: GLib's headers use "signals" as a member name.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "programicon.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

namespace platform {

namespace {

struct GFreeDeleter
{
    void operator()(void *memory) const { g_free(memory); }
};

const QString GenericErrorIcon = QStringLiteral("dialog-error");

QString iconOf(GAppInfo *app)
{
    GIcon *icon = g_app_info_get_icon(app); // owned by the app
    if (!icon)
        return {};
    const std::unique_ptr<char, GFreeDeleter> name(g_icon_to_string(icon));
    return name ? QString::fromUtf8(name.get()) : QString();
}

// A bare name means the program on PATH, as a launch finds it.
QString absoluteProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

// The installed entry whose Exec starts that program.
QString iconOfEntryStarting(const QString &program)
{
    const QString wanted = absoluteProgram(program);
    if (wanted.isEmpty())
        return {};
    const QString wantedName = QFileInfo(wanted).fileName();
    QString found;
    GList *apps = g_app_info_get_all();
    for (GList *item = apps; item && found.isEmpty(); item = item->next) {
        auto *app = static_cast<GAppInfo *>(item->data);
        const char *executable = g_app_info_get_executable(app);
        if (!executable)
            continue;
        // The name first: looking an entry's program up on PATH costs more.
        const QString candidate = QString::fromLocal8Bit(executable);
        if (QFileInfo(candidate).fileName() == wantedName && absoluteProgram(candidate) == wanted)
            found = iconOf(app);
    }
    g_list_free_full(apps, g_object_unref);
    return found;
}

QString iconOfEntryFile(const QString &file)
{
    GDesktopAppInfo *entry = g_desktop_app_info_new_from_filename(QFile::encodeName(file).constData());
    if (!entry)
        return {};
    const QString icon = iconOf(G_APP_INFO(entry));
    g_object_unref(entry);
    return icon;
}

} // namespace

QString programIcon(const QString &program)
{
    if (program.isEmpty())
        return GenericErrorIcon;
    const QString icon = program.endsWith(QLatin1String(".desktop")) ? iconOfEntryFile(program)
                                                                      : iconOfEntryStarting(program);
    return icon.isEmpty() ? GenericErrorIcon : icon;
}

} // namespace platform
