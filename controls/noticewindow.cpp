#include "noticewindow.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Of the screen's free area, at most this share in each direction.
constexpr int ScreenPercent = 80;
} // namespace

TNoticeWindow::TNoticeWindow(QWidget *parent)
    : QDialog(parent)
    , m_list(new QPlainTextEdit(this))
{
    setModal(false);
    setWindowModality(Qt::NonModal);
    // A notice is the operator's own text, or a file name: never markup.
    m_list->setReadOnly(true);
    m_list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->viewport()->setAutoFillBackground(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void TNoticeWindow::add(const platform::Notice &notice)
{
    if (!notice.replaceKey.isEmpty())
        std::erase_if(m_notices, [&](const platform::Notice &n) { return n.replaceKey == notice.replaceKey; });
    m_notices.push_front(notice);
    if (m_notices.size() > size_t(kMaxNotices))
        m_notices.resize(kMaxNotices);

    setWindowTitle(notice.summary);
    m_list->setPlainText(listText());
    fitToScreen();
    show();
    raise();
}

QString TNoticeWindow::text() const
{
    return m_list->toPlainText();
}

// Closed by the operator: what it listed has been seen.
void TNoticeWindow::done(int result)
{
    m_notices.clear();
    m_list->clear();
    QDialog::done(result);
}

// One line per notice, newest first, each with the time it came; the
// summary only where it differs from the newest one's, which is the title.
QString TNoticeWindow::listText() const
{
    QStringList lines;
    const QString &title = m_notices.front().summary;
    for (const platform::Notice &n : m_notices) {
        QString line = n.at.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ");
        if (n.summary != title)
            line += n.summary + QStringLiteral(": ");
        lines << line + n.body;
    }
    return lines.join(QLatin1Char('\n'));
}

// As large as the lines want, within the screen's free area; the list
// scrolls beyond that. A window already shown stays where the operator put
// it, moved back onto the screen where it grew past an edge.
void TNoticeWindow::fitToScreen()
{
    const QScreen *screen = isVisible() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize most(area.width() * ScreenPercent / 100, area.height() * ScreenPercent / 100);

    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    for (const QString &line : m_list->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QSize chrome = sizeHint() - m_list->sizeHint();
    const int margin = 2 * m_list->document()->documentMargin() + m_list->verticalScrollBar()->sizeHint().width();
    const QSize wanted(widest + margin + chrome.width(),
                       int(m_notices.size()) * metrics.lineSpacing() + margin + chrome.height());
    const QSize size = wanted.boundedTo(most).expandedTo(minimumSizeHint());
    resize(size);

    // The frame around it is known once it is shown.
    const QSize outer = size + (isVisible() ? frameGeometry().size() - geometry().size() : QSize());
    QRect place(isVisible() ? pos() : area.center() - QPoint(outer.width() / 2, outer.height() / 2), outer);
    place.moveRight(std::min(place.right(), area.right()));
    place.moveBottom(std::min(place.bottom(), area.bottom()));
    place.moveLeft(std::max(place.left(), area.left()));
    place.moveTop(std::max(place.top(), area.top()));
    move(place.topLeft());
}
