#include "Interface/IdentificationDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "kernel/KernelState.h"
#include "model/Manager.h"
#include "experiments/FileCommands.h"
#include "studies/StudyValues.h"
#include "model/AssemblyLeast.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "platform/WinUser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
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

using study::ToUtf8;

QString IdTr(const char* utf8) { return QCoreApplication::translate("IdentificationDialog", utf8); }

QTreeWidgetItem* IdRow(QTreeWidget* list, mvkPassport* obj, const std::vector<std::string>& texts) {
  auto* item = new QTreeWidgetItem(list);
  item->setText(0, study::ToQt(study::FullName(obj)));
  item->setData(0, study::kObjectRole, study::Handle(obj));
  for (std::size_t i = 0; i < texts.size(); ++i) item->setText(static_cast<int>(i + 1), study::ToQt(texts[i]));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}

}  // namespace

IdentificationDialog::IdentificationDialog(QWidget* parent, IdentifyParam* command) : QDialog(parent), command_(command) {
  setObjectName(QStringLiteral("IdentifyProblem"));
  setWindowTitle(IdTr("Настройка идентификации параметров по динамике движения"));
  if (project* p = GetCurrentProject()) p->Renumber(true);

  name_ = new QLineEdit(this);
  const char* labels[4] = {"Абсолютная погрешность", "Относительная погрешность", "Шаг производной относительно нормы",
                           "Количество итераций"};
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(IdTr("Объекты проекта"));
  add_ = new QPushButton(IdTr("Добавить->"), this);
  params_ = study::RowList(this, {study::Res(308), study::Res(425)}, true);
  quantities_ = study::RowList(this, {study::Res(303), study::Res(304), study::Res(305)}, true);
  argument_ = study::RowList(this, {study::Res(314), study::Res(277), study::Res(306), study::Res(307)}, true);
  deleteParams_ = new QPushButton(IdTr("Удалить"), this);
  deleteQuantities_ = new QPushButton(IdTr("Удалить"), this);
  for (auto& m : modes_) m = new QRadioButton(IdTr("Формирование"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ShowHelpOnF1(this, "::/IdentificDynamics1_p0.htm");
  cancel_ = new QPushButton(IdTr("Отмена"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(IdTr("Имя команды:"), this), 0, 0);
  grid->addWidget(name_, 0, 1);
  auto* fields = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    fields_[i] = new QLineEdit(this);
    fields->addWidget(new QLabel(IdTr(labels[i]), this), i, 0);
    fields->addWidget(fields_[i], i, 1);
  }
  grid->addLayout(fields, 1, 0, 1, 2);
  auto* right = new QVBoxLayout;
  study::AddListGroup(right, IdTr("Идентифицируемые параметры проекта"), modes_[0], params_, deleteParams_);
  study::AddListGroup(right, IdTr("Измеряемые характеристики"), modes_[1], quantities_, deleteQuantities_);
  study::AddListGroup(right, IdTr("Аргумент измерений"), modes_[2], argument_, nullptr);
  grid->addLayout(study::Stack({tree_, add_}), 2, 0);
  grid->addLayout(right, 2, 1);
  grid->addLayout(study::ButtonRow({study::RemarkButton(this, command), ok_, cancel_}), 3, 0, 1, 2);

  // The command's present state.
  const IdentifyParam::EditRecord record = command->ReadEdit();
  name_->setText(study::ToQt(record.name));
  for (const auto& row : record.parameters) IdRow(params_, row.scalar, {row.scale});
  for (const auto& row : record.quantities) IdRow(quantities_, row.quantity, {row.measured, row.weight});
  if (record.argument) IdRow(argument_, record.argument, {record.argStart, record.argEnd, record.points});
  const std::string* texts[4] = {&record.absError, &record.relError, &record.derivStep, &record.iterations};
  for (int i = 0; i < 4; ++i) fields_[i]->setText(study::ToQt(*texts[i]));

  connect(modes_[0], &QRadioButton::clicked, this, [this] { SetMode(Mode::Parameters); });
  connect(modes_[1], &QRadioButton::clicked, this, [this] { SetMode(Mode::Quantities); });
  connect(modes_[2], &QRadioButton::clicked, this, [this] { SetMode(Mode::Argument); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(deleteParams_, &QPushButton::clicked, this, [this] { qDeleteAll(params_->selectedItems()); });
  connect(deleteQuantities_, &QPushButton::clicked, this, [this] { qDeleteAll(quantities_->selectedItems()); });
  connect(ok_, &QPushButton::clicked, this, &IdentificationDialog::PressOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  SetMode(Mode::Parameters);
  resize(900, 600);
}

void IdentificationDialog::SetMode(Mode mode) {
  mode_ = mode;
  modes_[0]->setChecked(mode == Mode::Parameters);
  modes_[1]->setChecked(mode == Mode::Quantities);
  modes_[2]->setChecked(mode == Mode::Argument);
  params_->setEnabled(mode == Mode::Parameters);
  deleteParams_->setEnabled(mode == Mode::Parameters);
  quantities_->setEnabled(mode == Mode::Quantities);
  deleteQuantities_->setEnabled(mode == Mode::Quantities);
  argument_->setEnabled(mode == Mode::Argument);
  FillTree();
}

void IdentificationDialog::FillTree() {
  tree_->clear();
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  // Scalars for the parameters; values that change in a run for the quantities and the argument.
  study::FillObjectTree(tree_, p->GetRoot(), mode_ == Mode::Parameters ? 121 : 16, -1);
}

bool IdentificationDialog::SelectInTree(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

bool IdentificationDialog::AddSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* obj = study::ObjectOf(item);
  if (!obj || item->childCount() > 0) return true;
  switch (mode_) {
    case Mode::Parameters: {
      if (study::Listed(params_, obj)) return true;
      IdentifyParam::ParameterRow row;
      if (!IdentifyParam::NewParameterRow(obj, &row)) {
        Warn();
        return false;
      }
      IdRow(params_, row.scalar, {row.scale});
      return true;
    }
    case Mode::Quantities: {
      if (study::Listed(quantities_, obj)) return true;
      const saUnits* units = obj->GetUnits();
      std::string unit = units ? units->GetUnitsText().ToUtf8() : std::string();
      IdRow(quantities_, obj, {"", "1.0 " + unit});
      return true;
    }
    case Mode::Argument:
      // A second argument replaces the first.
      if (study::Listed(argument_, obj)) return true;
      argument_->clear();
      IdRow(argument_, obj, {"", "", ""});
      return true;
  }
  return true;
}

void IdentificationDialog::Warn() { study::Warn(study::TakeDesk(), warnings_); }

void IdentificationDialog::PressOK() {
  IdentifyParam::EditRecord record;
  record.name = study::ToUtf8(name_->text());
  for (int i = 0; i < params_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = params_->topLevelItem(i);
    record.parameters.push_back({study::ObjectOf(item), study::ToUtf8(item->text(1))});
  }
  for (int i = 0; i < quantities_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = quantities_->topLevelItem(i);
    record.quantities.push_back({study::ObjectOf(item), study::ToUtf8(item->text(1)), study::ToUtf8(item->text(2))});
  }
  if (QTreeWidgetItem* item = argument_->topLevelItem(0)) {
    record.argument = study::ObjectOf(item);
    record.argStart = study::ToUtf8(item->text(1));
    record.argEnd = study::ToUtf8(item->text(2));
    record.points = study::ToUtf8(item->text(3));
  }
  record.absError = study::ToUtf8(fields_[0]->text());
  record.relError = study::ToUtf8(fields_[1]->text());
  record.derivStep = study::ToUtf8(fields_[2]->text());
  record.iterations = study::ToUtf8(fields_[3]->text());
  bool changed = false;
  int field = 0;
  if (!command_->ApplyEdit(record, &changed, &field)) {
    Warn();
    if (field > 0) fields_[field - 1]->setFocus();
    return;
  }
  accept();
}

// ===== The run window =====

IdentificationRunWindow::IdentificationRunWindow(QWidget* parent, IdentifyParam* command)
    : StudyRunWindow(parent, command, 301, 298), identification_(command) {
  setObjectName(QStringLiteral("IdentifyParamRun"));
  setWindowTitle(IdTr("Идентификация параметров по динамике движения"));
  const std::vector<mvkPassport*> scalars = ListedObjects(command->GetParam(0));
  const std::vector<mvkPassport*> quantities = ListedObjects(command->GetParam(2));
  AddList(IdTr("Идентифицируемые параметры"), {study::Res(308), study::Res(317)}, scalars, 1);
  AddList(IdTr("Рассогласование характеристик"), {study::Res(303), study::Res(318)}, quantities, 1);
  // Before the start the parameters show their own values.
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    double x = 0;
    velto::studies::ValueOf(scalars[i], &x);
    List(0)->topLevelItem(static_cast<int>(i))->setText(1, study::ValueText(scalars[i], x));
  }
  Finish();
}

int IdentificationRunWindow::RowCount() const { return static_cast<int>(identification_->ValueHistory().size()); }

double IdentificationRunWindow::Criterion(int row) const {
  return identification_->ValueHistory()[static_cast<std::size_t>(row)][0];
}

double IdentificationRunWindow::Value(int list, int i, int row) const {
  const auto r = static_cast<std::size_t>(row), k = static_cast<std::size_t>(i);
  if (list == 0) return identification_->ValueHistory()[r][k + 1];
  const std::vector<double>& q = identification_->QuantityHistory()[r];
  return k < q.size() ? q[k] : 0.0;
}

void IdentificationRunWindow::Start() {
  if (started_) return;
  started_ = true;
  IdentifyParam::Started() = true;
  RunSolution(
      [this] {
        return identification_->Identify([this] { ShowRunRow(RowCount() - 1); }, [this] { PumpRun(); });
      },
      false);
}

void IdentificationRunWindow::Stop() {
  if (!Running()) return;
  IdentifyParam::Started() = false;
  RequestStop();
  StopButton()->setEnabled(false);
}

void InstallIdentificationEditor() {
  velto::studies::SetIdentificationRunWindow([](IdentifyParam* command) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool result = false;
    {
      IdentificationRunWindow window(host, command);
      RunModalDialog(window);
      result = window.Result();
    }
    delete host;
    return result;
  });
  velto::studies::SetIdentificationEditor([](IdentifyParam* command) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool accepted = false;
    {
      IdentificationDialog dialog(host, command);
      accepted = RunModalDialog(dialog) == QDialog::Accepted;
    }
    delete host;
    return accepted;
  });
}

}  // namespace velto::iface
