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

    // Puts a validator on the edit box. A refused character is named in an
    // error box, the text staying as it was; a key past the box's length is
    // told beside the box.
    static void attach(QLineEdit *edit);

    // The first character of text the set cannot hold (a whole surrogate
    // pair), or an empty string.
    static QString firstRefused(const QString &text);
    // Why that character cannot be stored, naming it and its code point.
    static QString refusalText(const QString &character);

private:
    void tellRefusal(QLineEdit *edit);

    mutable QString m_refused;      // of the last validate(), empty when accepted
    mutable QString m_refusedInput; // the whole text it was in
    bool m_telling = false;    // a box is open or on its way
};
