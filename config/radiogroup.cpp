#include "radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace {
constexpr int CaptionHeight = 14; // room for the box's caption line
constexpr int Margin = 8;
} // namespace

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent)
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
    QGroupBox::resizeEvent(event);
    layoutButtons();
}

void TRadioGroup::layoutButtons()
{
    if (m_buttons.empty())
        return;
    const int itemHeight = (height() - CaptionHeight - 4) / count();
    for (int i = 0; i < count(); ++i)
        m_buttons[size_t(i)]->setGeometry(Margin, CaptionHeight + i * itemHeight, width() - 2 * Margin,
                                          std::max(itemHeight, 17));
}
