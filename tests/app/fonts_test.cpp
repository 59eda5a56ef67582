/*
 * Checks that bold MS Sans Serif at 11 pixels resolves to a registered bold face, held
 * uncompressed in the resources.
 */
#include "app/fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QResource>
#include <gtest/gtest.h>

TEST(Fonts, BoldMsSansSerifIsAFaceOfItsOwnOneStrokeWider)
{
    registerApplicationFonts();
    QFont regular(QStringLiteral("MS Sans Serif"));
    regular.setPixelSize(11);
    QFont bold = regular;
    bold.setBold(true);
    // QFontInfo describes the face actually matched, not the one requested, so a substituted
    // family would show here.
    const QFontInfo info(bold);
    EXPECT_EQ(info.family(), "MS Sans Serif");
    EXPECT_EQ(info.styleName(), "Bold");
    // 27 characters, so the bold text must measure exactly 27 pixels more.
    const QString text = QStringLiteral("Ensure event always happens");
    EXPECT_EQ(QFontMetrics(bold).horizontalAdvance(text),
              QFontMetrics(regular).horizontalAdvance(text) + int(text.size()))
        << "each glyph one pixel wider";
    // Read in place from the program's pages, never copied.
    EXPECT_EQ(QResource(QStringLiteral(":/fonts/ms_sans_serif_bold.ttf")).compressionAlgorithm(),
              QResource::NoCompression);
}
