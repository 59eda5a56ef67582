#include "commandline.h"

namespace {

struct Option
{
    enum Takes { Nothing, Json, Event };
    const char *name;
    ControlCommand command;
    Takes takes;
    const char *help;
};

constexpr Option Options[] = {
    {"--status", ControlCommand::Status, Option::Json,
     "the mode and the next event: its description, time and day\n"
     "              (--status --json: as one JSON document)"},
    {"--list", ControlCommand::List, Option::Json,
     "every event of the schedule: days, action, next and last run;\n"
     "              > marks the next (--list --json: as one JSON document)"},
    {"--hold", ControlCommand::Hold, Option::Nothing, "hold the schedule, as the window's Hold button"},
    {"--run", ControlCommand::Run, Option::Nothing, "let it run again (Run)"},
    {"--skip", ControlCommand::Skip, Option::Nothing, "skip the next event (Skip)"},
    {"--run-now", ControlCommand::RunNow, Option::Event,
     "EVENT: carry out one of today's events at once, out of turn;\n"
     "              EVENT is its description or its row number in --list's Today"},
    {"--skip-next", ControlCommand::SkipNext, Option::Event, "EVENT: skip that event's next run only"},
};

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    if (arguments.isEmpty())
        return line;
    for (const Option &option : Options) {
        if (arguments.first() != QLatin1String(option.name))
            continue;
        const QStringList rest = arguments.mid(1);
        const QString name = QLatin1String(option.name);
        line.kind = CommandLine::Kind::BadUsage;
        switch (option.takes) {
        case Option::Nothing:
            if (!rest.isEmpty()) {
                line.error = QStringLiteral("%1 takes no arguments").arg(name);
                return line;
            }
            break;
        case Option::Json:
            if (rest.size() > 1 || (rest.size() == 1 && rest.first() != QLatin1String("--json"))) {
                line.error = QStringLiteral("%1 takes only --json").arg(name);
                return line;
            }
            line.json = !rest.isEmpty();
            break;
        case Option::Event:
            if (rest.size() != 1 || rest.first().isEmpty()) {
                line.error = QStringLiteral("%1 takes one EVENT: a description or a row number").arg(name);
                return line;
            }
            line.event = rest.first();
            break;
        }
        line.kind = CommandLine::Kind::Control;
        line.command = option.command;
        return line;
    }
    return line;
}

QString controlOptionsUsage()
{
    QString text;
    for (const Option &option : Options)
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(option.name), -11).arg(QLatin1String(option.help));
    return text;
}
