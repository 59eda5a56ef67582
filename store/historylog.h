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
//
// The operator's own lines (Hold, Run, Skip) go to a share of their own,
// "operator.log" beside it, rotated on its own: however many an operator or
// a loop of calls writes, they never push a run or the launcher's start and
// stop out of the files. Reading merges both, newest first.
class THistoryLog
{
public:
    static constexpr qint64 RotateSize = 1024 * 1024;
    static constexpr int RotatedFiles = 4;
    static const QString FileName; // "history.log"
    static const QString OperatorFileName; // "operator.log"
    static constexpr int OperatorRotatedFiles = 1;

    enum class Share { Outcomes, Operator };

    // The state directory + "qmlaunch/history.log".
    static QString defaultPath();

    // A text as lines before escapes held it: every control character a
    // space. Old lines are matched by it.
    static QString asField(const QString &text);

    explicit THistoryLog(const QString &path = defaultPath());

    QString path() const { return m_path; }
    // The file of a share: path() for the outcomes, operator.log beside it.
    QString pathOf(Share share) const;
    // "history.log.N", N from 1 (the newest old file) to RotatedFiles
    // (OperatorRotatedFiles for the operator's share).
    QString rotatedPath(int n = 1, Share share = Share::Outcomes) const
    {
        return pathOf(share) + QStringLiteral(".%1").arg(n);
    }
    static int rotatedFiles(Share share) { return share == Share::Operator ? OperatorRotatedFiles : RotatedFiles; }

    // Told, with a message naming the file, when the history cannot be written:
    // once, and again only after a line has been written since.
    void setFailureReport(std::function<void(const QString &message)> report);

    // Appends one line; false when it could not be written. Never throws: a
    // history that cannot be written must not stop the schedule.
    bool append(const THistoryLine &line, Share share = Share::Outcomes) noexcept;
    bool append(const QDateTime &when, const QString &dueText, const QString &description,
                const QString &outcome) noexcept;
    // Puts the line in place of the one this log wrote last, when that is
    // still the file's last line; false, and nothing written, when it is not
    // or the line could not be written.
    bool replaceLast(const THistoryLine &line, Share share = Share::Outcomes) noexcept;

    // The last count lines of both shares, oldest first, across the old files
    // as well; a line
    // longer than THistoryLine::MaxBytes is cut there and ends in CutMark. No
    // file gives no lines; a file that cannot be read throws EInOutError.
    QStringList lastLines(int count) const;
    // Each line as lastLines gives it, newest first (the two shares merged by
    // their moments; a line of the same second from the outcomes first), until
    // visit says stop.
    void visitNewestFirst(const std::function<bool(const QString &line)> &visit) const;

private:
    struct WrittenLine
    {
        quint64 device = 0, inode = 0;
        qint64 start = -1;
        QByteArray bytes;
    };

    bool write(const QByteArray &line, bool replacing, Share share) noexcept;
    // The reason the line could not be written, or why the file could not be
    // rotated; empty when all went well.
    QString writeLine(const QByteArray &line, bool replacing, Share share, bool &written);
    QString rotate(Share share) const;

    QString m_path;
    std::function<void(const QString &)> m_report;
    bool m_failing = false;
    WrittenLine m_last[2]; // by share
};
