// What the run windows of the identification and of the boundary-value task share: the start and stop
// buttons, the criterion's plot box with its current value and row number, lists of objects with check
// boxes (a checked row is plotted) and a value column, the diagram of the recorded rows over their
// number N, and the table of the diagram. The solution runs on a run thread while the window stays live
// (on this thread, letting the window's events through between its model runs, when runs are not
// multithreaded); a close during it stops it and closes the window when it has ended.
#pragma once

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <vector>

class Table;
class mvkPassport;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;

namespace velto::iface::study {

class TablePlot;

class StudyRunWindow : public QDialog {
 public:
  ~StudyRunWindow() override;

  // Starts a solution; returns when it has ended.
  virtual void Start() = 0;
  // Asks the running solution to stop.
  virtual void Stop() = 0;
  // Opens the table viewer on the diagram's table.
  void OpenTable();

  bool Running() const { return running_; }
  // What the last solution answered (false before one).
  bool Result() const { return result_; }
  // The diagram's table: column 0 the row number N, then the plotted columns; null when nothing but N
  // would be plotted.
  Table* Diagram() const { return diagram_.get(); }
  // Told after every row shown.
  void SetRowWatch(std::function<void()> watch) { rowWatch_ = std::move(watch); }

  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* TableButton() const { return table_; }
  QCheckBox* CriterionBox() const { return criterion_; }
  QLineEdit* CriterionField() const { return value_; }
  QLineEdit* IterationField() const { return iteration_; }
  // The lists in the order they were added.
  QTreeWidget* List(int k) const { return lists_[static_cast<std::size_t>(k)].view; }

 protected:
  // `criterionTitle` and `tableTitle`: string resources of the criterion's column and of the table.
  StudyRunWindow(QWidget* parent, mvkPassport* command, int criterionTitle, int tableTitle);
  // A list of objects under a group title; `valueColumn` is the column of the current value.
  int AddList(const QString& group, const QStringList& heads, const std::vector<mvkPassport*>& objects,
              int valueColumn);
  // Lays the window out once the lists are added.
  void Finish();
  virtual int RowCount() const = 0;
  virtual double Criterion(int row) const = 0;
  // The value (SI) of object i of list k in the row.
  virtual double Value(int list, int i, int row) const = 0;
  // The diagram again from the checked rows and every recorded row.
  void Rebuild();
  // A row: added to the diagram; the fields and lists show the last one. A new row (not one replayed
  // into a rebuilt diagram) is told to the row watch.
  void ShowRow(int row, bool fresh = true);
  // For the solution's call-backs: a new row shown (from whichever thread the solution runs on), and the
  // pause it makes between its model runs.
  void ShowRunRow(int row);
  void PumpRun();
  // Runs a solution with the buttons set for it (`again`: the start button is enabled after it).
  void RunSolution(const std::function<bool()>& run, bool again);
  void closeEvent(QCloseEvent* event) override;

  mvkPassport* command_;

 private:
  struct ObjectList {
    QTreeWidget* view;
    std::vector<mvkPassport*> objects;
    int valueColumn;
  };
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* table_;
  QCheckBox* criterion_;
  QLineEdit* value_;
  QLineEdit* iteration_;
  TablePlot* plot_;
  QVBoxLayout* listsColumn_;
  std::vector<ObjectList> lists_;
  std::unique_ptr<Table> diagram_;
  int criterionTitle_, tableTitle_;
  bool running_ = false;
  bool result_ = false;
  bool closeWhenDone_ = false;
  std::function<void()> rowWatch_;
};

}  // namespace velto::iface::study
