#include "plots/TableViewer.h"
#include "desk/WindowShell.h"

#include "desk/VeltoError.h"
#include "expressions/Table.h"
#include "kit/TextListEditor.h"
#include "model/saFile.h"
#include "plots/DiagramWindow.h"
#include "plots/ScreenPlace.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/Resources.h"
#include "platform/WinListView.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace velto::plots {

namespace {

constexpr const char* kClass = "VeltoTableViewer";
constexpr int kCommentsId = 103;
constexpr int kExportId = 105;
constexpr int kFormatId = 106;
constexpr int kListId = 130;
constexpr int kButtonsHeight = 30;
// Posted to the viewer to close the cell's read-only edit (not from within the edit's own messages).
constexpr UINT kCloseCellMessage = WM_USER + 301;
constexpr UINT kSelectText = 0x00B1;  // EM_SETSEL

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool EndsWithTbl(const std::string& name) {
  const std::string l = Lower(name);
  return l.size() > 4 && l.compare(l.size() - 4, 4, ".tbl") == 0;
}

}  // namespace

bool IsTableFileName(const kvstring& fileName) { return EndsWithTbl(fileName.str()); }

TableViewer::TableViewer(HWND parent, Table* table, const std::string& title, bool ownsTable)
    : table_(table), columnCount_(table ? table->GetNColumns() : 0), title_(title), ownsTable_(ownsTable) {
  comments_.push_back(title);
  if (table_) table_->AttachWatcher(this);
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TableViewer::Proc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClass;
    RegisterClassEx(&wc);
  });
  platform::RegisterListViewClass();
  const int columnWidth = 110;
  int width = 330;
  if (columnCount_ == 3 || columnCount_ == 4)
    width = columnWidth * columnCount_ + GetSystemMetrics(SM_CXHSCROLL) + 2 * GetSystemMetrics(SM_CXBORDER) + 16;
  window_ = CreateWindowEx(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, 360,
                           parent, nullptr, nullptr, this);
  if (!window_) return;
  exportButton_ = CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 4, 4, 120, 22,
                                 window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kExportId)), nullptr, nullptr);
  if (exportButton_) {
    // The button's text in the program's code page.
    SetWindowText(exportButton_, platform::DialogText("Запись в файл").c_str());
  }
  commentsButton_ = CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 128, 4, 110, 22, window_,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCommentsId)), nullptr, nullptr);
  if (commentsButton_) SetWindowText(commentsButton_, platform::DialogText("Комментарий").c_str());
  formatButton_ = CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 242, 4, 80, 22, window_,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFormatId)), nullptr, nullptr);
  if (formatButton_) SetWindowText(formatButton_, platform::DialogText("Формат").c_str());
  list_ = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                                                 LVS_NOSORTHEADER,
                         0, kButtonsHeight, width, 300, window_, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kListId)),
                         nullptr, nullptr);
  SendMessage(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (int i = 0; i < columnCount_; ++i) {
    std::string header = std::to_string(i + 1) + "." + table_->GetName(i).str();
    const std::string units = table_->GetUnitText(i).str();
    if (!units.empty()) header += " " + units;
    LVCOLUMN c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, LVCFMT_LEFT, columnWidth, header.data(), 0, i};
    SendMessage(list_, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
  Layout();
  FillGrid();
  PlaceOnScreen(window_, true);
  ShowWindow(window_, SW_SHOW);
}

TableViewer::~TableViewer() {
  CloseCellCopy();
  if (window_ && IsWindow(window_)) {
    SetWindowLongPtr(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (table_) table_->DetachWatcher(this);
  if (ownsTable_) delete table_;
}

void TableViewer::RowAdded(Table&) { RefreshLastRow(); }

void TableViewer::TableClosing(Table&, bool) {
  // Already detached; the table goes on without this viewer and is not deleted by it.
  table_ = nullptr;
  ownsTable_ = false;
  delete this;
}

TableViewer* TableViewer::Of(HWND window) {
  return window && IsWindow(window) ? reinterpret_cast<TableViewer*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr;
}

void TableViewer::Layout() {
  RECT r{};
  GetClientRect(window_, &r);
  if (list_) MoveWindow(list_, 0, kButtonsHeight, r.right - r.left, std::max<LONG>(0, r.bottom - r.top - kButtonsHeight), TRUE);
}

std::string TableViewer::CellText(int column, int row) const {
  if (row >= table_->N_st(column)) return "  ";
  const NumberFormat f = table_->GetNumberFormat();
  char buf[128];
  std::snprintf(buf, sizeof buf, f.mode == 1 ? "%*.*e" : "%*.*f", f.width, f.digits, *(*table_)(column, row));
  return buf;
}

void TableViewer::FillGrid() {
  if (!list_) return;
  CloseCellCopy();
  SendMessage(list_, LVM_DELETEALLITEMS, 0, 0);
  for (int r = 0; r < table_->GetRowCount(); ++r) {
    std::string first = CellText(0, r);
    LVITEM item{LVIF_TEXT, r, 0, 0, 0, first.data(), 0, 0, 0};
    const int at = static_cast<int>(SendMessage(list_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    for (int c = 1; c < columnCount_; ++c) {
      std::string text = CellText(c, r);
      LVITEM sub{LVIF_TEXT, at, c, 0, 0, text.data(), 0, 0, 0};
      SendMessage(list_, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
  }
}

void TableViewer::RefreshLastRow() {
  if (!list_ || table_->GetRowCount() == 0) return;
  const int r = table_->GetRowCount() - 1;
  const int count = static_cast<int>(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0));
  std::string first = CellText(0, r);
  LVITEM item{LVIF_TEXT, count, 0, 0, 0, first.data(), 0, 0, 0};
  const int at = static_cast<int>(SendMessage(list_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
  for (int c = 1; c < columnCount_; ++c) {
    std::string text = CellText(c, r);
    LVITEM sub{LVIF_TEXT, at, c, 0, 0, text.data(), 0, 0, 0};
    SendMessage(list_, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
  }
  UpdateWindow(list_);
}

void TableViewer::SetNumberFormat(int mode, int width, int digits) {
  table_->SetNumberFormat(mode, width, digits);
  FillGrid();
}

bool TableViewer::ExportTo(const std::string& name) const {
  if (!EndsWithTbl(name)) return false;
  std::vector<kvstring> lines;
  for (const auto& c : comments_) lines.push_back(kvstring(c));
  return table_->WriteText(kvstring(name), lines);
}

bool TableViewer::EditComments() { return EditTextList(window_, &comments_); }

std::function<bool(HWND, NumberFormat*)>& TableViewer::NumberFormatEditor() {
  static std::function<bool(HWND, NumberFormat*)> editor;
  return editor;
}

bool TableViewer::ChooseNumberFormat() {
  if (!table_ || !NumberFormatEditor()) return false;
  NumberFormat f = table_->GetNumberFormat();
  f.maxWidth = 20;
  if (!NumberFormatEditor()(window_, &f)) return false;
  SetNumberFormat(f.mode, f.width, f.digits);
  return true;
}

void TableViewer::Export() {
  char file[256] = {};
  for (;;) {
    OPENFILENAME ofn;
    ofn.hwndOwner = window_;
    ofn.lpstrFilter = "*.tbl\0*.tbl\0\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrDefExt = "tbl";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    if (!GetSaveFileName(&ofn)) return;
    if (EndsWithTbl(file)) {
      if (!ExportTo(file)) MessageBox(window_, file, title_.c_str(), MB_ICONWARNING | MB_OK);
      return;
    }
    MessageBeep(MB_ICONWARNING);
    MessageBox(window_, kvstring::FromUtf8("Имя файла таблицы должно оканчиваться на .tbl").c_str(), title_.c_str(),
               MB_ICONWARNING | MB_OK);
  }
}

bool TableViewer::OpenCellCopy(int row, int column) {
  CloseCellCopy();
  if (!list_ || row < 0 || column < 0 || column >= columnCount_) return false;
  if (row >= static_cast<int>(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0))) return false;
  RECT cell{LVIR_LABEL, column, 0, 0};
  if (!SendMessage(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell))) return false;
  char text[128] = {};
  LVITEM item{LVIF_TEXT, row, column, 0, 0, text, static_cast<int>(sizeof text), 0, 0};
  SendMessage(list_, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  cellEdit_ = CreateWindowEx(0, "Edit", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, cell.left,
                             cell.top, cell.right - cell.left, cell.bottom - cell.top, list_, nullptr, nullptr, nullptr);
  if (!cellEdit_) return false;
  SetWindowLongPtr(cellEdit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  cellEditBase_ =
      reinterpret_cast<WNDPROC>(SetWindowLongPtr(cellEdit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TableViewer::CellEditProc)));
  SendMessage(cellEdit_, kSelectText, 0, static_cast<LPARAM>(-1));
  SetFocus(cellEdit_);
  return true;
}

void TableViewer::CloseCellCopy() {
  if (!cellEdit_) return;
  HWND edit = cellEdit_;
  cellEdit_ = nullptr;
  if (IsWindow(edit)) {
    SetWindowLongPtr(edit, GWLP_USERDATA, 0);
    DestroyWindow(edit);
  }
}

LRESULT TableViewer::CellEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TableViewer*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  const auto base = self ? self->cellEditBase_ : nullptr;
  if (self && self->cellEdit_ == hwnd && message == WM_KILLFOCUS)
    PostMessage(self->window_, kCloseCellMessage, 0, reinterpret_cast<LPARAM>(hwnd));
  return base ? CallWindowProc(base, hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT TableViewer::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  TableViewer* self = reinterpret_cast<TableViewer*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      self->Layout();
      return 0;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
      if (nm && nm->hdr.idFrom == static_cast<UINT_PTR>(kListId) && nm->hdr.code == NM_CLICK)
        self->OpenCellCopy(nm->iItem, nm->iSubItem);
      return 0;
    }
    case kCloseCellMessage:
      if (reinterpret_cast<HWND>(lParam) == self->cellEdit_) self->CloseCellCopy();
      return 0;
    case WM_HELP:  // F1: the page on tables
      if (kvShell) kvShell->ShowHelpTopic("::/MonitorSensor1_p5.htm");
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == kExportId) self->Export();
      if (LOWORD(wParam) == kCommentsId) self->EditComments();
      if (LOWORD(wParam) == kFormatId) self->ChooseNumberFormat();
      return 0;
    case WM_CLOSE:
      self->CloseCellCopy();
      self->window_ = nullptr;
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      DestroyWindow(hwnd);
      delete self;
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool OpenTableFile(HWND owner, const kvstring& fileName) {
  auto table = std::make_unique<Table>();
  bool read = false;
  {
    saFFile in(fileName, "r");
    try {
      read = table->Read(&in);
    } catch (const VeltoException&) {
      read = false;
    } catch (const VeltoProgException&) {
      read = false;
    }
  }
  if (!read || table->GetNColumns() < 1) return false;
  std::string title = fileName.str();
  const auto slash = title.find_last_of("/\\");
  if (slash != std::string::npos) title = title.substr(slash + 1);
  if (table->GetNColumns() >= 2) DiagramWindow::Open(owner, *table, title);
  new TableViewer(owner, table.release(), title, true);
  return true;
}

}  // namespace velto::plots
