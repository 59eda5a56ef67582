#pragma once

#include <QPlainTextEdit>

// The History page's text: one outcome a line, read-only and unwrapped, with
// a horizontal scroll bar. The page is too narrow for a whole line, so a
// line's tooltip shows it whole, a field a line.
class THistoryView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit THistoryView(QWidget *parent = nullptr);

    // A history line's tab-separated fields, one a line.
    static QString wholeLine(const QString &line);
    // The tooltip at a point of the viewport: the line there whole, or
    // nothing where no line is.
    QString tipAt(const QPoint &pos) const;

protected:
    bool viewportEvent(QEvent *event) override;
};
