// The window of the equilibrium search: the search's measure (the largest acceleration of the model) at
// each state it shows, drawn as it goes, with its table and a monitor of it. It opens when a search
// starts from the frame and closes when the research ends.
#pragma once

#include <QtWidgets/QDialog>

#include <memory>

class Table;
class QPushButton;

namespace velto::iface {

namespace study {
class TablePlot;
}

class dlgEquilibrium : public QDialog {
 public:
  explicit dlgEquilibrium(QWidget* parent);
  ~dlgEquilibrium() override;

  static dlgEquilibrium* Current();
  // A new state of the search: its measure appended (when it has a value) and drawn.
  void OnNewState();
  // "Таблица": a table viewer of the records that follows them.
  void OpenTable();
  // "Открыть график": a monitor of a copy of the records; its window, or null when there are none.
  void* OpenPlot();

  Table* Records() const { return records_.get(); }
  QPushButton* CloseButton() const { return close_; }
  QPushButton* TableButton() const { return table_; }
  QPushButton* PlotButton() const { return plot_; }

 protected:
  void closeEvent(class QCloseEvent* event) override;

 private:
  std::unique_ptr<Table> records_;
  study::TablePlot* area_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* table_ = nullptr;
  QPushButton* plot_ = nullptr;
  void* relay_ = nullptr;  // the window that takes the broadcasts for the dialog
};

// Opens the window when it is not open; it stays until the research ends or the user closes it.
void OpenEquilibriumWindow();
// Closes it (a search refused before its first state leaves nothing to show).
void CloseEquilibriumWindow();

}  // namespace velto::iface
