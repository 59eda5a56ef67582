// Which command lines steer a running launcher, and which start one.
#include "app/commandline.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

using Kind = CommandLine::Kind;

TEST(CommandLine, AnArgumentThatLooksLikeAnOptionMustBeOne)
{
    struct Case
    {
        QStringList arguments;
        Kind kind;
        QString argument = {};
        const char *error = "";
    } cases[] = {
        {{}, Kind::Start},
        {{"--help"}, Kind::Help},
        {{"-h"}, Kind::Help},
        {{"--version"}, Kind::Version},
        {{"--status"}, Kind::Control},
        {{"--history"}, Kind::History},
        {{"--history", "5", "--since", "today"}, Kind::History}, // read by printHistory
        {{"--export"}, Kind::Export},
        {{"--export", "s.txt"}, Kind::Export, "s.txt"},
        {{"--export", "-"}, Kind::Export, "-"},
        {{"--import", "s.txt"}, Kind::Import, "s.txt"},
        {{"--check", "-"}, Kind::Check, "-"},
        {{"--edit"}, Kind::Edit},
        // Start-up as before: these still reach the window, CONFIG and all.
        {{"myconfig.txt"}, Kind::Start},
        {{"CONFIG", "later"}, Kind::Start},
        // Refused, where a typo once started a whole launcher.
        {{"--stauts"}, Kind::BadUsage, {}, "unknown option --stauts"},
        {{"--STATUS"}, Kind::BadUsage, {}, "unknown option --STATUS"},
        {{"-config"}, Kind::BadUsage, {}, "unknown option -config"},
        {{"CONFIG", "--bogus"}, Kind::BadUsage, {}, "unknown option --bogus"},
        {{"CONFIG", "--status"}, Kind::BadUsage, {}, "--status comes first, before any other argument"},
        {{"--skip", "2"}, Kind::BadUsage, {}, "--skip takes no arguments"},
        {{"--status", "--list"}, Kind::BadUsage, {}, "--status and --list do not go together"},
        {{"--import"}, Kind::BadUsage, {}, "--import needs a FILE"},
        {{"--import", "--check"}, Kind::BadUsage, {}, "--import needs a FILE"},
        {{"--export", "a", "b"}, Kind::BadUsage, {}, "--export takes one FILE, not \"b\" as well"},
        {{"--hold", "--json"}, Kind::BadUsage, {}, "--json does not go with --hold"},
        {{"--json"}, Kind::BadUsage, {}, "--json follows the option it qualifies"},
        // Named for what is to come; refused until then.
        {{"--run-now", "Backup"}, Kind::BadUsage, {}, "--run-now is not in this version yet"},
        {{"--list", "--json"}, Kind::Control, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.argument, c.argument);
        EXPECT_EQ(line.error, QString::fromUtf8(c.error));
    }
}

TEST(CommandLine, EachOptionOfTheLauncherNamesItsCommand)
{
    const std::pair<const char *, ControlCommand> cases[] = {
        {"--status", ControlCommand::Status}, {"--list", ControlCommand::List}, {"--hold", ControlCommand::Hold},
        {"--run", ControlCommand::Run},       {"--skip", ControlCommand::Skip},
    };
    for (const auto &[option, command] : cases)
        EXPECT_EQ(parseCommandLine({QLatin1String(option)}).command, command) << option;
}

TEST(CommandLine, TheUsageListsEachOption)
{
    const QString usage = controlOptionsUsage() + otherOptionsUsage();
    for (const char *option : {"--status", "--list", "--hold", "--run", "--skip", "--export [FILE]", "--import FILE",
                               "--check FILE", "--edit", "--history [N]", "--help", "--version"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
    // Only what works.
    EXPECT_FALSE(usage.contains(QLatin1String("--run-now")));
}

} // namespace
