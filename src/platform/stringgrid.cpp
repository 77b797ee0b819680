/*
 * Lays out one QLineEdit per cell and watches them through a single event filter. Keys and focus
 * changes reach eventFilter before the editor; it finds the editor's index and turns that into a
 * column and row for setCurrent. setCurrent keeps the position, the focus policies and the grid's
 * focus proxy in step, and the focus it moves comes back to the filter as a FocusIn, which selects
 * the cell's text.
 */
#include "platform/stringgrid.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

TStringGrid::TStringGrid(
    int colCount, int rowCount, int cellWidth, int cellHeight, int lineWidth, QWidget* parent)
    : QWidget(parent)
    , m_colCount(colCount)
    , m_rowCount(rowCount)
{
    // The lines between the cells are the grid's own background showing through.
    setAutoFillBackground(true);
    QPalette lines = palette();
    lines.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(lines);
    setFocusPolicy(Qt::StrongFocus);

    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < colCount; ++c) {
            auto* cellEditor = new QLineEdit(this);
            cellEditor->setFrame(false);
            cellEditor->setTextMargins(1, 0, 1, 0);
            cellEditor->setGeometry(
                c * (cellWidth + lineWidth), r * (cellHeight + lineWidth), cellWidth, cellHeight);
            cellEditor->setFocusPolicy(Qt::ClickFocus);
            cellEditor->installEventFilter(this);
            m_cells.push_back(cellEditor);
        }
    }
    // The size includes the line after the last column and row: 3 columns of 40 pixels with
    // 1-pixel lines make 123.
    setFixedSize(colCount * (cellWidth + lineWidth), rowCount * (cellHeight + lineWidth));
    // Needs the filled m_cells, as setCurrent looks up both the old and the new editor.
    setCurrent(0, 0);
}

QString TStringGrid::cell(int col, int row) const { return editor(col, row)->text(); }

void TStringGrid::setCell(int col, int row, const QString& text)
{
    editor(col, row)->setText(text);
}

QLineEdit* TStringGrid::editor(int col, int row) const
{
    // With 3 columns, cell (1, 2) is index 2 * 3 + 1 = 7; at() throws std::out_of_range past the
    // last cell.
    return m_cells.at(static_cast<std::size_t>(row * m_colCount + col));
}

int TStringGrid::indexOf(const QObject* cellEditor) const
{
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i] == cellEditor)
            return static_cast<int>(i);
    }
    return -1;
}

void TStringGrid::setCurrent(int col, int row)
{
    QLineEdit* previous = editor(m_col, m_row);
    QLineEdit* next = editor(col, row);
    // Read before anything changes. When the filter calls this on FocusIn the old cell has already
    // lost the focus, so no second move follows.
    const bool hadFocus = previous->hasFocus();
    m_col = col;
    m_row = row;
    // Only the current cell is reached by the window's keyboard order.
    previous->setFocusPolicy(Qt::ClickFocus);
    // Must come after the old cell's policy, since both can be the same cell, as in the
    // constructor.
    next->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(next);
    if (hadFocus && previous != next)
        next->setFocus(Qt::TabFocusReason);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    const int index = indexOf(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::FocusIn) {
        if (index != m_row * m_colCount + m_col)
            setCurrent(index % m_colCount, index / m_colCount);
        // Entering a cell selects its text, so typing replaces it as in a spreadsheet; after a
        // click, once the click has placed the cursor.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason)
            m_selectOnRelease = index;
        else if (reason != Qt::PopupFocusReason)
            m_cells[static_cast<std::size_t>(index)]->selectAll();
    } else if (event->type() == QEvent::MouseButtonRelease && m_selectOnRelease == index) {
        // Cleared on the first release, so later clicks in the same cell place the cursor without
        // selecting everything.
        m_selectOnRelease = -1;
        m_cells[static_cast<std::size_t>(index)]->selectAll();
    } else if (event->type() == QEvent::FocusOut && m_selectOnRelease == index) {
        m_selectOnRelease = -1;
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (key->modifiers() & Qt::AltModifier)
            return false;
        // Tab stays inside the grid; Ctrl+Tab is the keyboard's way out of it.
        if (key->modifiers() & Qt::ControlModifier) {
            if (!tab)
                return false;
            // Backtab fails the first test, so Ctrl+Shift+Tab goes backwards.
            return focusNextPrevChild(
                key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        }
        const int count = m_colCount * m_rowCount;
        int step = 0;
        if (key->key() == Qt::Key_Backtab
            || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
            step = -1;
        else if (key->key() == Qt::Key_Tab)
            step = 1;
        else if (key->key() == Qt::Key_Up && m_row > 0)
            step = -m_colCount;
        else if (key->key() == Qt::Key_Down && m_row + 1 < m_rowCount)
            step = m_colCount;
        if (step != 0) {
            // The remainder of a negative number is negative in C++, hence the added count: in 9
            // cells, Shift+Tab from 0 gives (-1 + 9) % 9 = 8.
            const int next = ((index + step) % count + count) % count;
            setCurrent(next % m_colCount, next / m_colCount);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
