#pragma once

#include <QPushButton>

// A push button that Enter presses while it has the focus, as Space does, in
// any window: Qt's own buttons take Enter only inside dialogs.
class TButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
