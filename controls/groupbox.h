#pragma once

#include <QGroupBox>

// A group box whose frame, with or without a caption, starts half a text
// line below its top, as the original window library drew it: labels laid
// on the top edge sit across the line like captions.
class TGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *event) override;
};
