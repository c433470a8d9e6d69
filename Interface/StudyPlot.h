// The drawing area of the analysis tasks' run windows: the curves of a table over its column 0 (the
// point or iteration number), each scaled to the common range of the values shown.
#pragma once

#include <QtWidgets/QWidget>

#include <string>

class QImage;
class QPainter;
class Table;

namespace velto::iface::study {

class TablePlot : public QWidget {
 public:
  explicit TablePlot(QWidget* parent);
  // The table drawn (not owned); null leaves the area empty.
  void Show(Table* table);
  Table* Shown() const { return table_; }

  // While a table is drawn, a right click opens the picture menu (the picture saved under a file name
  // and in a format the user chooses, or copied to the clipboard) and a double click copies it.
  // `fileName`: the name the save offers (UTF-8, without extension).
  void OfferPictures(const std::string& fileName);
  // The picture of the area drawn at width x height pixels.
  QImage Picture(int width, int height) const;
  // The menu's two commands; false when cancelled, not written or nothing is drawn.
  bool SavePictureAs();
  bool CopyPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Paint(QPainter& painter, const QRect& area) const;

  Table* table_ = nullptr;
  bool pictures_ = false;
  std::string fileName_;
};

}  // namespace velto::iface::study
