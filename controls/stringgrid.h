#pragma once

#include <QTableWidget>
#include <functional>

// A string grid: cells addressed
// as (column, row), row 0 the fixed header row (Qt's horizontal header, so it
// stays in view while the rows scroll), and a current row of its own that
// moves only when the select-cell hook allows it. Every move goes through
// the hook: a click, an arrow key, setRow() from code, and the grid's own
// correction when the row count shrinks below the current row.
class TStringGrid : public QTableWidget
{
    Q_OBJECT

public:
    using SelectCellHandler = std::function<void(int col, int row, bool &canSelect)>;

    explicit TStringGrid(QWidget *parent = nullptr);

    void setOnSelectCell(SelectCellHandler handler) { m_onSelectCell = std::move(handler); }

    int colCount() const { return columnCount(); }
    void setColCount(int count);
    // Rows counted with the fixed row, as the grid's users count them.
    int rowCount() const { return QTableWidget::rowCount() + FixedRows; }
    void setRowCount(int count);

    QString cells(int col, int row) const;
    void setCells(int col, int row, const QString &text);
    // A cell's text in its own colour, kept in the selected row as well;
    // an invalid colour goes back to the grid's.
    void setCellTextColor(int col, int row, const QColor &color);
    QColor cellTextColor(int col, int row) const;

    // The current row; may lie below the last row after a refused correction.
    int row() const { return m_row; }
    void setRow(int row);
    int col() const { return m_col; }

    // Widths and heights count without the grid line, which comes on top of
    // them: a row of height 17 takes 18 pixels.
    void setColWidths(int col, int width) { setColumnWidth(col, width + GridLineWidth); }
    int colWidths(int col) const { return columnWidth(col) - GridLineWidth; }
    void setDefaultRowHeight(int height);
    int defaultRowHeight() const;

    // Where a cell is drawn, in the viewport (row 0: in the header).
    QRect cellRect(int col, int row) const;

    static constexpr int FixedRows = 1;
    static constexpr int GridLineWidth = 1;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

signals:
    // A double click on a normal cell.
    void cellDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void alignTopRow();
    bool trySelect(int col, int row);
    void showCurrentRow();
    void styleFixedRow();
    QTableWidgetItem *itemAt(int col, int row);

    SelectCellHandler m_onSelectCell;
    int m_row = 1;
    int m_col = 0;
    int m_tag = 0;
};
