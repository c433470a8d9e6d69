#include "Interface/UnitsDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

namespace {

// A unit name is at most this long in a combo.
constexpr int kUnitTextLimit = 256;

QString UdTr(const char* utf8) { return QCoreApplication::translate("dlgUnits", utf8); }
QString UdQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring UdK(const QString& s) { return kvstring::FromUtf8(s.left(kUnitTextLimit).toStdString()); }
HWND UdFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

const char* const kQuantityTexts[dlgUnits::kQuantities + 1] = {
    "Система единиц", "Длина",       "Масса",        "Время",         "Угол",    "Сила",
    "Работа",         "Давление",    "Мощность",     "Частота",       "Температура",
    "Ток",            "Напряжение",  "Сопротивление", "Ёмкость",      "Заряд",   "Индукция"};

// The index of the item with exactly this text, or -1.
int FindItem(QComboBox* combo, const kvstring& text) { return combo->findText(UdQ(text), Qt::MatchFixedString | Qt::MatchCaseSensitive); }

// The list's system whose sixteen unit names are those of the set; null when none.
saUnitSystem* SystemWithUnitsOf(const saUnitSystem& set) {
  for (ListNode* n = GetUnitSystems().GetHeadNode(); n; n = n->next) {
    auto* s = static_cast<saUnitSystem*>(n->item);
    bool same = true;
    for (unsigned i = 1; i < saUnitSystem::kEntries && same; ++i) same = (*s)[i] == set[i];
    if (same) return s;
  }
  return nullptr;
}

// Set once a user system waits to be stored at OK; stays set for the rest of the run.
bool g_userSystemPending = false;

}  // namespace

bool CheckUnitText(const kvstring& text, int quantity) {
  // The dimension of the quantity: that of its named units (the last one decides).
  saUnits reference;
  const NamedUnitRow* named = GetNamedUnits();
  for (int k = 0; k < saUnits::kNamedUnitCount; ++k) {
    if (named[k].kind == quantity) reference = saUnits(named[k].name);
  }
  InfoDesk* desk = GetInfoDesk();
  const int before = desk ? desk->GetCount() : 0;
  saUnits read;
  try {
    read = saUnits::FromText(kvstring(" [ ") + text + " ]");
  } catch (...) {
    return false;
  }
  if (desk && desk->GetCount() != before) return false;
  if (read.IsSameDimension(reference)) return true;
  if (desk) desk->Add(5500, 8, text);
  return false;
}

dlgUnits::dlgUnits(QWidget* parent) : QDialog(parent) {
  setObjectName("SETUNITSDLG");
  setWindowTitle(UdTr("Единицы измерения"));
  auto* grid = new QGridLayout;
  for (int i = 0; i <= kQuantities; ++i) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QString("unit%1").arg(100 + i));
    combo->setEditable(i > 0);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(12);
    combos_[static_cast<std::size_t>(i)] = combo;
    // The system on a row of its own, the quantities in two columns beneath it.
    const int row = i == 0 ? 0 : 1 + (i - 1) % 8;
    const int column = i == 0 ? 0 : 2 * ((i - 1) / 8);
    grid->addWidget(new QLabel(UdTr(kQuantityTexts[i]), this), row, column);
    grid->addWidget(combo, row, column + 1);
    if (i == 0) {
      connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this] { OnSystemChosen(); });
    } else {
      connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, i] { OnUnitChanged(i, false); });
      if (combo->lineEdit()) combo->lineEdit()->installEventFilter(this);
    }
  }
  auto* ok = new QPushButton(UdTr("OK"), this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto* cancel = new QPushButton(UdTr("Отмена"), this);
  cancel->setObjectName("cancel");
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Apply()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

dlgUnits::~dlgUnits() = default;

void dlgUnits::Prepare() {
  if (const saUnitSystem* current = GetCurrentUnitNames()) work_ = *current;
  saved_ = work_;
  QComboBox* systems = Combo(0);
  systems->clear();
  for (ListNode* n = GetUnitSystems().GetHeadNode(); n; n = n->next)
    systems->addItem(UdQ(static_cast<saUnitSystem*>(n->item)->GetName()));
  const auto& probes = velto::model::GetModelBusyProbes();
  const bool textPending = probes.textEditorModified && probes.textEditorModified();
  systems->setEnabled(IsModelEditable() && !textPending);
  const NamedUnitRow* named = GetNamedUnits();
  for (int i = 1; i <= kQuantities; ++i) {
    QComboBox* combo = Combo(i);
    combo->clear();
    combo->setEnabled(!mvkPassport::IsEditing() && !textPending);
    for (int k = 0; k < saUnits::kNamedUnitCount; ++k) {
      if (named[k].kind == i) combo->addItem(QString::fromUtf8(named[k].name));
    }
  }
  Show(work_);
  shownName_ = work_.GetName();
  InfoDesk* desk = GetInfoDesk();
  deskCount_ = desk ? desk->GetCount() : 0;
  rejected_ = false;
  applied_ = false;
}

void dlgUnits::Show(const saUnitSystem& set) {
  for (unsigned k = 0; k < saUnitSystem::kEntries; ++k) {
    QComboBox* combo = Combo(static_cast<int>(k));
    int index = FindItem(combo, set[k]);
    if (index < 0) {
      combo->addItem(UdQ(set[k]));
      index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    if (combo->isEditable()) combo->setEditText(UdQ(set[k]));
  }
}

// The "user" entry leaves combo 0 when another system replaces it and the list holds none of that name.
void dlgUnits::DropUserEntryAfter(const kvstring& shownBefore, const kvstring& chosen) {
  if (shownBefore != kUserUnitSystemName || chosen == kUserUnitSystemName) return;
  if (FindUnitSystem(kUserUnitSystemName)) return;
  const int index = FindItem(Combo(0), kvstring(kUserUnitSystemName));
  if (index >= 0) Combo(0)->removeItem(index);
}

void dlgUnits::OnSystemChosen() {
  const kvstring name = UdK(Combo(0)->currentText());
  if (saUnitSystem* s = FindUnitSystem(name)) work_ = *s;
  Show(work_);
  DropUserEntryAfter(shownName_, name);
  shownName_ = name;
}

void dlgUnits::OnUnitChanged(int i, bool focusLeft) {
  if (i < 1 || i > kQuantities) return;
  QComboBox* combo = Combo(i);
  const kvstring text = UdK(combo->currentText()).Trim();
  if (focusLeft) {
    if (!CheckUnitText(text, i)) {
      rejected_ = true;
      return;
    }
    if (FindItem(combo, text) < 0) combo->addItem(UdQ(text));
  }
  if (text == work_[static_cast<unsigned>(i)]) return;
  work_[static_cast<unsigned>(i)] = text;
  if (saUnitSystem* same = SystemWithUnitsOf(work_)) {
    const kvstring name = same->GetName();
    const int index = FindItem(Combo(0), name);
    if (index >= 0) Combo(0)->setCurrentIndex(index);
    DropUserEntryAfter(shownName_, name);
    shownName_ = name;
    return;
  }
  if (UdK(Combo(0)->currentText()) != kUserUnitSystemName) {
    work_[0] = kUserUnitSystemName;
    g_userSystemPending = true;
    int index = FindItem(Combo(0), kvstring(kUserUnitSystemName));
    if (index < 0) {
      Combo(0)->addItem(QString::fromUtf8(kUserUnitSystemName));
      index = Combo(0)->count() - 1;
    }
    Combo(0)->setCurrentIndex(index);
    shownName_ = kUserUnitSystemName;
  }
}

void dlgUnits::OnUnitFocused(int) {
  if (!rejected_) return;
  rejected_ = false;
  ShowLastMessage();
}

void dlgUnits::ShowLastMessage() {
  if (InfoDesk* desk = GetInfoDesk(); desk && desk->GetCount() > 0) desk->Show(UdFrame(), 44, MB_OK | MB_ICONWARNING);
}

bool dlgUnits::Apply() {
  for (int i = 1; i <= kQuantities; ++i) {
    // A text still being typed counts as left.
    const kvstring text = UdK(Combo(i)->currentText()).Trim();
    if (!CheckUnitText(text, i)) {
      ShowLastMessage();
      rejected_ = false;
      return false;
    }
    if (text != work_[static_cast<unsigned>(i)]) OnUnitChanged(i, false);
  }
  // A pending user system is stored only when the set is the user system: a named system chosen after
  // it must neither replace the stored user system nor be listed twice.
  if (g_userSystemPending && work_.GetName() == kUserUnitSystemName) {
    saList<saUnitSystem>& list = GetUnitSystems();
    while (saUnitSystem* user = FindUnitSystem(kUserUnitSystemName)) {
      list.RemoveItem(user);
      delete user;
    }
    list.Rewind(-1);
    list.Add(new saUnitSystem(work_));
  }
  SetCurrentUnitsNames(work_);
  project* p = GetCurrentProject();
  if (p && p->GetRoot()) p->GetRoot()->SetUnits(work_);
  ShellSendAll(6042, 0, 0);
  if (InfoDesk* desk = GetInfoDesk()) desk->SetTop(deskCount_);
  bool changed = false;
  for (unsigned k = 0; k < saUnitSystem::kEntries && !changed; ++k) changed = work_[k] != saved_[k];
  manager* m = GetCurrentManager();
  if (changed && m && !m->IsProjectBusy()) m->SetModified(true);
  applied_ = true;
  return true;
}

void dlgUnits::Cancel() { reject(); }

void dlgUnits::reject() {
  if (!applied_) {
    if (InfoDesk* desk = GetInfoDesk()) desk->SetTop(deskCount_);
  }
  QDialog::reject();
}

bool dlgUnits::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    for (int i = 1; i <= kQuantities; ++i) {
      if (Combo(i)->lineEdit() != watched) continue;
      if (event->type() == QEvent::FocusIn) OnUnitFocused(i);
      else OnUnitChanged(i, true);
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velto::iface

int ShowUnitsDialog(HWND parent) {
  QWinWidget* host = NewWinWidget(parent);
  int result = -1;
  {
    velto::iface::dlgUnits dialog(host);
    dialog.Prepare();
    result = RunModalDialog(dialog) == QDialog::Accepted ? IDOK : -1;
  }
  delete host;
  return result;
}
