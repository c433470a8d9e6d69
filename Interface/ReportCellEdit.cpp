#include "Interface/ReportCellEdit.h"

#include "desk/InfoDesk.h"
#include "kvcore/kvstring.h"
#include "objman/ReportCells.h"
#include "platform/WinUser.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>

#include <algorithm>

namespace {

// The open edit (one in the whole program).
struct OpenEdit {
  QPointer<QLineEdit> editor;
  QPointer<QTableWidget> table;
  std::vector<int> kinds;
  ReportCellEdit::Approve approve;
  int row = -1, column = -1;
  bool cancelled = false;
  bool closing = false;
  bool committing = false;  // a refusal's message box takes the focus for a moment
};
OpenEdit g_edit;

kvstring CellTextOf(const QString& text) {
  std::string out;
  for (const QChar c : text) out += static_cast<char>(UnicodeToCp1251(c.unicode()));
  return kvstring(out);
}

void Close() {
  QLineEdit* editor = g_edit.editor;
  g_edit.closing = true;
  g_edit.editor = nullptr;
  if (editor) {
    editor->hide();
    editor->deleteLater();
  }
  g_edit.closing = false;
  g_edit.cancelled = false;
}

// Checks and writes the edit's text; false when refused (the edit keeps the focus, its text selected).
bool CommitText();
bool Commit() {
  if (g_edit.committing) return false;
  g_edit.committing = true;
  const bool done = CommitText();
  g_edit.committing = false;
  return done;
}

bool CommitText() {
  QLineEdit* editor = g_edit.editor;
  QTableWidget* table = g_edit.table;
  if (!editor || !table) return true;
  const int kind = g_edit.kinds[static_cast<std::size_t>(g_edit.column)];
  if (kind == velto::objman::kCellNone || kind == velto::objman::kCellReadOnly) return true;
  QString text = editor->text();
  const auto write = [&](const QString& shown) {
    QTableWidgetItem* item = table->item(g_edit.row, g_edit.column);
    if (!item) table->setItem(g_edit.row, g_edit.column, item = new QTableWidgetItem);
    item->setText(shown);
  };
  if (text.isEmpty() && kind != velto::objman::kCellUnits) {
    write(text);
    return true;
  }
  const auto refuse = [&] {
    if (GetInfoDesk()->GetCount() > 0) GetInfoDesk()->Show(nullptr, 44, MB_ICONWARNING);
    editor->selectAll();
    editor->setFocus();
    return false;
  };
  if (!velto::objman::CheckCellText(kind, CellTextOf(text))) return refuse();
  if (g_edit.approve && !g_edit.approve(g_edit.row, g_edit.column, text)) return refuse();
  write(text);
  return true;
}

class EditKeys : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != g_edit.editor || g_edit.closing) return false;
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (Commit()) Close();
        return true;
      }
      if (key == Qt::Key_Escape) {
        g_edit.cancelled = true;
        Close();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && !g_edit.committing) {
      if (!g_edit.cancelled && !Commit()) return false;
      Close();
    }
    return false;
  }
};

}  // namespace

int ReportCellEdit::Begin(QTableWidget* table, const std::vector<int>& kinds, const Approve& approve, QPoint point) {
  if (g_edit.editor) return -1;
  if (!table) return -1;
  const int row = table->rowAt(point.y()), column = table->columnAt(point.x());
  if (row < 0 || column < 0 || column >= static_cast<int>(kinds.size()) || kinds[static_cast<std::size_t>(column)] == 0)
    return column;
  g_edit.table = table;
  g_edit.kinds = kinds;
  g_edit.approve = approve;
  g_edit.row = row;
  g_edit.column = column;
  g_edit.cancelled = false;

  QWidget* viewport = table->viewport();
  QRect cell = table->visualItemRect(table->item(row, column));
  if (!table->item(row, column))
    cell = QRect(table->columnViewportPosition(column), table->rowViewportPosition(row), table->columnWidth(column),
                 table->rowHeight(row));
  cell.setWidth(std::max(cell.width(), 100));
  if (cell.right() > viewport->width() - 1) cell.moveRight(viewport->width() - 1);
  auto* editor = new QLineEdit(viewport);
  static EditKeys keys;
  editor->installEventFilter(&keys);
  editor->setGeometry(cell);
  const int kind = kinds[static_cast<std::size_t>(column)];
  if (kind == velto::objman::kCellReadOnly) editor->setReadOnly(true);
  if (kind == velto::objman::kCellDigits)
    editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor));
  table->selectRow(row);
  editor->setText(table->item(row, column) ? table->item(row, column)->text() : QString());
  g_edit.editor = editor;
  editor->show();
  editor->selectAll();
  editor->setFocus();
  return column;
}

bool ReportCellEdit::End() {
  if (!g_edit.editor) return true;
  if (g_edit.editor->isReadOnly() || Commit()) {
    Close();
    return true;
  }
  return false;
}

QLineEdit* ReportCellEdit::Editor() { return g_edit.editor; }
