#pragma once
// Temporary stand-in until the splash window lands.
#include <QDialog>
class TSplash : public QDialog
{
    Q_OBJECT
public:
    explicit TSplash(QWidget *parent = nullptr) : QDialog(parent) {}
};
