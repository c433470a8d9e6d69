#include "shell/WindowKinds.h"

#include "Interface/BoundaryTaskDialogs.h"
#include "Interface/ColourObjectDialogs.h"
#include "Interface/DisplaySettingsDialog.h"
#include "Interface/IdentificationDialog.h"
#include "Interface/MassSumDialog.h"
#include "Interface/ModeShapeDialog.h"
#include "Interface/MonteCarloDialogs.h"
#include "Interface/OptimizationDialogs.h"
#include "Interface/PlotFxDialogs.h"
#include "Interface/RefBook.h"
#include "Interface/SimulinkDialog.h"
#include "shell/ObjectManager.h"
#include "shell/OutputWindow.h"
#include "monitors/DigitalBoard.h"
#include "monitors/FuncViewer.h"
#include "monitors/FunctionMonitor.h"
#include "monitors/Monitor.h"
#include "monitors/ScaleEditors.h"
#include "monitors/VibrationGraph.h"
#include "ui/BenchWindow.h"
#include "ui/EditorLink.h"
#include "desk/WindowShell.h"

namespace {

LRESULT KindActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return 0;
  char name[33] = {};
  GetClassName(hwnd, name, sizeof name);
  if (reinterpret_cast<HWND>(wParam) == hwnd) kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu(name);
  return 0;
}

const MessageWorker kLeastKindTable[] = {
    {WM_MDIACTIVATE, KindActivate},
    {WM_DESTROY, DeleteWindowObject},
    {0, nullptr},
};

}  // namespace

void InstallWindowKindLeastForms() {}

void RegisterWindowKinds(WindowShell& shell) {
  velto::iface::InstallDisplaySettingsDialog();
  velto::iface::InstallNumberFormatDialog();
  velto::iface::InstallColourObjectEditors();
  velto::iface::InstallSimulinkDialog();
  velto::iface::InstallMonteCarloWindows();
  velto::iface::InstallOptimizationWindows();
  velto::iface::InstallPlotFxWindows();
  velto::iface::InstallIdentificationEditor();
  velto::iface::InstallBoundaryTaskWindows();
  velto::iface::InstallModeShapeDialog();
  velto::monitors::InstallScaleEditors();
  velto::monitors::InstallVibrationGraph();
  velto::monitors::SetFunctionViewerEditorQuery([] { return velto::ui::GetNextParameterKind(); });
  constexpr UINT kClassDc = CS_VREDRAW | CS_HREDRAW | CS_CLASSDC;
  constexpr UINT kOwnDc = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
  // A monitor's picture, scroll bars and bar answer no broadcast.
  auto* monitorKind = new WindowChild("Monitor", velto::monitors::monitor::KindTable(), 1010, 6, 103, 0, kClassDc);
  monitorKind->innerWindowsHearBroadcasts = false;
  // A run's steps reach the monitors on the run thread, which never waits for their pictures.
  monitorKind->callerThreadWorker = &velto::monitors::monitor::TakeOnCallerThread;
  shell.AddChild(monitorKind)
      .AddChild(new WindowChild("bench", velto::ui::BenchWindow::KindTable(), 1020, 6, 102, -1, kOwnDc | CS_DBLCLKS))
      .AddChild(new WindowChild("camera", kLeastKindTable, 1020, 6, 6038, -1, kOwnDc))
      .AddChild(new WindowChild("digitalboard", velto::monitors::board::KindTable(), 1040, 6, 180, 0, kClassDc))
      .AddChild(new WindowChild("VeltoOutputWindow", OutputWindow::KindTable(), 1001, 5, 179, 0, kClassDc))
      .AddChild(new WindowChild("RefBookMDI", velto::iface::RefBookKindTable(), 1001, 5, 178, 0, kClassDc))
      .AddChild(new WindowChild("ObjectManager", velto::objmanager::ObjectManager::KindTable(), 1001, 5, 6026, 0, kClassDc))
      .AddChild(new WindowChild("FunctionMonitor", velto::monitors::mvkFunMonitor::KindTable(), 1001, 5, 103, 0, kClassDc));
}
