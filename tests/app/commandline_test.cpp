// Which command lines steer a running launcher, and which start one.
#include "app/commandline.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

using Kind = CommandLine::Kind;

TEST(CommandLine, OnlyAFirstArgumentThatIsAnOptionStopsTheStart)
{
    struct Case
    {
        QStringList arguments;
        Kind kind;
        ControlCommand command;
    } cases[] = {
        {{}, Kind::Start, {}},
        {{"--status"}, Kind::Control, ControlCommand::Status},
        {{"--list"}, Kind::Control, ControlCommand::List},
        {{"--hold"}, Kind::Control, ControlCommand::Hold},
        {{"--run"}, Kind::Control, ControlCommand::Run},
        {{"--skip"}, Kind::Control, ControlCommand::Skip},
        {{"--skip", "2"}, Kind::BadUsage, {}},
        {{"--status", "--list"}, Kind::BadUsage, {}},
        // Start-up as before: these still reach the window, CONFIG and all.
        {{"myconfig.txt"}, Kind::Start, {}},
        {{"CONFIG", "--status"}, Kind::Start, {}},
        {{"--STATUS"}, Kind::Start, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind);
        if (c.kind == Kind::Control)
            EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.error.isEmpty(), c.kind != Kind::BadUsage);
    }
}

TEST(CommandLine, JsonGoesWithStatusAndListAndAnEventWithRunNowAndSkipNext)
{
    struct Case
    {
        QStringList arguments;
        Kind kind;
        bool json;
        QString event;
    } cases[] = {
        {{"--status", "--json"}, Kind::Control, true, {}},
        {{"--list", "--json"}, Kind::Control, true, {}},
        {{"--hold", "--json"}, Kind::BadUsage, false, {}},
        {{"--list", "--xml"}, Kind::BadUsage, false, {}},
        {{"--run-now", "Backup tonight"}, Kind::Control, false, "Backup tonight"},
        {{"--skip-next", "3"}, Kind::Control, false, "3"},
        {{"--run-now"}, Kind::BadUsage, false, {}},
        {{"--run-now", ""}, Kind::BadUsage, false, {}},
        {{"--skip-next", "a", "b"}, Kind::BadUsage, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.json, c.json);
        EXPECT_EQ(line.event, c.event);
    }
}

TEST(CommandLine, TheUsageListsEachOption)
{
    const QString usage = controlOptionsUsage();
    for (const char *option : {"--status", "--list", "--hold", "--run", "--skip", "--run-now", "--skip-next", "--json"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
}

} // namespace
