// In-place editing of the cells of report lists (tables of rows and columns): one cell edit at a time in
// the whole program, opened over the cell under a point, checked by its column's kind when it is
// committed (objman/ReportCells.h), and offered to the list's owner, which may refuse the text or put
// another one in its place. Enter commits, Escape cancels, leaving the edit commits it; a refused text
// keeps the edit open with all of its text selected.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>

#include <functional>
#include <vector>

class QTableWidget;
class QLineEdit;

class ReportCellEdit {
 public:
  // The owner's answer to a committed text: false refuses it (with a desk message queued); the text may
  // be changed to what the cell is to show.
  using Approve = std::function<bool(int row, int column, QString& text)>;

  // Starts an edit over the cell of `table` under `point` (in the viewport's coordinates). The column,
  // without an edit, when no row is there or the column's kind is 0 (not edited) or beyond `kinds`; -1
  // when an edit is open already.
  static int Begin(QTableWidget* table, const std::vector<int>& kinds, const Approve& approve, QPoint point);
  // Commits an open edit and closes it; true when none is open or it closed, false when the text was
  // refused (the edit stays open).
  static bool End();
  // The edit window while an edit is open, else null.
  static QLineEdit* Editor();
};
