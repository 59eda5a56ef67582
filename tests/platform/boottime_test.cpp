/*
 * Tests how the boot time is read from the btime line of a kernel stat file. A table of made-up
 * contents goes through a temporary file, covering good lines and damaged ones. A second test
 * parses /proc/stat on its own and expects the same second from the call without a path.
 */
#include "platform/boottime.h"
#include "support/tempdir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace {

struct BootCase
{
    const char *name;
    QByteArray stat; // the file's contents
    // Empty when the result must be an invalid QDateTime.
    std::optional<qint64> expected; // seconds since the epoch
};

// Ends in a line break, so the text a case appends starts a line of its own.
const QByteArray Cpu = "cpu  10 0 20 300 0 0 0 0 0 0\ncpu0 10 0 20 300 0 0 0 0 0 0\nintr 1 2 3\nctxt 99\n";

} // namespace

TEST(BootTimeTest, ReadsTheBootLineAndRefusesADamagedOne)
{
    const BootCase cases[] = {
        {"among the other lines", Cpu + "btime 1798145645\nprocesses 12\n", 1798145645},
        {"last line without a break", Cpu + "btime 1798145645", 1798145645},
        {"no boot line", Cpu + "processes 12\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"no number", Cpu + "btime \n", std::nullopt},
        {"not a number", Cpu + "btime 17981x5645\n", std::nullopt},
        {"two numbers", Cpu + "btime 1798145645 7\n", std::nullopt},
        {"negative", Cpu + "btime -5\n", std::nullopt},
        {"a longer key is not it", Cpu + "btimes 1798145645\n", std::nullopt},
    };
    const testsupport::TempDir temp;
    for (const BootCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(temp.file(QStringLiteral("stat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.stat);
        // Closing flushes the buffered bytes; the file is read back by name next.
        file.close();
        const QDateTime boot = platform::bootTime(file.fileName());
        ASSERT_EQ(boot.isValid(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(boot.toSecsSinceEpoch(), *c.expected);
            EXPECT_EQ(boot.timeSpec(), Qt::UTC);
        }
    }
    EXPECT_FALSE(platform::bootTime(temp.file(QStringLiteral("missing"))).isValid());
}

// The kernel's own file, however long its lines are on this machine. Not
// held against the clock: a test's clock may be set anywhere.
TEST(BootTimeTest, TheMachinesBootIsItsKernelsBtime)
{
    std::ifstream stat("/proc/stat");
    std::string key;
    long long seconds = 0;
    // Takes the first word of each line and skips the rest, whatever its length. Without a btime
    // line the stream ends up failed, so the read below fails too and the assertion reports it.
    while (stat >> key && key != "btime")
        stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    ASSERT_TRUE(stat >> seconds) << "no btime line in /proc/stat";
    const QDateTime boot = platform::bootTime();
    ASSERT_TRUE(boot.isValid());
    EXPECT_EQ(boot.toSecsSinceEpoch(), seconds);
}
