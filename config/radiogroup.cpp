#include "radiogroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : TGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), this);
        m_group->addButton(button, i);
        m_buttons.push_back(button);
    }
    layoutButtons();
}

int TRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (index == itemIndex())
        return;
    if (index >= 0 && index < count()) {
        m_buttons[size_t(index)]->setChecked(true);
        return;
    }
    // No item: an exclusive group cannot be emptied while exclusive.
    m_group->setExclusive(false);
    for (QRadioButton *button : m_buttons)
        button->setChecked(false);
    m_group->setExclusive(true);
}

void TRadioGroup::resizeEvent(QResizeEvent *event)
{
    TGroupBox::resizeEvent(event);
    layoutButtons();
}

void TRadioGroup::changeEvent(QEvent *event)
{
    TGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutButtons();
}

// The buttons' layout: the height below the caption
// line shared out evenly, what is left over split above and below, 8 pixels
// in from the left and 2 from the right edge.
void TRadioGroup::layoutButtons()
{
    if (m_buttons.empty())
        return;
    const int textHeight = fontMetrics().height();
    const int spare = height() - textHeight - 5;
    const int itemHeight = spare / count();
    const int top = textHeight + 1 + (spare % count()) / 2;
    for (int i = 0; i < count(); ++i)
        m_buttons[size_t(i)]->setGeometry(8, top + i * itemHeight, width() - 10, itemHeight);
}
