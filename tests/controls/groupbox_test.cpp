/*
 * Renders a group box to an image and compares single pixels with the geometry the box reports,
 * first without a caption and then with one. The colour at the centre of the box serves as the
 * ground, so the checks need no fixed colours. Frame pixels must differ from the ground, and the
 * inside must equal it except within the caption's rectangle.
 */
#include "controls/groupbox.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The box as painted on its own background.
QImage painted(TGroupBox &box)
{
    box.setAutoFillBackground(true);
    return box.grab().toImage();
}

// Looks at the columns from "from" up to but not including "to", so callers pass right() + 1. The
// default "except" is an empty rectangle, which contains no pixel, so nothing is excused.
bool rowIsPlain(const QImage &image, int y, int from, int to, QRgb ground, QRect except = {})
{
    for (int x = from; x < to; ++x)
        if (image.pixel(x, y) != ground && !except.contains(x, y))
            return false;
    return true;
}

} // namespace

TEST(GroupBox, TheFrameRunsHalfATextLineDownWithTheCaptionOnIt)
{
    for (const QString &caption : {QString(), QStringLiteral("Event Day")}) {
        SCOPED_TRACE(caption.toStdString());
        TGroupBox box(caption);
        QFont font = box.font();
        font.setPixelSize(11);
        box.setFont(font);
        box.resize(200, 80);
        const QImage image = painted(box);
        const QRgb ground = image.pixel(100, 40);
        const int line = box.fontMetrics().height() / 2 - 1;
        // With fewer rows above the line, the loop over them would prove little.
        ASSERT_GE(line, 4);
        EXPECT_EQ(box.frameTop(), line);

        // Right of any caption: plain above the line, the line, plain inside.
        const int x = 150;
        for (int y = 0; y < line; ++y)
            EXPECT_EQ(image.pixel(x, y), ground) << "above the line at row " << y;
        EXPECT_NE(image.pixel(x, line), ground) << "the top line";
        EXPECT_NE(image.pixel(x, line + 1), ground) << "its highlight";

        // Nothing but the caption is drawn inside the frame; the frame lies
        // just around it.
        const QRect inner = box.innerRect();
        const QRect title = box.captionRect();
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            ASSERT_TRUE(rowIsPlain(image, y, inner.left(), inner.right() + 1, ground, title)) << "inside, row " << y;
        EXPECT_NE(image.pixel(inner.left() - 1, 40), ground) << "left line";
        EXPECT_NE(image.pixel(inner.right() + 1, 40), ground) << "right line";
        EXPECT_NE(image.pixel(100, inner.bottom() + 1), ground) << "bottom line";
        // The line and its highlight take one row each, so the inside starts two rows below the
        // line.
        EXPECT_EQ(inner.top(), line + 2);

        if (caption.isEmpty()) {
            EXPECT_TRUE(title.isEmpty());
            continue;
        }
        // The caption sits on the line at the left and interrupts it.
        EXPECT_EQ(title.topLeft(), QPoint(8, 0));
        EXPECT_EQ(title.width(), box.fontMetrics().horizontalAdvance(caption));
        EXPECT_NE(image.pixel(4, line), ground) << "the line before the caption";
        EXPECT_FALSE(rowIsPlain(image, line + 2, title.left(), title.right() + 1, ground)) << "caption text";
        // Text pixels may happen to have the line's colour, so a few matches, under a quarter of
        // the caption's width, are allowed.
        int lineUnderCaption = 0;
        for (int cx = title.left(); cx <= title.right(); ++cx)
            lineUnderCaption += image.pixel(cx, line) == image.pixel(x, line) ? 1 : 0;
        EXPECT_LT(lineUnderCaption, title.width() / 4) << "the line is interrupted under the caption";
    }
}
