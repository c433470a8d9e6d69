#include "model/TypeCodes.h"
#include "monitors/MonitorDialogs.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "monitors/DigitalBoard.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorPens.h"
#include "monitors/MonitorMessages.h"
#include "monitors/MonitorRequest.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "texted/ObjectChoiceDialogs.h"

#include <string>
#include <vector>

namespace velto::monitors {

namespace {

using velto::kinds::kSensorType;
constexpr int kTitleEdit = 102, kCandidates = 103, kCurvesRadio = 104, kArgumentRadio = 105, kAdd = 108, kChoosePens = 107,
              kRemove = 109, kCurves = 110, kArgument = 112, kThinning = 400,
              kSensorsHelp = 106;
// The filter kind of the measured variables a board shows.
constexpr int kMeasuredKind = 16;

// The sensors of the current project by full name, in the project's order.
std::vector<kvstring> ProjectSensorNames() {
  std::vector<kvstring> names;
  manager* m = GetCurrentManager();
  project* p = m ? m->GetProject() : nullptr;
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return names;
  saList<mvkPassport> all;
  root->AllChildren(all, 0, nullptr, true);
  for (mvkPassport* obj : velto::model::detail::Items(all)) {
    // Sensors only (the other variables may be asked for by name through the other creators).
    if (!obj || obj->IsFlag3() || obj->GetType(false) != kSensorType) continue;
    const kvstring name = FullNameOf(obj);
    if (!name.IsEmpty()) names.push_back(name);
  }
  return names;
}

std::string ItemText(HWND dialog, int list, int row) {
  const LRESULT n = SendDlgItemMessage(dialog, list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (n == LB_ERR) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  SendDlgItemMessage(dialog, list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

int Count(HWND dialog, int list) { return static_cast<int>(SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0)); }

int Selection(HWND dialog, int list) { return static_cast<int>(SendDlgItemMessage(dialog, list, LB_GETCURSEL, 0, 0)); }

bool Holds(HWND dialog, int list, const std::string& text) {
  for (int i = 0; i < Count(dialog, list); ++i)
    if (ItemText(dialog, list, i) == text) return true;
  return false;
}

void FillCandidates(HWND dialog) {
  SendDlgItemMessage(dialog, kCandidates, LB_RESETCONTENT, 0, 0);
  for (const kvstring& name : ProjectSensorNames())
    SendDlgItemMessage(dialog, kCandidates, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (Count(dialog, kCandidates) > 0) SendDlgItemMessage(dialog, kCandidates, LB_SETCURSEL, 0, 0);
}

// Moves the selected candidate into `list` (the argument list holds one entry at most).
void AddSelected(HWND dialog, int list, bool single) {
  const int s = Selection(dialog, kCandidates);
  if (s < 0) return;
  const std::string text = ItemText(dialog, kCandidates, s);
  if (single) SendDlgItemMessage(dialog, list, LB_RESETCONTENT, 0, 0);
  if (!Holds(dialog, list, text)) SendDlgItemMessage(dialog, list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void RemoveSelected(HWND dialog, int list) {
  const int s = Selection(dialog, list);
  if (s >= 0) SendDlgItemMessage(dialog, list, LB_DELETESTRING, static_cast<WPARAM>(s), 0);
}

kvstring TitleOf(HWND dialog) {
  char title[256] = {};
  GetDlgItemText(dialog, kTitleEdit, title, sizeof title);
  return kvstring(title);
}

// "Choose pens": a pen for each chosen curve and one for the argument (time when none is chosen).
void ChooseCurvePens(HWND dialog) {
  const int n = Count(dialog, kCurves);
  if (n == 0) return;
  PenTable& t = PenTable::Get();
  t.Init(n + 1);
  for (int i = 0; i < n; ++i) t.SetName(i, kvstring(ItemText(dialog, kCurves, i).c_str()));
  if (Count(dialog, kArgument) > 0) t.SetName(n, kvstring(ItemText(dialog, kArgument, 0).c_str()));
  else {
    kvstring time;
    LoadResString(time, 36);
    t.SetName(n, time);
  }
  RunPenDialog(dialog);
  SetFocus(dialog);
}

// The pens chosen in the pen table go to the request: curve j takes entry j - 1, the argument the last
// one (only as many as the table holds; the rest keep the default pens). The table is freed.
void TakeChosenPens(MonitorRequest& request) {
  if (const auto& chosen = PenTable::Get().GetPens(); !chosen.empty()) {
    const int n = static_cast<int>(request.names.size());
    request.pens = request.GetPens(n + 1);
    const int have = static_cast<int>(chosen.size());
    request.pens[0] = chosen[static_cast<std::size_t>(have) - 1];
    for (int j = 1; j <= n && j - 1 < have - 1; ++j) request.pens[static_cast<std::size_t>(j)] = chosen[static_cast<std::size_t>(j) - 1];
  }
  PenTable::Get().Free();
}

// The plotting command whose dialog is open (or is to open next), and its plot mode.
mvkPassport* g_plotCommand = nullptr;
int g_plotMode = 1;
// Its caption texts by plot mode; the desk message when the argument is not settled in plot mode 0.
constexpr int kPlotCaption0 = 274, kPlotCaption1 = 275, kPlotGroup = 5400, kNoPlotArgument = 81;

kvstring PlotCaption(int id) {
  kvstring s;
  LoadResString(s, id);
  return s;
}

// The objects of a command's parameter: the elements of a list, or the object itself.
std::vector<mvkPassport*> ParameterObjects(mvkPassport* command, int index) {
  std::vector<mvkPassport*> out;
  mvkPassport* p = command && index < command->GetParameterCount() ? command->GetParameterRaw(index) : nullptr;
  if (!p) return out;
  if (p->GetType(false) != velto::kinds::kListType) return {p};
  for (int i = 0; i < p->GetParameterCount(); ++i)
    if (mvkPassport* item = p->GetParam(i)) out.push_back(item);
  return out;
}

// Candidates of the plotting command: the functions (its parameter 3) or the arguments (plot mode 1:
// the project's "time", then the functions; plot mode 0: its parameter 0).
void FillPlotCandidates(HWND dialog, bool argument) {
  SendDlgItemMessage(dialog, kCandidates, LB_RESETCONTENT, 0, 0);
  std::vector<mvkPassport*> objects;
  if (argument && g_plotMode == 1) {
    manager* m = GetCurrentManager();
    project* p = m ? m->GetProject() : nullptr;
    if (mvkPassport* time = p && p->GetRoot() ? p->GetRoot()->FindChild(kvstring("time")) : nullptr) objects.push_back(time);
  }
  for (mvkPassport* obj : ParameterObjects(g_plotCommand, argument && g_plotMode == 0 ? 0 : 3)) objects.push_back(obj);
  for (mvkPassport* obj : objects) {
    const kvstring name = FullNameOf(obj);
    if (!name.IsEmpty()) SendDlgItemMessage(dialog, kCandidates, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  if (Count(dialog, kCandidates) > 0) SendDlgItemMessage(dialog, kCandidates, LB_SETCURSEL, 0, 0);
}

}  // namespace

INT_PTR MonitorSensorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The request given with the dialog (the plotting commands' own), else the first one.
  if (message == WM_INITDIALOG) SetWindowLongPtr(dialog, DWLP_USER, lParam);
  auto* given = reinterpret_cast<MonitorRequest*>(GetWindowLongPtr(dialog, DWLP_USER));
  MonitorRequest& request = given ? *given : FirstMonitorRequest();
  switch (message) {
    case WM_INITDIALOG:
      FillCandidates(dialog);
      CheckRadioButton(dialog, kCurvesRadio, kArgumentRadio, kCurvesRadio);
      CheckDlgButton(dialog, kThinning, ApplyThinning() ? BST_CHECKED : BST_UNCHECKED);
      request.xMode = false;
      return TRUE;
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/monitorsensor1_p0.htm");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kCurvesRadio:
          request.xMode = false;
          return TRUE;
        case kArgumentRadio:
          request.xMode = true;
          return TRUE;
        case kAdd:
          if (IsDlgButtonChecked(dialog, kArgumentRadio) == BST_CHECKED) AddSelected(dialog, kArgument, true);
          else AddSelected(dialog, kCurves, false);
          return TRUE;
        case kRemove:
          RemoveSelected(dialog, IsDlgButtonChecked(dialog, kArgumentRadio) == BST_CHECKED ? kArgument : kCurves);
          return TRUE;
        case kChoosePens:
          ChooseCurvePens(dialog);
          return TRUE;
        case kSensorsHelp:
          if (kvShell) kvShell->ShowHelpTopic("::/monitorsensor1_p0.htm");
          return TRUE;
        case IDOK: {
          if (Count(dialog, kCurves) == 0) {
            EndDialog(dialog, 0);
            return TRUE;
          }
          request.Reset();
          request.xMode = false;
          for (int i = 0; i < Count(dialog, kCurves); ++i) request.AddName(kvstring(ItemText(dialog, kCurves, i).c_str()));
          request.xName = Count(dialog, kArgument) > 0 ? kvstring(ItemText(dialog, kArgument, 0).c_str()) : kvstring();
          request.title = TitleOf(dialog);
          TakeChosenPens(request);
          ApplyThinning() = IsDlgButtonChecked(dialog, kThinning) == BST_CHECKED;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          PenTable::Get().Free();
          request.Reset();
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

void SetPlottingCommand(mvkPassport* command, int mode) {
  g_plotCommand = command;
  g_plotMode = mode == 0 ? 0 : 1;
}

mvkPassport* PlottingCommand() { return g_plotCommand; }

INT_PTR PlotSensorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtr(dialog, DWLP_USER, lParam);
  auto* given = reinterpret_cast<MonitorRequest*>(GetWindowLongPtr(dialog, DWLP_USER));
  MonitorRequest& request = given ? *given : SecondMonitorRequest();
  const bool argumentMode = IsDlgButtonChecked(dialog, kArgumentRadio) == BST_CHECKED;
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowText(dialog, PlotCaption(g_plotMode == 0 ? kPlotCaption0 : kPlotCaption1).c_str());
      SetDlgItemText(dialog, kTitleEdit, request.title.c_str());
      CheckRadioButton(dialog, kCurvesRadio, kArgumentRadio, kCurvesRadio);
      CheckDlgButton(dialog, kThinning, ApplyThinning() ? BST_CHECKED : BST_UNCHECKED);
      request.xMode = false;
      FillPlotCandidates(dialog, false);
      return TRUE;
    }
    case WM_HELP:
      if (kvShell) kvShell->ShowHelpTopic("::/monitorsensor1_p0.htm");
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kCurvesRadio:
        case kArgumentRadio:
          request.xMode = LOWORD(wParam) == kArgumentRadio;
          FillPlotCandidates(dialog, request.xMode);
          return TRUE;
        case kAdd:
          AddSelected(dialog, argumentMode ? kArgument : kCurves, argumentMode);
          return TRUE;
        case kRemove:
          RemoveSelected(dialog, argumentMode ? kArgument : kCurves);
          return TRUE;
        case kChoosePens:
          ChooseCurvePens(dialog);
          return TRUE;
        case kSensorsHelp:
          if (kvShell) kvShell->ShowHelpTopic("::/monitorsensor1_p0.htm");
          return TRUE;
        case IDOK: {
          const int n = Count(dialog, kCurves);
          if (n == 0) {
            EndDialog(dialog, 0);
            return TRUE;
          }
          request.xMode = false;
          for (int i = 0; i < n; ++i) request.AddName(kvstring(ItemText(dialog, kCurves, i).c_str()));
          if (Count(dialog, kArgument) > 0) {
            request.xName = kvstring(ItemText(dialog, kArgument, 0).c_str());
          } else if (g_plotMode == 0) {
            // Without an argument chosen the command must name exactly one.
            const std::vector<mvkPassport*> arguments = ParameterObjects(g_plotCommand, 0);
            if (arguments.size() != 1) {
              if (InfoDesk* desk = GetInfoDesk()) {
                desk->Add(kPlotGroup, kNoPlotArgument);
                desk->Show(dialog, broadcast::kCaptionText, MB_ICONWARNING);
              }
              request.xMode = argumentMode;
              return TRUE;
            }
            request.xName = FullNameOf(arguments.front());
          } else {
            request.xName = kvstring();
          }
          if (const kvstring title = TitleOf(dialog); !title.IsEmpty()) request.title = title;
          TakeChosenPens(request);
          ApplyThinning() = IsDlgButtonChecked(dialog, kThinning) == BST_CHECKED;
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          PenTable::Get().Free();
          request.Reset();
          EndDialog(dialog, 0);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

static bool HasProject() {
  manager* m = GetCurrentManager();
  return m && m->GetProject() && m->GetProject()->GetRoot();
}

int NewMonitor(HWND) {
  if (!kvShell || !HasProject()) return 0;
  if (kvShell->RunModalDialog("MonitorDialog", MonitorSensorDialogProc) != IDOK) return 0;
  return CreateMonitorFromRequest(FirstMonitorRequest()) ? 0 : 1;
}

HWND NewMonitorDialog(HWND) {
  if (!kvShell || !HasProject()) return nullptr;
  MonitorRequest& request = SecondMonitorRequest();
  request.Reset();
  // A plotting command's own candidates, under its title; else the project's sensors.
  if (g_plotCommand) request.title = PlotCaption(g_plotMode == 0 ? kPlotCaption0 : kPlotCaption1);
  if (!kvShell->RunModalDialogParam("MonitorDialog", g_plotCommand ? PlotSensorDialogProc : MonitorSensorDialogProc,
                                    reinterpret_cast<LPARAM>(&request), false))
    return nullptr;
  const bool saved = monitor::CreatingByCode();
  monitor::CreatingByCode() = true;
  HWND window = CreateMonitorFromRequest(request);
  monitor::CreatingByCode() = saved;
  if (monitor* m = monitor::Of(window)) m->Relayout();
  return window;
}

bool ChoosePlottedCurves(mvkPassport* command, int mode) {
  if (!kvShell || !command || !HasProject()) return false;
  SetPlottingCommand(command, mode);
  MonitorRequest& request = SecondMonitorRequest();
  request.Reset();
  request.title = PlotCaption(g_plotMode == 0 ? kPlotCaption0 : kPlotCaption1);
  const bool chosen = kvShell->RunModalDialogParam("MonitorDialog", PlotSensorDialogProc, reinterpret_cast<LPARAM>(&request), false);
  SetPlottingCommand(nullptr, 1);
  return chosen;
}

bool OpenBoardDialog(HWND) {
  if (!kvShell || !HasProject()) return false;
  // The measured variables of the project's tree gathered in the list; the name field gives the title.
  TreeListDialogSetup setup;
  setup.filterKind = kMeasuredKind;
  setup.helpTopic = "::/tablesensor1_p0.htm";
  SetTreeListDialogSetup(setup);
  TreeListDialogName() = kvstring();
  saList<mvkPassport> chosen;
  if (!kvShell->RunModalDialogParam("BoardDialog", TreeListDialogProc, reinterpret_cast<LPARAM>(&chosen), false))
    return false;
  std::vector<mvkPassport*> objects;
  for (ListNode* n = chosen.GetHeadNode(); n; n = n->next) objects.push_back(static_cast<mvkPassport*>(n->item));
  return OpenBoardForObjects(objects, TreeListDialogName());
}

}  // namespace velto::monitors
