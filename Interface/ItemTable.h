// The table widget of the settings dialogs: rows of cells that hold names, units texts and references
// to model objects which the user types or picks. A cell's kind decides how a typed text is checked, all
// through the bridge call-backs (model/ModelBridge.h): 1 a name (an identifier no other object of the
// table's owner holds), 2 units (of the dimension of the object the cell is linked from, or any
// bracketed units when free), 3 an object (named below the table's container, or a new scalar made from
// the text). A refused text turns the cell red (its tab comes to the front when it is hidden) and is
// kept; the reason is on the message desk. A click on an object cell shows a "..." button that opens
// the object selection dialog. mvkItemTable is the plain interface that code without Qt types drives
// (NewItemTable).
#pragma once

#include "elements/sensors/CoSimSettings.h"

#include <QtWidgets/QTableWidget>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class QPushButton;
struct ObjectDescription;

class mvkItemTable {
 public:
  explicit mvkItemTable(std::uint16_t columns);
  virtual ~mvkItemTable() = default;
  virtual void SetTitles(const std::list<std::string>& titles) = 0;
  virtual int GetRowCount() = 0;
  // The cells go to columns 0, 1, … in list order; the table owns them afterwards.
  virtual void AddRow(const std::list<mvkListItem*>& cells) = 0;
  // The cells of every row whose column-0 cell is selected (null for an empty cell).
  virtual void GetSelectedRows(std::list<mvkListItem*>& out) = 0;
  // Every cell, row by row (null for an empty cell).
  virtual void GetAllItems(std::list<mvkListItem*>& out) = 0;
  virtual void DeleteSelectedRows() = 0;
  virtual void DeleteAllRows() = 0;

  const std::uint16_t columns_;  // fixed at construction, above 0
  std::vector<bool> editableColumns;
  std::vector<int> columnValues;
  bool adding = false;
  mvkPassport* container = nullptr;  // where object cells look names up (null: the root assembly)
  int selectionType = 0;             // the kind the selection dialog offers for object cells
};

// A cell of a table.
class mvkListItemQt : public QTableWidgetItem, public mvkListItem {
 public:
  explicit mvkListItemQt(int kind);
  bool CheckUnits(const std::string& text) override;
  mvkPassport* ResolveObject(const std::string& text, mvkPassport* container) override;
  bool CheckName(const std::string& text) override;
};

class mvkTableQt : public QTableWidget, public mvkItemTable {
 public:
  explicit mvkTableQt(std::uint16_t columns, QWidget* parent = nullptr);
  ~mvkTableQt() override;

  void SetTitles(const std::list<std::string>& titles) override;
  int GetRowCount() override { return rowCount(); }
  void AddRow(const std::list<mvkListItem*>& cells) override;
  void GetSelectedRows(std::list<mvkListItem*>& out) override;
  void GetAllItems(std::list<mvkListItem*>& out) override;
  void DeleteSelectedRows() override;
  void DeleteAllRows() override;

  void delSelectedRow() { DeleteSelectedRows(); }
  void delAllRow() { DeleteAllRows(); }
  void myItemChanged(QTableWidgetItem* cell);
  void myItemActivated(QTableWidgetItem* cell);
  void delSelButton();
  void dlgSelectObj();

  QPushButton* SelectionButton() const { return button_; }

 private:
  QPushButton* button_ = nullptr;
  QTableWidgetItem* buttonCell_ = nullptr;
};

// The cell shows the object: its full name, mark icon, comment as tool tip, bold when read-only.
void ShowObjectInItem(mvkListItemQt* cell, mvkPassport* object);
// A refused cell: red, and its page brought forward when the table is on a hidden tab.
void MarkItemInvalid(QTableWidgetItem* cell);
void MarkItemValid(QTableWidgetItem* cell);
// Whether the cell is shown red.
bool IsItemInvalid(const QTableWidgetItem* cell);
