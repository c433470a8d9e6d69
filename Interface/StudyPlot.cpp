#include "Interface/StudyPlot.h"

#include "desk/InfoDesk.h"
#include "expressions/Table.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "plots/Easel.h"
#include "plots/PictureExport.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <limits>
#include <mutex>

namespace velto::iface::study {

namespace {

constexpr char kStudyPictureClass[] = "VeltoStudyPicture";
// The menu's texts (string table).
constexpr int kSavePictureAsText = 42, kCopyPictureText = 272;

// The window the picture export draws: hidden, of the area's size; it answers the export's drawing
// request with the area's picture at the size asked.
LRESULT CALLBACK StudyPictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message != plots::kDrawPictureMessage) return DefWindowProc(hwnd, message, wParam, lParam);
  const auto* plot = reinterpret_cast<const TablePlot*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  const auto* options = reinterpret_cast<const plots::PictureOptions*>(lParam);
  HDC dc = reinterpret_cast<HDC>(wParam);
  const int w = options ? options->right - options->left : 0, h = options ? options->bottom - options->top : 0;
  if (!plot || !dc || w <= 0 || h <= 0) return 0;
  const QImage image = plot->Picture(w, h).convertToFormat(QImage::Format_RGB32);
  HBITMAP bitmap = platform::CreateBitmapFromPixels(w, h, image.constBits(), image.bytesPerLine());
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, options->left, options->top, w, h, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(bitmap);
  return static_cast<LRESULT>(RGB(255, 255, 255));
}

// `act` on the picture window of the plot; its answer (false when the window cannot be made).
template <class Act>
bool WithPictureWindow(const TablePlot* plot, Act act) {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &StudyPictureProc;
    wc.lpszClassName = kStudyPictureClass;
    RegisterClassEx(&wc);
  });
  HWND window = CreateWindowEx(0, kStudyPictureClass, "", WS_POPUP, 0, 0, std::max(1, plot->width()),
                               std::max(1, plot->height()), nullptr, nullptr, nullptr, const_cast<TablePlot*>(plot));
  if (!window) return false;
  const bool done = act(window);
  DestroyWindow(window);
  return done;
}

QString PictureText(int id) {
  kvstring text;
  LoadResString(text, id);
  return QString::fromStdString(text.ToUtf8());
}

}  // namespace

TablePlot::TablePlot(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 220); }

void TablePlot::OfferPictures(const std::string& fileName) {
  pictures_ = true;
  fileName_ = fileName;
  for (char& c : fileName_)
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
}

QImage TablePlot::Picture(int width, int height) const {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  Paint(painter, QRect(0, 0, width, height));
  return image;
}

bool TablePlot::SavePictureAs() {
  if (!table_) return false;
  return WithPictureWindow(this, [this](HWND window) {
    plots::PictureSettings settings;
    return !settings.SaveAs(window, fileName_).empty();
  });
}

bool TablePlot::CopyPicture() {
  if (!table_) return false;
  return WithPictureWindow(this, [](HWND window) { return plots::PictureSettings().SavePicture(window, true); });
}

void TablePlot::contextMenuEvent(QContextMenuEvent* event) {
  if (!pictures_ || !table_) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* saveAs = menu.addAction(PictureText(kSavePictureAsText));
  QAction* copy = menu.addAction(PictureText(kCopyPictureText));
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == saveAs) SavePictureAs();
  else if (chosen == copy) CopyPicture();
}

void TablePlot::mouseDoubleClickEvent(QMouseEvent* event) {
  if (pictures_ && table_) CopyPicture();
  else QWidget::mouseDoubleClickEvent(event);
}

void TablePlot::Show(Table* table) {
  table_ = table;
  update();
}

void TablePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, rect());
}

void TablePlot::Paint(QPainter& painter, const QRect& whole) const {
  painter.fillRect(whole, Qt::white);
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
  const QRectF area = QRectF(whole).adjusted(40, 10, -10, -24);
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
