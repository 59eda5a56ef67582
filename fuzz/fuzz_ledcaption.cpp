// The LED caption layout and painting, on any caption and grid. The first
// bytes choose columns, rows, size and mode; the rest is the caption.
#include "controls/ledlabel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int columns = int(int8_t(data[0])); // negative and zero too
    const int rows = int(int8_t(data[1]));
    const int segmentSize = data[2] % 20;
    const bool lineMode = data[3] & 1;
    const QString caption = QString::fromLatin1(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4));

    // Every cell laid out lies inside the grid.
    const int c = std::max(columns, 1), r = std::max(rows, 1);
    for (const TLEDCell &cell : TLEDGadget::layoutCaption(caption, c, r))
        if (cell.column < 0 || cell.column >= c || cell.row < 0 || cell.row >= r)
            __builtin_trap();

    TLEDLabel label;
    label.setDrawMode(lineMode ? TLEDDrawMode::dmLine : TLEDDrawMode::dmPolygon);
    label.setSegmentSize(segmentSize);
    label.setColumns(int16_t(columns));
    label.setRows(int16_t(rows));
    label.setCaption(caption);
    const QSize s = label.size().boundedTo(QSize(2000, 2000));
    if (s.isEmpty())
        return 0;
    QImage image(s, QImage::Format_RGB32);
    QPainter painter(&image);
    label.paintLED(painter);
    return 0;
}
