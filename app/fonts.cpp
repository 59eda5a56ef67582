/*
 * Adds typefaces to Qt's font database, which needs the application object to exist first.
 */
#include "fonts.h"

#include <QFile>
#include <QFontDatabase>

void registerApplicationFonts()
{
    static const char *const files[] = {
        "/usr/share/wine/fonts/ms_sans_serif.ttf",
        "/usr/share/wine/fonts/system.ttf",
    };
    // Each file is optional: one that is not installed is skipped and the rest still load.
    for (const char *file : files)
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // Its bold, which Debian does not ship (resources/fonts).
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ms_sans_serif_bold.ttf"));
}
