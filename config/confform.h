#pragma once
// Temporary stand-in until the configuration dialog lands.
#include "store/globals.h"
#include <QDialog>
class TConfForm : public QDialog
{
    Q_OBJECT
public:
    TConfForm(QWidget *owner, TEventArray &table) : QDialog(owner), m_table(table) {}
    bool holdOption() const { return HoldConfig; }
    QString quarnPathText() const { return QuarnPath; }
    TEventArray &table() { return m_table; }
private:
    TEventArray &m_table;
};
