/*
 * Maps a grid whose row 0 is the header onto a QTableWidget, whose own rows start below the
 * header, so grid row 3 is table row 2. Requests to move the current row meet in trySelect, which
 * asks the hook and then stores m_row and m_col; showCurrentRow carries these over to Qt's
 * selection model. The mouse and key handlers replace Qt's own, which would select without asking.
 * Scrolling and layout changes both finish in alignTopRow.
 */
#include "stringgrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Draws a cell that has a colour of its own in that colour when its row is
// selected too, where the style would take the highlighted text's.
class OwnColourDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the palette, so the cell's own colour has to be set after it.
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant own = index.data(Qt::ForegroundRole);
        if (own.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, own.value<QBrush>());
    }
};

} // namespace

TStringGrid::TStringGrid(QWidget *parent)
    : QTableWidget(parent)
{
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new OwnColourDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    // Scrolls by whole rows; the view follows the thumb.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setTracking(true);
    setColumnCount(5);
    // The base class counts only the rows below the header, so rowCount() gives 5 after this.
    QTableWidget::setRowCount(4);
    setDefaultRowHeight(24);
    styleFixedRow();
    showCurrentRow();
}

void TStringGrid::setColCount(int count)
{
    setColumnCount(count);
    styleFixedRow();
    showCurrentRow();
}

void TStringGrid::setRowCount(int count)
{
    // At least one row stays below the header: a count of 0 becomes 2.
    count = std::max(count, FixedRows + 1);
    if (count == rowCount())
        return;
    QTableWidget::setRowCount(count - FixedRows);
    // The grid corrects a current row that fell off the end, if allowed to.
    if (m_row >= count)
        trySelect(m_col, count - 1);
    // Also needed when the hook refused the correction: m_row then lies past the end and the
    // highlight has to go.
    showCurrentRow();
}

void TStringGrid::setCellTextColor(int col, int row, const QColor &color)
{
    QTableWidgetItem *item = itemAt(col, row);
    if (color.isValid())
        item->setForeground(color);
    else
        item->setData(Qt::ForegroundRole, QVariant());
}

QColor TStringGrid::cellTextColor(int col, int row) const
{
    // Reads the item directly, since itemAt would create a missing one.
    const QTableWidgetItem *cell = row < FixedRows ? horizontalHeaderItem(col) : item(row - FixedRows, col);
    if (!cell)
        return {};
    const QVariant own = cell->data(Qt::ForegroundRole);
    return own.canConvert<QBrush>() ? own.value<QBrush>().color() : QColor();
}

// Creates a missing item on first use, so the result is never null. The caller sees to it that col
// and row lie inside the grid. New cells are not editable, as their flags leave that out.
QTableWidgetItem *TStringGrid::itemAt(int col, int row)
{
    if (row < FixedRows) {
        QTableWidgetItem *header = horizontalHeaderItem(col);
        if (!header) {
            header = new QTableWidgetItem;
            setHorizontalHeaderItem(col, header);
        }
        return header;
    }
    QTableWidgetItem *it = item(row - FixedRows, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row - FixedRows, col, it);
    }
    return it;
}

QString TStringGrid::cells(int col, int row) const
{
    const QTableWidgetItem *it = row < FixedRows ? horizontalHeaderItem(col) : item(row - FixedRows, col);
    return it ? it->text() : QString();
}

void TStringGrid::setCells(int col, int row, const QString &text)
{
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        return;
    itemAt(col, row)->setText(text);
}

void TStringGrid::setDefaultRowHeight(int height)
{
    // Qt's minimum section size would otherwise limit how low a row can be.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height + GridLineWidth);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(height + GridLineWidth);
}

int TStringGrid::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize() - GridLineWidth;
}

QRect TStringGrid::cellRect(int col, int row) const
{
    // The header lies above the viewport, hence the negative top: at the default height of 24 it
    // is 25 pixels high and starts at y = -25.
    if (row < FixedRows)
        return QRect(horizontalHeader()->sectionViewportPosition(col), -horizontalHeader()->height(),
                     columnWidth(col), horizontalHeader()->height());
    return visualRect(model()->index(row - FixedRows, col));
}

void TStringGrid::setRow(int row)
{
    trySelect(m_col, row);
}

bool TStringGrid::trySelect(int col, int row)
{
    // The header and rows outside the grid are turned down before the hook is asked.
    if (row < FixedRows || row >= rowCount())
        return false;
    // Starts as true, so a hook that leaves it alone allows the move.
    bool canSelect = true;
    if (m_onSelectCell)
        m_onSelectCell(col, row, canSelect);
    if (!canSelect)
        return false;
    // Stored only after the hook has agreed; inside the hook, row() still gives the row being
    // left.
    m_row = row;
    // With no columns at all the upper bound is 0 rather than -1, which keeps the range valid for
    // clamp.
    m_col = std::clamp(col, 0, std::max(0, columnCount() - 1));
    showCurrentRow();
    return true;
}

void TStringGrid::showCurrentRow()
{
    QItemSelectionModel *sel = selectionModel();
    if (!sel)
        return;
    if (m_row >= FixedRows && m_row < rowCount()) {
        for (int c = 0; c < columnCount(); ++c)
            itemAt(c, m_row);
        const QModelIndex idx = model()->index(m_row - FixedRows, m_col);
        // Goes straight to the selection model, so the hook is not asked a second time.
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    } else {
        // m_row keeps its value, so row() still reports it although nothing is highlighted.
        sel->clearSelection();
    }
}

void TStringGrid::styleFixedRow()
{
    // A column without a header item would show its number as the heading.
    for (int c = 0; c < columnCount(); ++c)
        itemAt(c, 0);
}

void TStringGrid::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QModelIndex idx = indexAt(event->position().toPoint());
    // A click on the blank area below the last row has no valid index and leaves the current row
    // alone.
    if (idx.isValid())
        trySelect(idx.column(), idx.row() + FixedRows);
    event->accept();
}

void TStringGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging does not select: the current row moves only through the hook.
    event->accept();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of the double click has already been through trySelect, so only the signal
    // is left to send.
    if (indexAt(event->position().toPoint()).isValid())
        emit cellDoubleClicked();
    event->accept();
}

void TStringGrid::keyPressEvent(QKeyEvent *event)
{
    // A viewport 200 pixels high with 25-pixel rows makes a page of 8 rows. The page is at least
    // one row, even in a very low window.
    const int visibleRows = std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
    int target = m_row;
    switch (event->key()) {
    // Up and Down need no limits here: trySelect turns down row 0 and the row after the last.
    case Qt::Key_Up: target = m_row - 1; break;
    case Qt::Key_Down: target = m_row + 1; break;
    case Qt::Key_PageUp: target = std::max(FixedRows, m_row - visibleRows); break;
    case Qt::Key_PageDown: target = std::min(rowCount() - 1, m_row + visibleRows); break;
    case Qt::Key_Home:
        // Without Ctrl the target stays at m_row, so the key is accepted but moves nothing.
        if (event->modifiers() & Qt::ControlModifier)
            target = FixedRows;
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            target = rowCount() - 1;
        break;
    default:
        // Skips the item view's key handling, whose search by typed letters could move the
        // selection past the hook.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (target != m_row)
        trySelect(m_col, target);
    event->accept();
}

void TStringGrid::scrollContentsBy(int dx, int dy)
{
    // The base call sets the header's offset itself, so the alignment has to follow it.
    QTableWidget::scrollContentsBy(dx, dy);
    alignTopRow();
}

void TStringGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    alignTopRow();
}

// At the end of its range Qt lines the last row up with the bottom edge,
// which leaves a strip of the row before it under the header. The grid
// scrolls by whole rows: the top row always starts at the top edge, and
// what is left over stays blank below the last row.
void TStringGrid::alignTopRow()
{
    QHeaderView *rows = verticalHeader();
    const int top = verticalScrollBar()->value();
    if (top < 0 || top >= rows->count())
        return;
    // When scrolling by item the bar's value is a row index: at value 3 with 25-pixel rows the
    // offset is 75.
    const int offset = rows->sectionPosition(rows->logicalIndex(top));
    if (rows->offset() == offset)
        return;
    rows->setOffset(offset);
    viewport()->update();
}
