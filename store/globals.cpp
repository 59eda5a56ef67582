/*
 * Turns event records into their 1048-byte disk image and back, and holds the event table and the
 * settings shared by the run. Both directions use the same EventLayout offsets and helpers, so a
 * layout change must be made in readFrom and writeTo alike. The table owns each record on the heap
 * and hands out plain pointers to it.
 */
#include "globals.h"

#include "platform/desktop.h"

#include <stdexcept>
#include <string>

namespace {

int16_t readInt16(std::span<const uint8_t> image, int offset)
{
    // Low byte first, whatever the machine's own order: bytes 02 01 give 0x0102 = 258, and FF FF
    // give -1.
    return int16_t(uint16_t(image[size_t(offset)]) | uint16_t(image[size_t(offset) + 1] << 8));
}

void writeInt16(std::span<uint8_t> image, int offset, int16_t value)
{
    // Shifted as unsigned, so that a negative value splits by its bits: -2 is 0xFFFE and is stored
    // as FE FF.
    const auto v = uint16_t(value);
    image[size_t(offset)] = uint8_t(v & 0xFF);
    image[size_t(offset) + 1] = uint8_t(v >> 8);
}

// A text field takes one byte more than its capacity: WorkDir covers 789 to 1044, and View follows
// at 1045. The bounds are part of the type, so a field reaching past the record does not compile.
template<int Offset, int Capacity>
std::span<const uint8_t, Capacity + 1> field(std::span<const uint8_t, TEvent::RecordSize> image)
{
    return image.template subspan<Offset, Capacity + 1>();
}

template<int Offset, int Capacity>
std::span<uint8_t, Capacity + 1> field(std::span<uint8_t, TEvent::RecordSize> image)
{
    return image.template subspan<Offset, Capacity + 1>();
}

} // namespace

void TEvent::readFrom(std::span<const uint8_t, RecordSize> image)
{
    using namespace EventLayout;
    Desc.read(field<EventLayout::Desc, TDesc::capacity>(image));
    Time.read(field<EventLayout::Time, TTimeText::capacity>(image));
    TimeType = readInt16(image, EventLayout::TimeType);
    // Has no byte in the image. Cleared because operator== compares it too, and a reused record
    // could otherwise differ from an equal one.
    Days[0] = 0;
    for (int d = 1; d <= 7; ++d)
        Days[size_t(d)] = image[size_t(EventLayout::Days + d - 1)];
    Action = readInt16(image, EventLayout::Action);
    // Kept as stored, not reduced to 0 or 1, so that reading and writing back does not alter the
    // byte.
    Force = image[EventLayout::Force];
    FileName.read(field<EventLayout::FileName, TDesc::capacity>(image));
    Params.read(field<EventLayout::Params, TDesc::capacity>(image));
    WorkDir.read(field<EventLayout::WorkDir, TDesc::capacity>(image));
    View = readInt16(image, EventLayout::View);
    Wait = image[EventLayout::Wait];
}

void TEvent::writeTo(std::span<uint8_t, RecordSize> image) const
{
    Desc.write(field<EventLayout::Desc, TDesc::capacity>(image));
    Time.write(field<EventLayout::Time, TTimeText::capacity>(image));
    writeInt16(image, EventLayout::TimeType, TimeType);
    for (int d = 1; d <= 7; ++d)
        image[size_t(EventLayout::Days + d - 1)] = Days[size_t(d)];
    writeInt16(image, EventLayout::Action, Action);
    image[EventLayout::Force] = Force;
    FileName.write(field<EventLayout::FileName, TDesc::capacity>(image));
    Params.write(field<EventLayout::Params, TDesc::capacity>(image));
    WorkDir.write(field<EventLayout::WorkDir, TDesc::capacity>(image));
    writeInt16(image, EventLayout::View, View);
    image[EventLayout::Wait] = Wait;
}

void TEventArray::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throw std::out_of_range("Event table index " + std::to_string(index) + " out of bounds (0 to "
                                + std::to_string(count() - 1) + ")");
}

PEvent TEventArray::at(int index)
{
    checkIndex(index);
    // The table keeps ownership. The pointer outlives an append or insert, which move only the
    // owning pointers, but not the record's removal or clear().
    return m_items[size_t(index)].get();
}

const TEvent *TEventArray::at(int index) const
{
    checkIndex(index);
    return m_items[size_t(index)].get();
}

void TEventArray::append(std::unique_ptr<TEvent> event)
{
    m_items.push_back(std::move(event));
}

void TEventArray::insert(int index, std::unique_ptr<TEvent> event)
{
    // Unlike checkIndex, this lets index equal count(), which adds at the end and makes position 0
    // valid in an empty table.
    if (index < 0 || index > count())
        throw std::out_of_range("Event table insert position " + std::to_string(index) + " out of bounds");
    m_items.insert(m_items.begin() + index, std::move(event));
}

void TEventArray::removeAt(int index)
{
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
}

void TEventArray::clear()
{
    m_items.clear();
}

void SwapEvents(PEvent a, PEvent b)
{
    // The contents change places, not the table's pointers: a PEvent taken earlier keeps its
    // position and now shows the other event.
    std::swap(*a, *b);
}

const std::array<QString, 8> DaysOfWeek = {
    QString(),
    QStringLiteral("Sunday"),
    QStringLiteral("Monday"),
    QStringLiteral("Tuesday"),
    QStringLiteral("Wednesday"),
    QStringLiteral("Thursday"),
    QStringLiteral("Friday"),
    QStringLiteral("Saturday"),
};

QString ExePath;
uint8_t HoldConfig = 0;
uint8_t ResumeByClock = 0;
QString QuarnPath;
int32_t CloseGrace = int32_t(platform::DefaultCloseGrace.count());
