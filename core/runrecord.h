#pragma once

// What became of each event of a schedule on each day, as machine state kept
// beside the history: it ran (for which due second), it was passed over (and
// why) or the operator skipped it. The history is the record people read; this
// one is what a start on the same day goes by, so that nothing runs twice and
// nothing is written down twice, whatever the history's wording.
//
// The file is a short text, one entry a line, rewritten whole and atomically:
//
//   qmlaunch-runs 1
//   2026-12-21 <TAB> IDENTITY <TAB> ran <TAB> DUE <TAB> AT <TAB> REASON
//
// DUE and AT are seconds since the epoch; REASON is the code of why a passed
// row did not run (-1 otherwise). Only the last week is kept.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <utility>

class TRunRecord
{
public:
    enum class Kind { Ran, Passed, Skipped };

    struct Entry
    {
        Kind kind = Kind::Ran;
        QDateTime due; // the second it was due for
        QDateTime at;  // when it ran, was passed over or skipped
        int reason = -1; // Passed: TSchedule::MissReason's value
    };

    // The record of the schedule whose history is at historyPath, named by
    // the schedule's key.
    static QString pathBeside(const QString &historyPath, const QString &scheduleKey);

    explicit TRunRecord(const QString &path);

    // Reads the record as of now. Entries of days more than a week before
    // now's, entries from the future (the clock was set back since) and lines
    // that are no entry are left out; the text returned says so, once, and is
    // empty when all was well. A missing file is an empty record.
    QString load(const QDateTime &now);
    // Whether the last load() found a record to read (or nothing to read),
    // so its absence of an entry means the event has not run.
    bool known() const { return m_known; }

    const Entry *find(const QString &identity, const QDate &day) const;
    // Keeps an entry (the newest for its identity and day wins); flush()
    // writes it.
    void note(const QString &identity, const QDate &day, const Entry &entry);
    bool dirty() const { return m_dirty; }
    // Writes the record whole, atomically; an empty text when it was written,
    // else why not (the entries stay, to be written at the next flush).
    QString flush();

    QString path() const { return m_path; }

    // The longest record read: a week of 1000 events fits many times over.
    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;
    static constexpr int DaysKept = 8;

private:
    void dropOldEntries(const QDate &newest);

    QString m_path;
    std::map<std::pair<QDate, QString>, Entry> m_entries;
    bool m_known = true;
    bool m_dirty = false;
};
