#include "fittext.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

void fitTextToWidth(QLabel *label, int width)
{
    constexpr int Narrowest = 50;
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
    if (needed <= width || needed <= 0)
        return;
    QFont f = label->font();
    // A first guess from the ratio; glyphs snap to whole pixels, so narrow
    // on until the text really fits.
    int stretch = std::max(Narrowest, 100 * width / needed);
    f.setStretch(stretch);
    while (stretch > Narrowest && QFontMetrics(f).horizontalAdvance(label->text()) > width)
        f.setStretch(--stretch);
    label->setFont(f);
}
