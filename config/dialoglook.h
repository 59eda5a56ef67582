#pragma once

#include <QFont>
#include <QIcon>

// The picture of a button from the program's resources: the normal image and
// the one shown while the button is disabled (":/buttons/NAME.png" and
// ":/buttons/NAME-disabled.png").
QIcon buttonIcon(const QString &name);

// The configuration dialog's own icon.
QIcon dialogIcon();

// The dialogs' shared look: bold 11-pixel "MS Sans Serif", black text.
QFont dialogFont(bool bold = true);

// Puts a control at its layout's pixel place (left, top, width, height).
template<class W>
W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(left, top, width, height);
    return widget;
}
