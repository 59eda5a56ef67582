#pragma once

#include "store/historyline.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;

// The history of outcomes: one UTF-8 line per outcome (store/historyline.h).
// Lines are only appended, each written out at once, under a lock shared by
// every launcher of the user (each schedule's launcher writes the same file).
// Rather than grow past RotateSize, the file becomes "history.log.1", the
// older ones move up to "history.log.4", the oldest is dropped, and a new one
// starts.
class THistoryLog
{
public:
    static constexpr qint64 RotateSize = 1024 * 1024;
    static constexpr int RotatedFiles = 4;
    static const QString FileName; // "history.log"

    // The state directory + "qmlaunch/history.log".
    static QString defaultPath();

    // A text as lines before escapes held it: every control character a
    // space. Old lines are matched by it.
    static QString asField(const QString &text);

    explicit THistoryLog(const QString &path = defaultPath());

    QString path() const { return m_path; }
    // "history.log.N", N from 1 (the newest old file) to RotatedFiles.
    QString rotatedPath(int n = 1) const { return m_path + QStringLiteral(".%1").arg(n); }

    // Told, with a message naming the file, when the history cannot be written:
    // once, and again only after a line has been written since.
    void setFailureReport(std::function<void(const QString &message)> report);

    // Appends one line; false when it could not be written. Never throws: a
    // history that cannot be written must not stop the schedule.
    bool append(const THistoryLine &line) noexcept;
    bool append(const QDateTime &when, const QString &dueText, const QString &description,
                const QString &outcome) noexcept;
    // Puts the line in place of the one this log wrote last, when that is
    // still the file's last line; false, and nothing written, when it is not
    // or the line could not be written.
    bool replaceLast(const THistoryLine &line) noexcept;

    // The last count lines, oldest first, across the old files as well; a line
    // longer than THistoryLine::MaxBytes is cut there and ends in CutMark. No
    // file gives no lines; a file that cannot be read throws EInOutError.
    QStringList lastLines(int count) const;
    // Each line as lastLines gives it, newest first, until visit says stop.
    void visitNewestFirst(const std::function<bool(const QString &line)> &visit) const;

private:
    struct WrittenLine
    {
        quint64 device = 0, inode = 0;
        qint64 start = -1;
        QByteArray bytes;
    };

    bool write(const QByteArray &line, bool replacing) noexcept;
    // The reason the line could not be written, or why the file could not be
    // rotated; empty when all went well.
    QString writeLine(const QByteArray &line, bool replacing, bool &written);
    QString rotate() const;

    QString m_path;
    std::function<void(const QString &)> m_report;
    bool m_failing = false;
    WrittenLine m_last;
};
