#include "Interface/PieceFunctionDialog.h"

#include "Interface/InterfaceMain.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "editor/EditorText.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <vector>

namespace velto::iface {

namespace {

constexpr int kPfFunctionType = 120;
constexpr int kPfScalarType = 121;
constexpr int kPfValueType = 7;
constexpr int kPfPairType = 10;
constexpr int kPfInterpolationPosition = 1;
constexpr char kPfSystemWord[] = "[system]";

dlgPieceFunction* g_pieceDialog = nullptr;

QString PfQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring PfK(const QString& s) { return kvstring::FromUtf8(s.toStdString()); }
QString PfTr(const char* utf8) { return QCoreApplication::translate("dlgPieceFunction", utf8); }
HWND PfFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

assembly* PfWork() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

// The desk's pending messages in a box owned by the dialog's frame.
void PfShowDesk() {
  if (GetInfoDesk()->GetCount() > 0) GetInfoDesk()->Show(PfFrame(), 44, MB_OK | MB_ICONINFORMATION);
}

// What a point's coordinate shows: the value's own text for a value made for the point, else its name.
QString PfCellText(mvkPassport* v) {
  if (!v) return QString();
  if (v->IsIndirect())
    if (mvkBaseVariable* var = AsVariable(v)) return PfQ(var->GetText().Trim());
  return PfQ(FullNameOf(v));
}

// A unit text as the user writes it after a number: "[m]", "[kg m2/ s2]".
kvstring PfCompactUnits(const saUnits& u) {
  std::string t = u.GetUnitsText().Trim().str();
  const std::size_t open = t.find('[');
  if (open != std::string::npos)
    while (open + 1 < t.size() && t[open + 1] == ' ') t.erase(open + 1, 1);
  while (t.size() >= 2 && t.back() == ']' && t[t.size() - 2] == ' ') t.erase(t.size() - 2, 1);
  return kvstring(t);
}

// The text of a units field: "[  ]" for no units.
kvstring PfUnitsText(const saUnits& u) {
  const kvstring t = PfCompactUnits(u);
  return t.IsEmpty() ? kvstring("[  ]") : t;
}

// A units field: empty (no units yet) or a bracketed unit text.
struct PfColumn {
  bool known = false;
  saUnits units;
  kvstring Text() const { return known ? PfCompactUnits(units) : kvstring(); }
};

// Reads a units field; false (with the parser's message on the desk) when the text does not read.
bool PfReadUnits(const QLineEdit* field, PfColumn* out) {
  const kvstring text = PfK(field->text()).Trim();
  out->known = false;
  out->units = saUnits();
  if (text.IsEmpty()) return true;
  const int before = GetInfoDesk()->GetCount();
  saUnits u = saUnits::FromText(text.Find('[') < 0 ? "[" + text + "]" : text);
  if (GetInfoDesk()->GetCount() > before) return false;
  out->known = true;
  out->units = u;
  return true;
}

// A value made for a cell goes again when nothing took it.
void PfDropMade(mvkPassport* v) {
  project* p = GetCurrentProject();
  if (p && v && mvkPassport::IsLiveObject(v) && v->IsIndirect() && v->HasUsers() == 0) p->Remove(v);
}

// The object a cell names: a scalar of the project by its dotted name, or a value read from the text (a
// plain number gets the column's units). *made tells a value made for the cell. Null with the message on
// the desk.
mvkPassport* PfCellObject(const kvstring& typed, const PfColumn& column, int number, bool* made) {
  *made = false;
  const kvstring text = typed.Trim();
  if (text.IsEmpty()) {
    GetInfoDesk()->AddMessage(5400, 3);
    return nullptr;
  }
  assembly* work = PfWork();
  if (work && velto::editor::IsDottedIdentifier(text)) {
    mvkPassport* named = work->FindChild(text);
    if (named && AsVariable(named) && !named->IsIndirect()) return named;
  }
  mvkPassport* v = CreateObjectFromText(kPfScalarType, number, velto::editor::WithCellUnits(text, column.Text()));
  if (!v) {
    if (GetInfoDesk()->GetCount() == 0) GetInfoDesk()->AddMessage(5400, 7);
    return nullptr;
  }
  *made = v->IsIndirect();
  return v;
}

// The cell's object converted to the column's units; (5500, 12) and false when it cannot be.
bool PfFitsColumn(mvkPassport* v, const PfColumn& column) {
  if (!column.known || v->ChangeUnits(column.units)) return true;
  const saUnits* own = v->GetUnits();
  GetInfoDesk()->Add(5500, 12, PfUnitsText(column.units), PfUnitsText(own ? *own : saUnits()));
  return false;
}

// The interpolation options of the function kind's position 1.
std::vector<int> PfMethodCodes(int subtype) {
  std::vector<int> out;
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return out;
  const int key = catalogue->GetSignatureB(kPfFunctionType, subtype, kPfInterpolationPosition);
  for (int w = 1; key > 0 && w < 1000; ++w) {
    if (catalogue->IsMethodFlagAllowed(kPfFunctionType, subtype, key, w) && !catalogue->GetWord(w).IsEmpty())
      out.push_back(w);
  }
  return out;
}

int PfMethodCode(const kvstring& word, int subtype) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (int code : PfMethodCodes(subtype))
    if (catalogue->GetWord(code) == word) return code;
  return 0;
}

// A new anonymous object of the work assembly, placed directly before `before`.
void PfPlace(mvkPassport* obj, mvkPassport* before) {
  project* p = GetCurrentProject();
  mvkPassport::MarkAnonymous(obj, false);
  p->InsertBefore(before, obj);
  if (assembly* work = PfWork()) {
    work->SetChild(obj, true);
    work->RegisterWorker(obj);
  }
}

// The points of a list: the pairs, then the values made for them when nothing else uses them.
void PfRemovePoints(mvkPassport* list, const std::vector<mvkPassport*>& keep) {
  project* p = GetCurrentProject();
  if (!p || !list) return;
  std::vector<mvkPassport*> pairs;
  for (int i = 0; i < list->GetParameterCount(); ++i)
    if (mvkPassport* pair = list->GetParameterRaw(i)) pairs.push_back(pair);
  for (int i = 0; i < list->GetParameterCount(); ++i) list->SetParameter(static_cast<std::int16_t>(i), nullptr, true);
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    mvkPassport* pair = *it;
    if (std::find(keep.begin(), keep.end(), pair) != keep.end() || !mvkPassport::IsLiveObject(pair)) continue;
    mvkPassport* x = pair->GetParameterRaw(0);
    mvkPassport* y = pair->GetParameterRaw(1);
    pair->SetParameter(0, nullptr, true);
    pair->SetParameter(1, nullptr, true);
    p->Remove(pair);
    PfDropMade(x);
    PfDropMade(y);
  }
}

// The same point: the same objects, or values made for the point that read alike.
bool PfSameCoordinate(mvkPassport* a, mvkPassport* b) {
  if (a == b) return true;
  if (!a || !b || !a->IsIndirect() || !b->IsIndirect()) return false;
  mvkBaseVariable* va = AsVariable(a);
  mvkBaseVariable* vb = AsVariable(b);
  return va && vb && va->GetText() == vb->GetText();
}

bool PfSamePoints(mvkPassport* oldList, mvkPassport* newList) {
  const int n = oldList ? oldList->GetParameterCount() : 0;
  if (!newList || n != newList->GetParameterCount()) return false;
  for (int i = 0; i < n; ++i) {
    mvkPassport* o = oldList->GetParameterRaw(i);
    bool found = false;
    for (int j = 0; o && j < n && !found; ++j) {
      mvkPassport* q = newList->GetParameterRaw(j);
      found = q && PfSameCoordinate(o->GetParameterRaw(0), q->GetParameterRaw(0)) &&
              PfSameCoordinate(o->GetParameterRaw(1), q->GetParameterRaw(1));
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

dlgPieceFunction::dlgPieceFunction(QWidget* parent, function* f, bool editable)
    : QDialog(parent), function_(f), editable_(editable) {
  setObjectName("PAIR_XY");
  setWindowTitle(PfTr("Редактирование функции"));
  name_ = new QLineEdit(this);
  remark_ = new QPushButton("rem", this);
  referent_ = new QPushButton("par", this);
  referent_->setCheckable(true);
  argUnits_ = new QLineEdit(this);
  valueUnits_ = new QLineEdit(this);
  smoothing_ = new QCheckBox(this);
  method_ = new QPushButton(PfTr("Метод"), this);
  methodWord_ = new QLineEdit(this);
  methodWord_->setReadOnly(true);
  add_ = new QPushButton(PfTr("Добавить строку"), this);
  delete_ = new QPushButton(PfTr("Удалить строки"), this);
  sort_ = new QPushButton(PfTr("Упорядочить строки"), this);
  duplicate_ = new QPushButton(PfTr("Дублировать строки"), this);
  ok_ = new QPushButton(PfTr("ОК"), this);
  cancel_ = new QPushButton(PfTr("Отмена"), this);
  ok_->setDefault(true);
  table_ = new QTableWidget(0, 3, this);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setHorizontalHeaderLabels({"#", "x", "y"});
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  table_->setColumnWidth(0, 50);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(PfTr("Имя объекта:"), this));
  nameRow->addWidget(name_, 1);
  nameRow->addWidget(remark_);
  nameRow->addWidget(referent_);
  auto* unitsBox = new QGroupBox(PfTr("Размерности"), this);
  auto* units = new QGridLayout(unitsBox);
  units->addWidget(new QLabel(PfTr("Аргумент"), unitsBox), 0, 0);
  units->addWidget(argUnits_, 0, 1);
  units->addWidget(new QLabel(PfTr("Функция"), unitsBox), 1, 0);
  units->addWidget(valueUnits_, 1, 1);
  auto* methodBox = new QGroupBox(PfTr("Аппроксимация"), this);
  auto* methodRow = new QHBoxLayout(methodBox);
  methodRow->addWidget(smoothing_);
  methodRow->addWidget(method_);
  methodRow->addWidget(methodWord_, 1);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(unitsBox, 1);
  boxes->addWidget(methodBox, 1);
  auto* rowButtons = new QHBoxLayout;
  for (QPushButton* b : {add_, delete_, sort_, duplicate_}) rowButtons->addWidget(b);
  auto* closing = new QHBoxLayout;
  closing->addStretch();
  closing->addWidget(ok_);
  closing->addWidget(cancel_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(nameRow);
  all->addLayout(boxes);
  all->addLayout(rowButtons);
  all->addWidget(table_, 1);
  all->addLayout(closing);
  resize(520, 420);

  // The units the function has once it was verified.
  if (saUnits* arg = f->GetArgUnits(0)) {
    argUnits_->setText(PfQ(PfUnitsText(*arg)));
    valueUnits_->setText(PfQ(PfUnitsText(f->GetUnits() ? *f->GetUnits() : saUnits())));
  }
  kvstring shown;
  project* p = GetCurrentProject();
  assembly* work = PfWork();
  if ((f->GetNameIndex() < 0 || f->IsIndirect()) && argUnits_->text().isEmpty()) {
    if (p) p->GenerateName(shown, work ? work->GetTableObject() : nullptr, kPfFunctionType);
  } else {
    shown = FullNameOf(f);
    if (!velto::editor::IsDottedIdentifier(shown)) shown = kvstring();
  }
  name_->setText(PfQ(shown));
  referent_->setChecked(f->HasReferent());
  name_->setReadOnly(!editable_ || !f->IsComplete());
  argUnits_->setReadOnly(!editable_);
  valueUnits_->setReadOnly(!editable_);
  for (QPushButton* b : {add_, delete_, duplicate_, referent_}) b->setEnabled(editable_);

  auto* flag = dynamic_cast<mvkFLAG*>(f->GetParameterRaw(kPfInterpolationPosition));
  if (flag && !flag->IsAnonymousSystem() && flag->GetValue() != 0) {
    smoothing_->setChecked(true);
    methodWord_->setText(PfQ(GetObjectStruct()->GetWord(flag->GetValue())));
  } else {
    methodWord_->setText(kPfSystemWord);
  }
  method_->setEnabled(smoothing_->isChecked());

  filling_ = true;
  if (mvkPassport* list = f->GetParameterRaw(0)) {
    for (int i = 0; i < list->GetParameterCount(); ++i) {
      mvkPassport* pair = list->GetParameterRaw(i);
      if (!pair) continue;
      SetRow(table_->rowCount(), PfCellText(pair->GetParameterRaw(0)), PfCellText(pair->GetParameterRaw(1)));
    }
  }
  filling_ = false;
  if (!editable_) table_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  connect(add_, &QPushButton::clicked, this, [this] { AddRow(); });
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(duplicate_, &QPushButton::clicked, this, [this] { DuplicateSelected(); });
  connect(sort_, &QPushButton::clicked, this, [this] { SortRows(); });
  connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) { SortRows(); });
  connect(smoothing_, &QCheckBox::toggled, method_, &QWidget::setEnabled);
  connect(method_, &QPushButton::clicked, this, [this] { ShowMethodMenu(); });
  connect(remark_, &QPushButton::clicked, this, [this] { EditRemark(); });
  connect(referent_, &QPushButton::toggled, this, [this](bool on) { ReferentToggled(on); });
  connect(table_, &QTableWidget::cellChanged, this, [this](int row, int column) { CellEdited(row, column); });
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  for (QLineEdit* field : {argUnits_, valueUnits_}) {
    connect(field, &QLineEdit::editingFinished, this, [field] {
      PfColumn unused;
      if (!PfReadUnits(field, &unused)) PfShowDesk();
    });
  }
  g_pieceDialog = this;
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, f->GetNumber());
}

dlgPieceFunction::~dlgPieceFunction() {
  if (g_pieceDialog == this) g_pieceDialog = nullptr;
}

dlgPieceFunction* dlgPieceFunction::Current() { return g_pieceDialog; }

void dlgPieceFunction::SetRow(int row, const QString& x, const QString& y) {
  const bool wasFilling = filling_;
  filling_ = true;
  if (row >= table_->rowCount()) table_->insertRow(row);
  auto* mark = new QTableWidgetItem("#");
  mark->setFlags(mark->flags() & ~Qt::ItemIsEditable);
  table_->setItem(row, 0, mark);
  for (int c = 1; c <= 2; ++c) {
    auto* item = new QTableWidgetItem(c == 1 ? x : y);
    item->setData(Qt::UserRole, c == 1 ? x : y);
    table_->setItem(row, c, item);
  }
  filling_ = wasFilling;
}

void dlgPieceFunction::AddRow() {
  if (!editable_) return;
  const int row = table_->rowCount();
  SetRow(row, QString(), QString());
  table_->clearSelection();
  table_->selectRow(row);
}

void dlgPieceFunction::DeleteSelected() {
  if (!editable_) return;
  for (int row = table_->rowCount() - 1; row >= 0; --row) {
    if (table_->item(row, 0) && table_->item(row, 0)->isSelected()) table_->removeRow(row);
  }
}

void dlgPieceFunction::DuplicateSelected() {
  if (!editable_) return;
  for (int row = table_->rowCount() - 1; row >= 0; --row) {
    if (!table_->item(row, 0) || !table_->item(row, 0)->isSelected()) continue;
    const QString x = table_->item(row, 1)->text();
    const QString y = table_->item(row, 2)->text();
    table_->insertRow(row + 1);
    SetRow(row + 1, x, y);
  }
}

bool dlgPieceFunction::SortRows() {
  PfColumn columns[2];
  if (!PfReadUnits(argUnits_, &columns[0]) || !PfReadUnits(valueUnits_, &columns[1])) {
    PfShowDesk();
    return false;
  }
  struct Row {
    double x = 0.0;
    QString texts[2];
  };
  std::vector<Row> rows;
  std::vector<mvkPassport*> made;
  bool ok = true;
  for (int r = 0; r < table_->rowCount() && ok; ++r) {
    Row row;
    for (int c = 0; c < 2 && ok; ++c) {
      bool isMade = false;
      const QTableWidgetItem* item = table_->item(r, c + 1);
      mvkPassport* v = PfCellObject(PfK(item ? item->text() : QString()), columns[c], function_->GetNumber(), &isMade);
      ok = v && PfFitsColumn(v, columns[c]);
      if (v && isMade) made.push_back(v);
      if (!ok) break;
      row.texts[c] = PfCellText(v);
      if (c == 0) {
        mvkBaseVariable* var = AsVariable(v);
        ok = var && var->GetCachedValue(&row.x);
        if (!ok) GetInfoDesk()->AddMessage(5400, 7);
      }
    }
    rows.push_back(row);
  }
  if (ok) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.x < b.x; });
    for (std::size_t i = 1; i < rows.size() && ok; ++i) {
      if (rows[i].x == rows[i - 1].x) {
        GetInfoDesk()->Add(2000, 14, FullNameOf(function_), kvstring::FromDouble(rows[i - 1].x),
                           kvstring::FromDouble(rows[i].x));
        ok = false;
      }
    }
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) PfDropMade(*it);
  if (!ok) {
    PfShowDesk();
    return false;
  }
  table_->setRowCount(0);
  for (const Row& row : rows) SetRow(table_->rowCount(), row.texts[0], row.texts[1]);
  return true;
}

void dlgPieceFunction::ChooseMethod(int code) {
  methodWord_->setText(code == 0 ? QString(kPfSystemWord) : PfQ(GetObjectStruct()->GetWord(code)));
}

void dlgPieceFunction::ShowMethodMenu() {
  QMenu menu(this);
  menu.addAction(kPfSystemWord)->setData(0);
  for (int code : PfMethodCodes(function_->GetSubtype()))
    menu.addAction(PfQ(GetObjectStruct()->GetWord(code)))->setData(code);
  if (QAction* chosen = menu.exec(method_->mapToGlobal(QPoint(0, method_->height()))))
    ChooseMethod(chosen->data().toInt());
}

void dlgPieceFunction::EditRemark() {
  QDialog dialog(this);
  dialog.setObjectName("mvkEditText");
  dialog.setWindowTitle(PfTr("Комментарий"));
  auto* text = new QPlainTextEdit(PfQ(function_->GetComment()), &dialog);
  text->setReadOnly(!editable_);
  auto* ok = new QPushButton(PfTr("ОК"), &dialog);
  auto* cancel = new QPushButton(PfTr("Отмена"), &dialog);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(&dialog);
  all->addWidget(text);
  all->addLayout(buttons);
  connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  if (RunModalDialog(dialog) == QDialog::Accepted && editable_) function_->SetComment(PfK(text->toPlainText()));
}

void dlgPieceFunction::ReferentToggled(bool on) {
  if (on || filling_ || !function_->HasReferent()) return;
  manager* m = GetCurrentManager();
  if (m && !m->CheckObjectEditable(function_)) {
    PfShowDesk();
    const bool wasFilling = filling_;
    filling_ = true;
    referent_->setChecked(true);
    filling_ = wasFilling;
  }
}

void dlgPieceFunction::CellEdited(int row, int column) {
  if (filling_ || column < 1 || column > 2 || !editable_) return;
  QTableWidgetItem* item = table_->item(row, column);
  if (!item) return;
  const QString before = item->data(Qt::UserRole).toString();
  QLineEdit* field = column == 1 ? argUnits_ : valueUnits_;
  PfColumn units;
  if (!PfReadUnits(field, &units)) {
    PfShowDesk();
    return;
  }
  const kvstring typed = PfK(item->text());
  auto putBack = [&](const QString& text) {
    filling_ = true;
    item->setText(text);
    item->setData(Qt::UserRole, text);
    filling_ = false;
  };
  if (typed.Trim().IsEmpty()) {
    putBack(QString());
    return;
  }
  bool made = false;
  mvkPassport* v = PfCellObject(typed, units, function_->GetNumber(), &made);
  if (!v || !PfFitsColumn(v, units)) {
    if (made) PfDropMade(v);
    PfShowDesk();
    putBack(before);
    return;
  }
  if (!units.known) {
    // The first cell of a column without units gives the column its units: those written in the cell.
    const std::size_t bracket = typed.str().find('[');
    const saUnits* own = v->GetUnits();
    field->setText(bracket != std::string::npos ? PfQ(kvstring(typed.str().substr(bracket)).Trim())
                                                : PfQ(PfUnitsText(own ? *own : saUnits())));
  }
  putBack(v->GetType(false) == kPfValueType ? PfCellText(v) : item->text().trimmed());
  if (made) PfDropMade(v);
}

bool dlgPieceFunction::BuildPoints() {
  project* p = GetCurrentProject();
  mvkPassport* list = function_->GetParameterRaw(0);
  if (!p || !list) return false;
  PfRemovePoints(list, {});
  PfColumn columns[2];
  if (!PfReadUnits(argUnits_, &columns[0]) || !PfReadUnits(valueUnits_, &columns[1])) return false;
  for (int r = 0; r < table_->rowCount(); ++r) {
    mvkPassport* values[2] = {};
    for (int c = 0; c < 2; ++c) {
      bool made = false;
      const QTableWidgetItem* item = table_->item(r, c + 1);
      values[c] = PfCellObject(PfK(item ? item->text() : QString()), columns[c], function_->GetNumber(), &made);
      if (values[c] && !PfFitsColumn(values[c], columns[c])) {
        if (made) PfDropMade(values[c]);
        values[c] = nullptr;
      }
      if (!values[c]) {
        if (c == 1) PfDropMade(values[0]);
        return false;
      }
    }
    auto* pair = new mvkPair(kPfPairType);
    PfPlace(pair, list);
    pair->SetParameter(0, values[0], true);
    pair->SetParameter(1, values[1], true);
    list->SetParameter(static_cast<std::int16_t>(r), pair, true);
  }
  return function_->Build();
}

void dlgPieceFunction::accept() {
  if (!editable_) {
    QDialog::reject();
    return;
  }
  project* p = GetCurrentProject();
  if (!p) return;
  if (referent_->isChecked() && !function_->HasReferent()) function_->MarkFormal();
  bool nameChanged = false;
  if (!ReadObjectNameText(PfK(name_->text()), function_, &nameChanged)) return;
  const int code = smoothing_->isChecked() ? PfMethodCode(PfK(methodWord_->text()), function_->GetSubtype()) : 0;
  if (code != 0) {
    auto* flag = dynamic_cast<mvkFLAG*>(function_->GetParameterRaw(kPfInterpolationPosition));
    if (!flag || flag->IsAnonymousSystem()) {
      flag = new mvkFLAG(8, 0);
      PfPlace(flag, function_);
      function_->SetParameter(kPfInterpolationPosition, flag, true);
    }
    flag->Set(code);
  } else {
    function_->SetParameter(kPfInterpolationPosition, nullptr, true);
  }
  if (!BuildPoints() || !project::Verify(function_, false)) {
    PfShowDesk();
    return;
  }
  QDialog::accept();
}

bool EditPieceFunction(function* f) {
  if (!f) return false;
  if (f->GetSubtype() != 21 && f->GetSubtype() != 22) ReportError("mvkPieceFunEditor::RunEditor - error method");
  project* p = GetCurrentProject();
  assembly* work = PfWork();
  manager* m = GetCurrentManager();
  if (!p || !work || dlgPieceFunction::Current()) return false;
  const bool editable = work->Contains(f, true);
  QWidget* owner = PfFrame() ? platform::internal::WidgetOf(PfFrame()) : nullptr;
  if (!editable) {
    dlgPieceFunction dialog(owner, f, false);
    RunModalDialog(dialog);
    return false;
  }
  mvkPassport* oldList = f->GetParameterRaw(0);
  mvkPassport* oldFlag = f->GetParameterRaw(kPfInterpolationPosition);
  const int oldFlagValue = dynamic_cast<mvkFLAG*>(oldFlag) ? static_cast<mvkFLAG*>(oldFlag)->GetValue() : 0;
  const kvstring oldRemark = f->GetComment();
  const bool oldReferent = f->HasReferent();
  const kvstring oldName = f->GetNameIndex() >= 0 ? f->GetName() : kvstring();
  const bool isNew = !f->IsInProject();
  if (isNew) {
    work->SetChild(f, true);
    work->RegisterWorker(f);
    p->Insert(f);
  }
  int result = 0;
  auto* working = new mvkList(2);
  mvkPassport* insertion = p->GetInsertionPoint();
  {
    // The rows show the points as they are; the working list takes the points OK makes of them, and
    // objects made meanwhile go before it.
    dlgPieceFunction dialog(owner, f, true);
    PfPlace(working, f);
    f->SetParameter(0, working, true);
    p->SetInsertionPoint(working);
    p->Renumber(true);
    result = RunModalDialog(dialog);
  }
  p->SetInsertionPoint(insertion);
  if (result != QDialog::Accepted) {
    f->SetParameter(0, isNew ? nullptr : oldList, true);
    mvkPassport* madeFlag = f->GetParameterRaw(kPfInterpolationPosition);
    f->SetParameter(kPfInterpolationPosition, isNew ? nullptr : oldFlag, true);
    if (auto* flag = dynamic_cast<mvkFLAG*>(oldFlag)) flag->Set(oldFlagValue);
    if (madeFlag && madeFlag != oldFlag && madeFlag->HasUsers() == 0) p->Remove(madeFlag);
    if (!isNew) {
      f->SetComment(oldRemark);
      if (!oldReferent && f->HasReferent()) f->UnmarkFormal();
      if (!oldName.IsEmpty() && f->GetNameIndex() >= 0 && f->GetName() != oldName) {
        bool unused = false;
        ReadObjectNameText(oldName, f, &unused);
      }
      f->Build();
    }
    PfRemovePoints(working, {});
    p->Remove(working);
    return false;
  }
  const bool changed = isNew || (m && m->IsModified()) || f->GetComment() != oldRemark ||
                       f->HasReferent() != oldReferent || (f->GetNameIndex() >= 0 ? f->GetName() : kvstring()) != oldName ||
                       !PfSamePoints(oldList, working) || f->GetParameterRaw(kPfInterpolationPosition) != oldFlag ||
                       (dynamic_cast<mvkFLAG*>(oldFlag) && static_cast<mvkFLAG*>(oldFlag)->GetValue() != oldFlagValue);
  if (oldList) {
    PfRemovePoints(oldList, {});
    p->Remove(oldList);
  }
  if (oldFlag && oldFlag != f->GetParameterRaw(kPfInterpolationPosition) && oldFlag->HasUsers() == 0 &&
      oldFlag->IsIndirect())
    p->Remove(oldFlag);
  if (changed) {
    if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(f));
    if (m) m->SetModified(true);
  }
  if (kvShell && (isNew || !velto::model::ObjectEditorExists()))
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(f));
  return true;
}

}  // namespace velto::iface
