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

// Closes any modal window that shows within the next event-loop turns, so a
// wrongly opened one fails the test instead of hanging it. Counts in opened.
inline void refuseModals(int &opened)
{
    QTimer::singleShot(0, [&opened] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            ++opened;
            w->close();
        }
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

// Types a full path into a file browser's name box and confirms it. The
// browser must be the active window, or it writes its list's selection over
// the name being typed.
inline void typeFileName(QWidget *fileDialog, const QString &path)
{
    auto *name = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    fileDialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(fileDialog));
    typeInto(name, path);
    QTest::keyClick(name, Qt::Key_Return);
}

} // namespace driver
