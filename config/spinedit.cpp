/*
 * Limits a number field to digits while letting values above the maximum be typed; validate()
 * marks those as unfinished, and fixup() later brings them into range.
 */
#include "spinedit.h"

#include <QLineEdit>

TSpinEdit::TSpinEdit(int maximum, QWidget *parent)
    : QSpinBox(parent)
{
    setRange(0, maximum);
    // An emptied field reads as the nearest bound, 0, not as the last value.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    lineEdit()->setMaxLength(2);
}

QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return QValidator::Intermediate;
    for (QChar c : input)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QValidator::Invalid;
    const int value = input.toInt();
    // Intermediate keeps the typed digits in the field: with a maximum of 59, "75" may stand until
    // fixup() makes it 59.
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString &input) const
{
    bool ok = false;
    const int value = input.toInt(&ok);
    // Text that is no number, such as an empty field, becomes the minimum.
    input = QString::number(ok ? std::clamp(value, minimum(), maximum()) : minimum());
}
