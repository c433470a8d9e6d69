#include "Interface/SimulinkDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/ItemTable.h"
#include "Interface/SelectObjectsDialog.h"
#include "Interface/WinWidget.h"
#include "elements/sensors/CoSimSensor.h"
#include "model/ModelBridge.h"
#include "model/Units.h"
#include "platform/WinUser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QResource>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

namespace {

QString Tr(const char* utf8) { return QCoreApplication::translate("SimulinkDialog", utf8); }

const BridgeCallbacks& Bridge() {
  velto::model::InstallBridgeCallbacks();
  return velto::model::GetBridgeCallbacks();
}

const QString kRed = QStringLiteral("background-color: rgb(255,0,0)");

// A table cell that shows a plain item of the record.
mvkListItemQt* CellOf(const mvkListItem& from) {
  auto* cell = new mvkListItemQt(from.kind);
  cell->mvkListItem::text = from.text;
  cell->freeUnits = from.freeUnits;
  if (from.kind == mvkListItem::kUnits && from.freeUnits && from.Units() != nullptr)
    cell->OwnUnits(new saUnits(*from.Units()));
  else
    cell->object = from.object;
  if (!from.text.empty()) cell->setText(QString::fromStdString(from.text));
  return cell;
}

mvkListItemQt* NewCell(int kind, const QString& text) {
  auto* cell = new mvkListItemQt(kind);
  cell->mvkListItem::text = text.toStdString();
  if (!text.isEmpty()) cell->setText(text);
  return cell;
}

// The rows of a list: each ends at its units cell.
std::vector<std::vector<mvkListItem*>> RowsOf(const CoSimSettings::Items& items) {
  std::vector<std::vector<mvkListItem*>> rows(1);
  for (const auto& item : items) {
    rows.back().push_back(item.get());
    if (item->kind == mvkListItem::kUnits) rows.emplace_back();
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

void SetValid(QLineEdit* field, bool ok) { field->setStyleSheet(ok ? QString() : kRed); }

}  // namespace

// ---- tabs

SimulinkTab::SimulinkTab(Kind kind, CoSimSettings::Items* list, mvkPassport* owner) : kind_(kind), list_(list) {
  const bool parameters = kind == kParameters;
  table_ = new mvkTableQt(parameters ? 4 : 2);
  table_->container = owner;
  if (parameters) {
    table_->SetTitles({Tr("Имя").toStdString(), Tr("Значение по умолчанию").toStdString(),
                       Tr("Новое значение").toStdString(), Tr("Единицы измерения").toStdString()});
    table_->editableColumns = {false, false, true, true};
    table_->selectionType = 115;
  } else {
    table_->SetTitles({Tr("Имя").toStdString(), Tr("Единицы измерения").toStdString()});
    table_->editableColumns = {true, true};
    if (kind == kInputs) table_->selectionType = 115;
  }
  auto* v = new QVBoxLayout(this);
  auto* h = new QHBoxLayout;
  h->addWidget(table_, 3);
  v->addLayout(h);
}

void SimulinkTab::Add() {
  for (const auto& row : RowsOf(*list_)) {
    std::list<mvkListItem*> cells;
    for (mvkListItem* item : row) cells.push_back(CellOf(*item));
    if (kind_ == kParameters && cells.size() == 3)  // handed back by the dialog: no default
      cells.insert(std::next(cells.begin()), NewCell(mvkListItem::kText, QString()));
    // The units cell follows the cell before it (the object or the new value).
    if (cells.size() >= 2) (*std::prev(cells.end(), 2))->linked.push_back(cells.back());
    table_->AddRow(cells);
  }
}

void SimulinkTab::AddInputRow() {
  mvkListItemQt* object = NewCell(mvkListItem::kObject, QString());
  mvkListItemQt* units = NewCell(mvkListItem::kUnits, QStringLiteral("[ ]"));
  object->linked.push_back(units);
  table_->AddRow({object, units});
}

void SimulinkTab::AddRow(unsigned index) {
  table_->AddRow({NewCell(mvkListItem::kName, QStringLiteral("sensor") + QString::number(index + 1)),
                  NewCell(mvkListItem::kUnits, QStringLiteral("[ ]"))});
}

void SimulinkTab::AddAllRow(SimulinkDll& library) {
  const int n = library.GetNumParameters();
  std::vector<double> values;
  library.GetParameters(values);
  for (int i = 0; i < n; ++i) {
    std::string name;
    library.GetParametersName(i, name);
    const QString byDefault = values.empty() ? QString() : QString::number(values[i], 'g', 6);
    mvkListItemQt* value = NewCell(mvkListItem::kObject, QString());
    mvkListItemQt* units = NewCell(mvkListItem::kUnits, QStringLiteral("[ ]"));
    value->linked.push_back(units);
    table_->AddRow({NewCell(mvkListItem::kText, QString::fromStdString(name)), NewCell(mvkListItem::kText, byDefault),
                    value, units});
  }
}

bool SimulinkTab::MyDone(int result) {
  if (result != 1) return true;
  list_->clear();
  const int columns = table_->columnCount();
  auto fail = [this](QTableWidgetItem* cell) {
    if (cell != nullptr) MarkItemInvalid(cell);
    list_->clear();
    return false;
  };
  for (int r = 0; r < table_->rowCount(); ++r) {
    for (int c = 0; c < columns; ++c) {
      auto* cell = dynamic_cast<mvkListItemQt*>(table_->item(r, c));
      if (cell == nullptr) return fail(nullptr);
      const std::string shown = cell->QTableWidgetItem::text().toStdString();
      if (kind_ == kParameters && c == 1) continue;  // the library's default
      bool ok = true;
      switch (cell->kind) {
        case mvkListItem::kText:
          ok = kind_ == kParameters;
          break;
        case mvkListItem::kName:
          ok = cell->CheckName(shown);
          break;
        case mvkListItem::kUnits:
          ok = cell->CheckUnits(shown);
          break;
        case mvkListItem::kObject:
          if (kind_ == kParameters && shown.empty()) {
            cell->object = nullptr;
            break;
          }
          cell->object = cell->ResolveObject(shown, table_->container);
          ok = cell->object != nullptr;
          break;
        default:
          ok = false;
      }
      if (!ok) return fail(cell);
      cell->mvkListItem::text = shown;
      list_->push_back(cell->Clone());
    }
  }
  // Links of the rows: each units cell follows the cell before it.
  for (std::size_t i = 1; i < list_->size(); ++i)
    if ((*list_)[i]->kind == mvkListItem::kUnits) (*list_)[i - 1]->linked.push_back((*list_)[i].get());
  return true;
}

// ---- the dialog

SimulinkDialog::SimulinkDialog(QWidget* parent, mvkPassport* object, mvkPassport* owner, CoSimSettings* record,
                               bool run)
    : QDialog(parent), record_(record), object_(object) {
  setObjectName(QStringLiteral("SimulinkDialog"));
  working_.CopyFrom(*record);

  auto* nameLabel = new QLabel(Tr("Имя объекта"));
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("name"));
  nameLabel->setBuddy(name_);
  ok_ = new QPushButton(QIcon(QStringLiteral(":/button/OK.png")), Tr("ОК"));
  ok_->setObjectName(QStringLiteral("btnOK"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QIcon(QStringLiteral(":/button/cancel.png")), Tr("Отмена"));
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  auto* libraryLabel = new QLabel(Tr("Модель MATLAB/Simulink"));
  library_ = new QLineEdit;
  library_->setObjectName(QStringLiteral("library"));
  libraryLabel->setBuddy(library_);
  libraryButton_ = new QPushButton(QIcon(QStringLiteral(":/type/assembly.png")), QStringLiteral("..."));
  libraryButton_->setObjectName(QStringLiteral("btnLibrary"));
  info_ = new QTextEdit;
  info_->setObjectName(QStringLiteral("information"));
  info_->setReadOnly(true);
  auto* methodBox = new QGroupBox(Tr("Метод интегрирования"));
  method_ = new QComboBox;
  method_->setObjectName(QStringLiteral("method"));
  method_->addItems({Tr("Рунге-Кутт с постоянным шагом"), Tr("Метод Эйлера")});
  auto* stepLabel = new QLabel(Tr("шаг [s]:"));
  step_ = new QLineEdit;
  step_->setObjectName(QStringLiteral("step"));
  stepLabel->setBuddy(step_);
  stepButton_ = new QPushButton(QStringLiteral("..."));
  stepButton_->setObjectName(QStringLiteral("btnStep"));
  stepButton_->setMaximumSize(25, 20);

  tabs_ = new QTabWidget;
  tab_[0] = new SimulinkTab(SimulinkTab::kInputs, &working_.inputs, owner);
  tab_[1] = new SimulinkTab(SimulinkTab::kOutputs, &working_.outputs, owner);
  tab_[2] = new SimulinkTab(SimulinkTab::kParameters, &working_.parameters, owner);
  tabs_->addTab(tab_[0], Tr("Входные переменные"));
  tabs_->addTab(tab_[1], Tr("Выходные переменные"));
  tabs_->addTab(tab_[2], Tr("Параметры"));
  for (SimulinkTab* t : tab_) t->Add();

  auto* top = new QVBoxLayout(this);
  auto* row1 = new QHBoxLayout;
  row1->addWidget(nameLabel);
  row1->addWidget(name_, 10);
  row1->addWidget(ok_);
  row1->addWidget(cancel_);
  top->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(libraryLabel);
  row2->addWidget(library_, 1);
  row2->addWidget(libraryButton_);
  top->addLayout(row2);
  top->addWidget(info_, 2);
  auto* methodRow = new QHBoxLayout(methodBox);
  methodRow->addWidget(method_, 10);
  methodRow->addWidget(stepLabel, 1);
  methodRow->addWidget(step_);
  methodRow->addWidget(stepButton_);
  top->addWidget(methodBox);
  top->addWidget(tabs_, 5);

  ShowModelInfo();
  library_->setText(QString::fromStdString(working_.library->GetFileName()));
  name_->setText(QString::fromStdString(working_.objectName));
  step_->setText(QString::fromStdString(working_.stepText));
  method_->setCurrentIndex(working_.method != 0 ? 1 : 0);

  if (working_.libraryFixed) {
    library_->setReadOnly(true);
    libraryButton_->setEnabled(false);
  }
  if (working_.readOnly) {
    for (SimulinkTab* t : tab_) t->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{libraryButton_, method_, stepButton_}) w->setEnabled(false);
    for (QLineEdit* e : {library_, name_, step_}) e->setReadOnly(true);
  }

  connect(name_, &QLineEdit::editingFinished, this, [this] { TestName(); });
  connect(library_, &QLineEdit::editingFinished, this, &SimulinkDialog::SetLibraryName);
  connect(step_, &QLineEdit::editingFinished, this, [this] { TestStep(); });
  connect(ok_, &QPushButton::clicked, this, &SimulinkDialog::PressOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(libraryButton_, &QPushButton::clicked, this, &SimulinkDialog::SelectLibrary);
  connect(stepButton_, &QPushButton::clicked, this, &SimulinkDialog::SelectStepDlg);
  connect(this, &QDialog::finished, this, &SimulinkDialog::Close);
  resize(600, 520);
  setWindowTitle(Tr("Модель MATLAB/Simulink"));
  if (run) RunModalDialog(*this);
}

SimulinkDialog::~SimulinkDialog() {
  // The tables go before the working copy's lists (which they no longer share).
  for (SimulinkTab* t : tab_) t->Table()->DeleteAllRows();
}

void SimulinkDialog::ShowModelInfo() {
  info_->clear();
  SimulinkDll& lib = *working_.library;
  const char* labels[6] = {"Количество входных данных:",
                           "Количество выходных переменных:",
                           "Количество настраиваемых параметров:",
                           "Количество непрерывных переменных состояния:",
                           "Количество дискретных переменных состояния:",
                           "Интервал дискретизации:"};
  if (!lib.IsLoaded()) {
    for (const char* l : labels) info_->append(Tr(l));
    return;
  }
  info_->append(Tr("Имя модели:") + QString::fromStdString(lib.GetModelName()));
  const int counts[5] = {lib.GetNumU(), lib.GetNumY(), lib.GetNumParameters(), lib.GetNumX(), lib.GetNumDiscX()};
  for (int i = 0; i < 5; ++i) info_->append(Tr(labels[i]) + QString::number(counts[i]));
  info_->append(Tr(labels[5]) + QString::number(lib.DeltaT(0.0), 'e', 7));
}

void SimulinkDialog::ClearLists() {
  working_.inputs.clear();
  working_.outputs.clear();
  working_.parameters.clear();
  for (SimulinkTab* t : tab_) t->Table()->DeleteAllRows();
}

void SimulinkDialog::SetLibraryName() {
  const std::string file = library_->text().toStdString();
  if (file == working_.library->GetFileName()) return;
  ClearLists();
  if (working_.library->Load(file)) {
    SetValid(library_, true);
    library_->setToolTip(QString());
    ShowModelInfo();
    SimulinkDll& lib = *working_.library;
    for (int i = 0; i < lib.GetNumU(); ++i) tab_[0]->AddInputRow();
    for (int i = 0; i < lib.GetNumY(); ++i) tab_[1]->AddRow(static_cast<unsigned>(i));
    tab_[2]->AddAllRow(lib);
  } else {
    SetValid(library_, false);
    ShowModelInfo();
    // Why it did not load, in the loader's words, under the field and on it.
    const QString reason = QString::fromStdString(working_.library->GetErrorText());
    info_->append(reason);
    library_->setToolTip(reason);
  }
}

void SimulinkDialog::SelectLibrary() {
  const QString file =
      QFileDialog::getOpenFileName(this, Tr("Выбор модели MATLAB/Simulink"), QString(), QStringLiteral("*.so"));
  if (file.isEmpty()) return;
  library_->setText(file);
  SetLibraryName();
}

bool SimulinkDialog::TestName() {
  const bool ok = Bridge().validateName(name_->text().toStdString().c_str(), object_);
  SetValid(name_, ok);
  return ok;
}

bool SimulinkDialog::TestStep() {
  const bool ok = working_.CheckStepText(step_->text().toStdString());
  SetValid(step_, ok);
  return ok;
}

void SimulinkDialog::SelectStepDlg() {
  std::list<mvkPassport*> chosen;
  SelectionFilter filter;
  filter.highest = working_.highestNumber;
  dlgSelectObjects::Choose(nullptr, &chosen, false, this, 121, &filter);
  if (chosen.size() != 1) return;
  ObjectDescription d;
  d.fullName = true;
  Bridge().describeForTables(chosen.front(), &d);
  step_->setText(QString::fromStdString(d.name));
}

void SimulinkDialog::Test() {
  record_->accepted = false;
  for (int i : {2, 0, 1})
    if (!tab_[i]->MyDone(1)) {
      tabs_->setCurrentWidget(tab_[i]);
      return;
    }
  if (!TestName()) return;
  working_.objectName = name_->text().toStdString();
  working_.method = static_cast<short>(method_->currentIndex());
  if (TestStep() && working_.MatchesLibrary()) {
    // Verifying builds the object, which reads its stored lists into the record again: verify first,
    // then copy the edited settings in (the other order would drop every edit).
    const bool verified = Bridge().verifyObject(object_);
    record_->CopyFrom(working_);
    record_->accepted = verified;
  }
}

void SimulinkDialog::PressOK() {
  Test();
  if (record_->accepted) accept();
}

void SimulinkDialog::Close(int result) {
  if (result != 0) return;
  ClearLists();
  record_->accepted = false;
}

void InstallSimulinkDialog() {
  velto::sensors::SetCoSimEditor([](SensorSimulink* object, mvkPassport* owner, CoSimSettings* record) {
    EditSimulinkObject(GetActiveWindow(), object, owner, record);
  });
}

}  // namespace velto::iface

void EditSimulinkObject(HWND parent, mvkPassport* object, mvkPassport* owner, CoSimSettings* record) {
  if (owner == nullptr || record == nullptr) return;
  const QString icons = QCoreApplication::applicationDirPath() + QStringLiteral("//icon.rcc");
  const bool registered = QResource::registerResource(icons);
  QWinWidget* host = NewWinWidget(parent);
  try {
    velto::iface::SimulinkDialog dialog(host, object, owner, record);
  } catch (...) {
    delete host;
    if (registered) QResource::unregisterResource(icons);
    throw;
  }
  delete host;
  if (registered) QResource::unregisterResource(icons);
}
