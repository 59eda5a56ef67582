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

Grab grabAt(const QString &scale, const QString &what = QString())
{
    static QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("window-%1%2.png").arg(scale, what));
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(WINDOWGRAB), what.isEmpty() ? QStringList {out} : QStringList {out, what});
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

// Where the texts in an outline face lie, in window pixels: the title and
// the maker's labels.
QRegion outlineTexts(const Grab &grab)
{
    const QSet<QString> texts {QStringLiteral("QmLaunch"), QStringLiteral("Kestrion Media"),
                               QStringLiteral("kestrion.media"), QStringLiteral("Quillmoor BBS"),
                               QStringLiteral("Launcher")};
    QRegion region;
    QSet<QString> found;
    for (const auto &[place, text] : grab.texts)
        if (texts.contains(text)) {
            region += place;
            found << text;
        }
    EXPECT_EQ(found, texts);
    return region;
}

struct FarOff
{
    int pixels = 0;
    int compared = 0;
};

// The pixels of actual more than slack levels off those of expected (of the
// same size), leaving out the region skip, given in window pixels of which
// actual has scale device pixels each.
FarOff farOff(const QImage &actual, const QImage &expected, const QRegion &skip, qreal scale, int slack)
{
    FarOff far;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            if (skip.contains(QPoint(int(x / scale), int(y / scale))))
                continue;
            ++far.compared;
            far.pixels += channelDistance(actual.pixel(x, y), expected.pixel(x, y)) > slack;
        }
    return far;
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
    constexpr int StyleCacheSlack = 24;
    const FarOff far = farOff(doubled.picture, plain.picture.scaled(doubled.picture.size()), outlineTexts(plain), 2,
                              StyleCacheSlack);
    EXPECT_EQ(far.pixels, 0);
}

// At 1.5 the window is the plain one with every pixel doubled, smoothed
// down: the bitmap faces keep their shapes, and the LED cells show no seams.
// Controls that begin at half a device pixel are smoothed a little
// differently from the window as a whole, so some edge pixels differ (0.5 %
// measured); drawn straight at 1.5, the bitmap faces and LED cells put 4 %
// far off.
TEST(HighDensity, AtOneAndAHalfTheWindowIsThePlainOneDoubledAndSmoothedDown)
{
    const Grab plain = grabAt(QStringLiteral("1"));
    const Grab scaled = grabAt(QStringLiteral("1.5"));
    ASSERT_FALSE(plain.picture.isNull());
    ASSERT_EQ(scaled.picture.size(), plain.picture.size() * 3 / 2);
    const QImage expected = plain.picture.scaled(plain.picture.size() * 2)
                                .scaled(scaled.picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const FarOff far = farOff(scaled.picture, expected, outlineTexts(plain), 1.5, 96);
    EXPECT_LT(far.pixels, far.compared / 100) << far.pixels << " of " << far.compared << " pixels far off";
}

// The configuration dialog's notebook too: its tabs with the line they stand
// on, which a tab bar painted over with its window's colour used to hide.
TEST(HighDensity, AtTwiceTheScaleTheNotebookIsThePlainOneWithEveryPixelDoubled)
{
    const QString configuration = QStringLiteral("configuration");
    const Grab plain = grabAt(QStringLiteral("1"), configuration);
    const Grab doubled = grabAt(QStringLiteral("2"), configuration);
    ASSERT_FALSE(plain.picture.isNull());
    ASSERT_EQ(doubled.picture.size(), plain.picture.size() * 2);
    QRegion notebook;
    QRegion outline;
    for (const auto &[place, text] : plain.texts)
        (text == QLatin1String("notebook") ? notebook : outline) += place;
    ASSERT_FALSE(notebook.isEmpty());
    const QRegion skip = QRegion(plain.picture.rect()) - notebook + outline;
    constexpr int StyleCacheSlack = 24;
    const FarOff far = farOff(doubled.picture, plain.picture.scaled(doubled.picture.size()), skip, 2, StyleCacheSlack);
    EXPECT_GT(far.compared, 0);
    EXPECT_EQ(far.pixels, 0) << far.pixels << " of " << far.compared << " pixels far off";
}
