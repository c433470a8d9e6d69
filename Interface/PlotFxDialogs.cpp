#include "Interface/PlotFxDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "experiments/FileCommands.h"
#include "expressions/Table.h"
#include "model/AssemblyLeast.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorDialogs.h"
#include "monitors/MonitorRequest.h"
#include "platform/WinFileDialog.h"
#include "platform/WinFiles.h"
#include "platform/WinStatusBar.h"
#include "platform/WinUser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <list>
#include <string>

namespace velto::iface {

namespace {

QString PfxTr(const char* utf8) { return QCoreApplication::translate("PlotFxDialog", utf8); }

// The filter of the tree in each mode: scalars (kind 121) or values that change in a run (16).
constexpr int kPfxScalarFilter = 121;
constexpr int kPfxVariableFilter = 16;

// Language texts: the analysis's title, the varied list's column titles, the plots' titles.
constexpr int kPfxTitleText = 273;
constexpr int kPfxFinalTitleText = 274;
constexpr int kPfxTimeText = 29;
// Trajectory plots of more points than this show the progress window.
constexpr int kPfxQuietCurves = 10;

// The run window that is open (one analysis runs at a time).
PlotFxRunWindow* g_pfxOpenRun = nullptr;
PlotFx* g_pfxOpenAnalysis = nullptr;

}  // namespace

// ===== The editor =====

PlotFxDialog::PlotFxDialog(QWidget* parent, PlotFx* analysis) : QDialog(parent), analysis_(analysis) {
  setObjectName(QStringLiteral("PLOT_FX"));
  setWindowTitle(PfxTr("Настройка параметрического анализа"));
  if (project* p = GetCurrentProject()) p->Renumber(true);
  own_number_ = analysis->GetNumber();

  name_ = new QLineEdit(this);
  command_ = new QLineEdit(this);
  commandsButton_ = new QPushButton(PfxTr("С"), this);
  commandsButton_->setToolTip(study::Res(196));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(PfxTr("Объекты проекта"));
  add_ = new QPushButton(PfxTr("Добавить->"), this);
  variedMode_ = new QRadioButton(PfxTr("Формирование"), this);
  varied_ = study::RowList(this, {study::Res(217), study::Res(277), study::Res(97), study::Res(276)}, false);
  deleteVaried_ = new QPushButton(PfxTr("Удалить"), this);
  outputMode_ = new QRadioButton(PfxTr("Формирование"), this);
  outputs_ = new QListWidget(this);
  outputs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  deleteOutputs_ = new QPushButton(PfxTr("Удалить"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ShowHelpOnF1(this, "::/param1_p0.htm");
  cancel_ = new QPushButton(PfxTr("Отмена"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(PfxTr("Имя команды:"), this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(PfxTr("Что делать:"), this), 1, 0);
  grid->addWidget(command_, 1, 1);
  grid->addWidget(commandsButton_, 1, 2);
  auto* right = new QVBoxLayout;
  study::AddListGroup(right, PfxTr("Исходные варьируемые параметры (x1,х2)"), variedMode_, varied_, deleteVaried_);
  study::AddListGroup(right, PfxTr("Выходные характеристики (у)"), outputMode_, outputs_, deleteOutputs_);
  grid->addLayout(study::Stack({tree_, add_}), 2, 0, 1, 2);
  grid->addLayout(right, 2, 2, 1, 2);
  grid->addLayout(study::ButtonRow({ok_, cancel_}), 3, 0, 1, 4);

  // The analysis's present state.
  const PlotFx::EditRecord record = analysis->ReadEdit();
  name_->setText(study::ToQt(record.name));
  command_->setText(study::ToQt(record.command));
  for (const PlotFx::EditRow& row : record.rows) AddVariedRow(row.scalar, row.span, row.count);
  for (mvkPassport* output : record.outputs) AddOutput(output);

  connect(variedMode_, &QRadioButton::clicked, this, [this] { SetVariedMode(true); });
  connect(outputMode_, &QRadioButton::clicked, this, [this] { SetVariedMode(false); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(deleteVaried_, &QPushButton::clicked, this, &PlotFxDialog::DeleteSelectedVaried);
  connect(deleteOutputs_, &QPushButton::clicked, this, &PlotFxDialog::DeleteSelectedOutputs);
  connect(commandsButton_, &QPushButton::clicked, this, &PlotFxDialog::ListCommands);
  connect(ok_, &QPushButton::clicked, this, &PlotFxDialog::PressOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The span and the number of values are edited in place.
  connect(varied_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 2 || column == 3) varied_->editItem(item, column);
  });
  SetVariedMode(true);
  resize(820, 520);
}

void PlotFxDialog::SetVariedMode(bool varied) {
  variedMode_->setChecked(varied);
  outputMode_->setChecked(!varied);
  varied_->setEnabled(varied);
  deleteVaried_->setEnabled(varied);
  outputs_->setEnabled(!varied);
  deleteOutputs_->setEnabled(!varied);
  FillTree();
}

void PlotFxDialog::FillTree() {
  tree_->clear();
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  // Scalars: only those before the analysis in the project's order; measured variables: any.
  if (variedMode_->isChecked())
    study::FillObjectTree(tree_, p->GetRoot(), kPfxScalarFilter, own_number_);
  else
    study::FillObjectTree(tree_, p->GetRoot(), kPfxVariableFilter, -1);
}

bool PlotFxDialog::SelectInTree(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

void PlotFxDialog::AddVariedRow(mvkPassport* scalar, const std::string& span, const std::string& count) {
  if (study::Listed(varied_, scalar)) return;
  auto* item = new QTreeWidgetItem(varied_);
  item->setText(0, study::ToQt(study::FullName(scalar)));
  item->setData(0, study::kObjectRole, study::Handle(scalar));
  item->setText(1, study::ToQt(PlotFx::CurrentValueText(scalar)));
  item->setText(2, study::ToQt(span));
  item->setText(3, study::ToQt(count));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void PlotFxDialog::AddOutput(mvkPassport* variable) {
  for (int i = 0; i < outputs_->count(); ++i)
    if (study::ObjectOf(outputs_->item(i)) == variable) return;
  auto* item = new QListWidgetItem(study::ToQt(study::FullName(variable)), outputs_);
  item->setData(study::kObjectRole, study::Handle(variable));
}

bool PlotFxDialog::AddSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* obj = study::ObjectOf(item);
  if (!obj || item->childCount() > 0) return true;
  if (variedMode_->isChecked()) {
    std::string span, count;
    const int verdict = PlotFx::CheckVaried(obj, &span, &count);
    if (verdict == 0) {
      Warn();
      return false;
    }
    if (verdict < 0) return false;
    AddVariedRow(obj, span, count);
    return true;
  }
  AddOutput(obj);
  return true;
}

bool PlotFxDialog::PickCommand(mvkPassport* command) {
  if (!command) return false;
  if (!analysis_->CheckPickedCommand(command)) {
    Warn();
    return false;
  }
  command_->setText(study::ToQt(command->GetName()));
  return true;
}

void PlotFxDialog::ListCommands() {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  QMenu menu(this);
  std::list<mvkPassport*> commands;
  velto::model::ListObjects(commands, p->GetRoot(), 0, 301, own_number_ - 1, nullptr, 0);
  for (mvkPassport* c : commands) {
    if (!c || c->GetType(false) != 301 || c == analysis_) continue;
    QAction* a = menu.addAction(study::ToQt(c->GetName()));
    a->setData(study::Handle(c));
  }
  if (QAction* chosen = menu.exec(QCursor::pos()))
    PickCommand(reinterpret_cast<mvkPassport*>(chosen->data().value<qulonglong>()));
}

void PlotFxDialog::DeleteSelectedVaried() { qDeleteAll(varied_->selectedItems()); }
void PlotFxDialog::DeleteSelectedOutputs() { qDeleteAll(outputs_->selectedItems()); }

void PlotFxDialog::Warn() { study::Warn(study::TakeDesk(), warnings_); }

void PlotFxDialog::PressOK() {
  PlotFx::EditRecord record;
  record.name = study::ToUtf8(name_->text());
  record.command = study::ToUtf8(command_->text());
  for (int i = 0; i < varied_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = varied_->topLevelItem(i);
    record.rows.push_back({study::ObjectOf(item), study::ToUtf8(item->text(2)), study::ToUtf8(item->text(3))});
  }
  for (int i = 0; i < outputs_->count(); ++i) record.outputs.push_back(study::ObjectOf(outputs_->item(i)));
  bool changed = false;
  if (!analysis_->ApplyEdit(record, &changed)) {
    Warn();
    return;
  }
  accept();
}

// ===== The run window =====

PlotFxRunWindow::PlotFxRunWindow(QWidget* parent, PlotFx* analysis) : QDialog(parent), analysis_(analysis) {
  setObjectName(QStringLiteral("Plot_Fx_RUN"));
  setWindowTitle(study::Res(kPfxTitleText) + QStringLiteral(" ") + study::ToQt(study::FullName(analysis)));
  start_ = new QPushButton(PfxTr("Запустить расчет"), this);
  start_->setDefault(true);
  stop_ = new QPushButton(PfxTr("Завершить расчет"), this);
  stop_->setEnabled(false);
  protocol_ = new QCheckBox(PfxTr("Вывод конечных результатов в протокол"), this);
  file_ = new QPushButton(PfxTr("файл"), this);
  file_->setToolTip(study::Res(222));
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  percent_ = new QLabel(QStringLiteral("0%"), this);
  xChoice_ = new QComboBox(this);
  yChoice_ = new QComboBox(this);
  for (mvkPassport* s : ListedObjects(analysis->GetParam(0))) xChoice_->addItem(study::ToQt(study::FullName(s)));
  for (mvkPassport* v : ListedObjects(analysis->GetParam(3))) yChoice_->addItem(study::ToQt(study::FullName(v)));
  trajectoryX_ = new QComboBox(this);
  trajectoryX_->addItem(study::Res(kPfxTimeText));
  for (mvkPassport* v : ListedObjects(analysis->GetParam(3))) trajectoryX_->addItem(study::ToQt(study::FullName(v)));
  final_ = new QPushButton(PfxTr("Конечные результаты"), this);
  final_->setEnabled(false);
  trajectories_ = new QPushButton(PfxTr("Параметры траекторий"), this);
  trajectories_->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(start_, 0, 0);
  grid->addWidget(stop_, 0, 1);
  grid->addWidget(protocol_, 1, 0);
  grid->addWidget(file_, 1, 1);
  grid->addWidget(progress_, 2, 0);
  grid->addWidget(percent_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("x:"), this), 3, 0);
  grid->addWidget(xChoice_, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("y:"), this), 4, 0);
  grid->addWidget(yChoice_, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("x(t):"), this), 5, 0);
  grid->addWidget(trajectoryX_, 5, 1);
  grid->addWidget(final_, 6, 0);
  grid->addWidget(trajectories_, 6, 1);

  connect(start_, &QPushButton::clicked, this, &PlotFxRunWindow::Start);
  connect(stop_, &QPushButton::clicked, this, &PlotFxRunWindow::Stop);
  connect(file_, &QPushButton::clicked, this, [this] { ChooseProtocol(); });
  connect(final_, &QPushButton::clicked, this, [this] { PlotChosen(0); });
  connect(trajectories_, &QPushButton::clicked, this, [this] { PlotChosen(1); });

  // The points' trajectory files, under one random number drawn now.
  PlotFx::Grid points;
  if (analysis->MakeGrid(&points)) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    trajectoryFiles_ = PlotFx::TrajectoryFileNames(points.PointCount(), static_cast<unsigned>(std::rand()));
  }
  g_pfxOpenRun = this;
  g_pfxOpenAnalysis = analysis;
}

PlotFxRunWindow::~PlotFxRunWindow() {
  ClosePlots();
  analysis_->ReleaseResults();
  std::error_code ignored;
  for (const kvstring& f : trajectoryFiles_) std::filesystem::remove(platform::NativePath(f.ToUtf8()), ignored);
  if (g_pfxOpenRun == this) {
    g_pfxOpenRun = nullptr;
    g_pfxOpenAnalysis = nullptr;
  }
}

bool PlotFxRunWindow::ChooseProtocol() {
  char name[1024] = {};
  std::strncpy(name, protocolName_.c_str(), sizeof name - 1);
  kvstring description;
  LoadResString(description, kPfxTitleText);
  const std::string filter = description.str() + std::string(1, '\0') + "*.apr" + std::string(1, '\0') + std::string(1, '\0');
  OPENFILENAME ofn;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrDefExt = "apr";
  if (!GetSaveFileName(&ofn)) return false;
  protocolName_ = kvstring(name);
  protocol_->setChecked(true);
  return true;
}

void PlotFxRunWindow::Start() {
  if (running_ || !start_->isEnabled()) return;
  if (protocol_->isChecked() && protocolName_.IsEmpty() && !ChooseProtocol()) {
    protocol_->setChecked(false);
    return;
  }
  start_->setEnabled(false);
  stop_->setEnabled(true);
  protocol_->setEnabled(false);
  file_->setEnabled(false);
  abort_ = false;
  running_ = true;
  // Between points the window answers (Stop, the close box) and shows how far the run has come.
  result_ = analysis_->RunInteractive(
      protocol_->isChecked() ? protocolName_ : kvstring(), &abort_,
      [this](int percent) {
        progress_->setValue(percent);
        percent_->setText(QStringLiteral("%1%").arg(percent));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
      },
      trajectoryFiles_);
  running_ = false;
  stop_->setEnabled(false);
  if (result_) {
    progress_->setValue(100);
    percent_->setText(QStringLiteral("100%"));
  }
  final_->setEnabled(true);
  trajectories_->setEnabled(analysis_->LastTrajectoryRows() > 1);
  if (closeWhenDone_) {
    study::TakeDesk();
    close();
    return;
  }
  const std::string messages = study::TakeDesk();
  if (!messages.empty()) study::WarningBox(messages);
  QApplication::beep();
}

void PlotFxRunWindow::Stop() {
  stop_->setEnabled(false);
  abort_ = true;
}

HWND PlotFxRunWindow::PlotFinalResults() { return PlotFinalResultsOf(xChoice_->currentIndex(), {yChoice_->currentIndex()}); }

HWND PlotFxRunWindow::PlotTrajectories() {
  return PlotTrajectoriesOf(trajectoryX_->currentIndex() - 1, {yChoice_->currentIndex()});
}

HWND PlotFxRunWindow::PlotChosen(int kind) {
  if (!velto::monitors::ChoosePlottedCurves(analysis_, kind)) return nullptr;
  const velto::monitors::MonitorRequest& request = velto::monitors::SecondMonitorRequest();
  // Positions by full name in the analysis's lists: 0 the varied scalars, 3 the measured variables.
  const auto indexIn = [this](int list, const kvstring& name) {
    const std::vector<mvkPassport*> objects = ListedObjects(analysis_->GetParam(list));
    for (std::size_t i = 0; i < objects.size(); ++i)
      if (study::FullName(objects[i]) == name) return static_cast<int>(i);
    return -1;
  };
  std::vector<int> ys;
  for (const kvstring& name : request.names)
    if (const int y = indexIn(3, name); y >= 0) ys.push_back(y);
  if (kind == 0) return PlotFinalResultsOf(indexIn(0, request.xName), ys);
  // Trajectories: "time" (or no argument) is the time; else a measured variable.
  const bool time = request.xName.IsEmpty() || request.xName == kvstring("time");
  return PlotTrajectoriesOf(time ? -1 : indexIn(3, request.xName), ys);
}

HWND PlotFxRunWindow::PlotFinalResultsOf(int x, const std::vector<int>& ys) {
  std::vector<std::unique_ptr<Table>> curves;
  if (x >= 0)
    for (int y : ys)
      for (std::unique_ptr<Table>& curve : analysis_->BuildFinalResultTables(x, y))
        if (curve->GetRowCount() > 0) curves.push_back(std::move(curve));
  if (curves.empty()) {
    QApplication::beep();
    return nullptr;
  }
  return ShowInMonitor(curves, false);
}

HWND PlotFxRunWindow::PlotTrajectoriesOf(int x, const std::vector<int>& ys) {
  const PlotFx::Grid& grid = analysis_->LastGrid();
  const int c1 = static_cast<int>(grid.values1.size());
  const int c2 = grid.values2.empty() ? 1 : static_cast<int>(grid.values2.size());
  const int total = c1 * c2 * static_cast<int>(ys.size());
  HWND progress = nullptr;
  if (total > kPfxQuietCurves && kvShell)
    progress = kvShell->RunDialogParam("GRAPHPROGRESS", GraphProgressDialogProc, static_cast<LPARAM>(total));
  std::vector<std::unique_ptr<Table>> curves;
  bool cancelled = false;
  int done = 0;
  for (std::size_t k = 0; k < ys.size() && !cancelled; ++k)
    for (int i1 = 0; i1 < c1 && !cancelled; ++i1)
      for (int i2 = 0; i2 < c2; ++i2) {
        std::unique_ptr<Table> curve = analysis_->BuildTrajectoryTable(x, ys[k], i1, i2);
        if (curve->GetRowCount() > 0) curves.push_back(std::move(curve));
        ++done;
        if (!progress) continue;
        if (kvShell) kvShell->LocalRun(0);
        if (!IsWindow(progress)) {
          cancelled = true;
          break;
        }
        if (HWND bar = GetDlgItem(progress, 100)) SendMessage(bar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
      }
  if (progress && IsWindow(progress)) DestroyWindow(progress);
  if (curves.empty()) {
    QApplication::beep();
    return nullptr;
  }
  return ShowInMonitor(curves, true);
}

HWND PlotFxRunWindow::ShowInMonitor(const std::vector<std::unique_ptr<Table>>& curves, bool interpolate) {
  // The curves share the monitor's x column: the x values of the first curve that every curve has (or,
  // for courses, spans).
  const Table& first = *curves.front();
  const int n = static_cast<int>(curves.size());
  Table joined(n + 1, 0, false);
  joined.SetName(0, first.GetName(0));
  if (const saUnits* u = first.GetColumnUnits(0)) joined.SetsaUnits(0, *u);
  for (int c = 0; c < n; ++c) {
    joined.SetName(c + 1, curves[static_cast<std::size_t>(c)]->GetName(1));
    if (const saUnits* u = curves[static_cast<std::size_t>(c)]->GetColumnUnits(1)) joined.SetsaUnits(c + 1, *u);
  }
  std::vector<double> row(static_cast<std::size_t>(n + 1));
  for (int r = 0; r < first.GetRowCount(); ++r) {
    row[0] = first.GetCElement(0, r);
    bool everywhere = true;
    for (int c = 0; c < n && everywhere; ++c) {
      const Table& t = *curves[static_cast<std::size_t>(c)];
      everywhere = false;
      for (int k = 0; k < t.GetRowCount() && !everywhere; ++k) {
        const double a = t.GetCElement(0, k);
        if (a == row[0]) {
          row[static_cast<std::size_t>(c + 1)] = t.GetCElement(1, k);
          everywhere = true;
        } else if (interpolate && k + 1 < t.GetRowCount() && a < row[0] && row[0] < t.GetCElement(0, k + 1)) {
          // Between two recorded steps of a course whose x grows there: the straight line between them.
          const double b = t.GetCElement(0, k + 1), f = (row[0] - a) / (b - a);
          row[static_cast<std::size_t>(c + 1)] = t.GetCElement(1, k) + f * (t.GetCElement(1, k + 1) - t.GetCElement(1, k));
          everywhere = true;
        }
      }
    }
    if (everywhere) joined.AddRow(row.data());
  }
  if (joined.GetRowCount() == 0) return nullptr;
  using velto::monitors::monitor;
  velto::monitors::MonitorRequest request;
  request.title = kvstring(study::ToUtf8(study::Res(kPfxFinalTitleText)));
  const bool saved = monitor::CreatingByCode();
  monitor::CreatingByCode() = true;
  HWND hwnd = velto::monitors::CreateMonitorFromRequest(request);
  monitor::CreatingByCode() = saved;
  monitor* m = monitor::Of(hwnd);
  if (!m) return nullptr;
  m->ShowTable(joined);
  plotWindows_.push_back(hwnd);
  return hwnd;
}

void PlotFxRunWindow::ClosePlots() {
  for (HWND w : plotWindows_)
    if (IsWindow(w) && kvShell && kvShell->GetClient())
      SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
  plotWindows_.clear();
}

void PlotFxRunWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run ends before its next point; the window closes afterwards.
    abort_ = true;
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  ClosePlots();
  QDialog::closeEvent(event);
}

INT_PTR GraphProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      if (HWND bar = GetDlgItem(dialog, 100)) SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(lParam)));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

mvkPassport* FindPlotObject(const kvstring& name) {
  if (!g_pfxOpenAnalysis) return nullptr;
  for (int list : {0, 3})
    for (mvkPassport* o : ListedObjects(g_pfxOpenAnalysis->GetParam(list)))
      if (study::FullName(o) == name) return o;
  if (!name.IsEmpty() && name != kvstring("time")) return nullptr;
  project* p = GetCurrentProject();
  return p && p->GetRoot() ? p->GetRoot()->FindChild("time") : nullptr;
}

bool IsPlotFxWindow(HWND window) {
  if (!g_pfxOpenRun) return false;
  const std::vector<HWND>& plots = g_pfxOpenRun->PlotWindows();
  return std::find(plots.begin(), plots.end(), window) != plots.end();
}

void InstallPlotFxWindows() {
  velto::studies::SetPlotFxEditor([](PlotFx* analysis) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool accepted = false;
    {
      PlotFxDialog dialog(host, analysis);
      accepted = RunModalDialog(dialog) == QDialog::Accepted;
    }
    delete host;
    return accepted;
  });
  velto::studies::SetPlotFxRunWindow([](PlotFx* analysis) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool result = false;
    {
      PlotFxRunWindow window(host, analysis);
      RunModalDialog(window);
      result = window.LastResult();
    }
    delete host;
    return result;
  });
}

}  // namespace velto::iface
