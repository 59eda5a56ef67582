// The schedule as text, on any bytes: read as a data file, its text gives back
// the same records; read as a text, it is refused or gives records whose own
// text gives them back again.
#include "store/datafile.h"
#include "store/scheduletext.h"

#include <QBuffer>
#include <cstdint>

namespace {

bool sameRecords(const TEventArray &a, const TEventArray &b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i)
        if (!(*a.at(i) == *b.at(i)))
            return false;
    return true;
}

void throughText(const TEventArray &table)
{
    TEventArray back;
    if (!ScheduleText::parse(ScheduleText::format(table), back).isEmpty() || !sameRecords(table, back))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TEventArray records;
    DataFile::read(buffer, QStringLiteral("fuzz.dat"), false, records);
    throughText(records);

    TEventArray parsed;
    if (ScheduleText::parse(bytes, parsed).isEmpty())
        throughText(parsed);
    return 0;
}
