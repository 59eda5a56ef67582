#pragma once

#include "ledgadget.h"

// An LED display whose caption, columns and rows the owner sets.
class TLEDLabel : public TLEDGadget
{
    Q_OBJECT

public:
    explicit TLEDLabel(QWidget *parent = nullptr);

    using TLEDGadget::setCaption;
    using TLEDGadget::setColumns;
    using TLEDGadget::setRows;
};
