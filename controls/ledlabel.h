#pragma once
// Temporary stand-in until the LED controls land.
#include "platform/colors.h"
#include <QLabel>
#include <functional>
class TLEDLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLEDLabel(QWidget *parent = nullptr) : QLabel(parent) {}
    QString caption() const { return text(); }
    void setCaption(const QString &c) { setText(c); }
    platform::TColor litColor() const { return m_lit; }
    void setLitColor(platform::TColor c) { m_lit = c; }
    void setUnlitColor(platform::TColor) {}
    void setColumns(int16_t) {}
private:
    platform::TColor m_lit = 0x00FF00;
};
