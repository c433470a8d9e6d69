#include "Interface/BoundaryTaskDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinUser.h"
#include "studies/StudyValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

namespace {

QString BvtTr(const char* utf8) { return QCoreApplication::translate("BoundaryTaskRunWindow", utf8); }

// A target as the list shows it: its name, or the defining text of an unnamed value.
std::string BvtTargetText(mvkPassport* obj) {
  if (!obj) return {};
  if (obj->GetNameIndex() != -1) return study::FullName(obj).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(obj)) return study::ToQt(value->GetText()).trimmed().toStdString();
  return {};
}

void BvtRow(QTreeWidget* list, mvkPassport* obj, const std::vector<std::string>& texts) {
  auto* item = new QTreeWidgetItem(list);
  item->setText(0, study::ToQt(study::FullName(obj)));
  item->setData(0, study::kObjectRole, study::Handle(obj));
  for (std::size_t i = 0; i < texts.size(); ++i) item->setText(static_cast<int>(i + 1), study::ToQt(texts[i]));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

}  // namespace

// ===== The editor =====

BoundaryTaskDialog::BoundaryTaskDialog(QWidget* parent, BoundaryTask* task) : QDialog(parent), task_(task) {
  setObjectName(QStringLiteral("BoundaryTask"));
  setWindowTitle(BvtTr("Настройка краевой задача"));
  if (project* p = GetCurrentProject()) p->Renumber(true);
  name_ = new QLineEdit(this);
  command_ = new QLineEdit(this);
  const char* labels[4] = {"Абсолютная погрешность", "Относительная погрешность", "Количество итераций",
                           "Количество случайных точек"};
  random_ = new QCheckBox(BvtTr("Формирование начальных приближений"), this);
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(BvtTr("Объекты проекта"));
  add_ = new QPushButton(BvtTr("Добавить->"), this);
  varied_ = study::RowList(this, {study::Res(217), study::Res(263), study::Res(264)}, true);
  conditions_ = study::RowList(this, {study::Res(303), study::Res(316)}, true);
  deleteVaried_ = new QPushButton(BvtTr("Удалить"), this);
  deleteConditions_ = new QPushButton(BvtTr("Удалить"), this);
  restrictions_ = new QPushButton(BvtTr("Ограничения"), this);
  for (auto& m : modes_) m = new QRadioButton(BvtTr("Формирование"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ShowHelpOnF1(this, "::/boundproblem1_p0.htm");
  cancel_ = new QPushButton(BvtTr("Отмена"), this);

  auto* grid = new QGridLayout(this);
  auto* head = new QGridLayout;
  head->addWidget(new QLabel(BvtTr("Имя:"), this), 0, 0);
  head->addWidget(name_, 0, 1);
  head->addWidget(new QLabel(BvtTr("Команда:"), this), 1, 0);
  head->addWidget(command_, 1, 1);
  for (int i = 0; i < 4; ++i) {
    fields_[i] = new QLineEdit(this);
    head->addWidget(new QLabel(BvtTr(labels[i]), this), 2 + i, 0);
    head->addWidget(fields_[i], 2 + i, 1);
  }
  head->addWidget(random_, 6, 0, 1, 2);
  grid->addLayout(head, 0, 0, 1, 2);
  auto* right = new QVBoxLayout;
  study::AddListGroup(right, BvtTr("Варьируемые параметры"), modes_[0], varied_, deleteVaried_);
  study::AddListGroup(right, BvtTr("Условия"), modes_[1], conditions_, deleteConditions_);
  right->addWidget(restrictions_);
  grid->addLayout(study::Stack({tree_, add_}), 1, 0);
  grid->addLayout(right, 1, 1);
  grid->addLayout(study::ButtonRow({study::RemarkButton(this, task), ok_, cancel_}), 2, 0, 1, 2);

  // The task's present state.
  const BoundaryTask::EditRecord record = task->ReadEdit();
  record_ = record;
  name_->setText(study::ToQt(record.name));
  command_->setText(study::ToQt(record.command));
  const std::string* texts[4] = {&record.absError, &record.relError, &record.iterations, &record.randPoints};
  for (int i = 0; i < 4; ++i) fields_[i]->setText(study::ToQt(*texts[i]));
  random_->setChecked(record.random);
  fields_[3]->setEnabled(record.random);
  for (const auto& row : record.varied) BvtRow(varied_, row.scalar, {row.lower, row.upper});
  for (const auto& row : record.conditions) BvtRow(conditions_, row.variable, {row.target});

  connect(random_, &QCheckBox::toggled, fields_[3], &QWidget::setEnabled);
  connect(modes_[0], &QRadioButton::clicked, this, [this] { SetVariedMode(true); });
  connect(modes_[1], &QRadioButton::clicked, this, [this] { SetVariedMode(false); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(deleteVaried_, &QPushButton::clicked, this, [this] { qDeleteAll(varied_->selectedItems()); });
  connect(deleteConditions_, &QPushButton::clicked, this, [this] { qDeleteAll(conditions_->selectedItems()); });
  connect(restrictions_, &QPushButton::clicked, this, &BoundaryTaskDialog::OpenRestrictions);
  connect(ok_, &QPushButton::clicked, this, &BoundaryTaskDialog::PressOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  SetVariedMode(true);
  resize(900, 600);
}

void BoundaryTaskDialog::SetVariedMode(bool varied) {
  variedMode_ = varied;
  modes_[0]->setChecked(varied);
  modes_[1]->setChecked(!varied);
  varied_->setEnabled(varied);
  deleteVaried_->setEnabled(varied);
  random_->setEnabled(varied);
  fields_[3]->setEnabled(varied && random_->isChecked());
  conditions_->setEnabled(!varied);
  deleteConditions_->setEnabled(!varied);
  restrictions_->setEnabled(!varied);
  FillTree();
}

void BoundaryTaskDialog::FillTree() {
  tree_->clear();
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  // Scalars for the varied parameters; values that a run gives for the conditions.
  study::FillObjectTree(tree_, p->GetRoot(), variedMode_ ? 121 : 16, -1);
}

bool BoundaryTaskDialog::SelectInTree(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

bool BoundaryTaskDialog::AddSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* obj = study::ObjectOf(item);
  if (!obj || item->childCount() > 0) return true;
  if (variedMode_) {
    if (study::Listed(varied_, obj)) return true;
    BoundaryTask::VariedRow row;
    if (!BoundaryTask::NewVariedRow(obj, &row)) {
      Warn();
      return false;
    }
    BvtRow(varied_, row.scalar, {row.lower, row.upper});
    return true;
  }
  if (study::Listed(conditions_, obj)) return true;
  BoundaryTask::ConditionRow row;
  if (!BoundaryTask::NewConditionRow(obj, &row)) {
    Warn();
    return false;
  }
  BvtRow(conditions_, row.variable, {row.target});
  return true;
}

void BoundaryTaskDialog::Warn() { study::Warn(study::TakeDesk(), warnings_); }

void BoundaryTaskDialog::PressOK() {
  BoundaryTask::EditRecord record;
  record.name = study::ToUtf8(name_->text());
  record.command = study::ToUtf8(command_->text());
  record.absError = study::ToUtf8(fields_[0]->text());
  record.relError = study::ToUtf8(fields_[1]->text());
  record.iterations = study::ToUtf8(fields_[2]->text());
  record.randPoints = study::ToUtf8(fields_[3]->text());
  record.random = random_->isChecked();
  record.logical = record_.logical;
  record.restrictions = record_.restrictions;
  for (int i = 0; i < varied_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = varied_->topLevelItem(i);
    record.varied.push_back({study::ObjectOf(item), study::ToUtf8(item->text(1)), study::ToUtf8(item->text(2))});
  }
  for (int i = 0; i < conditions_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = conditions_->topLevelItem(i);
    record.conditions.push_back({study::ObjectOf(item), study::ToUtf8(item->text(1))});
  }
  bool changed = false;
  int field = 0;
  if (!task_->ApplyEdit(record, &changed, &field)) {
    Warn();
    if (field > 0) fields_[field - 1]->setFocus();
    return;
  }
  accept();
}

void BoundaryTaskDialog::OpenRestrictions() {
  BoundaryTaskRestrictionDialog dialog(this, &record_);
  RunModalDialog(dialog);
}

BoundaryTaskRestrictionDialog::BoundaryTaskRestrictionDialog(QWidget* parent, BoundaryTask::EditRecord* record)
    : QDialog(parent), record_(record) {
  setObjectName(QStringLiteral("BoundaryTaskRestriction"));
  setWindowTitle(BvtTr("Ограничения краевой задачи"));
  logical_ = new QLineEdit(this);
  logical_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(BvtTr("Объекты проекта"));
  auto* add = new QPushButton(BvtTr("Добавить->"), this);
  list_ = study::RowList(this, {study::Res(329), study::Res(263), study::Res(264)}, true);
  auto* remove = new QPushButton(BvtTr("Удалить"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(BvtTr("Отмена"), this);
  ShowHelpOnF1(this, "::/boundproblem1_p0.htm");
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(BvtTr("Логические условия:"), this), 0, 0);
  grid->addWidget(logical_, 0, 1);
  grid->addLayout(study::Stack({tree_, add}), 1, 0);
  grid->addLayout(study::Stack({list_, remove}), 1, 1);
  grid->addLayout(study::ButtonRow({ok, cancel}), 2, 0, 1, 2);
  logical_->setText(study::ToQt(record->logical));
  for (const auto& row : record->restrictions) BvtRow(list_, row.variable, {row.lower, row.upper});
  if (project* p = GetCurrentProject(); p && p->GetRoot()) study::FillObjectTree(tree_, p->GetRoot(), 16, -1);
  connect(add, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(list_->selectedItems()); });
  connect(ok, &QPushButton::clicked, this, &BoundaryTaskRestrictionDialog::PressOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(760, 480);
}

bool BoundaryTaskRestrictionDialog::SelectInTree(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

bool BoundaryTaskRestrictionDialog::AddSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* obj = study::ObjectOf(item);
  if (!obj || item->childCount() > 0) return true;
  // Several restrictions on one variable are allowed: they form a group.
  BoundaryTask::RestrictionRow row;
  if (!BoundaryTask::NewRestrictionRow(obj, &row)) return false;
  BvtRow(list_, row.variable, {row.lower, row.upper});
  return true;
}

void BoundaryTaskRestrictionDialog::PressOK() {
  record_->logical = study::ToUtf8(logical_->text());
  record_->restrictions.clear();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    record_->restrictions.push_back({study::ObjectOf(item), study::ToUtf8(item->text(1)), study::ToUtf8(item->text(2))});
  }
  accept();
}

// ===== The run window =====

BoundaryTaskRunWindow::BoundaryTaskRunWindow(QWidget* parent, BoundaryTask* task)
    : StudyRunWindow(parent, task, 299, 297), task_(task) {
  setObjectName(QStringLiteral("BoundaryTaskRun"));
  setWindowTitle(BvtTr("Краевая задача"));
  const std::vector<mvkPassport*> conditions = ListedObjects(task->GetParam(1));
  targets_ = ListedObjects(task->GetParam(2));
  const std::vector<mvkPassport*> varied = ListedObjects(task->GetParam(0));
  std::vector<mvkPassport*> groups;
  const std::vector<mvkPassport*> restrictions = task->Restrictions();
  for (const std::vector<int>& g : task->Groups())
    groups.push_back(dynamic_cast<mvkRestriction*>(restrictions[static_cast<std::size_t>(g.front())])->Variable());
  AddList(BvtTr("Условия"), {study::Res(303), study::Res(316), study::Res(317)}, conditions, 2);
  AddList(BvtTr("Варьируемые параметры"), {study::Res(308), study::Res(317)}, varied, 1);
  AddList(BvtTr("Ограничения"), {study::Res(329), study::Res(317)}, groups, 1);
  // The targets are edited in place; the current values wait for the first row.
  QTreeWidget* list = List(0);
  for (std::size_t j = 0; j < conditions.size(); ++j) {
    QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(j));
    targetTexts_.push_back(j < targets_.size() ? BvtTargetText(targets_[j]) : std::string());
    item->setText(1, study::ToQt(targetTexts_.back()));
    item->setText(2, study::Res(27));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(list, &QTreeWidget::itemClicked, list, [list](QTreeWidgetItem* item, int column) {
    if (column == 1) list->editItem(item, column);
  });
  for (std::size_t i = 0; i < varied.size(); ++i) {
    double x = 0;
    if (velto::studies::ValueOf(varied[i], &x)) List(1)->topLevelItem(static_cast<int>(i))->setText(1, study::ValueText(varied[i], x));
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    double x = 0;
    if (velto::studies::ValueOf(groups[g], &x)) List(2)->topLevelItem(static_cast<int>(g))->setText(1, study::ValueText(groups[g], x));
  }
  Finish();
}

int BoundaryTaskRunWindow::RowCount() const { return static_cast<int>(task_->ErrorRows().size()); }

double BoundaryTaskRunWindow::Criterion(int row) const { return task_->ErrorRows()[static_cast<std::size_t>(row)][0]; }

double BoundaryTaskRunWindow::Value(int list, int i, int row) const {
  const auto r = static_cast<std::size_t>(row), k = static_cast<std::size_t>(i);
  const std::vector<double>& values = list == 0   ? task_->ErrorRows()[r]
                                      : list == 1 ? task_->VariedRows()[r]
                                                  : task_->GroupRows()[r];
  const std::size_t at = list == 0 ? k + 1 : k;
  return at < values.size() ? values[at] : 0.0;
}

bool BoundaryTaskRunWindow::ReadTargets(std::vector<double>* targets) {
  project* p = GetCurrentProject();
  mvkPassport* root = p ? p->GetRoot() : nullptr;
  InfoDesk* desk = GetInfoDesk();
  QTreeWidget* list = List(0);
  for (int j = 0; j < list->topLevelItemCount(); ++j) {
    const std::string text = list->topLevelItem(j)->text(1).trimmed().toStdString();
    const auto k = static_cast<std::size_t>(j);
    double v = 0;
    bool ok = false;
    if (k < targets_.size() && text == targetTexts_[k]) {
      ok = velto::studies::ValueOf(targets_[k], &v);
    } else if (mvkPassport* named = root && !text.empty() ? root->FindChild(kvstring::FromUtf8(text)) : nullptr) {
      ok = velto::studies::ValueOf(named, &v);
    } else if (mvkPassport* made = root ? velto::model::FindOrMakeScalar(text, root) : nullptr) {
      // A value read from the text for this solution only: it leaves the project again at once.
      std::vector<mvkPassport*> added;
      if (mvkPassport* number = made->GetParameterCount() > 0 ? made->GetParameterRaw(0) : nullptr;
          number && number->IsIndirect() && number->HasUsers() <= 1) {
        p->InsertBefore(task_, number);
        added.push_back(number);
      }
      p->InsertBefore(task_, made);
      added.push_back(made);
      // Computed at once: a value new to the project has nothing cached in the research state.
      auto* variable = dynamic_cast<mvkBaseVariable*>(made);
      ok = variable && variable->calc_value(&v);
      for (auto it = added.rbegin(); it != added.rend(); ++it) p->Remove(*it);
      p->Renumber(true);
    }
    if (!ok) {
      desk->AddMessage(5400, 7);
      study::Warn(study::TakeDesk(), warnings_);
      return false;
    }
    targets->push_back(v);
  }
  return true;
}

void BoundaryTaskRunWindow::Start() {
  if (Running()) return;
  manager* m = GetCurrentManager();
  if (m && !m->AcceptStudyValues(false)) return;
  std::vector<double> targets;
  if (!ReadTargets(&targets)) return;
  BoundaryTask::StopRequested() = false;
  RunSolution(
      [this, &targets] {
        return task_->Run(&targets, [this](int row) { ShowRunRow(row); }, [this] { PumpRun(); });
      },
      true);
}

void BoundaryTaskRunWindow::Stop() {
  if (!Running()) return;
  BoundaryTask::StopRequested() = true;
  StopButton()->setEnabled(false);
  setEnabled(false);
  GetInfoDesk()->Add(5200, 34, study::FullName(task_));
}

void InstallBoundaryTaskWindows() {
  velto::studies::SetBoundaryTaskEditor([](BoundaryTask* task) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool accepted = false;
    {
      BoundaryTaskDialog dialog(host, task);
      accepted = RunModalDialog(dialog) == QDialog::Accepted;
    }
    delete host;
    return accepted;
  });
  velto::studies::SetBoundaryTaskRunWindow([](BoundaryTask* task) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool result = false;
    {
      BoundaryTaskRunWindow window(host, task);
      RunModalDialog(window);
      result = window.Result();
    }
    delete host;
    return result;
  });
}

}  // namespace velto::iface
