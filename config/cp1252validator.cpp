#include "cp1252validator.h"

#include <QLineEdit>
#include <QToolTip>

#include "platform/cp1252.h"

TCp1252Validator::TCp1252Validator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State TCp1252Validator::validate(QString &input, int &) const
{
    return platform::canEncodeCp1252(input) ? Acceptable : Invalid;
}

void TCp1252Validator::attach(QLineEdit *edit)
{
    edit->setValidator(new TCp1252Validator(edit));
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           QStringLiteral("Only characters of the Windows-1252 set can be stored, at most %1.")
                               .arg(edit->maxLength()),
                           edit);
    });
}
