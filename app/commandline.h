#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The options that steer the running launcher of the same schedule from a
// terminal. They need no display and never start a launcher.
enum class ControlCommand { Status, List, Hold, Run, Skip, RunNow, SkipNext };

// What a command line asks for. A first argument that does not begin with "-"
// starts the launcher as before, so "myconfig.txt" still opens the
// configuration; any argument that begins with "-" must be an option.
struct CommandLine
{
    enum class Kind {
        Start,
        Help,
        Version,
        History, // argument: N, or empty
        Control, // command
        Export,  // argument: FILE, or empty for standard output
        Import,  // argument: FILE
        Check,   // argument: FILE
        Edit,
        BadUsage, // error says why
    };
    Kind kind = Kind::Start;
    ControlCommand command = ControlCommand::Status;
    QString argument; // --run-now, --skip-next, --hold, --run: the EVENT, a description or a row number
    // Options that qualify the command ("--json"), with their values ("" for none).
    QMap<QString, QString> modifiers;
    QString error;
    bool json() const { return modifiers.contains(QStringLiteral("--json")); }
};

// arguments: the command line after the program's name.
CommandLine parseCommandLine(const QStringList &arguments);

// The options' lines for the usage text, one group each.
QString controlOptionsUsage(); // the running launcher's
QString otherOptionsUsage();   // the schedule as text, the history, help

// Exit codes of the options.
namespace exitcode {
constexpr int Done = 0;
constexpr int NoLauncher = 1; // none runs for this schedule, or it cannot be reached; a file failed
constexpr int BadUsage = 2;   // also: a schedule text with faults; --run-now or --skip-next names no single event
constexpr int CannotStart = 1; // the launcher itself cannot start (no lock, no display, no pictures)
constexpr int Refused = 3;    // it answered, but cannot do it now (a dialog is open)
constexpr int DisplayBroke = 4; // the running launcher lost its display (the compositor or X server went)
} // namespace exitcode
