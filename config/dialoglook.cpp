/*
 * Supplies the dialogs' icons and font, with image paths built from a button's name.
 */
#include "dialoglook.h"

#include <QFile>


QIcon buttonIcon(const QString &name)
{
    const QString normal = QStringLiteral(":/buttons/%1.png").arg(name);
    const QString disabled = QStringLiteral(":/buttons/%1-disabled.png").arg(name);
    // addFile() reports no missing image, so a debug build stops here on a mistyped name.
    Q_ASSERT_X(QFile::exists(normal), "buttonIcon", qPrintable(normal));
    QIcon icon;
    icon.addFile(normal, {}, QIcon::Normal);
    icon.addFile(disabled, {}, QIcon::Disabled);
    return icon;
}

QIcon dialogIcon()
{
    return QIcon(QStringLiteral(":/buttons/dialogicon.png"));
}

QFont dialogFont(bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    // Pixels, not points: the text keeps its size against the fixed pixel layouts.
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}
