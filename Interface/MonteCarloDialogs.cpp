#include "Interface/MonteCarloDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "model/AssemblyLeast.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "platform/WinFileDialog.h"
#include "platform/WinUser.h"
#include "studies/RandomValues.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace velto::iface {

namespace {

using study::ToUtf8;

QString McTr(const char* utf8) { return QCoreApplication::translate("MonteCarloDialog", utf8); }

// The filter of the tree in each mode: scalars (kind 121) or values that change in a run (16).
constexpr int kMcScalarFilter = 121;
constexpr int kMcVariableFilter = 16;

}  // namespace

// ===== The editor =====

MonteCarloDialog::MonteCarloDialog(QWidget* parent, MonteCarlo* command) : QDialog(parent), command_object_(command) {
  setObjectName(QStringLiteral("MonteCarlo"));
  setWindowTitle(McTr("Настройка исследования методом Монте-Карло"));
  if (project* p = GetCurrentProject()) p->Renumber(true);
  own_number_ = command->GetNumber();

  name_ = new QLineEdit(this);
  file_ = new QLineEdit(this);
  command_ = new QLineEdit(this);
  fileButton_ = new QPushButton(QStringLiteral("F"), this);
  fileButton_->setToolTip(study::Res(222));
  commandsButton_ = new QPushButton(McTr("С"), this);
  commandsButton_->setToolTip(study::Res(221));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderLabel(McTr("Объекты проекта"));
  add_ = new QPushButton(McTr("Добавить->"), this);
  random_ = study::RowList(this, {study::Res(217), study::Res(215), study::Res(216)}, false);
  deleteRandom_ = new QPushButton(McTr("Удалить"), this);
  outputs_ = new QListWidget(this);
  outputs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  deleteOutputs_ = new QPushButton(McTr("Удалить"), this);
  randomMode_ = new QCheckBox(McTr("Формирование"), this);
  outputMode_ = new QCheckBox(McTr("Формирование"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ShowHelpOnF1(this, "::/MonteCarlo1_p0.htm");
  cancel_ = new QPushButton(McTr("Отмена"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(McTr("Имя команды:"), this), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 2);
  grid->addWidget(new QLabel(McTr("Имя файла:"), this), 1, 0);
  grid->addWidget(file_, 1, 1);
  grid->addWidget(fileButton_, 1, 2);
  grid->addWidget(new QLabel(McTr("Что делать:"), this), 2, 0);
  grid->addWidget(command_, 2, 1);
  grid->addWidget(commandsButton_, 2, 2);
  auto* right = new QVBoxLayout;
  study::AddListGroup(right, McTr("Исходные случайные параметры"), randomMode_, random_, deleteRandom_);
  study::AddListGroup(right, McTr("Выходные параметры "), outputMode_, outputs_, deleteOutputs_);
  grid->addLayout(study::Stack({tree_, add_}), 3, 0, 1, 2);
  grid->addLayout(right, 3, 2, 1, 2);
  grid->addLayout(study::ButtonRow({study::RemarkButton(this, command), ok_, cancel_}), 4, 0, 1, 4);

  // The command's present state.
  const MonteCarlo::EditRecord record = command->ReadEdit();
  name_->setText(study::ToQt(record.name));
  file_->setText(study::ToQt(record.file));
  command_->setText(study::ToQt(record.command));
  for (const MonteCarlo::EditRow& row : record.rows) AddRandomRow(row.scalar, row.normal, row.spread);
  for (mvkPassport* output : record.outputs) AddOutput(output);

  connect(randomMode_, &QCheckBox::clicked, this, [this] { SetRandomMode(true); });
  connect(outputMode_, &QCheckBox::clicked, this, [this] { SetRandomMode(false); });
  connect(add_, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
  connect(deleteRandom_, &QPushButton::clicked, this, &MonteCarloDialog::DeleteSelectedRandom);
  connect(deleteOutputs_, &QPushButton::clicked, this, &MonteCarloDialog::DeleteSelectedOutputs);
  connect(fileButton_, &QPushButton::clicked, this, &MonteCarloDialog::ChooseFile);
  connect(commandsButton_, &QPushButton::clicked, this, &MonteCarloDialog::ListCommands);
  connect(ok_, &QPushButton::clicked, this, &MonteCarloDialog::PressOK);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(random_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    if (column == 2) {
      random_->editItem(item, 2);
    } else if (column == 1) {
      QMenu menu(this);
      QAction* normal = menu.addAction(study::Res(218));
      QAction* even = menu.addAction(study::Res(219));
      normal->setCheckable(true);
      even->setCheckable(true);
      (item->text(1) == study::Res(218) ? normal : even)->setChecked(true);
      QAction* chosen = menu.exec(QCursor::pos());
      if (chosen) item->setText(1, chosen->text());
    }
  });
  SetRandomMode(true);
  resize(760, 520);
}

void MonteCarloDialog::SetRandomMode(bool random) {
  randomMode_->setChecked(random);
  outputMode_->setChecked(!random);
  random_->setEnabled(random);
  deleteRandom_->setEnabled(random);
  outputs_->setEnabled(!random);
  deleteOutputs_->setEnabled(!random);
  FillTree();
}

void MonteCarloDialog::FillTree() {
  tree_->clear();
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  // Scalars: only those before the command in project order; outputs: any variable.
  if (randomMode_->isChecked())
    study::FillObjectTree(tree_, p->GetRoot(), kMcScalarFilter, own_number_);
  else
    study::FillObjectTree(tree_, p->GetRoot(), kMcVariableFilter, -1);
}

bool MonteCarloDialog::SelectInTree(mvkPassport* object) { return study::SelectObjectItem(tree_, object); }

void MonteCarloDialog::AddRandomRow(mvkPassport* scalar, bool normal, const std::string& spread) {
  if (study::Listed(random_, scalar)) return;
  auto* item = new QTreeWidgetItem(random_);
  item->setText(0, study::ToQt(study::FullName(scalar)));
  item->setData(0, study::kObjectRole, study::Handle(scalar));
  item->setText(1, study::Res(normal ? 218 : 219));
  item->setText(2, study::ToQt(spread));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
}

void MonteCarloDialog::AddOutput(mvkPassport* variable) {
  for (int i = 0; i < outputs_->count(); ++i)
    if (study::ObjectOf(outputs_->item(i)) == variable) return;
  auto* item = new QListWidgetItem(study::ToQt(study::FullName(variable)), outputs_);
  item->setData(study::kObjectRole, study::Handle(variable));
}

bool MonteCarloDialog::AddSelected() {
  QTreeWidgetItem* item = tree_->currentItem();
  mvkPassport* obj = study::ObjectOf(item);
  if (!obj || item->childCount() > 0) return true;
  if (randomMode_->isChecked()) {
    const int verdict = MonteCarlo::CheckRandomParameter(obj);
    if (verdict == 0) {
      Warn();
      return false;
    }
    if (verdict < 0) return false;
    AddRandomRow(obj, true, MonteCarlo::NewSpreadText(obj));
    return true;
  }
  AddOutput(obj);
  return true;
}

bool MonteCarloDialog::PickCommand(mvkPassport* command) {
  if (!command) return false;
  if (!command_object_->CheckPickedCommand(command)) {
    Warn();
    return false;
  }
  command_->setText(study::ToQt(command->GetName()));
  return true;
}

void MonteCarloDialog::ListCommands() {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return;
  QMenu menu(this);
  std::list<mvkPassport*> commands;
  velto::model::ListObjects(commands, p->GetRoot(), 0, 301, own_number_ - 1, nullptr, 0);
  for (mvkPassport* c : commands) {
    if (!c || c->GetType(false) != 301 || c == command_object_) continue;
    QAction* a = menu.addAction(study::ToQt(c->GetName()));
    a->setData(study::Handle(c));
  }
  if (QAction* chosen = menu.exec(QCursor::pos()))
    PickCommand(reinterpret_cast<mvkPassport*>(chosen->data().value<qulonglong>()));
}

void MonteCarloDialog::ChooseFile() {
  char name[1024] = {};
  const kvstring current = kvstring::FromUtf8(study::ToUtf8(file_->text()));
  std::strncpy(name, current.c_str(), sizeof name - 1);
  kvstring description;
  LoadResString(description, 220);
  std::string filter = description.str() + std::string(1, '\0') + "*.mcr" + std::string(1, '\0') + std::string(1, '\0');
  OPENFILENAME ofn;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = sizeof name;
  ofn.lpstrDefExt = "mcr";
  if (GetSaveFileName(&ofn)) file_->setText(study::ToQt(kvstring(name)));
}

void MonteCarloDialog::SetDistribution(int row, bool normal) {
  if (QTreeWidgetItem* item = random_->topLevelItem(row)) item->setText(1, study::Res(normal ? 218 : 219));
}

void MonteCarloDialog::DeleteSelectedRandom() { qDeleteAll(random_->selectedItems()); }
void MonteCarloDialog::DeleteSelectedOutputs() { qDeleteAll(outputs_->selectedItems()); }

void MonteCarloDialog::CopyRandomRows() {
  std::string text;
  for (int i = 0; i < random_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = random_->topLevelItem(i);
    mvkPassport* obj = study::ObjectOf(item);
    text += "\n" + study::FullName(obj).ToUtf8() + "\t" + study::ToUtf8(item->text(1)) + "\t\t" + study::ToUtf8(item->text(2)) + "\t";
    if (obj && obj->HasComment()) text += "\t" + obj->GetComment().ToUtf8();
  }
  QGuiApplication::clipboard()->setText(study::ToQt(text));
  QApplication::beep();
}

void MonteCarloDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ControlModifier) && random_->hasFocus()) {
    CopyRandomRows();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MonteCarloDialog::Warn() { study::Warn(study::TakeDesk(), warnings_); }

void MonteCarloDialog::PressOK() {
  MonteCarlo::EditRecord record;
  record.name = study::ToUtf8(name_->text());
  record.file = study::ToUtf8(file_->text());
  record.command = study::ToUtf8(command_->text());
  for (int i = 0; i < random_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = random_->topLevelItem(i);
    record.rows.push_back({study::ObjectOf(item), item->text(1) == study::Res(218), study::ToUtf8(item->text(2))});
  }
  for (int i = 0; i < outputs_->count(); ++i) record.outputs.push_back(study::ObjectOf(outputs_->item(i)));
  bool changed = false;
  if (!command_object_->ApplyEdit(record, &changed)) {
    Warn();
    return;
  }
  accept();
}

// ===== The run window =====

MonteCarloRunWindow::MonteCarloRunWindow(QWidget* parent, MonteCarlo* command) : QDialog(parent), command_(command) {
  setObjectName(QStringLiteral("RunMonteCarlo"));
  setWindowTitle(McTr("Исследование методом Монте-Карло"));
  start_ = new QPushButton(McTr("Запустить расчет"), this);
  start_->setDefault(true);
  stop_ = new QPushButton(McTr("Завершить расчет"), this);
  stop_->setEnabled(false);
  byCount_ = new QRadioButton(McTr("Номер начальной реализации и количество реализаций"), this);
  first_ = new QLineEdit(QStringLiteral("1"), this);
  count_ = new QLineEdit(QStringLiteral("100"), this);
  byRanges_ = new QRadioButton(McTr("Номера и/или диапазоны реализаций"), this);
  ranges_ = new QLineEdit(this);
  example_ = new QLabel(McTr("Например : 1,5-10,12"), this);
  fixedSeed_ = new QCheckBox(McTr("Предопределенные случайные числа по стандартному базовому числу"), this);
  fixedSeed_->setChecked(true);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  current_ = new QLabel(QStringLiteral("# 1"), this);

  auto* grid = new QGridLayout(this);
  grid->addWidget(byCount_, 0, 0, 1, 2);
  grid->addWidget(first_, 1, 0);
  grid->addWidget(count_, 1, 1);
  grid->addWidget(byRanges_, 2, 0, 1, 2);
  grid->addWidget(ranges_, 3, 0);
  grid->addWidget(example_, 3, 1);
  grid->addWidget(fixedSeed_, 4, 0, 1, 2);
  grid->addWidget(progress_, 5, 0);
  grid->addWidget(current_, 5, 1);
  grid->addWidget(start_, 6, 0);
  grid->addWidget(stop_, 6, 1);

  connect(byCount_, &QRadioButton::clicked, this, [this] { SetCountMode(true); });
  connect(byRanges_, &QRadioButton::clicked, this, [this] { SetCountMode(false); });
  connect(start_, &QPushButton::clicked, this, &MonteCarloRunWindow::Start);
  connect(stop_, &QPushButton::clicked, this, &MonteCarloRunWindow::Stop);
  SetCountMode(true);
}

void MonteCarloRunWindow::SetCountMode(bool count) {
  byCount_->setChecked(count);
  byRanges_->setChecked(!count);
  // Numbers and ranges are only computed with the fixed seed.
  if (!count) fixedSeed_->setChecked(true);
  fixedSeed_->setEnabled(count);
  first_->setEnabled(count);
  count_->setEnabled(count);
  ranges_->setEnabled(!count);
}

void MonteCarloRunWindow::Warn(const std::string& text) { study::Warn(text, warnings_); }

void MonteCarloRunWindow::Lock(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{start_, first_, count_, fixedSeed_, byCount_, byRanges_, ranges_, example_})
    w->setEnabled(!running);
  stop_->setEnabled(running);
  if (!running) SetCountMode(byCount_->isChecked());
}

void MonteCarloRunWindow::Start() {
  if (running_) return;
  MonteCarlo::Series series;
  if (byCount_->isChecked()) {
    bool okFirst = false, okCount = false;
    const unsigned first = first_->text().trimmed().toUInt(&okFirst);
    const unsigned count = count_->text().trimmed().toUInt(&okCount);
    if (!okFirst || !okCount || count == 0 || count > 10000000u || first > 10000000u) {
      GetInfoDesk()->AddMessage(3000, 38);
      Warn(study::TakeDesk());
      return;
    }
    series.realisations = MonteCarlo::StartCountRange(static_cast<int>(first), static_cast<int>(count));
    series.fixedSeed = fixedSeed_->isChecked();
  } else {
    if (ranges_->text().trimmed().isEmpty()) {
      GetInfoDesk()->AddMessage(3000, 38);
      Warn(study::TakeDesk());
      return;
    }
    MonteCarlo::RangeWarning warning;
    if (!MonteCarlo::CreateRealizationRange(study::ToUtf8(ranges_->text()), series.realisations, &warning)) {
      kvstring text;
      const kvstring argument(warning.argument);
      LoadResString(text, warning.text, &argument);
      Warn(text.ToUtf8());
      return;
    }
    series.fixedSeed = true;
  }
  int total = 0;
  for (int n : series.realisations) total += n > 0 ? 1 : 0;
  // A start of 0 counts realisation 0 as well.
  if (!series.realisations.empty() && series.realisations.front() == 0) total = static_cast<int>(series.realisations.size());
  Lock(true);
  progress_->setRange(0, total);
  progress_->setValue(0);
  stopFlag_ = false;
  running_ = true;
  series.stop = &stopFlag_;
  series.progress = [this](int done, int, int next) {
    progress_->setValue(done);
    if (next > 0) current_->setText(QStringLiteral("# %1").arg(next));
    // The window answers (Stop, the close box) between realisations.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  };
  series.askExisting = [this](const kvstring& file) {
    GetInfoDesk()->Add(5400, 77, file);
    const std::string text = study::TakeDesk();
    kvstring caption;
    LoadResString(caption, 44);
    const int answer = MessageBox(nullptr, kvstring::FromUtf8(text).c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
    return answer == IDYES ? MonteCarlo::ExistingFile::Rewrite
           : answer == IDNO ? MonteCarlo::ExistingFile::Extend
                            : MonteCarlo::ExistingFile::Cancel;
  };
  command_->RunInteractive(series, &report_);
  running_ = false;
  Lock(false);
  // The series has ended: the window goes.
  done(QDialog::Accepted);
}

void MonteCarloRunWindow::Stop() {
  stop_->setEnabled(false);
  stopFlag_ = true;
  if (!running_) done(QDialog::Rejected);
}

void MonteCarloRunWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run ends after the realisation in progress; the window closes then.
    stopFlag_ = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void InstallMonteCarloWindows() {
  velto::studies::SetMonteCarloEditor([](MonteCarlo* command) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    bool accepted = false;
    {
      MonteCarloDialog dialog(host, command);
      accepted = RunModalDialog(dialog) == QDialog::Accepted;
    }
    delete host;
    return accepted;
  });
  velto::studies::SetMonteCarloRunWindow([](MonteCarlo* command) {
    QWinWidget* host = NewWinWidget(GetActiveWindow());
    {
      MonteCarloRunWindow window(host, command);
      RunModalDialog(window);
    }
    delete host;
    return true;
  });
}

}  // namespace velto::iface
