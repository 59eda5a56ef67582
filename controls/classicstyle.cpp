/*
 * Changes the gap beside check box and radio button captions, leaves other metrics to the base
 * style, and ties each widget's pixel scaling to its time under this style.
 */
#include "classicstyle.h"

#include "controls/pixelscaler.h"

namespace {
constexpr int LabelSpacing = 3;
} // namespace

int TClassicStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return LabelSpacing;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void TClassicStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    TPixelScaler::instance().install(widget);
}

void TClassicStyle::unpolish(QWidget *widget)
{
    // Undone in the reverse order of polish().
    TPixelScaler::instance().uninstall(widget);
    QProxyStyle::unpolish(widget);
}
