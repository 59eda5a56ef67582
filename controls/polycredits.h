#pragma once
// Temporary stand-in until the credits strip lands.
#include "platform/colors.h"
#include <QWidget>
class TPolyCredits : public QWidget
{
    Q_OBJECT
public:
    explicit TPolyCredits(QWidget *parent = nullptr) : QWidget(parent) {}
    void setCredits(const QStringList &) {}
    void setNumberPolygons(int) {}
    void setBackground(platform::TColor) {}
    void setTextColor(platform::TColor) {}
    void setPolygonColors(platform::TColor, platform::TColor, platform::TColor, platform::TColor, platform::TColor) {}
    void setIncrement(int) {}
    void SetRunning(bool) {}
};
