#include "commandline.h"

namespace {

struct Option
{
    const char *name;
    ControlCommand command;
    const char *help;
};

constexpr Option Options[] = {
    {"--status", ControlCommand::Status, "the mode and the next event: its description, time and day"},
    {"--list", ControlCommand::List, "today's events: time, days, description; > marks the next"},
    {"--hold", ControlCommand::Hold, "hold the schedule, as the window's Hold button"},
    {"--run", ControlCommand::Run, "let it run again (Run)"},
    {"--skip", ControlCommand::Skip, "skip the next event (Skip)"},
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
        if (arguments.size() > 1) {
            line.kind = CommandLine::Kind::BadUsage;
            line.error = QStringLiteral("%1 takes no arguments").arg(QLatin1String(option.name));
            return line;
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
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(option.name), -10).arg(QLatin1String(option.help));
    return text;
}
