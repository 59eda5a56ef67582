#pragma once

#include "controls/groupbox.h"

#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

// A captioned box of radio buttons, one per item, addressed by item index
// (-1: none chosen), laid out one below the other over the box's height.
class TRadioGroup : public TGroupBox
{
    Q_OBJECT

public:
    TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton *button(int index) const { return m_buttons.at(size_t(index)); }
    int count() const { return int(m_buttons.size()); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutButtons();

    QButtonGroup *m_group;
    std::vector<QRadioButton *> m_buttons;
};
