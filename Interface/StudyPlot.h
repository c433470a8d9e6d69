// The drawing area of the analysis tasks' run windows: the curves of a table over its column 0 (the
// point or iteration number), each scaled to the common range of the values shown.
#pragma once

#include <QtWidgets/QWidget>

class Table;

namespace velto::iface::study {

class TablePlot : public QWidget {
 public:
  explicit TablePlot(QWidget* parent);
  // The table drawn (not owned); null leaves the area empty.
  void Show(Table* table);
  Table* Shown() const { return table_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Table* table_ = nullptr;
};

}  // namespace velto::iface::study
