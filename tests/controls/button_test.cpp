/*
 * Checks that a focused button in a plain window, where no dialog turns Enter into a click, is
 * pressed once by each of Return, keypad Enter and Space.
 */
#include "controls/button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(Button, EnterAndSpacePressTheFocusedButtonOutsideADialog)
{
    QWidget window; // a plain window, as the main window is
    auto *button = new TButton(QStringLiteral("Skip"), &window);
    button->setAutoDefault(false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    QSignalSpy clicked(button, &QPushButton::clicked);

    const struct { const char *name; Qt::Key key; Qt::KeyboardModifiers modifiers; } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    for (const auto &k : keys) {
        // Counting from the total so far ties a failure to its own key.
        const qsizetype before = clicked.count();
        QTest::keyClick(button, k.key, k.modifiers);
        EXPECT_EQ(clicked.count(), before + 1) << k.name;
    }

    // A held key presses once.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    // The last argument above marks the event as an auto-repeat; the total must stay at the three
    // real presses.
    QApplication::sendEvent(button, &repeat);
    EXPECT_EQ(clicked.count(), 3);
}
