// The data file reader in both shapes, on any bytes.
#include "store/datafile.h"

#include <QBuffer>
#include <cstdint>

// Reads the same bytes twice, unsplit and then split, and traps, which the fuzzer reports as a
// crash, when the event count or a text length breaks its bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (bool split : {false, true}) {
        // A fresh buffer and table for each pass, so the second read starts at the first byte with
        // no events left over.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TEventArray table;
        DataFile::read(buffer, QStringLiteral("fuzz.dat"), split, table);
        // The division drops a partial record at the end: two records and a few stray bytes must
        // give exactly 2 events unsplit.
        const int records = int(size / TEvent::RecordSize);
        if (!split && table.count() != records)
            __builtin_trap();
        // Split, the count has only an upper bound of seven events a record, so 2 records allow at
        // most 14.
        if (split && table.count() > records * 7)
            __builtin_trap();
        for (int i = 0; i < table.count(); ++i) {
            const TEvent *e = table.at(i);
            // Every text stays inside its field.
            if (e->Desc.length() > TextCapacity || e->Time.length() > TTimeText::capacity
                || e->FileName.length() > TextCapacity)
                __builtin_trap();
            (void)e->Desc.toQString();
        }
    }
    return 0;
}
