#include "Interface/EquilibriumWindow.h"

#include "Interface/StudyPlot.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "monitors/Monitor.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"
#include "plots/TableViewer.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <vector>

namespace velto::iface {

namespace {

constexpr char kEqRelayClass[] = "VeltoEquilibriumRelay";
constexpr char kEqMeasure[] = "sysVLR_maxaccel1";

dlgEquilibrium* g_equilibriumWindow = nullptr;
// The monitors opened from the window; they close with it.
std::vector<HWND> g_equilibriumMonitors;

QString EqTr(const char* utf8) { return QCoreApplication::translate("dlgEquilibrium", utf8); }
HWND EqFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

LRESULT EqRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_equilibriumWindow && message == kNewState) {
    g_equilibriumWindow->OnNewState();
    return 1;
  }
  if (g_equilibriumWindow && (message == kResearchEnds || message == kProjectClosing)) {
    g_equilibriumWindow->close();
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

dlgEquilibrium::dlgEquilibrium(QWidget* parent) : QDialog(parent) {
  setObjectName("EQULIBRIUM");
  setWindowTitle(EqTr("Расчет равновесного состояния"));
  records_ = std::make_unique<Table>(2, 0, false);
  records_->SetName(0, kvstring("stateNumber"));
  records_->SetName(1, kvstring("max_acceleration"));
  area_ = new study::TablePlot(this);
  area_->setMinimumSize(320, 200);
  area_->Show(records_.get());
  close_ = new QPushButton(EqTr("Закрыть"), this);
  table_ = new QPushButton(EqTr("Таблица"), this);
  plot_ = new QPushButton(EqTr("Открыть график"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(table_);
  buttons->addWidget(plot_);
  buttons->addWidget(close_);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(12, 12, 12, 12);
  all->addLayout(buttons);
  all->addWidget(area_, 1);
  resize(480, 360);
  connect(close_, &QPushButton::clicked, this, [this] { close(); });
  connect(table_, &QPushButton::clicked, this, [this] { OpenTable(); });
  connect(plot_, &QPushButton::clicked, this, [this] { OpenPlot(); });
  g_equilibriumWindow = this;
  relay_ = MakeRelayWindow(kEqRelayClass, "equilibrium", EqRelayProc);
  if (kvShell) kvShell->AddOwnWindow(static_cast<HWND>(relay_), "equilibrium");
}

dlgEquilibrium::~dlgEquilibrium() {
  if (g_equilibriumWindow == this) g_equilibriumWindow = nullptr;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
}

dlgEquilibrium* dlgEquilibrium::Current() { return g_equilibriumWindow; }

void dlgEquilibrium::OnNewState() {
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  mvkBaseVariable* measure = root ? AsVariable(root->FindChild(kvstring(kEqMeasure))) : nullptr;
  double value = 0.0;
  // The measure is read afresh for every state shown; the search waits while the window is told, so it
  // is read as the search itself reads it.
  if (!measure) return;
  velto::kernel_link::ComputingScope computing;
  measure->Invalidate();
  if (!measure->Update() || !measure->GetCachedValue(&value)) return;
  const double record[2] = {static_cast<double>(records_->GetRowCount() + 1), value};
  records_->AddRow(record);
  area_->update();
}

void dlgEquilibrium::OpenTable() {
  kvstring a, b;
  LoadResString(a, 103);
  LoadResString(b, 392);
  new velto::plots::TableViewer(EqFrame(), records_.get(), (a + "-" + b).ToUtf8(), false);
}

void* dlgEquilibrium::OpenPlot() {
  if (records_->GetRowCount() == 0) return nullptr;
  // A monitor of a copy of the records: the measure over the state number.
  Table copy(*records_);
  HWND monitor = velto::monitors::CreateFedMonitor(kvstring(kEqMeasure), copy);
  if (!monitor) return nullptr;
  for (int r = 0; r < copy.GetRowCount(); ++r)
    velto::monitors::AppendMonitorRecord(monitor, {*copy(0, r), *copy(1, r)});
  g_equilibriumMonitors.push_back(monitor);
  return monitor;
}

void dlgEquilibrium::closeEvent(QCloseEvent* event) {
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  for (HWND monitor : g_equilibriumMonitors)
    if (client && IsWindow(monitor)) SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(monitor), 0);
  g_equilibriumMonitors.clear();
  QDialog::closeEvent(event);
  if (g_equilibriumWindow == this) g_equilibriumWindow = nullptr;
  deleteLater();
}

void OpenEquilibriumWindow() {
  if (dlgEquilibrium::Current()) return;
  QWidget* owner = EqFrame() ? platform::internal::WidgetOf(EqFrame()) : nullptr;
  auto* window = new dlgEquilibrium(owner);
  window->setWindowFlag(Qt::Window);
  window->show();
}

void CloseEquilibriumWindow() {
  if (dlgEquilibrium* window = dlgEquilibrium::Current()) window->close();
}

}  // namespace velto::iface
