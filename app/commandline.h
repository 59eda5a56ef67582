#pragma once

#include <QString>
#include <QStringList>

// The options that steer the running launcher of the same schedule from a
// terminal. They need no display and never start a launcher.
enum class ControlCommand { Status, List, Hold, Run, Skip, RunNow, SkipNext };

// What a command line asks for. Only a first argument that is one of the
// options counts as one; any other goes to start-up unchanged, so
// "myconfig.txt" still opens the configuration.
struct CommandLine
{
    enum class Kind { Start, Control, BadUsage };
    Kind kind = Kind::Start;
    ControlCommand command = ControlCommand::Status;
    QString event; // --run-now and --skip-next: a description or a row number
    bool json = false; // --json with --status or --list
    QString error; // for BadUsage
};

// arguments: the command line after the program's name.
CommandLine parseCommandLine(const QStringList &arguments);

// The options' lines for the usage text.
QString controlOptionsUsage();

// Exit codes of the options.
namespace exitcode {
constexpr int Done = 0;
constexpr int NoLauncher = 1; // none runs for this schedule, or it cannot be reached
constexpr int BadUsage = 2;  // also: --run-now or --skip-next names no single event
constexpr int Refused = 3;    // it answered, but cannot do it now (a dialog is open)
} // namespace exitcode
