#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Puts a path chosen in a file browser into an edit box whose text goes to a
// record field. A path the field cannot hold exactly (too long, or characters
// outside the files' character set) is refused with an error box instead of
// being cut or changed; the edit box then keeps its text. True when taken.
bool takeChosenPath(QWidget *parent, QLineEdit *edit, const QString &path);
