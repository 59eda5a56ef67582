#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// One line of the history: its fields separated by a tab, each field escaped
// (store/printable.h) so that no text breaks the line or a field.
//
//   2026-10-25T02:30:00+02:00 <TAB> @02:30:00 <TAB> Backup <TAB> started, process 4242
//       [<TAB> id=IDENTITY] [<TAB> schedule=KEY]
//
// The four fields come first, as they always did: when it happened (ISO 8601
// with the offset from UTC, so the two 02:30 of a fall-back night differ), the
// event's due time as the grid shows it, its description, the outcome in
// plain words. Then, where known, the event's identity and the key of the
// schedule that wrote the line (InstanceLock::keyFor). Lines written before
// the offset was there ("yyyy-MM-dd HH:mm:ss", local time, control characters
// turned into spaces, no escapes) are read as they are.
struct THistoryLine
{
    // The longest line the launcher writes fits many times over; a longer one
    // read back is cut there.
    static constexpr qsizetype MaxBytes = 4096;
    // Shown after a line that was cut.
    static const QString CutMark;

    QDateTime when;
    QString dueText;
    QString description;
    QString outcome;
    QString identity; // empty when the line carries none
    QString schedule; // empty when the line names none
    bool oldForm = false; // local time, no escapes, no optional fields

    // The line with its break, as written.
    QByteArray toBytes() const;
    // A line as read (without its break); nothing when it is not one.
    static std::optional<THistoryLine> parse(const QString &text);

    // The moment as a line holds it: "2026-10-25T02:30:00+02:00".
    static QString momentText(const QDateTime &when);
    // A line as read, safe for a terminal: a control character the file
    // holds (a damaged or planted file) is escaped, the field breaks stay.
    static QString shownAs(const QString &text);
};
