#include "fittext.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace {

int advanceOf(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Narrower letters, where the face can be scaled.
QFont condensed(QFont font, const QString &text, int width)
{
    constexpr int Narrowest = 50;
    // A first guess from the ratio; glyphs snap to whole pixels, so narrow on
    // until the text really fits.
    int stretch = std::max(Narrowest, 100 * width / advanceOf(font, text));
    font.setStretch(stretch);
    while (stretch > Narrowest && advanceOf(font, text) > width)
        font.setStretch(--stretch);
    return font;
}

// The words, then the letters closer together, by a pixel at most each: for
// a bitmap face, which cannot be scaled. Its bold is one column wider than
// its regular, so letters a pixel closer still stand apart.
QFont tightened(QFont font, const QString &text, int width)
{
    font.setWordSpacing(-1);
    constexpr qreal Step = 0.125;
    constexpr qreal Tightest = -1.0;
    for (qreal spacing = -Step; spacing >= Tightest && advanceOf(font, text) > width; spacing -= Step)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

void fitTextToWidth(QLabel *label, int width)
{
    const QString text = label->text();
    const int needed = advanceOf(label->font(), text);
    if (needed <= width || needed <= 0)
        return;
    QFont font = condensed(label->font(), text, width);
    const int narrowed = advanceOf(font, text);
    if (narrowed > width)
        font = tightened(narrowed < needed ? font : label->font(), text, width);
    label->setFont(font);
}
