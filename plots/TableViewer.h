// The table viewer: a window with a report list of a numeric table, one list column per data column
// (header "1.name [units]"), one line per row, the values printed in the table's number format; rows
// appended to the table while the viewer is open are added at the end (RefreshLastRow). The button
// "Запись в файл" writes the table as a *.tbl text table with the viewer's comment lines (the title
// first).
#pragma once

#include "expressions/Table.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class kvstring;

namespace velto::plots {

class TableViewer final : public TableWatcher {
 public:
  // A viewer of the table, owned by parent; with ownsTable the viewer deletes the table when it closes.
  TableViewer(HWND parent, Table* table, const std::string& title, bool ownsTable);
  virtual ~TableViewer();
  TableViewer(const TableViewer&) = delete;
  TableViewer& operator=(const TableViewer&) = delete;

  static TableViewer* Of(HWND window);

  HWND window() const { return window_; }
  HWND list() const { return list_; }
  Table* table() const { return table_; }
  const std::vector<std::string>& comments() const { return comments_; }

  // Fills the list again from the table.
  void FillGrid();
  // Adds the table's last row at the end of the list (the table calls it for every row it takes).
  void RefreshLastRow();
  void RowAdded(Table& table) override;
  // The table is cleared or destroyed: the viewer closes and deletes itself (without the table).
  void TableClosing(Table& table, bool destroying) override;
  // The table takes the number format and the list is filled again.
  void SetNumberFormat(int mode, int width, int digits);
  // The text of a value as the list shows it (two blanks beyond the column's valid rows).
  std::string CellText(int column, int row) const;
  // Writes the table as a text table under the name; false when the name does not end in ".tbl" or the
  // file cannot be written.
  bool ExportTo(const std::string& name) const;
  // The export with the file dialog: a name with another extension beeps, warns and asks again.
  void Export();
  // The comment lines the export writes, edited in the text-list editor; true when confirmed.
  bool EditComments();
  // The button "Формат": the number format dialog edits a copy of the table's format (widths up to 20);
  // on OK the table takes its mode, width and digits and the list is filled again. True when confirmed.
  bool ChooseNumberFormat();
  // The number format dialog the viewers open (set by the interface at start-up): owner, the record to
  // edit; true when it was changed. Without one the button does nothing.
  static std::function<bool(HWND, NumberFormat*)>& NumberFormatEditor();
  // A click on a value opens it in a read-only edit over its cell, all of its text selected, so that it
  // can be copied; leaving the edit (a click elsewhere) closes it. False (and no edit) outside the
  // values.
  bool OpenCellCopy(int row, int column);
  // The read-only edit of the clicked value while it is open, else null.
  HWND cellEdit() const { return cellEdit_; }
  void CloseCellCopy();

 private:
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CellEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Layout();

  HWND window_ = nullptr;
  HWND list_ = nullptr;
  HWND exportButton_ = nullptr;
  HWND commentsButton_ = nullptr;
  HWND formatButton_ = nullptr;
  HWND cellEdit_ = nullptr;
  LRESULT (*cellEditBase_)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  Table* table_ = nullptr;
  int columnCount_ = 0;
  std::string title_;
  std::vector<std::string> comments_;
  bool ownsTable_ = false;
};

// Opens a *.tbl file in a table viewer and a diagram window owned by `owner`; false (nothing opened)
// when the file cannot be read as a table.
bool OpenTableFile(HWND owner, const kvstring& fileName);
// Whether the name ends in ".tbl" (letter case does not count).
bool IsTableFileName(const kvstring& fileName);

}  // namespace velto::plots
