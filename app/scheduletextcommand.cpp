/*
 * Moves the schedule between its data file and a text form, in both directions. Export reads the
 * table and formats it; check, import and edit parse text into a fresh table and go no further
 * while it has faults. Import and edit then meet in replaceSchedule, which saves the table, asks
 * the running launcher to reload, and puts the old bytes back if the launcher refuses. Messages
 * about failures go to m_err, and the public calls report their outcome as an exit code.
 */
#include "scheduletextcommand.h"

#include "app/commandline.h"
#include "app/controlclient.h"
#include "store/datafile.h"
#include "store/filesaver.h"
#include "store/ioerror.h"
#include "store/scheduletext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

bool isStandardStream(const QString &file)
{
    return file.isEmpty() || file == QLatin1String("-");
}

// The name used in messages: the caller supplies the stream's wording, since the same "-" means
// input for one command and output for another.
QString shownName(const QString &file, const char *stream)
{
    return isStandardStream(file) ? QLatin1String(stream) : file;
}

// An empty file gives an empty array, not nullopt, so a caller can tell it from a file that is not
// there.
std::optional<QByteArray> fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// VISUAL wins over EDITOR, and a variable holding only blanks counts as unset. The value is
// returned untrimmed with any arguments it carries, so it is a piece of shell command, not a
// program path.
QString editorCommand()
{
    for (const char *name : {"VISUAL", "EDITOR"})
        if (const QString editor = qEnvironmentVariable(name); !editor.trimmed().isEmpty())
            return editor;
    return QStringLiteral("vi");
}

} // namespace

// The launcher client and the three streams are kept by reference and must outlive this object;
// only the path is copied.
ScheduleTextCommand::ScheduleTextCommand(const QString &dataPath, ControlClient &launcher, QTextStream &in,
                                         QTextStream &out, QTextStream &err)
    : m_dataPath(dataPath)
    , m_launcher(launcher)
    , m_in(in)
    , m_out(out)
    , m_err(err)
{
}

// Turns the exception of a failed read into a message and false. The false argument asks for the
// stored shape, one entry per event; the split shape, with an entry per day, would multiply the
// events in the text.
bool ScheduleTextCommand::readSchedule(TEventArray &table)
{
    try {
        DataFile::read(m_dataPath, false, table);
        return true;
    } catch (const EInOutError &e) {
        m_err << "qmlaunch: " << e.what() << '\n';
        return false;
    }
}

int ScheduleTextCommand::exportTo(const QString &file)
{
    TEventArray table;
    if (!readSchedule(table))
        return exitcode::NoLauncher;
    // Formatted completely before the target is opened, so the write below can be checked against
    // a known size.
    const QByteArray text = ScheduleText::format(table);
    bool written = false;
    QString why;
    if (isStandardStream(file)) {
        QFile target;
        // The size comparison catches a short write, and the flush brings out an error still
        // hidden in the buffer before success is reported.
        written = target.open(stdout, QIODevice::WriteOnly) && target.write(text) == text.size() && target.flush();
        // Copied here because target, and its error text with it, ends with this block.
        why = target.errorString();
    } else {
        // Replaced whole, so a failed export leaves the text that was there.
        QSaveFile target(file);
        written = target.open(QIODevice::WriteOnly) && target.write(text) == text.size() && target.commit();
        why = target.errorString();
    }
    if (!written) {
        m_err << QStringLiteral("qmlaunch: cannot write %1: %2\n").arg(shownName(file, "standard output"), why);
        return exitcode::NoLauncher;
    }
    return exitcode::Done;
}

bool ScheduleTextCommand::readText(const QString &file, QByteArray &text)
{
    QFile source(file);
    const bool opened = file == QLatin1String("-") ? source.open(stdin, QIODevice::ReadOnly)
                                                   : source.open(QIODevice::ReadOnly);
    if (opened) {
        text = source.readAll();
        // readAll returns whatever it got even when reading broke off, so the error state is
        // checked as well; otherwise a cut-off text could pass as a shorter schedule.
        if (source.error() == QFileDevice::NoError)
            return true;
    }
    m_err << QStringLiteral("qmlaunch: cannot read %1: %2\n").arg(shownName(file, "standard input"), source.errorString());
    return false;
}

// Reports every fault as name:line: message, not just the first, so that one pass over the text
// can mend them all. Only a true result makes the table fit for use.
bool ScheduleTextCommand::checked(const QByteArray &text, const QString &name, TEventArray &table)
{
    const QList<ScheduleText::Error> errors = ScheduleText::parse(text, table);
    for (const ScheduleText::Error &e : errors)
        m_err << QStringLiteral("%1:%2: %3\n").arg(name).arg(e.line).arg(e.what);
    return errors.isEmpty();
}

// A dry run of import: the same reading and parsing, but neither the data file nor the launcher is
// touched.
int ScheduleTextCommand::check(const QString &file)
{
    QByteArray text;
    TEventArray table;
    if (!readText(file, text))
        return exitcode::BadUsage;
    if (!checked(text, shownName(file, "<stdin>"), table))
        return exitcode::BadUsage;
    m_out << QStringLiteral("%1: %2 event(s), no faults\n").arg(shownName(file, "<stdin>")).arg(table.count());
    return exitcode::Done;
}

int ScheduleTextCommand::importFrom(const QString &file)
{
    QByteArray text;
    TEventArray table;
    if (!readText(file, text))
        return exitcode::BadUsage;
    if (!checked(text, shownName(file, "<stdin>"), table)) {
        m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
        return exitcode::BadUsage;
    }
    return replaceSchedule(table);
}

// The order matters: reach the launcher, keep the old bytes, save, then tell the launcher. The
// bytes must be read before the save, as they are what a refusal restores.
int ScheduleTextCommand::replaceSchedule(const TEventArray &table)
{
    // A launcher that cannot be told would overwrite the new file from its
    // own table at its next accepted configuration.
    if (m_launcher.launcherUnreachable(m_err)) {
        m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
        return exitcode::NoLauncher;
    }
    const std::optional<QByteArray> before = fileBytes(m_dataPath);
    try {
        DataFile::save(m_dataPath, table);
    } catch (const EInOutError &e) {
        m_err << "qmlaunch: " << e.what() << '\n';
        return exitcode::NoLauncher;
    }
    bool taken = false;
    const int told = m_launcher.reload(taken, m_err);
    // Only a refusal undoes the save. With any other result the new file stays, and the message
    // tells three cases apart: taken, Done without taken (no launcher runs), and anything else
    // (the launcher did not take them).
    if (told != exitcode::Refused) {
        m_out << QStringLiteral("%1 event(s) saved to %2; %3.\n")
                     .arg(table.count())
                     .arg(m_dataPath, taken ? QStringLiteral("the running launcher took them")
                                            : told == exitcode::Done ? QStringLiteral("no launcher runs for it now")
                                                                     : QStringLiteral("the running launcher did not take them"));
        return told;
    }
    // Its dialog is open: the import is refused, and the file it would have
    // read on Cancel is the old one again.
    try {
        if (before) {
            // Written back as raw bytes rather than through DataFile::save, so the old file
            // returns exactly as it was.
            FileSaver restore(m_dataPath, QStringLiteral("data file"));
            restore.open();
            restore.write(before->constData(), before->size(), QStringLiteral("put back the data file"));
            restore.commit();
        } else {
            QFile::remove(m_dataPath);
        }
    } catch (const EInOutError &e) {
        m_err << "qmlaunch: " << e.what() << '\n';
        return exitcode::NoLauncher;
    }
    m_err << QStringLiteral("qmlaunch: the schedule is unchanged; try again once the dialog is closed.\n");
    return exitcode::Refused;
}

// The prompt has no line end, hence the flush before waiting. "Y" and "yes" count as consent; an
// empty answer or the end of input counts as no, so the edit loop cannot spin on a closed input.
bool ScheduleTextCommand::askAgain()
{
    m_err << QStringLiteral("Edit it again? (y/n) ");
    m_err.flush();
    const QString answer = m_in.readLine().trimmed();
    return answer.startsWith(QLatin1Char('y'), Qt::CaseInsensitive);
}

int ScheduleTextCommand::edit()
{
    TEventArray table;
    if (!readSchedule(table))
        return exitcode::NoLauncher;
    // Before the operator's work, not after it.
    if (m_launcher.launcherUnreachable(m_err))
        return exitcode::NoLauncher;
    // Kept to recognise an untouched text later, by comparing bytes.
    const QByteArray original = ScheduleText::format(table);
    // Private to the user: the schedule may name private paths.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/qmlaunch-XXXXXX.txt"));
    if (!file.open() || file.write(original) != original.size() || !file.flush()) {
        m_err << QStringLiteral("qmlaunch: cannot write a temporary file: %1\n").arg(file.errorString());
        return exitcode::NoLauncher;
    }
    // Closing keeps the file on disk under its name for the editor; it is removed when this object
    // goes, unless auto-removal is turned off.
    file.close();
    const QString editor = editorCommand();
    for (;;) {
        // Pending messages must reach the terminal before the editor takes it over.
        m_out.flush();
        m_err.flush();
        // Through the shell, as crontab and git do, so that EDITOR may carry
        // arguments ("emacs -nw").
        const int status = QProcess::execute(QStringLiteral("/bin/sh"),
                                             {QStringLiteral("-c"), editor + QStringLiteral(" \"$1\""),
                                              QStringLiteral("sh"), file.fileName()});
        if (status != 0) {
            m_err << QStringLiteral("qmlaunch: the editor (%1) ended with status %2; the schedule is unchanged.\n")
                         .arg(editor)
                         .arg(status);
            return exitcode::NoLauncher;
        }
        // Read again by name, not through the earlier handle, since an editor may save by putting
        // a new file in the old one's place.
        const std::optional<QByteArray> text = fileBytes(file.fileName());
        if (!text) {
            m_err << QStringLiteral("qmlaunch: %1 is gone; the schedule is unchanged.\n").arg(file.fileName());
            return exitcode::NoLauncher;
        }
        if (*text == original) {
            m_out << QStringLiteral("No change; the schedule is unchanged.\n");
            return exitcode::Done;
        }
        // A new table for each round, so nothing from a faulty attempt carries over.
        TEventArray edited;
        if (checked(*text, file.fileName(), edited)) {
            const int code = replaceSchedule(edited);
            if (code == exitcode::Refused) {
                // The operator's text is not lost to an open dialog.
                file.setAutoRemove(false);
                m_err << QStringLiteral("qmlaunch: your text stays in %1; qmlaunch --import %1 takes it later.\n")
                             .arg(file.fileName());
            }
            return code;
        }
        if (!askAgain()) {
            m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
            return exitcode::BadUsage;
        }
    }
}
