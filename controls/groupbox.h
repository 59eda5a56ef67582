#pragma once

#include <QGroupBox>

// A group box drawn in the classic way: an etched frame
// whose top line runs half a text line below the box's top, and the caption,
// if any, on that line at the left, interrupting it. The fixed layouts place
// children by offsets from such a frame; labels laid on the top edge of a box
// without a caption sit across the line as captions do.
class TGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

    // The row of the frame's top line.
    int frameTop() const;
    // What lies inside the frame's two-pixel line.
    QRect innerRect() const;
    // Where the caption is drawn; empty without a caption.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawFrame(QPainter &painter) const;
    void drawCaption(QPainter &painter) const;
};
