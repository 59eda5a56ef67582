#include "scheduletextcommand.h"

#include "app/commandline.h"
#include "app/controlclient.h"
#include "platform/documentopener.h"
#include "platform/launchtarget.h"
#include "platform/shellerror.h"
#include "platform/stopsignals.h"
#include "store/datafile.h"
#include "store/filesaver.h"
#include "store/ioerror.h"
#include "store/keptschedule.h"
#include "store/printable.h"
#include "store/textfile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

bool isStandardOutput(const QString &file)
{
    return file.isEmpty() || file == QLatin1String("-") || file == QLatin1String("/dev/stdout");
}

bool isStandardInput(const QString &file)
{
    return file == QLatin1String("-");
}

// A file name from the command line as the terminal may show it.
QString shown(const QString &file)
{
    return escapedForLine(file);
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

// What the launcher will find of each launch when its time comes, and the
// close rows that name no launch row: told, but the text is taken.
QList<ScheduleText::Error> launchWarnings(const TEventArray &table, const QList<int> &lines)
{
    QList<ScheduleText::Error> warnings;
    QStringList launched;
    for (int i = 0; i < table.count(); ++i)
        if (table.at(i)->Action == CMD_LAUNCH)
            launched << table.at(i)->Desc.toQString();
    for (int i = 0; i < table.count(); ++i) {
        const TEvent &e = *table.at(i);
        const QString file = e.FileName.toQString();
        if (e.Action == CMD_CLOSE && !launched.contains(file)) {
            warnings.append({lines.value(i), QStringLiteral("this close event names \"%1\", the Desc of no launch "
                                                            "event: it will close nothing")
                                                 .arg(file)});
        } else if (e.Action == CMD_LAUNCH) {
            const platform::LaunchTarget target = platform::LaunchTarget::resolve(file, e.WorkDir.toQString());
            if (target.kind == platform::LaunchTarget::Kind::Failed)
                warnings.append({lines.value(i), QStringLiteral("\"%1\" cannot be launched from here: %2")
                                                     .arg(file, platform::shellErrorText(target.error))});
            else if (target.kind == platform::LaunchTarget::Kind::Document
                     && !platform::DocumentOpener::hasApplication(target.path))
                warnings.append({lines.value(i), QStringLiteral("no application is set to open the document "
                                                                "\"%1\"; at its time xdg-open is tried")
                                                     .arg(file)});
        }
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const ScheduleText::Error &a, const ScheduleText::Error &b) { return a.line < b.line; });
    return warnings;
}

// How the editor's run ended.
struct EditorEnd
{
    bool ran = false;    // it started and exited by itself
    int status = 0;      // its exit status
    int stopSignal = 0;  // a SIGTERM or SIGHUP to qmlaunch that ended it
    QString error;       // why it did not start, or the signal that killed it
};

// In this terminal: the editor inherits standard input, output and error, as
// from crontab -e, and runs through the shell as crontab and git run it, so
// that EDITOR may carry arguments ("emacs -nw").
EditorEnd runEditor(const QString &editor, const QString &path, platform::StopSignals &stops)
{
    EditorEnd end;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&stops, &platform::StopSignals::received, &loop, [&](int sig) {
        // Ctrl-C belongs to the editor: one in raw mode never sees it, and
        // one that dies of it ends the edit by itself.
        if (sig == SIGINT || end.stopSignal)
            return;
        end.stopSignal = sig;
        process.terminate();
        QTimer::singleShot(5000, &process, &QProcess::kill);
    });
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), editor + QStringLiteral(" \"$1\""), QStringLiteral("sh"), path});
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.error() == QProcess::FailedToStart) {
        end.error = process.errorString();
    } else if (process.exitStatus() == QProcess::CrashExit) {
        end.error = QStringLiteral("was ended by a signal");
    } else {
        end.ran = true;
        end.status = process.exitCode();
    }
    return end;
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

bool ScheduleTextCommand::readSchedule(TEventArray &table)
{
    try {
        DataFile::read(m_dataPath, false, table);
        return true;
    } catch (const EInOutError &e) {
        m_err << "qmlaunch: " << escapedForLine(QString::fromStdString(e.what()), Backslashes::Keep) << '\n';
        return false;
    }
}

QByteArray ScheduleTextCommand::scheduleText(const TEventArray &table) const
{
    // The operator's own text while the data file is the one it made.
    if (std::optional<QByteArray> kept = KeptSchedule(m_dataPath).text())
        return *kept;
    return ScheduleText::format(table);
}

int ScheduleTextCommand::exportTo(const QString &file)
{
    TEventArray table;
    if (!readSchedule(table))
        return exitcode::NoLauncher;
    const QByteArray text = scheduleText(table);
    if (isStandardOutput(file)) {
        QFile target;
        if (!target.open(stdout, QIODevice::WriteOnly) || target.write(text) != text.size() || !target.flush()) {
            m_err << QStringLiteral("qmlaunch: cannot write standard output: %1\n").arg(target.errorString());
            return exitcode::NoLauncher;
        }
        return exitcode::Done;
    }
    try {
        TextFile::write(file, text);
    } catch (const EInOutError &e) {
        m_err << QStringLiteral("qmlaunch: cannot write %1: %2\n").arg(shown(file), escapedForLine(e.reason(), Backslashes::Keep));
        return exitcode::NoLauncher;
    }
    return exitcode::Done;
}

std::optional<QByteArray> ScheduleTextCommand::readText(const QString &file)
{
    try {
        if (!isStandardInput(file))
            return TextFile::read(file);
        QFile source;
        if (!source.open(stdin, QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("standard input"), QStringLiteral("read"), source.errorString());
        return TextFile::read(source, QStringLiteral("standard input"));
    } catch (const EInOutError &e) {
        m_err << QStringLiteral("qmlaunch: cannot read %1: %2\n")
                     .arg(isStandardInput(file) ? QStringLiteral("standard input") : shown(file),
                          escapedForLine(e.reason(), Backslashes::Keep));
        return std::nullopt;
    }
}

void ScheduleTextCommand::printFaults(const QString &name, const QList<ScheduleText::Error> &faults, const char *kind)
{
    // The text's own bytes reach the terminal escaped: an escape sequence in
    // a field must not steer it.
    for (const ScheduleText::Error &e : faults)
        m_err << QStringLiteral("%1:%2: %3%4\n")
                     .arg(shown(name))
                     .arg(e.line)
                     .arg(QLatin1String(kind), escapedForLine(e.what, Backslashes::Keep));
}

bool ScheduleTextCommand::checked(const QByteArray &text, const QString &name, TEventArray &table)
{
    // The table receives the events only when the text has no fault.
    const ScheduleText::Report report = ScheduleText::read(text, table);
    printFaults(name, report.errors, "");
    if (!report.errors.isEmpty())
        return false;
    QList<ScheduleText::Error> warnings = report.warnings + launchWarnings(table, report.eventLines);
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const ScheduleText::Error &a, const ScheduleText::Error &b) { return a.line < b.line; });
    printFaults(name, warnings, "warning: ");
    return true;
}

int ScheduleTextCommand::check(const QString &file)
{
    const QString name = isStandardInput(file) ? QStringLiteral("<stdin>") : file;
    const std::optional<QByteArray> text = readText(file);
    if (!text)
        return exitcode::NoLauncher;
    TEventArray table;
    if (!checked(*text, name, table))
        return exitcode::BadUsage;
    m_out << QStringLiteral("%1: %2 event(s), no faults\n").arg(shown(name)).arg(table.count());
    return exitcode::Done;
}

int ScheduleTextCommand::importFrom(const QString &file)
{
    const std::optional<QByteArray> text = readText(file);
    if (!text) {
        m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
        return exitcode::NoLauncher;
    }
    TEventArray table;
    if (!checked(*text, isStandardInput(file) ? QStringLiteral("<stdin>") : file, table)) {
        m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
        return exitcode::BadUsage;
    }
    return replaceSchedule(table, *text);
}

void ScheduleTextCommand::keepText(const QByteArray &text)
{
    try {
        KeptSchedule(m_dataPath).keep(text);
    } catch (const EInOutError &e) {
        m_err << QStringLiteral("qmlaunch: the schedule is saved, but its text's comments and layout are not "
                                "kept: %1\n")
                     .arg(escapedForLine(QString::fromStdString(e.what()), Backslashes::Keep));
    }
}

int ScheduleTextCommand::replaceSchedule(const TEventArray &table, const QByteArray &text)
{
    // A launcher that cannot be told would overwrite the new file from its
    // own table at its next accepted configuration.
    if (m_launcher.launcherUnreachable(m_err)) {
        m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
        return exitcode::NoLauncher;
    }
    std::optional<QByteArray> before;
    if (QFile old(m_dataPath); old.exists() && old.open(QIODevice::ReadOnly))
        before = old.readAll();
    DataFile::SaveResult saved;
    try {
        saved = DataFile::save(m_dataPath, table);
    } catch (const EInOutError &e) {
        m_err << "qmlaunch: " << escapedForLine(QString::fromStdString(e.what()), Backslashes::Keep) << '\n';
        return exitcode::NoLauncher;
    }
    bool taken = false;
    const int told = m_launcher.reload(taken, m_err);
    if (told != exitcode::Refused) {
        keepText(text);
        if (const QString dropped = saved.notice(m_dataPath); !dropped.isEmpty())
            m_out << escapedForLine(dropped, Backslashes::Keep) << '\n';
        m_out << QStringLiteral("%1 event(s) saved to %2; %3.\n")
                     .arg(table.count())
                     .arg(shown(m_dataPath), taken ? QStringLiteral("the running launcher took them")
                                                   : told == exitcode::Done ? QStringLiteral("no launcher runs for it now")
                                                                            : QStringLiteral("the running launcher did not take them"));
        return told;
    }
    // Its dialog is open: the import is refused, and the file it would have
    // read on Cancel is the old one again.
    try {
        if (before) {
            FileSaver restore(m_dataPath, QStringLiteral("data file"));
            restore.open();
            restore.write(before->constData(), before->size(), QStringLiteral("put back the data file"));
            restore.commit();
        } else {
            QFile::remove(m_dataPath);
        }
    } catch (const EInOutError &e) {
        m_err << "qmlaunch: " << escapedForLine(QString::fromStdString(e.what()), Backslashes::Keep) << '\n';
        return exitcode::NoLauncher;
    }
    m_err << QStringLiteral("qmlaunch: the schedule is unchanged; try again once the dialog is closed.\n");
    return exitcode::Refused;
}

ScheduleTextCommand::Answer ScheduleTextCommand::askAgain()
{
    m_err << QStringLiteral("Edit it again? (y/n) ");
    m_err.flush();
    // Waits in the event loop where the answer comes from a file descriptor,
    // so that Ctrl-C, SIGTERM and SIGHUP still end the edit here.
    const auto *input = qobject_cast<QFile *>(m_in.device());
    if (m_stops && input && input->handle() >= 0) {
        QEventLoop loop;
        QSocketNotifier ready(input->handle(), QSocketNotifier::Read);
        QObject::connect(&ready, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        QObject::connect(m_stops, &platform::StopSignals::received, &loop, [&](int sig) {
            m_stopSignal = sig;
            loop.quit();
        });
        loop.exec();
        if (m_stopSignal) {
            m_err << '\n';
            return Answer::Stopped;
        }
    }
    const QString answer = m_in.readLine();
    return answer.trimmed().startsWith(QLatin1Char('y'), Qt::CaseInsensitive) ? Answer::Yes : Answer::No;
}

int ScheduleTextCommand::keepEdit(const QString &path, int code)
{
    // The operator's work outlives the private folder, where only they may read it.
    QTemporaryFile kept(QDir::tempPath() + QStringLiteral("/qmlaunch-edit-XXXXXX.txt"));
    QFile text(path);
    if (kept.open() && text.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = text.readAll();
        if (kept.write(bytes) == bytes.size() && kept.flush()) {
            kept.setAutoRemove(false);
            m_err << QStringLiteral("qmlaunch: your text stays in %1; qmlaunch --import %1 takes it later.\n")
                         .arg(shown(kept.fileName()));
            return code;
        }
    }
    m_err << QStringLiteral("qmlaunch: your text could not be kept: %1\n").arg(kept.errorString());
    return code;
}

int ScheduleTextCommand::edit()
{
    TEventArray table;
    if (!readSchedule(table))
        return exitcode::NoLauncher;
    // Before the operator's work, not after it.
    if (m_launcher.launcherUnreachable(m_err))
        return exitcode::NoLauncher;
    const QByteArray original = scheduleText(table);
    // A folder of the user's own, removed with whatever the editor left in it
    // (a swap file, a backup, nano's .save) on every way out: the schedule may
    // name private paths.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qmlaunch-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("schedule.txt"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(original) != original.size()
        || !file.flush()) {
        m_err << QStringLiteral("qmlaunch: cannot write a temporary file: %1\n")
                     .arg(folder.isValid() ? file.errorString() : folder.errorString());
        return exitcode::NoLauncher;
    }
    file.close();
    // From here a stop signal ends the edit through this function's way out.
    platform::StopSignals stops;
    m_stops = &stops;
    const auto stopped = [&](int sig) {
        m_stops = nullptr;
        m_err << QStringLiteral("qmlaunch: stopped by signal %1; the schedule is unchanged.\n").arg(sig);
        return 128 + sig;
    };
    const QString editor = editorCommand();
    for (;;) {
        m_out.flush();
        m_err.flush();
        const EditorEnd end = runEditor(editor, path, stops);
        if (end.stopSignal)
            return stopped(end.stopSignal);
        if (!end.ran || end.status != 0) {
            m_stops = nullptr;
            m_err << QStringLiteral("qmlaunch: the editor (%1) %2; the schedule is unchanged.\n")
                         .arg(shown(editor), end.ran ? QStringLiteral("ended with status %1").arg(end.status) : end.error);
            return exitcode::NoLauncher;
        }
        const std::optional<QByteArray> text = readText(path);
        if (!text) {
            m_stops = nullptr;
            m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
            return exitcode::NoLauncher;
        }
        if (*text == original) {
            m_stops = nullptr;
            m_out << QStringLiteral("No change; the schedule is unchanged.\n");
            return exitcode::Done;
        }
        TEventArray edited;
        if (checked(*text, path, edited)) {
            m_stops = nullptr;
            const int code = replaceSchedule(edited, *text);
            // The operator's text is not lost to an open dialog.
            return code == exitcode::Refused ? keepEdit(path, code) : code;
        }
        switch (askAgain()) {
        case Answer::Yes:
            continue;
        case Answer::Stopped:
            return stopped(m_stopSignal);
        case Answer::No:
            m_stops = nullptr;
            m_err << QStringLiteral("qmlaunch: the schedule is unchanged.\n");
            return keepEdit(path, exitcode::BadUsage);
        }
    }
}
