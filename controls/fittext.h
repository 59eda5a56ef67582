#pragma once

class QLabel;

// The fixed layouts were made for faces that may be missing here; a wider
// substitute is condensed to the label's width rather than cut.
void fitTextToWidth(QLabel *label, int width);
