#include "controls/groupbox.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

QList<QRgb> row(const QImage &image, int y)
{
    QList<QRgb> pixels;
    for (int x = 10; x < image.width() - 10; ++x)
        pixels.append(image.pixel(x, y));
    return pixels;
}

// The first row that differs from the top row: where the frame starts.
int frameTop(const QImage &image)
{
    for (int y = 1; y < image.height(); ++y)
        if (row(image, y) != row(image, 0))
            return y;
    return -1;
}

} // namespace

TEST(GroupBox, WithoutACaptionTheFrameStartsHalfATextLineDown)
{
    QGroupBox plain;
    TGroupBox box;
    plain.resize(200, 80);
    box.resize(200, 80);
    const QImage plainImage = plain.grab().toImage();
    const QImage image = box.grab().toImage();
    const int lineAt = box.fontMetrics().height() / 2;
    ASSERT_GT(lineAt, 2);
    ASSERT_GE(frameTop(plainImage), 0);
    EXPECT_EQ(frameTop(image), frameTop(plainImage) + lineAt);
}
