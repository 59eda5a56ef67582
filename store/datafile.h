#pragma once

#include "store/globals.h"

#include <QString>
#include <functional>

class QIODevice;

// The data file "qmlaunch.dat": TEvent images of 1048 bytes one after another,
// no header; a last, incomplete record is ignored. The schedule holds at most
// MAX_EVENTS records: only the first MAX_EVENTS are read, so a hand-made or
// damaged file of any size costs no more memory or time than a full schedule.
class DataFile
{
public:
    static const QString FileName; // "qmlaunch.dat"

    // The folder of the schedule, ending in "/": the program's own folder when
    // a schedule lies there or the folder can be written and is not in /usr
    // (an install into a folder of its own, shared or not), else the user's
    // data folder, $XDG_DATA_HOME/qmlaunch/ (a package's /usr/bin). Every
    // user of the schedule's place asks here.
    static QString defaultDir();
    static QString defaultPath(); // defaultDir() + FileName
    // The rule behind defaultDir(), given what the program's folder holds.
    static QString dirFor(const QString &exeDir, bool scheduleBeside, bool exeDirWritable);
    // What a read took in, and what it left.
    struct ReadResult
    {
        int records = 0;          // records read (before the split)
        qint64 notRead = 0;       // whole records past the first MAX_EVENTS
        bool notReadAtLeast = false; // a device of unknown size: notRead is a lower bound

        // For the operator, once: the file, and how many records were not
        // read; empty when every record was read.
        QString notice(const QString &name) const;
    };

    // Replaces the table's contents: split = false gives the stored shape (one
    // entry per record), split = true one entry per record and weekday set. A
    // missing file leaves the table empty. Anything but a regular file, and any
    // other failure, throws EInOutError; the records read before it stay.
    static ReadResult read(const QString &path, bool split, TEventArray &table);
    // The same from an open device; name is the file named in errors.
    static ReadResult read(QIODevice &device, const QString &name, bool split, TEventArray &table);
    // Appends the record's copies for the split shape: one per weekday set,
    // each set for that day alone.
    static void appendSplit(const TEvent &record, TEventArray &table);

    // What a save left out: the records of the old file past its first
    // MAX_EVENTS, which no read takes in.
    struct SaveResult
    {
        qint64 dropped = 0; // whole records

        // For the operator, one line; empty when nothing was dropped.
        QString notice(const QString &name) const;
    };

    // Writes the table in its order, replacing the file whole (in place where
    // its folder may not be written to). The old file's records past its
    // first MAX_EVENTS, which no read takes in, stay where they lay only when
    // the table fills those MAX_EVENTS: behind a shorter table they would
    // become records that run, though no one saw them. Otherwise they are
    // dropped, and the result says how many. A file whose records past the
    // first are kept is never written in place, where a failure could lose
    // them. A missing folder is made first. On any failure the old file stays
    // and EInOutError is thrown.
    static SaveResult save(const QString &path, const TEventArray &table);

    // Test hook: called before each record is written with its index; returning
    // false makes that write fail as a full disk would.
    static void setWriteFaultHook(std::function<bool(int)> hook);
};
