/*
 * Builds the window once in the constructor, then waits for the timer or a left click to close it.
 * A click can arrive by three routes: the gradient's signal, the dialog's own release handler and
 * the event filter on the logo. All three end in FormClick. The logo needs the filter because a
 * plain QLabel has no click signal.
 */
#include "splash.h"

#include "gradientfill.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

using platform::colors::clSilver;
using platform::colors::clWhite;

TSplash::TSplash(QWidget *parent, std::chrono::milliseconds timeout)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(ClientSize);

    Image1 = new QLabel(this);
    // Not through QPixmap's cache, where it would stay for the whole run.
    Image1->setPixmap(QPixmap::fromImage(QImage(QString::fromLatin1(LogoResource))));
    Image1->setGeometry(QRect(LogoPosition, LogoSize));
    Image1->installEventFilter(this);

    GradientFill1 = new TGradientFill(this);
    // rect() already has its final size here, because setFixedSize came first.
    GradientFill1->setGeometry(rect());
    GradientFill1->SetBeginColor(clWhite);
    GradientFill1->SetEndColor(clSilver);
    GradientFill1->SetFillDirection(TFillDirection::fdBottomToTop);
    GradientFill1->SetNumberOfColors(255);
    connect(GradientFill1, &TGradientFill::clicked, this, &TSplash::FormClick);

    // The picture lies above the gradient, which shows only in the margins.
    Image1->raise();

    // Five seconds from creation, never less: a coarse timer may fire early.
    Timer1.setTimerType(Qt::PreciseTimer);
    Timer1.setSingleShot(true);
    Timer1.setInterval(timeout);
    connect(&Timer1, &QTimer::timeout, this, &TSplash::Timer1Timer);
    Timer1.start();

    placeInScreenCentre();
}

void TSplash::placeInScreenCentre()
{
    const QScreen *where = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect area = where->geometry();
    // On a 1920 x 1080 screen at 0,0 the centre is 959,539 and the window's own is 114,126, so it
    // moves to 845,413.
    move(area.center() - rect().center());
}

void TSplash::Timer1Timer()
{
    close();
}

void TSplash::FormClick()
{
    close();
}

void TSplash::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QDialog::mousePressEvent(event);
}

void TSplash::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        FormClick();
    else
        QDialog::mouseReleaseEvent(event);
}

bool TSplash::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true ends the event here. Passed on, a release could travel from the label to the
    // dialog, whose own handler would call FormClick again. Other buttons are swallowed too, but
    // close nothing.
    if (watched == Image1) {
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            // A click is a release over the picture, as everywhere else.
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton && Image1->rect().contains(mouse->position().toPoint()))
                FormClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
