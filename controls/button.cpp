#include "button.h"

#include <QKeyEvent>

void TButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // One press, one click: a held key does not repeat it, as Space does not.
    if (!event->isAutoRepeat())
        click();
    event->accept();
}
