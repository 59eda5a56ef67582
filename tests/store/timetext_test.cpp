/*
 * Checks that a time text is read strictly as HH:MM:SS, that it is written back with leading
 * zeros, and that a damaged one still gives its readable parts.
 */
#include "store/timetext.h"

#include <gtest/gtest.h>

TEST(TimeText, ReadsTheThreePartsInRange)
{
    EXPECT_EQ(timetext::parse("08:05:09")->total(), 8 * 3600 + 5 * 60 + 9);
    EXPECT_EQ(timetext::parse("23:59:59")->total(), 86399);
    EXPECT_EQ(timetext::parse("00:00:00")->total(), 0);
    EXPECT_EQ(timetext::format(*timetext::parse("07:30:05")), "07:30:05");
    EXPECT_EQ(timetext::format(1, 2, 3), "01:02:03");
}

TEST(TimeText, AnyPartOutOfRangeOrNotTwoDigitsIsDamaged)
{
    // The last text has Arabic-Indic digits, which Unicode counts as digits but a time must
    // refuse.
    for (const char *bad : {"", "8:00:00", "ab:cd:ef", "24:30:00", "99:00:00", "12:60:00", "12:00:60",
                            "12:00:6x", "12:00", "\xd9\xa1\xd9\xa2:00:00"})
        EXPECT_FALSE(timetext::parse(QString::fromUtf8(bad))) << bad;
}

TEST(TimeText, PartsShowWhatCanBeRead)
{
    const timetext::Parts p = timetext::partsOf("24:30:xx");
    EXPECT_FALSE(p.hours);
    EXPECT_EQ(p.minutes, 30);
    EXPECT_FALSE(p.seconds);
    EXPECT_FALSE(p.complete());
}
