#pragma once

#include <QWidget>
#include <vector>

class QLineEdit;

// A grid of text cells that is always in edit mode: every cell is its own editor, so a cell's
// text is what has been typed so far. Entering a cell, by a click or a key, selects its text. Tab
// and Shift+Tab move from cell to cell (row by row, wrapping round) and stay inside the grid,
// Ctrl+Tab leaves it; a click chooses the current cell. The widget's focus goes to the current
// cell.
class TStringGrid : public QWidget {
    Q_OBJECT

public:
    // Cells of cellWidth x cellHeight pixels, each followed by a line of lineWidth pixels.
    TStringGrid(int colCount, int rowCount, int cellWidth, int cellHeight, int lineWidth,
        QWidget* parent = nullptr);

    int colCount() const { return m_colCount; }
    int rowCount() const { return m_rowCount; }

    // Cell (col, row), both from 0 at the top left.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);

    int col() const { return m_col; }
    int row() const { return m_row; }
    // Makes (col, row) the current cell; with the focus in the grid the focus moves along.
    void setCurrent(int col, int row);
    // The editor of cell (col, row).
    QLineEdit* editor(int col, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int indexOf(const QObject* cellEditor) const;

    int m_colCount;
    int m_rowCount;
    int m_col = 0;
    int m_row = 0;
    std::vector<QLineEdit*> m_cells; // row by row
    int m_selectOnRelease = -1; // the cell just entered by a mouse press
};
