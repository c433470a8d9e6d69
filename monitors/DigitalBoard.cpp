#include "model/TypeCodes.h"
#include "monitors/DigitalBoard.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ObjectStateHooks.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "monitors/MonitorMessages.h"
#include "monitors/MonitorRequest.h"
#include "plots/TableViewer.h"
#include "expressions/Table.h"
#include "platform/WinClipboard.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinUser.h"
#include "texted/ListCellEdit.h"

#include <algorithm>

namespace velto::monitors {

namespace {

using namespace velto::monitors::broadcast;
constexpr UINT kCopyCommand = 777;
constexpr WORD kCloseBoardCommand = 2419;
constexpr WORD kCloseAllBoardsCommand = 2420;
constexpr WORD kNumberFormatCommand = 2421;
// String-table texts: no value, the untitled board, the column titles, the window's first title.
constexpr int kNoValueText = 27, kBoardText = 119, kNameText = 126, kValueText = 82, kUnitsText = 81,
              kWindowText = 156;
using velto::kinds::kSensorType;

kvstring BoardText(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

MonitorRequest& BoardRequest() {
  static MonitorRequest request;
  return request;
}

void SetCell(HWND list, int row, int column, const std::string& text) {
  std::string t = text;
  LVITEM item{LVIF_TEXT, row, column, 0, 0, t.data(), 0, 0, 0};
  SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

LRESULT OnBoardCreate(HWND hwnd, UINT, WPARAM, LPARAM) {
  RECT r{};
  GetClientRect(hwnd, &r);
  platform::RegisterListViewClass();
  HWND list = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "",
                             WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, 0, 0,
                             std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1), hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(-1)), nullptr, nullptr);
  if (!list) return -1;
  SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  MonitorRequest& request = BoardRequest();
  auto* b = new board(hwnd, list, request.names, request.title);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(b)));
  SetWindowText(hwnd, b->GetTitle().c_str());
  request.Reset();
  b->FillRows();
  if (HMENU system = GetSystemMenu(hwnd, FALSE)) {
    InsertMenu(system, 0, MF_BYPOSITION | MF_STRING, kCopyCommand, "Copy");
    InsertMenu(system, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
  return 0;
}

// The kinds' procedure hands every system command on to the default one after the table.
LRESULT OnBoardSysCommand(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (wParam == kCopyCommand)
    if (board* b = board::Of(hwnd)) b->CopyToClipboard();
  return 0;
}

// The board menu's commands: close this board, close every board of the current project, the number
// format of all rows.
LRESULT OnBoardCommand(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  switch (LOWORD(wParam)) {
    case kCloseBoardCommand:
      if (client) SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    case kCloseAllBoardsCommand: {
      if (!client) return 0;
      manager* current = GetCurrentManager();
      std::vector<HWND> boards;
      for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (board* b = board::Of(w); b && !GetWindow(w, GW_OWNER) && (!b->GetManager() || b->GetManager() == current))
          boards.push_back(w);
      for (HWND w : boards)
        if (IsWindow(w) && SendMessage(w, WM_QUERYENDSESSION, 0, 0) != 0) SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
      return 0;
    }
    case kNumberFormatCommand:
      if (board* b = board::Of(hwnd)) b->ChooseNumberFormat();
      return 0;
    default:
      return 0;
  }
}

LRESULT OnBoardSize(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (wParam == SIZE_MINIMIZED) return 0;
  if (board* b = board::Of(hwnd)) b->Layout(LOWORD(lParam), HIWORD(lParam));
  return 0;
}

LRESULT OnBoardActivate(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (!kvShell) return 0;
  kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu("digitalboard");
  return 0;
}

LRESULT OnBoardBroadcast(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  board* b = board::Of(hwnd);
  return b ? b->OnBroadcast(message, wParam, lParam) : 0;
}

// A click on a row: its units cell is edited in place (the name and the value can be selected and
// copied there); the row's sensor takes the units the list's field approves through OnBoardCellEdited.
// A right click on a row's name opens the menu of the row's sensor.
LRESULT OnBoardNotify(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  board* b = board::Of(hwnd);
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!b || !header || header->hwndFrom != b->GetList()) return 0;
  // Ctrl+Insert copies the rows, as the system menu's "Copy" does; Shift+F10 and the menu key open the
  // menu of the sensor under the pointer.
  if (header->code == LVN_KEYDOWN) {
    const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
    if (key == VK_INSERT && GetKeyState(VK_CONTROL) < 0) {
      b->CopyToClipboard();
      return 1;
    }
    if (key == VK_APPS || (key == VK_F10 && GetKeyState(VK_SHIFT) < 0)) {
      POINT cursor{};
      GetCursorPos(&cursor);
      mvkPassport* sensor = b->GetRowObject(b->HitTest(cursor));
      if (const auto show = velto::model::GetObjectStateHooks().showMenu; sensor && show) show(sensor, "");
    }
    return 0;
  }
  const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
  if (header->code == NM_RCLICK) {
    mvkPassport* sensor = click->iSubItem == 0 ? b->GetRowObject(click->iItem) : nullptr;
    if (const auto show = velto::model::GetObjectStateHooks().showMenu; sensor && show) show(sensor, "");
    return 0;
  }
  if (header->code != NM_CLICK) return 0;
  if (!b->GetRowObject(click->iItem)) return 0;
  BeginListViewCellEdit(b->GetList(), {kCellReadOnly, kCellReadOnly, kCellUnits}, true, nullptr, -1);
  return 0;
}

LRESULT OnBoardCellEdited(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  board* b = board::Of(hwnd);
  auto* notice = reinterpret_cast<CellEditedNotice*>(lParam);
  if (!notice) return 0;
  mvkPassport* sensor = b ? b->GetRowObject(LOWORD(wParam)) : nullptr;
  notice->accepted = sensor && b->SetUnits(sensor, kvstring(notice->text ? notice->text : "")) ? 1 : 0;
  return 0;
}

const MessageWorker kBoardTable[] = {
    {WM_CREATE, OnBoardCreate},      {WM_DESTROY, DeleteWindowObject},       {WM_SIZE, OnBoardSize},
    {WM_MDIACTIVATE, OnBoardActivate}, {kProjectClosed, OnBoardBroadcast}, {kResearchBegins, OnBoardBroadcast},
    {kResearchEnds, OnBoardBroadcast}, {kNewState, OnBoardBroadcast},      {kPositions, OnBoardBroadcast},
    {kStepDone, OnBoardBroadcast},
    {WM_SYSCOMMAND, OnBoardSysCommand},
    {WM_COMMAND, OnBoardCommand},
    {WM_NOTIFY, OnBoardNotify},
    {velto::broadcast::kCellEdited, OnBoardCellEdited},
    {0, nullptr},
};

}  // namespace

std::string BoardValueFormat::Format() const {
  char out[128];
  if (fixed) FormatFixedSpec(width, precision, value, out);
  else FormatFloatSpec(width, precision, value, out);
  return out;
}

board::board(HWND window, HWND list, const std::vector<kvstring>& names, const kvstring& title)
    : window_(window), list_(list), title_(title), names_(names) {
  ++Counter();
  if (title_.IsEmpty()) title_ = BoardText(kBoardText) + " " + kvstring(std::to_string(Counter()).c_str());
  sensors_.assign(names_.size(), nullptr);
  factors_.assign(names_.size(), 1.0);
  formats_.assign(names_.size(), BoardValueFormat{});
  RECT r{};
  GetClientRect(list_, &r);
  const int w = std::max<int>(r.right, 250);
  const int widths[3] = {2 * w / 5, 2 * w / 5, w / 5};
  const int titles[3] = {kNameText, kValueText, kUnitsText};
  for (int i = 0; i < 3; ++i) {
    kvstring t = BoardText(titles[i]);
    std::string text = t.c_str();
    LVCOLUMN c{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, LVCFMT_LEFT, widths[i], text.data(), 0, i};
    SendMessage(list_, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
}

board::~board() {
  if (list_ && IsWindow(list_)) SendMessage(list_, LVM_DELETEALLITEMS, 0, 0);
}

board* board::Of(HWND hwnd) { return hwnd && IsWindow(hwnd) ? dynamic_cast<board*>(GetWindowObject(hwnd)) : nullptr; }

const MessageWorker* board::KindTable() { return kBoardTable; }

int& board::Counter() {
  static int count = 0;
  return count;
}

int board::GetRowCount() const { return static_cast<int>(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0)); }

std::string board::CellText(int row, int column) const {
  char buf[1024] = {};
  LVITEM item{LVIF_TEXT, row, column, 0, 0, buf, static_cast<int>(sizeof buf), 0, 0};
  SendMessage(list_, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buf;
}

mvkPassport* board::GetRowObject(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return sensors_[rows_[static_cast<std::size_t>(row)]];
}

int board::FindRow(mvkPassport* sensor) const {
  for (int r = 0; r < GetRowCount(); ++r)
    if (GetRowObject(r) == sensor) return r;
  return -1;
}

int board::HitTest(POINT screen) const {
  POINT p = screen;
  if (!list_ || !ScreenToClient(list_, &p)) return -1;
  for (int r = 0; r < GetRowCount(); ++r) {
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    if (SendMessage(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&row)) &&
        p.x >= row.left && p.x < row.right && p.y >= row.top && p.y < row.bottom)
      return r;
  }
  return -1;
}

int board::IndexOf(mvkPassport* sensor) const {
  for (std::size_t i = 0; i < sensors_.size(); ++i)
    if (sensor && sensors_[i] == sensor) return static_cast<int>(i);
  return -1;
}

void board::ShowValue(int row, std::size_t i, bool* failed) {
  auto* v = dynamic_cast<mvkBaseVariable*>(sensors_[i]);
  BoardValueFormat& f = formats_[i];
  f.value = 0.0;
  if (!v || !v->IsDefined()) {
    SetCell(list_, row, 1, BoardText(kNoValueText).c_str());
    return;
  }
  double value = 0.0;
  bool has = false;
  try {
    has = v->GetCachedValue(&value);
  } catch (const VeltoException&) {
    has = false;
  }
  if (!has) {
    SetCell(list_, row, 1, BoardText(kNoValueText).c_str());
    if (failed && !*failed) {
      *failed = true;
      RequestStop();
      if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) desk->Show(window_, kCaptionText, MB_ICONWARNING);
    }
    return;
  }
  f.value = value * factors_[i];
  SetCell(list_, row, 1, f.Format());
}

void board::FillRows() {
  SendMessage(list_, LVM_DELETEALLITEMS, 0, 0);
  rows_.clear();
  manager* m = GetManager() ? GetManager() : GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    mvkPassport* root = p ? p->GetRoot() : nullptr;
    mvkPassport* obj = root && !names_[i].IsEmpty() ? root->FindChild(names_[i]) : nullptr;
    if (!obj || !velto::model::IsCompatibleType(kSensorType, obj)) {
      sensors_[i] = nullptr;
      continue;
    }
    sensors_[i] = obj;
    const saUnits* u = obj->GetUnits();
    factors_[i] = u ? ToCurrentUnits(*u, 1.0) : 1.0;
    kvstring name = names_[i];
    if (mvkPassport* semantic = obj->GetSemantic(true); semantic && semantic != obj) name += "=" + FullNameOf(semantic);
    std::string text = name.c_str();
    const int at = GetRowCount();
    LVITEM item{LVIF_TEXT, at, 0, 0, 0, text.data(), 0, 0, 0};
    const int row = static_cast<int>(SendMessage(list_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    rows_.push_back(i);
    ShowValue(row, i, nullptr);
    if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) desk->Flush();
    SetCell(list_, row, 2, u ? u->GetUnitsText().c_str() : "");
  }
}

void board::UpdateValues() {
  bool failed = false;
  for (int r = 0; r < GetRowCount(); ++r) {
    const int i = IndexOf(GetRowObject(r));
    if (i >= 0) ShowValue(r, static_cast<std::size_t>(i), &failed);
  }
}

bool board::SetUnits(mvkPassport* sensor, const kvstring& text) {
  const int k = IndexOf(sensor);
  if (k < 0) return false;
  saUnits typed;
  if (!TextToUnitValue(text, &typed)) return false;
  const saUnits* own = sensor->GetUnits();
  const saUnits none;
  if (!typed.IsSameDimension(own ? *own : none)) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(5500, 12, (own ? *own : none).GetUnitsText(), text);
    return false;
  }
  if (typed.factor == 0.0) return false;
  factors_[static_cast<std::size_t>(k)] = 1.0 / typed.factor;
  UpdateValues();
  if (const int row = FindRow(sensor); row >= 0) SetCell(list_, row, 2, text.c_str());
  return true;
}

void board::SetNumberFormat(bool fixed, short width, short precision) {
  for (BoardValueFormat& f : formats_) {
    f.fixed = fixed;
    f.width = width;
    f.precision = precision;
  }
  UpdateValues();
}

bool board::ChooseNumberFormat() {
  const auto& editor = plots::TableViewer::NumberFormatEditor();
  if (formats_.empty() || rows_.empty() || !editor) return false;
  NumberFormat f;
  f.mode = formats_.front().fixed ? 0 : 1;
  f.width = formats_.front().width;
  f.digits = formats_.front().precision;
  if (!editor(window_, &f)) return false;
  SetNumberFormat(f.mode != 1, static_cast<short>(f.width), static_cast<short>(f.digits));
  return true;
}

std::string board::CopyText() const {
  std::string out;
  for (int r = 0; r < GetRowCount(); ++r) out += CellText(r, 0) + " " + CellText(r, 1) + " " + CellText(r, 2) + "\n";
  return out;
}

bool board::CopyToClipboard() const {
  // The cells hold the program's 8-bit texts; the clipboard takes them as Unicode.
  if (!platform::SetClipboardText(CopyText().c_str())) return false;
  MessageBeep(MB_OK);
  return true;
}

void board::Layout(int width, int height) {
  if (list_) MoveWindow(list_, 0, 0, std::max(width, 1), std::max(height, 1), TRUE);
}

LRESULT board::OnBroadcast(UINT message, WPARAM wParam, LPARAM) {
  manager* m = GetManager() ? GetManager() : GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  switch (message) {
    case kProjectClosed:
      return CloseChildWindow(window_, message, wParam, 0);
    case kResearchBegins:
      EnableWindow(window_, TRUE);
      ShowWindow(window_, SW_SHOW);
      if (wParam == 0) FillRows();
      return 0;
    case kResearchEnds:
      SendMessage(list_, LVM_DELETEALLITEMS, 0, 0);
      rows_.clear();
      ShowWindow(window_, SW_HIDE);
      EnableWindow(window_, FALSE);
      return 0;
    case kNewState:
    case kPositions:
    case kStepDone:
      if (p && p->IsFixed()) {
        UpdateValues();
        UpdateWindow(list_);
      }
      return 0;
    default:
      return 0;
  }
}

bool OpenBoardForObjects(const std::vector<mvkPassport*>& objects, const kvstring& title) {
  if (!kvShell || !kvShell->GetClient()) return false;
  MonitorRequest& request = BoardRequest();
  request.Reset();
  request.xMode = false;
  for (mvkPassport* obj : objects) request.AddName(FullNameOf(obj));
  request.title = title;
  const kvstring caption = BoardText(kWindowText);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "digitalboard";
  mcs.szTitle = caption.c_str();
  mcs.hOwner = kvShell->GetInstance();
  mcs.x = mcs.y = mcs.cy = CW_USEDEFAULT;
  mcs.cx = 250;
  mcs.style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
  HWND hwnd = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  if (!board::Of(hwnd)) {
    const kvstring text = BoardText(16);
    MessageBox(kvShell->GetFrame(), text.c_str(), BoardText(kCaptionText).c_str(), MB_ICONERROR);
    return false;
  }
  return true;
}

}  // namespace velto::monitors
