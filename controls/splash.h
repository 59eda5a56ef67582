#pragma once

#include <QDialog>
#include <QTimer>

#include <chrono>

class QLabel;
class TGradientFill;

// The borderless start-up window: the logo on a white-to-silver gradient. It
// closes itself after a while or at the first click anywhere on it.
class TSplash : public QDialog
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultTimeout{5000};
    static constexpr QSize ClientSize{229, 253};
    static constexpr QPoint LogoPosition{34, 19};
    static constexpr QSize LogoSize{161, 215};
    static inline const char *const LogoResource = ":/splash/logo.png";

    // The timeout runs from creation; tests pass a shorter one.
    explicit TSplash(QWidget *parent = nullptr,
                     std::chrono::milliseconds timeout = DefaultTimeout);

    QLabel *Image1 = nullptr;
    TGradientFill *GradientFill1 = nullptr;
    QTimer Timer1;

public slots:
    void Timer1Timer();
    void FormClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeInScreenCentre();
};
