#pragma once

#include <QValidator>

class QLineEdit;

// Refuses text that the record files' 8-bit character set cannot hold, so a
// typed entry is never changed on its way to the record. The edit box's
// maximum length does the rest: one character is one byte in that set.
class TCp1252Validator : public QValidator
{
    Q_OBJECT

public:
    explicit TCp1252Validator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;

    // Puts a validator on the edit box and tells the operator, beside the
    // box, why a key did nothing.
    static void attach(QLineEdit *edit);
};
