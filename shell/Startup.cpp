#include "shell/Startup.h"

#include "experiments/DynamicsCommands.h"
#include "experiments/SensorsTable.h"
#include "studies/StudyMakers.h"
#include "expressions/Table.h"
#include "plots/TableViewer.h"
#include "expressions/ExpressionCompiler.h"
#include "files/ProjectManager.h"
#include "kernel/KernelState.h"
#include "kernel/ProjectRun.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Globals.h"
#include "model/Gravity.h"
#include "model/Groups.h"
#include "model/ObjectLists.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "numerics/Tolerance.h"
#include "model/catalogue/ObjectStruct.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/roads/RoadMakers.h"
#include "elements/tires/TireMakers.h"
#include "elements/cad/OCAssembly.h"
#include "elements/flex/FlexMakers.h"
#include "elements/lines/LineMakers.h"
#include "model/geometry/GeometryMakers.h"
#include "model/geometry/GeomPrimitives.h"
#include "elements/joints/JointMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "elements/forces/ForceMakers.h"
#include "elements/special/SpecialMakers.h"
#include "platform/WinFiles.h"
#include "platform/WinRegistry.h"
#include "shapegeo/shapegeo.h"
#include "shell/CommandLine.h"
#include "kit/ProjectBar.h"
#include "shell/DesktopKitLeast.h"
#include "shell/FrameMessages.h"
#include "shell/FrameCommands.h"
#include "shell/FrameDrop.h"
#include "shell/MassReportRun.h"
#include "shell/ObjectMenu.h"
#include "shell/TireCharactsWindows.h"
#include "shell/ObjectClasses.h"
#include "shell/OutputWindow.h"
#include "shell/SeriesRun.h"
#include "shell/StartupProject.h"
#include "shell/WindowKinds.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

kvstring g_programFolder;
HWND g_splash = nullptr;
// How long the start-up leaves the splash alone (SetSplashPause).
int g_splashPauseMs = 1500;
HHOOK g_splashHook = nullptr;
HBITMAP g_splashBitmap = nullptr;
bool g_modal = false;

// The folder the program was started in, taken before the shell moves to the last project's folder.
kvstring g_startFolder;

// The message loop. A frame that nobody can see ends it as soon as it has looked at the queue.
int Loop() {
  if (!kvShell) return 0;
  HWND frame = kvShell->GetFrame();
  if (!frame || !IsWindow(frame) || !IsWindowVisible(frame)) PostMessage(nullptr, WM_NULL, 0, 0);
  return kvShell->Run() & 0xFFFF;
}

// The equilibrium search's tolerances given on the command line, which replace the project's own for
// this run.
struct EquilibriumOptions {
  const char* name;
  double manager::*field;
  bool given = false;
  double value = 0.0;
};

// Reads the options; false with the text that does not read (a finite number above zero is asked for).
bool ReadEquilibriumOptions(const kvstring& option, EquilibriumOptions (&out)[3], kvstring* bad) {
  for (EquilibriumOptions& o : out) {
    kvstring text;
    if (!GetOptionSetting(option, o.name, &text)) continue;
    const std::string digits = text.str();
    char* end = nullptr;
    const double v = digits.empty() ? 0.0 : std::strtod(digits.c_str(), &end);
    if (digits.empty() || *end != '\0' || !std::isfinite(v) || !(v > 0.0)) {
      *bad = kvstring(o.name) + "=" + text;
      return false;
    }
    o.given = true;
    o.value = v;
  }
  return true;
}

// A batch run that cannot go on: the desk's messages (the reason first pushed by whoever failed, then
// the batch's own) go to standard error and the program ends with the code.
int BatchFailure(BatchExitCode code, int number, const kvstring& a1, const kvstring& a2 = {}) {
  InfoDesk* desk = GetInfoDesk();
  desk->Add(5700, number, a1, a2);
  for (int i = 0; i < desk->count(); ++i) {
    const InfoDesk::Pending p = desk->GetPending(i);
    kvstring text;
    InfoDesk::Compose(text, p.group, p.number, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4]);
    if (text.IsEmpty()) text = kvstring("message ") + kvstring(p.group) + ":" + kvstring(p.number);
    std::fprintf(stderr, "VeltoW: %s\n", text.ToUtf8().c_str());
  }
  desk->SetTop(0);
  std::fflush(stderr);
  return code;
}

void DropManager(manager* m) {
  if (!m) return;
  if (kvShell) kvShell->RemoveDocument(m);
  velto::startup::DeleteManager(m);
}

LRESULT CALLBACK SplashHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam) {
    const auto* m = reinterpret_cast<const MSG*>(lParam);
    switch (m->message) {
      case WM_SYSCOMMAND:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
        if (g_splash && IsWindow(g_splash)) DestroyWindow(g_splash);
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(g_splashHook, code, wParam, lParam);
}

void CentreOnScreen(HWND hwnd, int width, int height) {
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

}  // namespace

void SetSplashPause(int milliseconds) { g_splashPauseMs = milliseconds < 0 ? 0 : milliseconds; }

const char* GetVersionText() { return "8.00.82 BETA"; }

const char* GetProgramTitle() {
  static const std::string title = std::string("Velto ") + GetVersionText();
  return title.c_str();
}

const kvstring& GetKernelProgramFolder() { return g_programFolder; }

void SetKernelEnvironment() {
  char buffer[4096] = {};
  const DWORD n = GetModuleFileName(nullptr, buffer, sizeof buffer);
  std::string path(buffer, n < sizeof buffer ? n : 0);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  g_programFolder = kvstring::FromUtf8(folder);
  const std::pair<const char*, std::string> variables[] = {
      {"CSF_ResourcesDefaults", folder + "/OCAF_Resources"},
      {"CSF_PluginDefaults", folder + "/OCAF_Resources"},
      {"CSF_GraphicShr", folder + "/libTKOpenGl.so"},
      {"CSF_UnitsDefinition", folder + "/Units/Units.dat"},
      {"CSF_UnitsLexicon", folder + "/Units/Lexi_Expr.dat"},
  };
  for (const auto& [name, value] : variables) {
    ::setenv(name, value.c_str(), 1);
    ShapeGeoSetEnvironment(name, value.c_str());
  }
}

void SetModalFlag(bool on) { g_modal = on; }
bool GetModalFlag() { return g_modal; }
HWND GetSplashWindow() { return g_splash; }

INT_PTR SplashDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool splash = hwnd == g_splash || (message == WM_INITDIALOG && lParam == 0);
  switch (message) {
    case WM_INITDIALOG:
      if (lParam == 0) {
        g_splash = hwnd;
        g_splashHook = SetWindowsHookEx(WH_GETMESSAGE, SplashHook, nullptr, GetCurrentThreadId());
        g_splashBitmap = kvShell ? LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(1)) : nullptr;
        BITMAP bm{};
        if (g_splashBitmap) GetObject(g_splashBitmap, sizeof bm, &bm);
        const int width = bm.bmWidth + 2 * GetSystemMetrics(SM_CXEDGE);
        const int height = bm.bmHeight + 2 * GetSystemMetrics(SM_CYEDGE);
        CentreOnScreen(hwnd, width, height);
        if (HWND title = GetDlgItem(hwnd, 111)) ShowWindow(title, SW_HIDE);
        if (HWND picture = GetDlgItem(hwnd, 1041)) {
          SendMessage(picture, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(g_splashBitmap));
          MoveWindow(picture, 0, 0, width, height, TRUE);
        }
        SetTimer(hwnd, 0, 5000, nullptr);
      } else {
        SetDlgItemText(hwnd, 111, GetProgramTitle());
        if (HWND picture = GetDlgItem(hwnd, 1041)) ShowWindow(picture, SW_HIDE);
        // Centred at the size of its template (the window's outer size, frame included, would make it
        // grow or shrink from one opening to the next).
        RECT r{};
        GetWindowRect(hwnd, &r);
        const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
      }
      return TRUE;
    case WM_TIMER:
      if (splash) DestroyWindow(hwnd);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == 1041 && splash) {
        DestroyWindow(hwnd);
        return TRUE;
      }
      if (!splash && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (!splash) {
        EndDialog(hwnd, 0);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      if (splash) {
        if (g_splashBitmap) DeleteObject(g_splashBitmap);
        g_splashBitmap = nullptr;
        KillTimer(hwnd, 0);
        if (g_splashHook) UnhookWindowsHookEx(g_splashHook);
        g_splashHook = nullptr;
        g_splash = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

HWND InitVelto(HINSTANCE instance, int showCommand) {
  InitCommonControls();
  InstallDesktopKitLeastForms();
  AllowLanguageQuestion(showCommand != SW_HIDE);
  InstallWindowKindLeastForms();
  GetShellHooks().reloadPromptLibrary = [] { GetObjectStruct()->ReloadPromptLibrary(); };
  GetShellHooks().savePrecisionSettings = SavePrecisionSettings;
  // The drawing colours of the visible kinds and the highlight colour are kept with the shell's settings
  // (hooks already given are left in place).
  ShellHooks& colourHooks = GetShellHooks();
  if (!colourHooks.visibleObjectKinds)
    colourHooks.visibleObjectKinds = [] {
      std::vector<std::pair<int, kvstring>> kinds;
      if (const mvkObjectStruct* types = GetObjectStruct())
        for (int code = 100; code <= 139; ++code)
          if (types->IsVisualType(code)) kinds.emplace_back(code, types->GetKeyword(code));
      return kinds;
    };
  if (!colourHooks.getObjectColor)
    colourHooks.getObjectColor = [](int code) { return static_cast<COLORREF>(GetObjectColors().GetColor(code)); };
  if (!colourHooks.setObjectColor)
    colourHooks.setObjectColor = [](int code, COLORREF c) { GetObjectColors().SetColor(code, c); };
  if (!colourHooks.getHighlightColor)
    colourHooks.getHighlightColor = [] { return static_cast<COLORREF>(GetObjectColors().Highlight()); };
  if (!colourHooks.setHighlightColor)
    colourHooks.setHighlightColor = [](COLORREF c) { GetObjectColors().SetHighlight(c); };
  // The object classes of the lower libraries, the tolerances of the numerics and the project manager.
  velto::startup::InstallObjectClasses();
  velto::kernel::InstallKernelServices();
  velto::model::SetToleranceSink(SetZeroTolerances);
  velto::startup::InstallProjectServices();
  velto::tires_view::InstallTireCharactsWindows();
  velto::objmenu::InstallObjectMenu();
  kvShell = new WindowShell(instance, showCommand, GetProgramTitle(), "veltoShell", 1000, 0, 99);
  auto failed = [] {
    if (GetShellFailureCount() <= 1) return false;
    WindowShell* shell = kvShell;
    kvShell = nullptr;
    delete shell;
    ReportError("InitVelto:kvShell == NULL");
  };
  failed();
  kvShell->SetFrameTable(GetFrameMessageTable());
  kvShell->ShowFrame(showCommand);
  HWND splash = nullptr;
  if (showCommand != SW_HIDE) {
    splash = CreateDialogParam(kvShell->GetResources(), "CaptionDlg", kvShell->GetFrame(), SplashDialogProc, 0);
    // The splash is left alone for a moment; the windows paint meanwhile, nothing else is handled.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(g_splashPauseMs), 0);
  }
  BuildTypeCatalogue();
  CreateFrameBars();
  kvShell->SetWaitCursor(IDC_ARROW);
  RegisterWindowKinds(*kvShell);
  failed();
  // The four unit systems with "SI" current, and the calculation settings (defaults, then the registry).
  InitUnitSystems();
  // The geometry kernel works in SI with lengths in metres, as the model does.
  ShapeGeoSetUnitsSI();
  kvShell->LoadSettings();
  // Runs go on a worker thread unless the settings say otherwise.
  velto::kernel::LoadMultithreadedSetting();
  kvShell->SetBarWindow(FrameBar::MainToolbar, ProjectBar::GetToolbar());
  kvShell->Relayout();
  // No project yet: only what can act without one is enabled.
  velto::frame::RefreshCommandStates();
  // Project files dropped on the frame open.
  CreateFrameDropTarget(kvShell->GetFrame());
  return splash && IsWindow(splash) ? splash : nullptr;
}

void ShutdownProgram() {
  DeleteFrameDropTarget();
  DestroyFrameBars();
  if (kvShell) {
    kvShell->DestroyFrame();
    // Projects still open at the end are closed without questions.
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      velto::startup::CloseProject(m, false);
      DropManager(m);
    }
    delete kvShell;
    kvShell = nullptr;
  }
  ClearUnitSystems();
}

kvstring AbsoluteFromStart(const kvstring& file) {
  if (file.IsEmpty() || file[0] == '/' || file[0] == '\\') return file;
  const kvstring folder = g_startFolder.IsEmpty() ? GetCurrentFolder() : g_startFolder;
  if (folder.IsEmpty()) return file;
  return folder + "/" + file;
}

int ProgramMain(HINSTANCE instance, const kvstring& commandLine, int showCommand) {
  g_startFolder = GetCurrentFolder();
  const kvstring option = GetCommandOption(commandLine);
  // A worker and a series read the user's settings but never write them (their private copies of the
  // project would become the user's last project).
  if (velto::series::IsWorkerStart(option) || velto::series::IsSeriesStart(option)) platform::KeepSettingsInProcess();
  const velto::CommandOptions options = velto::ParseCommandOption(option);
  // A language named on the command line holds for this run (before the shell loads its resources).
  SetRunLanguage(options.language == velto::CommandLanguage::Settings ? -1
                 : options.language == velto::CommandLanguage::English ? 1
                                                                        : 0);
  const kvstring file = AbsoluteFromStart(GetCommandFile(commandLine));
  const kvstring object = GetCommandObject(commandLine);

  HWND splash = InitVelto(instance, showCommand);
  if (!object.IsEmpty() && splash && IsWindow(splash)) DestroyWindow(splash);
  // The number format of every sensor table written from now on.
  if (kvstring format; GetOptionSetting(option, "tableFormat", &format)) {
    NumberFormat parsed;
    if (!ParseNumberFormat(format, &parsed)) {
      if (splash && IsWindow(splash)) DestroyWindow(splash);
      return BatchFailure(kStartupFailed, 20, format);
    }
    velto::experiments::SetTableNumberFormat(&parsed);
  }
  EquilibriumOptions equilibrium[3] = {{"equilibriumAbsTolerance", &manager::eqAbsTolerance},
                                       {"equilibriumRelTolerance", &manager::eqRelTolerance},
                                       {"equilibriumRestTolerance", &manager::eqRestTolerance}};
  if (kvstring bad; !ReadEquilibriumOptions(option, equilibrium, &bad)) {
    if (splash && IsWindow(splash)) DestroyWindow(splash);
    return BatchFailure(kStartupFailed, 43, bad);
  }
  // A worker of a series serves its runs; a series runs its rows through workers.
  velto::series::RememberStartOption(option);
  if (velto::series::IsWorkerStart(option)) return velto::series::ServeAsWorker();
  if (velto::series::IsSeriesStart(option)) return velto::series::RunSeries(option, file, object);
  velto::series::InstallStudyPool(option);

  if (file.IsEmpty()) {
    if (splash && IsWindow(splash)) DestroyWindow(splash);
    SetModalFlag(true);
    velto::startup::ShowWelcome();
    SetModalFlag(false);
    return Loop();
  }

  const velto::CommandObject named = velto::SplitCommandObject(object);
  // A mass report asked for on the command line makes a batch run too.
  const kvstring massReport = velto::startup::GetMassReportFile(option);
  const bool batch = (!object.IsEmpty() && named.flag == "1") || !massReport.IsEmpty();
  // A batch run whose analysis may hand its points to workers starts them while the project opens.
  if (batch && massReport.IsEmpty()) velto::series::StartStudyWorkers();
  kvShell->SetWaitCursor(IDC_WAIT);
  const bool show = !options.hide;
  if (show && velto::plots::IsTableFileName(file)) {
    // A result table opens as a table and as a diagram.
    kvShell->RestoreCursor();
    velto::plots::OpenTableFile(kvShell->GetFrame(), file);
    return Loop();
  }
  manager* m = velto::startup::NewProjectManager();
  if (!velto::files::IsProjectFileName(file) || !m) {
    kvShell->RestoreCursor();
    if (batch || !show) {
      DropManager(m);
      return m ? BatchFailure(kBatchNotProjectFile, 2, file) : BatchFailure(kBatchNotProjectFile, 7, file);
    }
    return Loop();
  }
  if (!velto::startup::OpenProject(m, file, show)) {
    DropManager(m);
    kvShell->RestoreCursor();
    // Nobody sees a hidden start: a script learns of the failure from the exit code.
    if (batch || !show) return BatchFailure(kBatchOpenFailed, 1, file);
    return Loop();
  }
  kvShell->RestoreCursor();
  for (const EquilibriumOptions& o : equilibrium)
    if (o.given) m->*o.field = o.value;
  if (!massReport.IsEmpty()) {
    kvstring argument;
    const velto::startup::MassReportResult result =
        velto::startup::RunMassReport(m, option, object, AbsoluteFromStart(massReport), &argument);
    velto::startup::CloseProject(m, false);
    DropManager(m);
    switch (result) {
      case velto::startup::MassReportResult::Written: return 0;
      case velto::startup::MassReportResult::FormatUnread: return BatchFailure(kStartupFailed, 41, argument);
      case velto::startup::MassReportResult::ObjectMissing: return BatchFailure(kBatchObjectMissing, 3, file, argument);
      case velto::startup::MassReportResult::NotWritten: return BatchFailure(kBatchOpenFailed, 40, argument);
    }
    return 0;
  }
  if (object.IsEmpty()) {
    if (show) velto::startup::ShowProjectWindows(kvShell->GetFrame(), false);
    return Loop();
  }

  mvkPassport* command = velto::startup::FindRootChild(m, named.name);
  BatchExitCode failure = kBatchOk;
  int message = 0;
  kvstring argument = named.name;
  if (!command) {
    failure = kBatchObjectMissing;
    message = 3;
  } else if (velto::startup::ObjectType(command) != 301) {
    failure = kBatchNotCommand;
    message = 4;
  } else if (!velto::startup::BeginResearch(m)) {
    failure = kBatchResearchFailed;
    message = 5;
  } else if (!velto::startup::ExecuteCommand(command, show) && batch) {
    failure = kBatchRunFailed;
    message = 6;
  }
  if (!batch) return Loop();
  velto::startup::CloseProject(m, false);
  DropManager(m);
  kvShell->RestoreCursor();
  if (failure == kBatchOk) return 0;
  if (failure == kBatchObjectMissing) return BatchFailure(failure, message, file, argument);
  if (failure == kBatchResearchFailed) return BatchFailure(failure, message, file);
  return BatchFailure(failure, message, argument);
}
