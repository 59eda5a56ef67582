/*
 * Checks the conversion between QString and Windows-1252 in both directions, strict and lossy,
 * including a round trip of all 256 byte values.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QByteArray back;
    ASSERT_TRUE(toCp1252(fromCp1252(all), back));
    EXPECT_EQ(back, all);
}

TEST(Cp1252, MapsTheHighCodesToTheirCharacters)
{
    EXPECT_EQ(fromCp1252(QByteArray("\x80\x99\xE9", 3)), QString::fromUtf8("€™é"));
    QByteArray out;
    ASSERT_TRUE(toCp1252(QString::fromUtf8("Café €5"), out));
    // The literal is split because \x805 would be read as a single escape.
    EXPECT_EQ(out, QByteArray("Caf\xE9 \x80" "5"));
}

TEST(Cp1252, RefusesTextTheSetCannotHold)
{
    // Filled beforehand to show that a refused conversion leaves the output alone.
    QByteArray out("unchanged");
    EXPECT_FALSE(toCp1252(QString::fromUtf8("日本"), out));
    EXPECT_EQ(out, QByteArray("unchanged"));
    EXPECT_FALSE(canEncodeCp1252(QString::fromUtf8("a→b")));
    EXPECT_TRUE(canEncodeCp1252(QString::fromUtf8("C:\\QUARN\\Ümlaut.exe")));
    EXPECT_EQ(toCp1252Lossy(QString::fromUtf8("a→b")), QByteArray("a?b"));
}
