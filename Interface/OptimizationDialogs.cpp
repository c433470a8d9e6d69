#include "Interface/OptimizationDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/StudyPlot.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "expressions/Table.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "platform/WinFileDialog.h"
#include "platform/WinUser.h"
#include "plots/TableViewer.h"
#include "studies/StudyValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QCloseEvent>
#include <QtGui/QRegExpValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velto::iface {

namespace {

using study::ToUtf8;

QString OptTr(const char* utf8) { return QCoreApplication::translate("OptimizationDialog", utf8); }

// The filter of the tree in each mode: scalars (kind 121) or values that change in a run (16).
constexpr int kOptScalarFilter = 121;
constexpr int kOptVariableFilter = 16;

// Whether an object may be the criterion: a sensor (115), or a variable that is not constant.
bool OptCriterionFits(mvkPassport* obj) {
  if (!obj) return false;
  if (velto::model::IsCompatibleType(115, obj)) return true;
  return velto::model::IsCompatibleType(kOptVariableFilter, obj) && !obj->IsConstant();
}

}  // namespace

// ===== The editor =====

OptimizationDialog::OptimizationDialog(QWidget* parent, OptimizeF1* command) : QDialog(parent), command_object_(command) {
  setObjectName(QStringLiteral("OptimizeF1"));
  setWindowTitle(OptTr("Настройка  покоординатной оптимизации "));
  if (project* p = GetCurrentProject()) p->Renumber(true);
  own_number_ = command->GetNumber();

  const auto digits = new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{0,9}")), this);
  name_ = new QLineEdit(this);
  command_ = new QLineEdit(this);
  commandsButton_ = new QPushButton(OptTr("С"), this);
  commandsButton_->setToolTip(study::Res(221));
  limit_ = new QLineEdit(this);
  limit_->setValidator(digits);
  paramMode_ = new QCheckBox(OptTr("Формирование"), this);
  criterionMode_ = new QCheckBox(OptTr("Формирование"), this);
  criterion_ = new QListWidget(this);
  minimum_ = new QRadioButton(OptTr("минимум"), this);
  maximum_ = new QRadioButton(OptTr("максимум"), this);
  params_ = study::RowList(this, {study::Res(217), study::Res(263), study::Res(264), study::Res(265)}, false);
  delete_ = new QPushButton(OptTr("Удалить"), this);
  halvings_ = new QLineEdit(this);
  halvings_->setValidator(digits);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(OptTr("Объекты проекта"));
  add_ = new QPushButton(OptTr("Добавить->"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ShowHelpOnF1(this, "::/Optimization1_p0.htm");
  cancel_ = new QPushButton(OptTr("Отмена"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(OptTr("Имя команды:"), this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(OptTr("Что делать:"), this), 1, 0);
  grid->addWidget(command_, 1, 1);
  grid->addWidget(commandsButton_, 1, 2);
  grid->addWidget(new QLabel(OptTr("Ограничение на количество конфигураций:"), this), 2, 0);
  grid->addWidget(limit_, 2, 1);
  auto* right = new QVBoxLayout;
  study::AddListGroup(right, OptTr("Оптимизируемые параметры "), paramMode_, params_, nullptr);
  auto* paramFoot = new QHBoxLayout;
  paramFoot->addWidget(delete_);
  paramFoot->addWidget(new QLabel(OptTr("Количество операций по дроблению шага:"), this));
  paramFoot->addWidget(halvings_);
  right->addLayout(paramFoot);
  study::AddListGroup(right, OptTr("Критерий:"), criterionMode_, criterion_, nullptr);
  auto* kind = new QHBoxLayout;
  kind->addWidget(new QLabel(OptTr("Тип критерия:"), this));
  kind->addWidget(minimum_);
  kind->addWidget(maximum_);
  right->addLayout(kind);
  grid->addLayout(study::Stack({tree_, add_}), 3, 0, 1, 2);
  grid->addLayout(right, 3, 2, 1, 2);
  grid->addLayout(study::ButtonRow({study::RemarkButton(this, command), ok_, cancel_}), 4, 0, 1, 4);

  // The command's present state.
  const OptimizeF1::EditRecord record = command->ReadEdit();
  name_->setText(study::ToQt(record.name));
  command_->setText(study::ToQt(record.command));
  for (const OptimizeF1::EditRow& row : record.rows) AddRow(row);
  SetCriterion(record.criterion);
  (record.maximum ? maximum_ : minimum_)->setChecked(true);
  halvings_->setText(study::ToQt(record.halvings));
  limit_->setText(study::ToQt(record.limit));

  connect(paramMode_, &QCheckBox::clicked, this, [this] { SetParameterMode(true); });
  connect(criterionMode_, &QCheckBox::clicked, this, [this] { SetParameterMode(false); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(delete_, &QPushButton::clicked, this, &OptimizationDialog::DeleteSelectedParameters);
  connect(commandsButton_, &QPushButton::clicked, this, &OptimizationDialog::ListCommands);
  connect(ok_, &QPushButton::clicked, this, &OptimizationDialog::PressOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The value columns are edited in place; the name is not.
  connect(params_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column > 0) params_->editItem(item, column);
  });
  SetParameterMode(true);
  resize(860, 560);
}

void OptimizationDialog::SetParameterMode(bool parameters) {
  paramMode_->setChecked(parameters);
  criterionMode_->setChecked(!parameters);
  params_->setEnabled(parameters);
  delete_->setEnabled(parameters);
  halvings_->setEnabled(parameters);
  criterion_->setEnabled(!parameters);
  minimum_->setEnabled(!parameters);
  maximum_->setEnabled(!parameters);
  FillTree();
}

void OptimizationDialog::FillTree() {
  tree_->clear();
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  // Scalars: only those before the command in project order; the criterion: any variable.
  if (paramMode_->isChecked())
    study::FillObjectTree(tree_, p->GetRoot(), kOptScalarFilter, own_number_);
  else
    study::FillObjectTree(tree_, p->GetRoot(), kOptVariableFilter, -1);
}

bool OptimizationDialog::SelectInTree(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

void OptimizationDialog::AddRow(const OptimizeF1::EditRow& row) {
  if (study::Listed(params_, row.scalar)) return;
  auto* item = new QTreeWidgetItem(params_);
  item->setText(0, study::ToQt(study::FullName(row.scalar)));
  item->setData(0, study::kObjectRole, study::Handle(row.scalar));
  item->setText(1, study::ToQt(row.lower));
  item->setText(2, study::ToQt(row.upper));
  item->setText(3, study::ToQt(row.step));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void OptimizationDialog::SetCriterion(mvkPassport* variable) {
  criterion_->clear();
  if (!variable) return;
  auto* item = new QListWidgetItem(study::ToQt(study::FullName(variable)), criterion_);
  item->setData(study::kObjectRole, study::Handle(variable));
}

bool OptimizationDialog::AddSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* obj = study::ObjectOf(item);
  if (!obj || item->childCount() > 0) return true;
  if (paramMode_->isChecked()) {
    OptimizeF1::EditRow row;
    if (!OptimizeF1::NewRow(obj, &row)) {
      Warn();
      return false;
    }
    AddRow(row);
    return true;
  }
  if (!OptCriterionFits(obj)) return false;
  SetCriterion(obj);
  return true;
}

bool OptimizationDialog::PickCommand(mvkPassport* command) {
  if (!command) return false;
  if (!command_object_->CheckPickedCommand(command)) {
    Warn();
    return false;
  }
  command_->setText(study::ToQt(command->GetName()));
  return true;
}

void OptimizationDialog::ListCommands() {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  QMenu menu(this);
  std::list<mvkPassport*> commands;
  velto::model::ListObjects(commands, p->GetRoot(), 0, 301, -1, nullptr, 0);
  for (mvkPassport* c : commands) {
    if (!c || c->GetType(false) != 301) continue;
    QAction* a = menu.addAction(study::ToQt(c->GetName()));
    a->setData(study::Handle(c));
  }
  if (QAction* chosen = menu.exec(QCursor::pos()))
    PickCommand(reinterpret_cast<mvkPassport*>(chosen->data().value<qulonglong>()));
}

void OptimizationDialog::DeleteSelectedParameters() { qDeleteAll(params_->selectedItems()); }

void OptimizationDialog::Warn() { study::Warn(study::TakeDesk(), warnings_); }

void OptimizationDialog::PressOK() {
  OptimizeF1::EditRecord record;
  record.name = study::ToUtf8(name_->text());
  record.command = study::ToUtf8(command_->text());
  for (int i = 0; i < params_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = params_->topLevelItem(i);
    record.rows.push_back({study::ObjectOf(item), study::ToUtf8(item->text(1)), study::ToUtf8(item->text(2)), study::ToUtf8(item->text(3))});
  }
  record.criterion = criterion_->count() > 0 ? study::ObjectOf(criterion_->item(0)) : nullptr;
  record.maximum = !minimum_->isChecked();
  record.halvings = study::ToUtf8(halvings_->text());
  record.limit = study::ToUtf8(limit_->text());
  bool changed = false;
  if (!command_object_->ApplyEdit(record, &changed)) {
    Warn();
    return;
  }
  accept();
}

// ===== The run window =====

OptimizationRunWindow::OptimizationRunWindow(QWidget* parent, OptimizeCoord* command)
    : QDialog(parent), command_(command) {
  setObjectName(QStringLiteral("OptimizeF1Run"));
  setWindowTitle(OptTr("Покоординатная оптимизация"));
  start_ = new QPushButton(OptTr("Запустить расчет"), this);
  start_->setDefault(true);
  stop_ = new QPushButton(OptTr("Завершить расчет"), this);
  stop_->setEnabled(false);
  protocol_ = new QCheckBox(OptTr("Вывод промежуточных результатов в протокол"), this);
  fileButton_ = new QPushButton(OptTr("файл"), this);
  list_ = new QListWidget(this);
  all_ = new QCheckBox(OptTr("Все параметры"), this);
  table_ = new QPushButton(OptTr("Таблица"), this);
  plot_ = new study::TablePlot(this);
  plot_->OfferPictures(study::FullName(command_).ToUtf8());

  auto* grid = new QGridLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(start_);
  top->addWidget(stop_);
  top->addWidget(protocol_);
  top->addWidget(fileButton_);
  top->addStretch();
  grid->addLayout(top, 0, 0, 1, 2);
  grid->addWidget(list_, 1, 0, 2, 1);
  auto* head = new QHBoxLayout;
  head->addWidget(all_);
  head->addStretch();
  head->addWidget(table_);
  grid->addLayout(head, 1, 1);
  grid->addWidget(plot_, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);

  // The criterion, then the varied scalars: one curve each, and all of them together.
  curves_.push_back(command->GetParam(1));
  for (mvkPassport* v : ListedObjects(command->GetParam(2))) curves_.push_back(v);
  const int n = static_cast<int>(curves_.size()) - 1;
  const auto columnOf = [this](mvkPassport* obj) { return study::FullName(obj); };
  for (int i = 0; i <= n; ++i) {
    auto table = std::make_unique<Table>(2, 0, false);
    table->SetName(0, kvstring("N"));
    table->SetName(1, columnOf(curves_[static_cast<std::size_t>(i)]));
    diagrams_.push_back(std::move(table));
  }
  auto all = std::make_unique<Table>(n + 2, 0, false);
  all->SetName(0, kvstring("N"));
  for (int i = 0; i <= n; ++i) all->SetName(i + 1, columnOf(curves_[static_cast<std::size_t>(i)]));
  diagrams_.push_back(std::move(all));

  auto* row0 = new QListWidgetItem(study::ToQt(study::FullName(curves_[0])) + "(" + study::Res(269) + ")", list_);
  row0->setData(study::kObjectRole, study::Handle(curves_[0]));
  for (int i = 1; i <= n; ++i) {
    auto* item = new QListWidgetItem(study::ToQt(study::FullName(curves_[static_cast<std::size_t>(i)])), list_);
    item->setData(study::kObjectRole, study::Handle(curves_[static_cast<std::size_t>(i)]));
  }

  connect(start_, &QPushButton::clicked, this, &OptimizationRunWindow::Start);
  connect(stop_, &QPushButton::clicked, this, &OptimizationRunWindow::Stop);
  connect(fileButton_, &QPushButton::clicked, this, &OptimizationRunWindow::ChooseProtocol);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) SelectRow(row);
  });
  connect(all_, &QCheckBox::clicked, this, [this](bool on) { ShowAll(on); });
  connect(table_, &QPushButton::clicked, this, &OptimizationRunWindow::OpenTable);
  list_->setCurrentRow(0);
  resize(820, 480);
}

// The tables close a viewer still open on them as they go.
OptimizationRunWindow::~OptimizationRunWindow() = default;

void OptimizationRunWindow::SelectRow(int row) {
  if (row < 0 || row + 1 >= DiagramCount()) return;
  all_->setChecked(false);
  current_ = row;
  plot_->Show(diagrams_[static_cast<std::size_t>(row)].get());
}

void OptimizationRunWindow::ShowAll(bool all) {
  all_->setChecked(all);
  if (all) {
    current_ = DiagramCount() - 1;
    plot_->Show(diagrams_.back().get());
    return;
  }
  SelectRow(std::max(0, list_->currentRow()));
}

void OptimizationRunWindow::OpenTable() {
  kvstring title;
  LoadResString(title, 266);
  new velto::plots::TableViewer(GetActiveWindow(), diagrams_.back().get(),
                                title.ToUtf8() + " " + study::FullName(command_).ToUtf8(), false);
}

void OptimizationRunWindow::ChooseProtocol() {
  char name[1024] = {};
  std::strncpy(name, kvstring::FromUtf8(protocolFile_).c_str(), sizeof name - 1);
  kvstring description;
  LoadResString(description, 266);
  const std::string filter = description.str() + std::string(1, '\0') + "*.opr" + std::string(2, '\0');
  OPENFILENAME ofn;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrDefExt = "opr";
  if (!GetSaveFileName(&ofn)) return;
  protocolFile_ = kvstring(name).ToUtf8();
  protocol_->setChecked(true);
}

void OptimizationRunWindow::AddPoint(double f, const std::vector<double>& x) {
  if (diagrams_.empty()) return;
  const double N = diagrams_[0]->GetRowCount();
  std::vector<double> y(curves_.size());
  y[0] = ToCurrentUnits(velto::studies::DimensionOf(curves_[0]), f);
  for (std::size_t i = 1; i < curves_.size() && i - 1 < x.size(); ++i)
    y[i] = ToCurrentUnits(velto::studies::DimensionOf(curves_[i]), x[i - 1]);
  std::vector<double> all{N};
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double row[2] = {N, y[i]};
    diagrams_[i]->AddRow(row);
    all.push_back(y[i]);
  }
  diagrams_.back()->AddRow(all.data());
  plot_->update();
  if (pointWatch_) pointWatch_();
}

void OptimizationRunWindow::Start() {
  if (running_ || started_) return;
  manager* m = GetCurrentManager();
  if (!m || !m->AcceptStudyValues(false)) return;
  if (protocol_->isChecked() && protocolFile_.empty()) {
    ChooseProtocol();
    if (protocolFile_.empty()) {
      protocol_->setChecked(false);
      return;
    }
  }
  OptimizeCoord::SetProtocolFile(protocol_->isChecked() ? kvstring::FromUtf8(protocolFile_) : kvstring());
  started_ = true;
  running_ = true;
  start_->setEnabled(false);
  protocol_->setEnabled(false);
  fileButton_->setEnabled(false);
  stop_->setEnabled(true);
  result_ = command_->Search([this](double f, const std::vector<double>& x) { AddPoint(f, x); },
                             [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  running_ = false;
  OptimizeCoord::SetProtocolFile(kvstring());
  stop_->setEnabled(false);
  MessageBeep(0);
  if (closeWhenDone_) {
    result_ = false;
    done(QDialog::Rejected);
  }
}

void OptimizationRunWindow::Stop() {
  if (!running_) return;
  OptimizeCoord::StopRequested() = true;
  GetInfoDesk()->Add(5200, 69, study::FullName(command_));
  stop_->setEnabled(false);
}

void OptimizationRunWindow::closeEvent(QCloseEvent* event) {
  OptimizeCoord::StopRequested() = true;
  if (running_) {
    // The search ends at its next test of the stop request; the window closes then.
    closeWhenDone_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void InstallOptimizationWindows() {
  velto::studies::SetOptimizationEditor([](OptimizeF1* command) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool accepted = false;
    {
      OptimizationDialog dialog(host, command);
      accepted = RunModalDialog(dialog) == QDialog::Accepted;
    }
    delete host;
    return accepted;
  });
  velto::studies::SetOptimizationRunWindow([](OptimizeF1* command) {
    auto* search = dynamic_cast<OptimizeCoord*>(command);
    if (!search) return false;
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool result = false;
    {
      OptimizationRunWindow window(host, search);
      RunModalDialog(window);
      result = window.Result();
    }
    delete host;
    return result;
  });
}

}  // namespace velto::iface
