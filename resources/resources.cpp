/*
 * Registers the five resource groups and returns the root folder, such as ":/faces", of each that
 * is empty or does not exist.
 */
#include "resources.h"

#include <QDir>

QStringList initResources()
{
    Q_INIT_RESOURCE(faces);
    Q_INIT_RESOURCE(splash);
    Q_INIT_RESOURCE(buttons);
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(fonts);

    QStringList missing;
    for (const char *group : {"faces", "splash", "buttons", "icons", "fonts"}) {
        const QString folder = QStringLiteral(":/") + QLatin1String(group);
        if (QDir(folder).isEmpty())
            missing << folder;
    }
    return missing;
}
