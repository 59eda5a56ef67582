// The main window on a scaled screen, against the plain window: each run of
// windowgrab is a process of its own, as the scale is fixed at start-up, on
// this test's own X server.
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegion>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct Grab
{
    QImage picture;
    QList<std::pair<QRect, QString>> texts; // in window pixels
};

Grab grabAt(const QString &scale)
{
    static QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("window-%1.png").arg(scale));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(WINDOWGRAB), {out});
    Grab grab;
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        ADD_FAILURE() << "windowgrab at " << qPrintable(scale) << ": " << tool.readAllStandardError().constData();
        return grab;
    }
    grab.picture = QImage(out).convertToFormat(QImage::Format_RGB32);
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 5)
            grab.texts.append({QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()),
                               QString::fromUtf8(line).section(QLatin1Char(' '), 4)});
    }
    return grab;
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// Every pixel of the 1x window becomes a square of four, except where a text
// in an outline face is drawn at the screen's resolution. The platform's style
// draws its gradients and rounded corners into a cache made at the screen's
// ratio, whatever the device, so those pixels may differ a little (17 levels
// at most, measured); a bitmap face drawn at the wrong size, a line or an LED
// drawn at the screen's resolution differs by far more.
TEST(HighDensity, AtTwiceTheScaleTheWindowIsThePlainOneWithEveryPixelDoubled)
{
    const Grab plain = grabAt(QStringLiteral("1"));
    const Grab doubled = grabAt(QStringLiteral("2"));
    ASSERT_FALSE(plain.picture.isNull());
    ASSERT_EQ(doubled.picture.size(), plain.picture.size() * 2);

    const QSet<QString> outlineTexts {QStringLiteral("QmLaunch"), QStringLiteral("Kestrion Media"),
                                      QStringLiteral("kestrion.media"), QStringLiteral("Quillmoor BBS"),
                                      QStringLiteral("Launcher")};
    QRegion vector;
    QSet<QString> found;
    for (const auto &[place, text] : plain.texts)
        if (outlineTexts.contains(text)) {
            vector += place;
            found << text;
        }
    ASSERT_EQ(found, outlineTexts);

    constexpr int StyleCacheSlack = 24;
    int far = 0;
    for (int y = 0; y < doubled.picture.height(); ++y)
        for (int x = 0; x < doubled.picture.width(); ++x) {
            if (vector.contains(QPoint(x / 2, y / 2)))
                continue;
            const int d = channelDistance(doubled.picture.pixel(x, y), plain.picture.pixel(x / 2, y / 2));
            far += d > StyleCacheSlack;
        }
    EXPECT_EQ(far, 0);
}

// At 1.5 the window keeps its layout, one and a half times the size.
TEST(HighDensity, AtOneAndAHalfTheWindowIsOneAndAHalfTimesTheSize)
{
    const Grab plain = grabAt(QStringLiteral("1"));
    const Grab scaled = grabAt(QStringLiteral("1.5"));
    ASSERT_FALSE(scaled.picture.isNull());
    EXPECT_EQ(scaled.picture.size(), plain.picture.size() * 1.5);
}
