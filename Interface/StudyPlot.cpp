#include "Interface/StudyPlot.h"

#include "expressions/Table.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <limits>

namespace velto::iface::study {

TablePlot::TablePlot(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 220); }

void TablePlot::Show(Table* table) {
  table_ = table;
  update();
}

void TablePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!table_ || table_->GetRowCount() == 0) return;
  const int rows = table_->GetRowCount();
  const int columns = table_->GetNColumns();
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  for (int c = 1; c < columns; ++c)
    for (int r = 0; r < rows; ++r) {
      lo = std::min(lo, *(*table_)(c, r));
      hi = std::max(hi, *(*table_)(c, r));
    }
  if (!(hi > lo)) {
    lo -= 1.0;
    hi += 1.0;
  }
  const QRectF area = QRectF(rect()).adjusted(40, 10, -10, -24);
  painter.setPen(Qt::gray);
  painter.drawRect(area);
  const double xMax = std::max(1.0, *(*table_)(0, rows - 1));
  static const Qt::GlobalColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta, Qt::darkCyan, Qt::darkYellow};
  for (int c = 1; c < columns; ++c) {
    painter.setPen(QPen(colours[(c - 1) % 6], 1.5));
    QPointF previous;
    for (int r = 0; r < rows; ++r) {
      const QPointF point(area.left() + area.width() * *(*table_)(0, r) / xMax,
                          area.bottom() - area.height() * (*(*table_)(c, r) - lo) / (hi - lo));
      if (r > 0) painter.drawLine(previous, point);
      painter.drawEllipse(point, 2, 2);
      previous = point;
    }
  }
}

}  // namespace velto::iface::study
