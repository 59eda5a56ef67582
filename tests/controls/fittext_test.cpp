/*
 * Checks that a label's text is narrowed until it fits a given width, while typeface, weight and
 * label geometry stay the same.
 */
#include "controls/fittext.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this stays at file scope.
// addApplicationFont() gives -1 on failure, hence the tests against 0.
static void registerWindowFonts()
{
    Q_INIT_RESOURCE(fonts);
    const QString bitmap = QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf");
    ASSERT_TRUE(QFile::exists(bitmap)) << "fonts-wine is missing";
    ASSERT_GE(QFontDatabase::addApplicationFont(bitmap), 0);
    ASSERT_GE(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ms_sans_serif_bold.ttf")), 0);
}

TEST(FitText, TooWideTextIsNarrowedToItsLabelInItsOwnFace)
{
    registerWindowFonts();
    const QString text = QStringLiteral("Path to Quarn:");
    const struct { const char *name; QString family; bool bold; int width; } cases[] = {
        {"bitmap bold", QStringLiteral("MS Sans Serif"), true, 76},
        {"bitmap regular", QStringLiteral("MS Sans Serif"), false, 62},
        {"scalable", QStringLiteral("DejaVu Sans"), true, 70},
        {"fits already", QStringLiteral("MS Sans Serif"), false, 200},
    };
    for (const auto &c : cases) {
        QFont font(c.family);
        font.setPixelSize(11);
        font.setBold(c.bold);
        QLabel label(text);
        label.setFont(font);
        label.setGeometry(8, 20, c.width, 13);
        const int before = QFontMetrics(font).horizontalAdvance(text);

        fitTextToWidth(&label, c.width);
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(text), c.width) << c.name;
        // Allows two pixels of slack: text too wide for 76 must end between 74 and 76. In the 200
        // case the lower limit comes from the text's own width, so text that fits is not shrunk.
        EXPECT_GE(QFontMetrics(label.font()).horizontalAdvance(text), std::min(before, c.width) - 2)
            << c.name << ": no narrower than needed";
        // QFontInfo reports the font really in use, not the one asked for, so a silent switch to
        // another family would show.
        EXPECT_EQ(QFontInfo(label.font()).family(), QFontInfo(font).family()) << c.name;
        EXPECT_EQ(QFontInfo(label.font()).bold(), c.bold) << c.name;
        EXPECT_EQ(label.geometry(), QRect(8, 20, c.width, 13)) << c.name;
    }
}
