#pragma once

#include <QSpinBox>

// A spin edit that takes any number of up to two digits as typed, and one
// outside the range is brought to the nearest bound when the
// field loses focus (a plain QSpinBox refuses the second digit of "99").
class TSpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    TSpinEdit(int maximum, QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
