#include "Interface/MassSumDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/VeltoTree.h"
#include "ui/BodyForceDialog.h"
#include "plots/TableViewer.h"
#include "platform/internal/QtBridge.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "kvcore/mechanics.h"
#include "massview/MassSum.h"
#include "model/Passport.h"
#include "platform/WinFileDialog.h"
#include "platform/win32.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <list>

namespace velto::iface {

namespace {

// The help button of the mass views and F1 in them: the page on mass properties.
QPushButton* MassHelpButton(QDialog* dialog) {
  auto* help = new QPushButton(QDialog::tr("Справка"));
  help->setObjectName(QStringLiteral("help"));
  const auto show = [] {
    if (kvShell) kvShell->ShowHelpTopic("::/massbody1_p0.htm");
  };
  QObject::connect(help, &QPushButton::clicked, dialog, show);
  ShowHelpOnF1(dialog, "::/massbody1_p0.htm");
  return help;
}

// Kept for the rest of the program's run.
struct MassSumMemory {
  NumberFormat format;
  kvstring lastFile;
  bool append = false;
};
MassSumMemory& Memory() {
  static MassSumMemory memory;
  return memory;
}

QString Q(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring K(const QString& s) { return kvstring::FromUtf8(s.toStdString()); }
kvstring Res(int id) {
  kvstring out;
  LoadResString(out, id);
  return out;
}
QString FullName(mvkPassport* o) {
  kvstring name;
  return Q(o->GetFullName(name, '.'));
}
mvkPassport* ItemObject(const QVariant& v) { return static_cast<mvkPassport*>(v.value<void*>()); }

const struct {
  int code;
  const char* caption;
} kKinds[] = {{112, "Тела"}, {137, "Упругие тела"}, {105, "Твёрдые тела"}, {125, "Массы"}};

// Fields 103..112 (mass, centre, tensor xx xy xz / yy yz / zz) in their group boxes, into `layout`.
void MakeMassFields(QGridLayout* numbers, QLineEdit* (&fields)[10]) {
  auto makeField = [&fields](int id) {
    auto* f = new QLineEdit;
    f->setReadOnly(true);
    f->setObjectName(QStringLiteral("f%1").arg(id));
    fields[id - 103] = f;
    return f;
  };
  numbers->addWidget(new QLabel(QObject::tr("Масса")), 0, 0);
  numbers->addWidget(makeField(103), 0, 1, 1, 3);
  auto* centre = new QGroupBox(QObject::tr("Центр масс") + Q(massview::LengthUnitsText()));
  auto* centreGrid = new QHBoxLayout(centre);
  for (int id = 104; id <= 106; ++id) centreGrid->addWidget(makeField(id));
  numbers->addWidget(centre, 1, 0, 1, 4);
  auto* tensor = new QGroupBox(QObject::tr("Тензор инерции") + Q(massview::InertiaUnitsText()));
  auto* tensorGrid = new QGridLayout(tensor);
  const int rows[6] = {0, 0, 0, 1, 1, 2}, cols[6] = {0, 1, 2, 1, 2, 2};
  for (int i = 0; i < 6; ++i) tensorGrid->addWidget(makeField(107 + i), rows[i], cols[i]);
  numbers->addWidget(tensor, 2, 0, 1, 4);
}

void ShowMassFields(QLineEdit* (&fields)[10], const MIC& r, const NumberFormat& format) {
  const massview::MassFieldTexts t = massview::MakeMassFieldTexts(r, format);
  fields[0]->setText(Q(t.mass));
  for (int i = 0; i < 3; ++i) fields[1 + i]->setText(Q(t.centre[i]));
  for (int i = 0; i < 6; ++i) fields[4 + i]->setText(Q(t.tensor[i]));
}

// The object view's own number format (the default one; it has no format dialog).
const NumberFormat& ObjectViewFormat() {
  static const NumberFormat format = massview::DefaultMassFormat();
  return format;
}

}  // namespace

dlgNumberFormat::dlgNumberFormat(QWidget* parent, NumberFormat* format) : QDialog(parent), format_(format) {
  setObjectName(QStringLiteral("mvkDigitalFormat"));
  setWindowTitle(tr("Формат чисел"));
  mode_ = new QComboBox;
  mode_->setObjectName(QStringLiteral("mode"));
  mode_->addItem(tr("Экспоненциальный"), 1);
  mode_->addItem(tr("С фиксированной точкой"), 0);
  mode_->setCurrentIndex(format->mode == 1 ? 0 : 1);
  width_ = new QSpinBox;
  width_->setObjectName(QStringLiteral("width"));
  width_->setRange(0, std::max(format->maxWidth, 0));
  width_->setValue(format->width);
  digits_ = new QSpinBox;
  digits_->setObjectName(QStringLiteral("digits"));
  digits_->setRange(0, 30);
  digits_->setValue(format->digits);
  auto* form = new QFormLayout(this);
  form->addRow(tr("Вид"), mode_);
  form->addRow(tr("Ширина"), width_);
  form->addRow(tr("Знаков после точки"), digits_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    format_->mode = mode_->currentData().toInt();
    format_->width = width_->value();
    format_->digits = digits_->value();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void InstallNumberFormatDialog() {
  velto::ui::BodyForceDialog::NumberFormatEditor() = [](QWidget* parent, NumberFormat* format) {
    dlgNumberFormat dialog(parent, format);
    return RunModalDialog(dialog) == QDialog::Accepted;
  };
  velto::plots::TableViewer::NumberFormatEditor() = [](HWND owner, NumberFormat* format) {
    dlgNumberFormat dialog(owner ? platform::internal::WidgetOf(owner) : nullptr, format);
    return RunModalDialog(dialog) == QDialog::Accepted;
  };
}

dlgMassSum::dlgMassSum(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ViewBodyMIC"));
  setWindowTitle(tr("Массово-инерционные характеристики"));

  kind_ = new QComboBox;
  kind_->setObjectName(QStringLiteral("kind"));
  for (const auto& k : kKinds) kind_->addItem(QObject::tr(k.caption), k.code);
  tree_ = new QVeltoTree;
  tree_->setParent(this);
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("list"));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  add_ = new QPushButton(tr("Выбор ->"));
  add_->setObjectName(QStringLiteral("add"));
  remove_ = new QPushButton(tr("Удалить"));
  remove_->setObjectName(QStringLiteral("remove"));
  nodeChoice_ = new QCheckBox(tr("Выбор системы координат"));
  nodeChoice_->setObjectName(QStringLiteral("nodeChoice"));
  system_ = new QComboBox;
  system_->setObjectName(QStringLiteral("system"));
  system_->addItem(Q(Res(450)), QVariant::fromValue<void*>(nullptr));

  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(kind_);
  left->addWidget(tree_, 1);
  left->addWidget(nodeChoice_);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(add_);
  middle->addWidget(remove_);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(list_, 1);
  right->addWidget(system_);
  top->addLayout(left, 1);
  top->addLayout(middle);
  top->addLayout(right, 1);

  auto* numbers = new QGridLayout;
  MakeMassFields(numbers, fields_);

  append_ = new QCheckBox(tr("Дозапись в существующий файл"));
  append_->setObjectName(QStringLiteral("append"));
  append_->setChecked(Memory().append);
  comments_ = new QPlainTextEdit;
  comments_->setObjectName(QStringLiteral("comments"));
  comments_->setPlaceholderText(tr("Комментарий"));
  comments_->setMaximumHeight(60);
  format_ = new QPushButton(tr("Формат"));
  format_->setObjectName(QStringLiteral("format"));
  save_ = new QPushButton(tr("Запись в файл"));
  save_->setObjectName(QStringLiteral("save"));
  auto* close = new QPushButton(tr("Закрыть"));
  close->setObjectName(QStringLiteral("close"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(append_);
  bottom->addStretch();
  bottom->addWidget(format_);
  bottom->addWidget(save_);
  bottom->addWidget(close);
  bottom->addWidget(MassHelpButton(this));

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(numbers);
  layout->addWidget(comments_);
  layout->addLayout(bottom);

  connect(kind_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int i) { SetKind(kind_->itemData(i).toInt()); });
  connect(add_, &QPushButton::clicked, this, &dlgMassSum::AddSelected);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { AddSelected(); });
  connect(remove_, &QPushButton::clicked, this, &dlgMassSum::RemoveSelected);
  connect(nodeChoice_, &QCheckBox::toggled, this, [this](bool) { Rebuild(); });
  connect(system_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { ShowTotal(); });
  connect(save_, &QPushButton::clicked, this, &dlgMassSum::SaveReport);
  connect(format_, &QPushButton::clicked, this, &dlgMassSum::ChooseFormat);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // The fields stay empty until the first object is listed; from then on an empty list shows zeros.
  Rebuild();
  resize(720, 660);
}

void dlgMassSum::Rebuild() {
  tree_->clear();
  tree_->Build(nodeChoice_->isChecked() ? massview::kNodeType : kindCode_, -1, nullptr, 0);
  tree_->expandAll();
}

void dlgMassSum::SetKind(int typeCode) {
  kindCode_ = typeCode;
  const int i = kind_->findData(typeCode);
  if (i >= 0 && i != kind_->currentIndex()) {
    kind_->blockSignals(true);
    kind_->setCurrentIndex(i);
    kind_->blockSignals(false);
  }
  nodeChoice_->blockSignals(true);
  nodeChoice_->setChecked(false);
  nodeChoice_->blockSignals(false);
  list_->clear();
  Rebuild();
  ShowTotal();
}

bool dlgMassSum::AddObject(mvkPassport* object) {
  if (!object || object->GetType(false) != kindCode_) return false;
  const std::vector<mvkPassport*> listed = Listed();
  if (std::find(listed.begin(), listed.end(), object) != listed.end()) return false;
  auto* item = new QListWidgetItem(FullName(object));
  item->setData(Qt::UserRole, QVariant::fromValue<void*>(object));
  list_->addItem(item);
  ShowTotal();
  return true;
}

void dlgMassSum::AddSelected() {
  std::list<mvkPassport*> chosen;
  if (nodeChoice_->isChecked()) {
    tree_->GetSelected(chosen, massview::kNodeType);
    if (!chosen.empty()) SetSystem(chosen.front());
    return;
  }
  tree_->GetSelected(chosen, kindCode_);
  for (mvkPassport* o : chosen) AddObject(o);
}

void dlgMassSum::RemoveSelected() {
  for (QListWidgetItem* item : list_->selectedItems()) delete item;
  ShowTotal();
}

void dlgMassSum::SetSystem(mvkPassport* node) {
  int i = system_->findData(QVariant::fromValue<void*>(node));
  if (i < 0) {
    system_->addItem(FullName(node), QVariant::fromValue<void*>(node));
    i = system_->count() - 1;
  }
  if (nodeChoice_->isChecked()) nodeChoice_->setChecked(false);
  if (i == system_->currentIndex()) ShowTotal();
  else system_->setCurrentIndex(i);
}

std::vector<mvkPassport*> dlgMassSum::Listed() const {
  std::vector<mvkPassport*> out;
  for (int i = 0; i < list_->count(); ++i) out.push_back(ItemObject(list_->item(i)->data(Qt::UserRole)));
  return out;
}

QString dlgMassSum::FieldText(int id) const { return id >= 103 && id <= 112 ? fields_[id - 103]->text() : QString(); }

void dlgMassSum::ShowTotal() {
  const std::vector<mvkPassport*> listed = Listed();
  mvkPassport* system = ItemObject(system_->currentData());
  ShowMassFields(fields_, massview::SumListMIC(listed, system), Memory().format);
}

void dlgMassSum::ChooseFormat() {
  dlgNumberFormat dialog(this, &Memory().format);
  if (RunModalDialog(dialog) == QDialog::Accepted) ShowTotal();
}

bool dlgMassSum::SaveReport() {
  const kvstring filter = Res(451) + kvstring("\0", 1) + "*.txt" + kvstring("\0", 1) + kvstring("\0", 1);
  char name[1024] = {};
  std::strncpy(name, Memory().lastFile.c_str(), sizeof name - 1);
  const bool append = append_->isChecked();
  kvstring path;
  for (;;) {
    OPENFILENAME ofn;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (!GetSaveFileName(&ofn)) {
      comments_->clear();  // comment lines abandoned with Cancel are discarded
      return false;
    }
    path = kvstring(name);
    struct stat st {};
    if (append || ::stat(path.ToUtf8().c_str(), &st) != 0) break;
    kvstring question;
    LoadResString(question, 456, &path);
    if (MessageBox(nullptr, question.c_str(), Res(44).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES) break;
  }
  Memory().lastFile = path;
  Memory().append = append;

  massview::MassReport report;
  const QString comments = comments_->toPlainText();
  if (!comments.isEmpty()) {
    for (const QString& line : comments.split(QLatin1Char('\n'))) report.comments.push_back(K(line));
  }
  for (mvkPassport* o : Listed()) {
    kvstring n;
    report.names.push_back(o->GetFullName(n, '.'));
  }
  report.system = K(system_->currentText());
  report.fields.mass = K(fields_[0]->text());
  for (int i = 0; i < 3; ++i) report.fields.centre[i] = K(fields_[1 + i]->text());
  for (int i = 0; i < 6; ++i) report.fields.tensor[i] = K(fields_[4 + i]->text());
  comments_->clear();
  if (!massview::WriteMassReport(path, report, append)) {
    // Not left unsaid: the user learns that the report is not there.
    GetInfoDesk()->Add(5700, 40, path);
    GetInfoDesk()->Flush();
    return false;
  }
  return true;
}

dlgMassObject::dlgMassObject(QWidget* parent, mvkPassport* object) : QDialog(parent) {
  setObjectName(QStringLiteral("ViewMIC"));
  setWindowTitle(tr("Массово-инерционные характеристики"));
  if (object) kindCode_ = object->GetType(false);
  tree_ = new QVeltoTree;
  tree_->setParent(this);
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  name_ = new QLineEdit;
  name_->setReadOnly(true);
  name_->setObjectName(QStringLiteral("name"));
  nodeChoice_ = new QCheckBox(tr("Выбор системы координат"));
  nodeChoice_->setObjectName(QStringLiteral("nodeChoice"));
  choose_ = new QPushButton(tr("Выбор с.к.->"));
  choose_->setObjectName(QStringLiteral("chooseSystem"));
  choose_->setEnabled(false);
  system_ = new QComboBox;
  system_->setObjectName(QStringLiteral("system"));
  system_->addItem(Q(Res(450)), QVariant::fromValue<void*>(nullptr));
  auto* close = new QPushButton(tr("Закрыть"));
  close->setObjectName(QStringLiteral("close"));

  auto* top = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(tree_, 1);
  left->addWidget(nodeChoice_);
  auto* right = new QVBoxLayout;
  right->addWidget(name_);
  right->addWidget(choose_);
  right->addWidget(system_);
  right->addStretch();
  top->addLayout(left, 1);
  top->addLayout(right, 1);
  auto* numbers = new QGridLayout;
  MakeMassFields(numbers, fields_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(close);
  bottom->addWidget(MassHelpButton(this));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(numbers);
  layout->addLayout(bottom);

  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (filling_ || nodeChoice_->isChecked()) return;
    auto* item = dynamic_cast<QVeltoTreeItem*>(tree_->currentItem());
    mvkPassport* x = item ? item->Object() : nullptr;
    if (x && x->GetType(false) != kindCode_) x = nullptr;
    shown_ = x;
    ShowRecord();
  });
  connect(nodeChoice_, &QCheckBox::toggled, this, [this](bool on) {
    choose_->setEnabled(on);
    Rebuild();
    if (!on) SelectShown();
  });
  connect(choose_, &QPushButton::clicked, this, &dlgMassObject::ChooseSystem);
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    if (nodeChoice_->isChecked()) ChooseSystem();
  });
  connect(system_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { ShowRecord(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  Rebuild();
  ShowObject(object);
  resize(640, 560);
}

void dlgMassObject::Rebuild() {
  filling_ = true;
  tree_->clear();
  tree_->Build(nodeChoice_->isChecked() ? massview::kNodeType : kindCode_, -1, nullptr, 0);
  tree_->expandAll();
  filling_ = false;
}

void dlgMassObject::SelectShown() {
  filling_ = true;
  tree_->clearSelection();
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    auto* item = dynamic_cast<QVeltoTreeItem*>(*it);
    if (item && shown_ && item->Object() == shown_) {
      tree_->setCurrentItem(item);
      item->setSelected(true);
      tree_->scrollToItem(item);
      break;
    }
  }
  filling_ = false;
  ShowRecord();
}

void dlgMassObject::ShowObject(mvkPassport* object) {
  shown_ = object;
  SelectShown();
}

void dlgMassObject::ShowRecord() {
  name_->setText(shown_ ? FullName(shown_) : QString());
  if (!shown_) {
    for (QLineEdit* f : fields_) f->clear();
    return;
  }
  MIC r;
  massview::AddObjectMIC(shown_, r, ItemObject(system_->currentData()));
  ShowMassFields(fields_, r, ObjectViewFormat());
}

void dlgMassObject::ChooseSystem() {
  std::list<mvkPassport*> chosen;
  tree_->GetSelected(chosen, massview::kNodeType);
  if (chosen.empty()) return;
  mvkPassport* node = chosen.front();
  int i = system_->findData(QVariant::fromValue<void*>(node));
  if (i < 0) {
    system_->addItem(FullName(node), QVariant::fromValue<void*>(node));
    i = system_->count() - 1;
  }
  system_->blockSignals(true);
  system_->setCurrentIndex(i);
  system_->blockSignals(false);
  nodeChoice_->setChecked(false);  // the tree shows the kind again, the shown object selected
  ShowRecord();
}

QString dlgMassObject::FieldText(int id) const {
  return id >= 103 && id <= 112 ? fields_[id - 103]->text() : QString();
}

}  // namespace velto::iface
