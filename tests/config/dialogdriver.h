#pragma once

// Drives dialogs as a person would: clicks, keys, and modal windows answered
// from inside their own event loop.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace driver {

// Runs act on the next modal window of class T once its event loop runs.
template<class T>
void whenModal(std::function<void(T *)> act, int tries = 200)
{
    QTimer::singleShot(0, [act, tries] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            act(w);
            return;
        }
        if (tries > 0)
            whenModal<T>(act, tries - 1);
        else
            ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " appeared";
    });
}

// What a message box said, filled when it is answered.
struct Message
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int shown = 0;
};

// Answers the next message box with its OK button, noting what it said.
inline void answerMessage(Message &seen)
{
    whenModal<QMessageBox>([&seen](QMessageBox *box) {
        seen.text = box->text();
        seen.icon = box->icon();
        ++seen.shown;
        EXPECT_EQ(box->buttons().size(), 1) << "one OK button";
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
}

inline void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Types any text, one key event per character (QTest's own typing knows ASCII only).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

inline void typeInto(QSpinBox *spin, const QString &text)
{
    typeInto(spin->findChild<QLineEdit *>(), text);
}

// Chooses an item of a drop-down list with the arrow keys.
inline void choose(QComboBox *combo, int index)
{
    combo->setFocus();
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

} // namespace driver
