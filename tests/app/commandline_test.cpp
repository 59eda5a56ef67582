// Which command lines steer a running launcher, and which start one.
#include "app/commandline.h"
#include "core/eventhistory.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

using Kind = CommandLine::Kind;

// Each row is parsed on its own and must give exactly its kind, argument and error. Together they
// pin that a leading dash makes a word an option wherever it stands, that case counts (--STATUS is
// unknown), and that a known option after a plain word gets a message of its own about the order.
TEST(CommandLine, AnArgumentThatLooksLikeAnOptionMustBeOne)
{
    struct Case
    {
        QStringList arguments;
        Kind kind;
        // The defaults for argument and error let a row name just what differs; a row that leaves
        // them out still demands that both come back empty.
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
        {{"--list", "--json"}, Kind::Control, {}, ""},
    };
    for (const Case &c : cases) {
        // The trace names the command line, since the checks below read the same for each row.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.argument, c.argument);
        // Compared for the accepted rows too, so a line that parses but leaves an error text
        // behind fails.
        EXPECT_EQ(line.error, QString::fromUtf8(c.error));
    }
}

// Pairs the option's spelling with the command it must give; the message after a failure is the
// option itself.
TEST(CommandLine, EachOptionOfTheLauncherNamesItsCommand)
{
    const std::pair<const char *, ControlCommand> cases[] = {
        {"--status", ControlCommand::Status}, {"--list", ControlCommand::List}, {"--hold", ControlCommand::Hold},
        {"--run", ControlCommand::Run},       {"--skip", ControlCommand::Skip},
        {"--run-now", ControlCommand::RunNow}, {"--skip-next", ControlCommand::SkipNext},
    };
    for (const auto &[option, command] : cases) {
        QStringList arguments{QLatin1String(option)};
        // These two need an event: without one the line is bad usage, as the next test shows, so a
        // name is added before parsing.
        if (command == ControlCommand::RunNow || command == ControlCommand::SkipNext)
            arguments << QStringLiteral("Backup");
        EXPECT_EQ(parseCommandLine(arguments).command, command) << option;
    }
}

// Shows which options --json may qualify and that an event's name is passed on as typed: "Backup
// tonight" stays one argument and "3" stays text. An empty name is refused like a missing one.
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
        // A refused line must report no JSON even where --json was given, as in "--hold --json".
        EXPECT_EQ(line.json(), c.json);
        EXPECT_EQ(line.argument, c.event);
    }
}

// The two halves of the help are joined, so it does not matter which of them lists an option.
TEST(CommandLine, TheUsageListsEachOption)
{
    const QString usage = controlOptionsUsage() + otherOptionsUsage();
    // The options are searched for with their placeholders, so a changed argument form fails here
    // as well as a missing option.
    for (const char *option : {"--status", "--list", "--hold", "--run", "--skip", "--run-now EVENT", "--skip-next EVENT",
                               "--export [FILE]", "--import FILE", "--check FILE", "--edit", "--history [N]", "--help",
                               "--version", "--json", "--since DATE", "--until DATE", "--event TEXT", "--outcome CLASS",
                               "--follow"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;
    // Every class --outcome takes, as its error names them.
    const QString outcomes = usage.section(QStringLiteral("--outcome CLASS"), 1).section(QStringLiteral("--follow"), 0, 0);
    // The names come from the history's own table, and they are looked for only between --outcome
    // and --follow. A class added there but not to the help fails here.
    for (const auto &named : TEventHistory::outcomeClassNames())
        EXPECT_TRUE(outcomes.contains(QLatin1String(named.name))) << named.name;
    // A long name takes a line of its own, its text the next.
    EXPECT_TRUE(usage.contains(QStringLiteral("  --skip-next EVENT\n                  skip that event's next run only\n")))
        << usage.toStdString();
    // A percent sign left in the text would be a placeholder of QString::arg() that was not
    // filled.
    EXPECT_FALSE(usage.contains(QLatin1Char('%'))) << usage.toStdString();
}

} // namespace
