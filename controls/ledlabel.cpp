/*
 * Hands the parent to TLEDGadget, which holds all the label's state.
 */
#include "ledlabel.h"

TLEDLabel::TLEDLabel(QWidget *parent)
    : TLEDGadget(parent)
{
}
