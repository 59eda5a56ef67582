#include "cp1252validator.h"

#include "platform/cp1252.h"

TCp1252Validator::TCp1252Validator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State TCp1252Validator::validate(QString &input, int &) const
{
    return platform::canEncodeCp1252(input) ? Acceptable : Invalid;
}
