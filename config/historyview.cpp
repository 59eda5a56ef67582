/*
 * Shows history text read-only and answers tooltip events with the line under the pointer, split
 * into its fields. viewportEvent() asks tipAt() for the text, which finds the line and passes it
 * to wholeLine().
 */
#include "historyview.h"

#include <QHelpEvent>
#include <QTextBlock>
#include <QToolTip>

THistoryView::THistoryView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

QString THistoryView::wholeLine(const QString &line)
{
    // Empty fields are dropped: "a", two tabs and "b" give two lines, not three.
    return line.split(QLatin1Char('\t'), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

QString THistoryView::tipAt(const QPoint &pos) const
{
    const QTextBlock block = cursorForPosition(pos).block();
    // Below the last line the nearest block is no line under the pointer.
    if (!blockBoundingGeometry(block).translated(contentOffset()).contains(pos))
        return {};
    return wholeLine(block.text());
}

bool THistoryView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QPlainTextEdit::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = tipAt(help->pos());
    // Also takes away a tip still showing from another line.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}
