/*
 * Turns the program's arguments into a CommandLine and writes the options' usage text, both from
 * the tables Options and Modifiers, so what is parsed and what is explained come from the same
 * rows. parseCommandLine goes by the first argument: without a leading dash it is a start,
 * otherwise its row says whether a value may follow, and readModifiers takes what is left. Nothing
 * is printed here; a mistake comes back as Kind::BadUsage with its text in error.
 */
#include "commandline.h"

#include "core/eventhistory.h"

#include <algorithm>
#include <iterator>

namespace {

using Kind = CommandLine::Kind;

enum class Takes { Nothing, Optional, Required };
enum class Group { Launcher, Other };

// One row per option. Rows that are not available yet are named here so that
// their names are reserved; the parser refuses them and the usage leaves them out.
struct Option
{
    const char *name;
    Kind kind;
    ControlCommand command; // for Kind::Control
    Takes takes;
    const char *valueName;  // what it takes: "FILE", "N", "EVENT"
    // allows compares these word by word with a name from Modifiers, so a word spelled differently
    // there would never match.
    const char *modifiers;  // the qualifying options allowed after it, blank-separated
    Group group;
    // nullptr keeps a row out of the usage while the parser still accepts it, as for -h.
    const char *help;
    bool available = true;
};

// Options that qualify another (--json after --list).
struct Modifier
{
    const char *name;
    const char *valueName; // nullptr: a plain switch
    const char *help;      // for the usage, under the first option it qualifies
    bool available = true;
};

// This is a real command, and kinds such as Export carry it into CommandLine::command too, so look
// at kind before command.
constexpr ControlCommand None = ControlCommand::Status; // unused for other kinds

// The order counts: the usage prints the rows as they stand, and a modifier is explained under the
// first shown row that allows it, so --json appears under --status and not again under --list or
// --history.
constexpr Option Options[] = {
    {"--status", Kind::Control, ControlCommand::Status, Takes::Nothing, "", "--json", Group::Launcher,
     "the mode and the next event: its description, time and day"},
    {"--list", Kind::Control, ControlCommand::List, Takes::Nothing, "", "--json", Group::Launcher,
     "every event of the schedule: days, action, next and last run; > marks the next"},
    {"--hold", Kind::Control, ControlCommand::Hold, Takes::Optional, "EVENT", "", Group::Launcher,
     "hold the schedule, as the window's Hold button; with EVENT that event alone, which its moments then pass over"},
    {"--run", Kind::Control, ControlCommand::Run, Takes::Optional, "EVENT", "", Group::Launcher,
     "let it run again (Run); with EVENT let that held event run again"},
    {"--skip", Kind::Control, ControlCommand::Skip, Takes::Nothing, "", "", Group::Launcher,
     "skip the next event (Skip)"},
    {"--run-now", Kind::Control, ControlCommand::RunNow, Takes::Required, "EVENT", "", Group::Launcher,
     "carry out an event at once, out of turn (its description, or its row number today)"},
    {"--skip-next", Kind::Control, ControlCommand::SkipNext, Takes::Required, "EVENT", "", Group::Launcher,
     "skip that event's next run only"},
    {"--export", Kind::Export, None, Takes::Optional, "FILE", "", Group::Other,
     "write the schedule as text to FILE, or to standard output"},
    {"--import", Kind::Import, None, Takes::Required, "FILE", "", Group::Other,
     "replace the schedule with the text in FILE, all or nothing"},
    {"--check", Kind::Check, None, Takes::Required, "FILE", "", Group::Other,
     "only check the text in FILE, as --import would"},
    {"--edit", Kind::Edit, None, Takes::Nothing, "", "", Group::Other,
     "edit the schedule as text in $VISUAL or $EDITOR, then import it"},
    {"--history", Kind::History, None, Takes::Optional, "N", "--since --until --event --outcome --follow --json",
     Group::Other, "print the last N lines of the history (20 without N)"},
    {"--help", Kind::Help, None, Takes::Nothing, "", "", Group::Other, "show this text"},
    {"-h", Kind::Help, None, Takes::Nothing, "", "", Group::Other, nullptr},
    {"--version", Kind::Version, None, Takes::Nothing, "", "", Group::Other, "show the version"},
};

constexpr Modifier Modifiers[] = {
    {"--json", nullptr, "one JSON document instead of lines (--status, --list, --history)"},
    {"--since", "DATE", "lines from DATE on: YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS], today or yesterday"},
    {"--until", "DATE", "lines up to DATE, as --since takes it"},
    {"--event", "TEXT", "lines of events whose description holds TEXT, in any case"},
    {"--outcome", "CLASS", "lines of one class of outcome:"}, // the classes follow
    {"--follow", nullptr, "then the new lines as they are written, until Ctrl-C"},
};

// Serves both tables. The pointer it returns leads into the table itself, which modifiersUsage
// relies on when it compares addresses.
template<typename Row, size_t N>
const Row *find(const Row (&rows)[N], const QString &name)
{
    const auto found = std::find_if(std::begin(rows), std::end(rows),
                                    [&name](const Row &row) { return name == QLatin1String(row.name); });
    return found == std::end(rows) ? nullptr : found;
}

bool allows(const Option &option, const QString &modifier)
{
    // Without SkipEmptyParts an empty list of modifiers would split into one empty word; with it,
    // such an option allows nothing.
    return QString::fromLatin1(option.modifiers).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(modifier);
}

// A file argument of "-" is standard input or output.
bool isValue(const QString &argument)
{
    // An empty argument counts as a value here, since it does not begin with a dash.
    return !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-");
}

CommandLine badUsage(const QString &error)
{
    CommandLine line;
    line.kind = Kind::BadUsage;
    line.error = error;
    return line;
}

QString notYet(const char *name)
{
    return QStringLiteral("%1 is not in this version yet").arg(QLatin1String(name));
}

// A start: the first argument is the launcher's (CONFIG); none after it may look like an option.
CommandLine startLine(const QStringList &arguments)
{
    // The caller has already seen that the first argument has no dash. With "myconfig.txt --list"
    // the loop finds --list, a known name, and says that it comes first; an unknown name gets the
    // other message.
    for (const QString &argument : arguments.mid(1)) {
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        if (find(Options, argument) || find(Modifiers, argument))
            return badUsage(QStringLiteral("%1 comes first, before any other argument").arg(argument));
        return badUsage(QStringLiteral("unknown option %1").arg(argument));
    }
    return {};
}

// What follows an option: its modifiers, each with its value where it takes one.
QString readModifiers(const Option &option, const QStringList &arguments, qsizetype i, CommandLine &line)
{
    // Returns an empty text when all went well, otherwise what is wrong. By then line may hold
    // some modifiers already, so the caller must drop it on an error.
    const QLatin1String name(option.name);
    while (i < arguments.size()) {
        const QString &argument = arguments[i++];
        const Modifier *modifier = find(Modifiers, argument);
        // The order of the tests picks the message: "--list --hold" do not go together, "--list
        // --foo" is an unknown option, "--skip foo" takes no arguments, and "--run-now a b" takes
        // one EVENT, not "b" as well.
        if (!modifier) {
            if (find(Options, argument))
                return QStringLiteral("%1 and %2 do not go together").arg(name, argument);
            if (!isValue(argument))
                return QStringLiteral("unknown option %1").arg(argument);
            if (option.takes == Takes::Nothing)
                return QStringLiteral("%1 takes no arguments").arg(name);
            // One arg call fills all three places at once, so a "%1" typed by the user is not
            // itself replaced.
            return QStringLiteral("%1 takes one %2, not \"%3\" as well").arg(name, QLatin1String(option.valueName), argument);
        }
        if (!allows(option, argument))
            return QStringLiteral("%1 does not go with %2").arg(argument, name);
        if (!modifier->available)
            return notYet(modifier->name);
        QString value;
        if (modifier->valueName) {
            if (i >= arguments.size())
                return QStringLiteral("%1 needs a %2").arg(argument, QLatin1String(modifier->valueName));
            value = arguments[i++];
        }
        // A switch is stored with an empty value, so its presence is what counts (see json()).
        // Given twice, a modifier keeps the last value.
        line.modifiers.insert(argument, value);
    }
    return {};
}

// Names up to HelpColumn - 1 characters, indent included, share the line with their text.
constexpr int HelpColumn = 18;
constexpr int UsageWidth = 79;

// One entry of the usage: the name indented, its text from HelpColumn on,
// wrapped at UsageWidth.
QString usageEntry(int indent, const QString &name, const QString &help)
{
    const QString margin(HelpColumn, QLatin1Char(' '));
    QString text = QString(indent, QLatin1Char(' ')) + name;
    // At least one blank must stay between name and text: "--run-now EVENT" with its indent is 17
    // characters and gets one blank, while "--skip-next EVENT" is 19 and has its text start on the
    // next line.
    text += text.size() > HelpColumn - 1 ? QLatin1Char('\n') + margin : QString(HelpColumn - text.size(), QLatin1Char(' '));
    qsizetype column = HelpColumn;
    bool first = true;
    for (const QString &word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank before the word: at column 70 a word of 8 still fits (79), one of 9
        // wraps. The first word never wraps, and a word longer than the line is not broken.
        if (!first && column + 1 + word.size() > UsageWidth) {
            text += QLatin1Char('\n') + margin;
            column = HelpColumn;
        } else if (!first) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += word.size();
        first = false;
    }
    return text + QLatin1Char('\n');
}

QString modifierHelp(const Modifier &modifier)
{
    QString help = QLatin1String(modifier.help);
    if (QLatin1String(modifier.name) == QLatin1String("--outcome")) {
        // The names come from the history's own list, so the usage follows it when a class is
        // added.
        QStringList names;
        for (const auto &named : TEventHistory::outcomeClassNames())
            names << QLatin1String(named.name);
        help += QLatin1Char(' ') + names.join(QStringLiteral(", "));
    }
    return help;
}

// The qualifiers of an option, each under the first option that takes it.
QString modifiersUsage(const Option &option)
{
    QString text;
    for (const Modifier &modifier : Modifiers) {
        if (!modifier.available || !allows(option, QLatin1String(modifier.name)))
            continue;
        // These conditions must match the rows that usageOf shows; if a hidden row could come
        // first here, the modifier would be explained nowhere.
        const Option *first = std::find_if(std::begin(Options), std::end(Options), [&](const Option &o) {
            return o.help && o.available && allows(o, QLatin1String(modifier.name));
        });
        // Compares addresses, so option has to be the row in Options itself, passed by reference
        // all the way from usageOf; a copy would never be equal.
        if (first != &option)
            continue;
        QString name = QLatin1String(modifier.name);
        if (modifier.valueName)
            name += QLatin1Char(' ') + QLatin1String(modifier.valueName);
        text += usageEntry(4, name, modifierHelp(modifier));
    }
    return text;
}

QString usageOf(Group group)
{
    QString text;
    for (const Option &option : Options) {
        if (option.group != group || !option.help || !option.available)
            continue;
        QString name = QLatin1String(option.name);
        if (option.takes == Takes::Required)
            name += QLatin1Char(' ') + QLatin1String(option.valueName);
        else if (option.takes == Takes::Optional)
            name += QStringLiteral(" [%1]").arg(QLatin1String(option.valueName));
        text += usageEntry(2, name, QLatin1String(option.help));
        text += modifiersUsage(option);
    }
    return text;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return {};
    if (!arguments.first().startsWith(QLatin1Char('-')))
        return startLine(arguments);
    const Option *option = find(Options, arguments.first());
    if (!option)
        return badUsage(find(Modifiers, arguments.first())
                            ? QStringLiteral("%1 follows the option it qualifies").arg(arguments.first())
                            : QStringLiteral("unknown option %1").arg(arguments.first()));
    if (!option->available)
        return badUsage(notYet(option->name));
    CommandLine line;
    line.kind = option->kind;
    // --history reads its own filters and count, in any order and as
    // --name=value too (printHistory says what is wrong with them).
    if (option->kind == Kind::History)
        return line;
    line.command = option->command;
    // Index of the first argument not yet used. For "--hold Backup --json" the value moves it to
    // 2, and readModifiers then starts at --json; for a bare "--hold" it stays 1 and the argument
    // stays empty.
    qsizetype next = 1;
    // A file named like an option is given as ./-name.
    if (option->takes != Takes::Nothing && next < arguments.size() && isValue(arguments[next]))
        line.argument = arguments[next++];
    // Tests the text and not whether an argument was there, so an empty FILE or EVENT is refused
    // like a missing one.
    if (option->takes == Takes::Required && line.argument.isEmpty())
        return badUsage(QStringLiteral("%1 needs a %2").arg(QLatin1String(option->name), QLatin1String(option->valueName)));
    if (const QString error = readModifiers(*option, arguments, next, line); !error.isEmpty())
        return badUsage(error);
    return line;
}

QString controlOptionsUsage()
{
    return usageOf(Group::Launcher);
}

QString otherOptionsUsage()
{
    return usageOf(Group::Other);
}
