#include "platform/WinPrint.h"

#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/internal/Controls.h"
#include "platform/internal/Gdi.h"

#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

// A printer chosen in the print dialog and the page context that draws its pages.
struct PrinterPage {
  std::unique_ptr<QPrinter> printer;
  std::unique_ptr<QPainter> painter;  // while a document is open
  HBITMAP page = nullptr;             // the page's picture, selected into the context
  HGDIOBJ first = nullptr;            // what the context held before it
  int width = 0, height = 0;          // pixels
  int widthMm = 0, heightMm = 0;
  int pages = 0;                      // pages put on paper in the open document
  bool inPage = false;
};

struct PrinterStore {
  std::mutex mutex;
  std::map<HDC, std::shared_ptr<PrinterPage>> pages;
};

PrinterStore& Printers() {
  static auto* store = new PrinterStore;
  return *store;
}

std::shared_ptr<PrinterPage> Find(HDC dc) {
  auto& s = Printers();
  std::lock_guard lock(s.mutex);
  const auto it = s.pages.find(dc);
  return it == s.pages.end() ? nullptr : it->second;
}

}  // namespace

namespace platform {

std::function<bool(QPrinter& printer, int& copies)>& PrintDialogHook() {
  static std::function<bool(QPrinter&, int&)> hook;
  return hook;
}

std::function<void(const QImage& page)>& PrintedPageObserver() {
  static std::function<void(const QImage&)> observer;
  return observer;
}

namespace internal {

bool PrinterCaps(HDC dc, int index, int* value) {
  const std::shared_ptr<PrinterPage> p = Find(dc);
  if (!p) return false;
  switch (index) {
    case HORZRES: *value = p->width; return true;
    case VERTRES: *value = p->height; return true;
    case HORZSIZE: *value = p->widthMm; return true;
    case VERTSIZE: *value = p->heightMm; return true;
    case LOGPIXELSX:
    case LOGPIXELSY: *value = kPrintResolution; return true;
    default: *value = 0; return true;
  }
}

void ForgetPrinter(HDC dc) {
  std::shared_ptr<PrinterPage> p;
  {
    auto& s = Printers();
    std::lock_guard lock(s.mutex);
    const auto it = s.pages.find(dc);
    if (it == s.pages.end()) return;
    p = it->second;
    s.pages.erase(it);
  }
  if (p->painter && p->painter->isActive()) p->painter->end();
  SelectObject(dc, p->first);
  DeleteObject(p->page);
}

}  // namespace internal
}  // namespace platform

namespace {

// The program's printer: what the last print or set-up dialog closed with OK chose.
struct ChosenPrinter {
  bool set = false;
  QString name;
  QString file;
  QPrinter::OutputFormat format = QPrinter::NativeFormat;
  QPageLayout layout;
};

ChosenPrinter& Chosen() {
  static ChosenPrinter chosen;
  return chosen;
}

void StartFromChosen(QPrinter& printer) {
  const ChosenPrinter& c = Chosen();
  if (!c.set) return;
  printer.setOutputFormat(c.format);
  if (c.format == QPrinter::NativeFormat) printer.setPrinterName(c.name);
  else printer.setOutputFileName(c.file);
  printer.setPageLayout(c.layout);
}

void KeepChosen(const QPrinter& printer) {
  ChosenPrinter& c = Chosen();
  c.set = true;
  c.format = printer.outputFormat();
  c.name = printer.printerName();
  c.file = printer.outputFileName();
  c.layout = printer.pageLayout();
}

}  // namespace

void platform::ForgetChosenPrinter() { Chosen() = ChosenPrinter{}; }

BOOL PrintDlg(PRINTDLG* request) {
  if (!request) return FALSE;
  request->hDC = nullptr;
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setFullPage(true);
  StartFromChosen(*printer);
  int copies = 1;
  bool chosen = false;
  if (const auto& hook = platform::PrintDialogHook()) {
    chosen = hook(*printer, copies);
  } else if (platform::internal::CurrentModalDialogHook()) {
    // Tests that drive the program's dialogs without a word on printing: cancelled.
    chosen = false;
  } else if (request->Flags & PD_PRINTSETUP) {
    QPageSetupDialog dialog(printer.get());
    chosen = dialog.exec() == QDialog::Accepted;
  } else {
    QPrintDialog dialog(printer.get());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, (request->Flags & PD_NOSELECTION) == 0);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, (request->Flags & PD_NOPAGENUMS) == 0);
    chosen = dialog.exec() == QDialog::Accepted;
    copies = printer->copyCount();
  }
  if (!chosen) return FALSE;
  KeepChosen(*printer);
  // The copies are the caller's to print (each a document page of its own).
  printer->setCopyCount(1);
  printer->setFullPage(true);
  printer->setResolution(platform::kPrintResolution);
  request->nCopies = static_cast<WORD>(std::clamp(copies, 1, 0xFFFF));
  if (!(request->Flags & PD_RETURNDC)) return TRUE;
  const QPageLayout layout = printer->pageLayout();
  const QRect pixels = layout.fullRectPixels(platform::kPrintResolution);
  const QRectF mm = layout.fullRect(QPageLayout::Millimeter);
  auto page = std::make_shared<PrinterPage>();
  page->width = pixels.width();
  page->height = pixels.height();
  page->widthMm = static_cast<int>(std::lround(mm.width()));
  page->heightMm = static_cast<int>(std::lround(mm.height()));
  HDC dc = CreateCompatibleDC(nullptr);
  page->page = CreateCompatibleBitmap(dc, page->width, page->height);
  if (!dc || !page->page) {
    if (dc) DeleteDC(dc);
    return FALSE;
  }
  page->first = SelectObject(dc, page->page);
  page->printer = std::move(printer);
  {
    auto& s = Printers();
    std::lock_guard lock(s.mutex);
    s.pages[dc] = page;
  }
  request->hDC = dc;
  return TRUE;
}

int StartDoc(HDC dc, const DOCINFO* info) {
  const std::shared_ptr<PrinterPage> p = Find(dc);
  if (!p || p->painter) return -1;
  if (info && info->lpszDocName) p->printer->setDocName(QString::fromUtf8(info->lpszDocName));
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(p->printer.get())) return -1;
  p->painter = std::move(painter);
  p->pages = 0;
  return 1;
}

int StartPage(HDC dc) {
  const std::shared_ptr<PrinterPage> p = Find(dc);
  if (!p || !p->painter || p->inPage) return -1;
  if (p->pages > 0 && !p->printer->newPage()) return -1;
  RECT all{0, 0, p->width, p->height};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  DeleteObject(white);
  p->inPage = true;
  return 1;
}

int EndPage(HDC dc) {
  const std::shared_ptr<PrinterPage> p = Find(dc);
  if (!p || !p->painter || !p->inPage) return -1;
  const QImage image = platform::internal::BitmapOf(p->page);
  p->painter->drawImage(QRect(0, 0, p->width, p->height), image);
  p->inPage = false;
  ++p->pages;
  if (const auto& observe = platform::PrintedPageObserver()) observe(image);
  return 1;
}

int EndDoc(HDC dc) {
  const std::shared_ptr<PrinterPage> p = Find(dc);
  if (!p || !p->painter) return -1;
  if (p->inPage) EndPage(dc);
  const bool ended = p->painter->end();
  p->painter.reset();
  return ended ? 1 : -1;
}
