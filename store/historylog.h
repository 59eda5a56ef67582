#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;

// The history of outcomes: one UTF-8 line per outcome, its fields separated by
// a tab: when it happened ("YYYY-MM-DD HH:MM:SS"), the event's due time as the
// grid shows it, its description, the outcome in plain words. Lines are only
// appended, each written out at once. Rather than grow past RotateSize, the
// file becomes "history.log.1", replacing the older one, and a new one starts.
class THistoryLog
{
public:
    static constexpr qint64 RotateSize = 1024 * 1024;
    static const QString FileName; // "history.log"

    // The state directory + "qmlaunch/history.log".
    static QString defaultPath();

    // A text as a field holds it: a tab or line break would break the line
    // into other fields or lines, so every control character is a space.
    static QString asField(const QString &text);

    explicit THistoryLog(const QString &path = defaultPath());

    QString path() const { return m_path; }
    QString rotatedPath() const { return m_path + QStringLiteral(".1"); }

    // Told, with a message naming the file, when the history cannot be written:
    // once, and again only after a line has been written since.
    void setFailureReport(std::function<void(const QString &message)> report);

    // Appends one line; false when it could not be written. Never throws: a
    // history that cannot be written must not stop the schedule.
    bool append(const QDateTime &when, const QString &dueText, const QString &description,
                const QString &outcome) noexcept;

    // The last count lines, oldest first, taken from the rotated file as well
    // when the current one holds fewer; only the end of each file is read. No
    // file gives no lines; a file that cannot be read throws EInOutError.
    QStringList lastLines(int count) const;

private:
    // The reason the line could not be written, or why the file could not be
    // rotated; empty when all went well.
    QString writeLine(const QByteArray &line, bool &written) const;
    QString rotate() const;

    QString m_path;
    std::function<void(const QString &)> m_report;
    bool m_failing = false;
};
