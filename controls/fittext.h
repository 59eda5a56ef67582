#pragma once

class QLabel;

// The fixed layouts were made for faces that may be missing here, and for a
// bold that ours draws a column wider: text too wide for its label is
// condensed (a bitmap face, which cannot be, has its letters set closer)
// rather than cut.
void fitTextToWidth(QLabel *label, int width);
