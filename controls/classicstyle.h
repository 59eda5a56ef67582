#pragma once

#include <QProxyStyle>

// The platform's style with the spacing the fixed layouts need: the text of a check box or radio button starts
// 3 pixels after its box, so captions sized for that fit. On a scaled screen
// every widget it polishes keeps its pixels square (TPixelScaler).
class TClassicStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};
