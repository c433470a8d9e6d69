#include "Interface/ColourObjectDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/StudyDialogText.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/MagicBox.h"
#include "kit/Toolbar.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "model/geometry/GeomPrimitives.h"
#include "platform/WinColorDialog.h"
#include "platform/WinControls.h"
#include "platform/WinToolbar.h"
#include "platform/internal/QtBridge.h"
#include "texted/RemarkEditor.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

namespace velto::iface {

namespace {

// Set while a colour object's dialog runs.
bool g_colourEditing = false;

QString Swatch(COLORREF c) {
  return QString("background-color: rgb(%1, %2, %3); border: 1px solid gray;")
      .arg(GetRValue(c))
      .arg(GetGValue(c))
      .arg(GetBValue(c));
}

// The object's name, or a new name of the colour kind for an object without one.
QString NameOffered(mvkPassport& obj) {
  if (obj.GetNameIndex() != -1) return study::ToQt(obj.GetName());
  project* p = GetCurrentProject();
  kvstring name;
  if (p && p->GetRoot()) p->GenerateName(name, p->GetRoot()->GetTableObject(), 126);
  return study::ToQt(name);
}

// The typed name given to the object; false (the desk has said why) when it is refused.
bool TakeName(QLineEdit* edit, mvkPassport& obj) {
  bool changed = false;
  return ReadObjectNameText(kvstring::FromUtf8(edit->text().trimmed().toStdString()), &obj, &changed);
}

bool InWorkAssembly(mvkPassport& obj) {
  project* p = GetCurrentProject();
  return p && p->GetRoot() && p->GetRoot()->Contains(&obj, true);
}

// A new unnamed value of the work assembly in the project, with its number and text.
mvkValue* NewValue(project* p, double number, mvkPassport* before) {
  auto* v = new mvkValue;
  p->GetRoot()->SetChild(v, false);
  mvkPassport::MarkAnonymous(v, false);
  v->SetNumber(number);
  v->SetText(kvstring(std::to_string(static_cast<long>(number)).c_str()));
  if (before && before->IsInProject()) p->InsertBefore(before, v);
  else p->Insert(v);
  return v;
}

// The name the object had when its dialog opened (empty when it had none of its own).
kvstring OpeningName(mvkPassport& obj) { return obj.GetNameIndex() != -1 ? obj.GetName() : kvstring(); }

// The name the object had at opening registered again (also when a refused OK left it without one).
void RestoreName(mvkPassport& obj, const kvstring& opening) {
  if (opening.IsEmpty() || (obj.GetNameIndex() != -1 && obj.GetName() == opening)) return;
  bool changed = false;
  ReadObjectNameText(opening, &obj, &changed);
}

QWidget* DialogOwner() { return kvShell ? platform::internal::WidgetOf(kvShell->GetFrame()) : nullptr; }

// "Rem" and "par" after the name: the remark editor over the object's own remark, and the parameter mark
// (unchecked, the manager is asked to take it off; when it may not, the button stays checked). "par" is
// disabled for an object outside the work assembly.
void AddRemarkAndParameter(QDialog* dialog, QHBoxLayout* row, mvkPassport& obj, QPushButton** remark,
                           QPushButton** parameter) {
  *remark = new QPushButton(QStringLiteral("Rem"), dialog);
  *parameter = new QPushButton(QStringLiteral("par"), dialog);
  QPushButton* mark = *parameter;
  mark->setCheckable(true);
  mark->setChecked(obj.HasReferent());
  mark->setEnabled(InWorkAssembly(obj));
  row->addWidget(*remark);
  row->addWidget(mark);
  QObject::connect(*remark, &QPushButton::clicked, dialog, [dialog, &obj] {
    RemarkEditRequest request;
    request.object = &obj;
    request.which = 1;
    EditRemark(platform::internal::NearestWindowOf(dialog), &request);
  });
  QObject::connect(mark, &QPushButton::toggled, dialog, [mark, &obj](bool on) {
    if (on || !obj.HasReferent()) return;
    manager* m = GetCurrentManager();
    if (m && !m->CheckObjectEditable(&obj)) {
      const QSignalBlocker keep(mark);
      mark->setChecked(true);
    }
  });
}

// OK's step for the parameter mark: `changed` is set when the mark changes. An object made a parameter
// must have a name of its own: without one desk message 2800/1 goes to the output window and the answer
// is false (the dialog stays).
bool TakeParameterMark(mvkPassport& obj, bool atOpening, bool checked, bool* changed) {
  if (!atOpening && checked) {
    *changed = true;
    obj.MarkFormal();
    if (obj.GetNameIndex() == -1) {
      if (InfoDesk* desk = GetInfoDesk()) {
        desk->AddMessage(2800, 1);
        desk->Flush();
      }
      return false;
    }
  } else if (atOpening && !checked) {
    *changed = true;
  }
  return true;
}

// Cancel's step: the mark the object had at opening, or none.
void RestoreParameterMark(mvkPassport& obj, bool atOpening) {
  if (atOpening) {
    obj.MarkFormal();
  } else if (obj.HasReferent()) {
    if (manager* m = GetCurrentManager()) m->CheckObjectEditable(&obj);
  }
}

// What every successful edit ends with: a new colour joins the work assembly, the project is checked and
// marked modified, and the windows hear of the change.
void FinishEdit(mvkColor& c, bool isNew) {
  project* p = GetCurrentProject();
  if (isNew) {
    if (!c.IsInProject()) p->Insert(&c);
    if (c.GetOwner() != p->GetRoot()) p->GetRoot()->SetChild(&c, false);
    p->GetRoot()->RegisterWorker(&c);
  }
  project::Verify(&c, false);
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(&c)));
    if (isNew || !velto::model::ObjectEditorExists())
      kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(&c)));
  }
}

// A colour the factory has just made: out of the project, or placed there by its maker but without any
// value yet. Its values are made when its dialog opens.
bool IsFreshColour(mvkColor& c, int count) {
  if (!c.IsInProject()) return true;
  for (int i = 0; i < count; ++i)
    if (c.GetParameterRaw(static_cast<std::int16_t>(i))) return false;
  return true;
}

// The first values of a new colour, just before the colour when it is placed already.
void GiveFirstValues(project* p, mvkColor& c, std::initializer_list<double> numbers) {
  if (!c.IsInProject()) p->GetRoot()->SetChild(&c, false);
  std::int16_t i = 0;
  for (double number : numbers) c.SetParameter(i++, NewValue(p, number, c.IsInProject() ? &c : nullptr), false);
}

// A new colour whose dialog was cancelled: the values made for it leave the project again (the colour
// itself goes with its maker).
void DropFirstValues(project* p, mvkColor& c, int count) {
  for (int i = 0; i < count; ++i) {
    mvkPassport* v = c.GetParameterRaw(static_cast<std::int16_t>(i));
    c.SetParameter(static_cast<std::int16_t>(i), nullptr, false);
    if (v && v->HasUsers() == 0) {
      if (v->IsInProject())
        p->Remove(v);
      else
        delete v;
    }
  }
}

// Whether every parameter of the object is a plain value (type code 7).
bool PlainValues(mvkPassport& c, int count) {
  for (int i = 0; i < count; ++i) {
    mvkPassport* v = c.GetParameterRaw(static_cast<std::int16_t>(i));
    if (!v || v->GetType(false) != 7) return false;
  }
  return true;
}

// ---- the system colour dialog of an RGB colour object, with the name panel below it

constexpr UINT kNamePanelOk = 6050;
constexpr UINT kNamePanelCancel = 6051;
constexpr int kNamePanelField = 700;
constexpr int kNamePanelRemark = 701;
constexpr int kNamePanelParameter = 702;
constexpr int kRemarkTooltip = 197;
constexpr int kParameterTooltip = 253;
constexpr int kRemarkBitmap = 132;
constexpr int kKindPictures = 5002;
constexpr int kParameterKind = 101;
constexpr int kGrowForPanel = 60;

// The panel's state while the colour dialog runs.
struct NamePanelState {
  mvkColorRGB* object = nullptr;
  HWND panel = nullptr;
  std::unique_ptr<Toolbar> bars;
  kvstring oldName;
  bool wasParameter = false;
};
NamePanelState* g_namePanel = nullptr;

bool ParameterChecked(const NamePanelState& s) { return s.bars && s.bars->IsButtonChecked(kNamePanelParameter); }

// OK: the name typed is taken and the parameter mark set; 1 when the panel went (the dialog may close),
// 0 when it stays (a refused name, a parameter without a name).
LRESULT NamePanelOk(NamePanelState& s) {
  mvkColorRGB& obj = *s.object;
  if (!InWorkAssembly(obj)) {
    DestroyWindow(s.panel);
    return 1;
  }
  char typed[256] = {};
  GetDlgItemText(s.panel, kNamePanelField, typed, sizeof typed);
  bool renamed = false;
  if (!ReadObjectNameText(kvstring(typed).Trim(), &obj, &renamed)) return 0;
  if (!s.wasParameter && ParameterChecked(s)) {
    obj.MarkFormal();
    if (obj.GetNameIndex() == -1) {
      if (InfoDesk* desk = GetInfoDesk()) {
        desk->AddMessage(2800, 1);
        desk->Flush();
      }
      return 0;
    }
  }
  DestroyWindow(s.panel);
  return 1;
}

// Cancel: the name the object had is registered again and its parameter mark given back.
void NamePanelCancel(NamePanelState& s) {
  mvkColorRGB& obj = *s.object;
  RestoreName(obj, s.oldName);
  if (s.wasParameter) {
    obj.MarkFormal();
  } else if (ParameterChecked(s)) {
    if (manager* m = GetCurrentManager()) m->CheckObjectEditable(&obj);
  }
}

INT_PTR CALLBACK ObjectNameDialogProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  NamePanelState* s = g_namePanel;
  if (!s) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      s->panel = panel;
      mvkColorRGB& obj = *s->object;
      // As wide as the colour dialog and twice its own height, at the dialog's bottom.
      RECT parent{}, own{};
      GetClientRect(GetParent(panel), &parent);
      GetWindowRect(panel, &own);
      const int height = own.bottom - own.top;
      MoveWindow(panel, 0, parent.bottom - 2 * height, parent.right, 2 * height, TRUE);
      s->bars = std::make_unique<Toolbar>(panel);
      HINSTANCE resources = kvShell ? kvShell->GetResources() : nullptr;
      s->bars->Create(GetDlgItem(panel, kNamePanelRemark), TBSTATE_ENABLED, TBSTYLE_BUTTON, kRemarkTooltip, resources,
                      kRemarkBitmap, 24, 24, 0);
      s->bars->Create(GetDlgItem(panel, kNamePanelParameter), TBSTATE_ENABLED, TBSTYLE_CHECK, kParameterTooltip,
                      resources, kKindPictures, 24, 24, GetKindIconIndex(kParameterKind));
      s->oldName = obj.GetNameIndex() != -1 ? obj.GetName() : kvstring();
      SetDlgItemText(panel, kNamePanelField, kvstring::FromUtf8(NameOffered(obj).toStdString()).c_str());
      if (!InWorkAssembly(obj)) s->bars->DisableButton(kNamePanelParameter);
      s->wasParameter = obj.HasReferent();
      if (s->wasParameter) s->bars->CheckButton(kNamePanelParameter, TRUE);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->code == TTN_NEEDTEXT && s->bars)
        return s->bars->GetTooltipText(reinterpret_cast<NMTTDISPINFO*>(lParam)) ? TRUE : FALSE;
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kNamePanelRemark) {
        RemarkEditRequest request;
        request.object = s->object;
        request.which = 1;
        EditRemark(panel, &request);
        return TRUE;
      }
      if (LOWORD(wParam) == kNamePanelParameter) {
        // Unchecked: the manager is asked to take the mark off (refused, the button stays down).
        if (!ParameterChecked(*s) && s->object->HasReferent())
          if (manager* m = GetCurrentManager(); m && !m->CheckObjectEditable(s->object))
            s->bars->CheckButton(kNamePanelParameter, TRUE);
        return TRUE;
      }
      return FALSE;
    case kNamePanelOk:
      SetWindowLongPtr(panel, DWLP_MSGRESULT, NamePanelOk(*s));
      return TRUE;
    case kNamePanelCancel:
      NamePanelCancel(*s);
      return TRUE;
    case WM_DESTROY:
      if (s->bars) s->bars->DestroyAll();
      s->bars.reset();
      s->panel = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

UINT_PTR ObjectNameHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  NamePanelState* s = g_namePanel;
  if (!s) return 0;
  switch (message) {
    case WM_INITDIALOG: {
      DisableThreadPopups(dialog);
      if (HWND frame = kvShell ? kvShell->GetFrame() : nullptr) EnableWindow(frame, FALSE);
      mvkColorRGB& obj = *s->object;
      // A colour outside the work assembly, or a system one, is only shown.
      if (!InWorkAssembly(obj) || obj.IsFlag4()) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      RECT r{}, frameRect{};
      GetWindowRect(dialog, &r);
      if (HWND frame = kvShell ? kvShell->GetFrame() : nullptr) GetWindowRect(frame, &frameRect);
      MoveWindow(dialog, (GetSystemMetrics(SM_CXSCREEN) - r.right) / 2, frameRect.top, r.right - r.left,
                 r.bottom - r.top + kGrowForPanel, TRUE);
      CreateDialogParam(kvShell ? kvShell->GetResources() : nullptr, "OBJECTNAME", dialog, ObjectNameDialogProc,
                        reinterpret_cast<LPARAM>(s->object));
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (s->panel && IsWindow(s->panel)) SendMessage(s->panel, kNamePanelOk, 0, 0);
        // The dialog stays while the panel does.
        return s->panel && IsWindow(s->panel) ? 1 : 0;
      }
      if (LOWORD(wParam) == IDCANCEL && s->panel && IsWindow(s->panel)) SendMessage(s->panel, kNamePanelCancel, 0, 0);
      return 0;
    case WM_DESTROY:
      if (HWND frame = kvShell ? kvShell->GetFrame() : nullptr) EnableWindow(frame, TRUE);
      EnableThreadPopups(dialog);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

bool ChooseObjectColor(mvkColorRGB* object, HWND owner) {
  if (!object) return false;
  NamePanelState state;
  state.object = object;
  NamePanelState* outer = g_namePanel;
  g_namePanel = &state;
  COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = GetCustomColor(i);
  CHOOSECOLOR request;
  request.hwndOwner = owner ? owner : (kvShell ? kvShell->GetFrame() : nullptr);
  request.rgbResult = object->GetColorValue();
  request.lpCustColors = custom;
  request.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
  request.lCustData = reinterpret_cast<LPARAM>(object);
  request.lpfnHook = ObjectNameHookProc;
  bool chosen = false;
  try {
    chosen = ChooseColor(&request) != FALSE;
  } catch (...) {
    g_namePanel = outer;
    throw;
  }
  g_namePanel = outer;
  for (int i = 0; i < 16; ++i) SetCustomColor(i, custom[i]);
  if (!chosen || !InWorkAssembly(*object)) return false;
  const COLORREF c = request.rgbResult;
  const int parts[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  for (int i = 0; i < 3; ++i)
    if (auto* v = dynamic_cast<mvkScalar*>(object->GetParameterRaw(static_cast<std::int16_t>(i)))) {
      v->SetNumber(parts[i]);
      v->SetText(kvstring(std::to_string(parts[i]).c_str()));
    }
  object->Build();
  if (object->IsInProject()) project::Verify(object, false);
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  return true;
}

namespace {

bool EditRGB(mvkColorRGB* c) {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return false;
  const bool isNew = IsFreshColour(*c, 3);
  if (isNew) {
    // The work assembly owns the new colour at once: its name is given in its table. Red at first: the
    // values 1, 0, 0.
    GiveFirstValues(p, *c, {1, 0, 0});
  } else if (!PlainValues(*c, 3)) {
    // A colour given by formulas is edited in the object editor.
    return c->mvkPassport::Edit();
  }
  g_colourEditing = true;
  const bool ok = ChooseObjectColor(c, kvShell ? kvShell->GetFrame() : nullptr);
  g_colourEditing = false;
  if (!ok) {
    if (isNew) DropFirstValues(p, *c, 3);
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    mvkPassport* v = c->GetParameterRaw(static_cast<std::int16_t>(i));
    if (v && !v->IsInProject()) p->InsertBefore(c, v);
  }
  FinishEdit(*c, isNew);
  return true;
}

bool EditIndex(mvkColorIndex* c) {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot()) return false;
  const bool isNew = IsFreshColour(*c, 1);
  if (isNew)
    GiveFirstValues(p, *c, {1});
  else if (!PlainValues(*c, 1))
    return c->mvkPassport::Edit();
  double index = 0;
  auto* value = dynamic_cast<mvkValue*>(c->GetParameterRaw(0));
  if (!value || !value->GetCachedValue(&index)) {
    if (isNew) DropFirstValues(p, *c, 1);
    return false;
  }
  g_colourEditing = true;
  IndexColourDialog dialog(*c, DialogOwner());
  const bool ok = RunModalDialog(dialog) == QDialog::Accepted;
  g_colourEditing = false;
  if (!ok) {
    if (isNew) DropFirstValues(p, *c, 1);
    return false;
  }
  // A new colour given another index: the first value made for it goes again.
  if (isNew && value != c->GetParameterRaw(0) && value->HasUsers() == 0) {
    if (value->IsInProject())
      p->Remove(value);
    else
      delete value;
  }
  FinishEdit(*c, isNew);
  return true;
}

}  // namespace

// ---- index

IndexColourDialog::IndexColourDialog(mvkColorIndex& colour, QWidget* parent)
    : QDialog(parent),
      colour_(colour),
      openingName_(OpeningName(colour)),
      openingRemark_(colour.GetComment()),
      openingParameter_(colour.HasReferent()) {
  setWindowTitle(study::Res(1720));
  double x = 0;
  if (mvkBaseVariable* v = AsVariable(colour.GetParameterRaw(0)); v && v->GetCachedValue(&x))
    initial_ = current_ = std::clamp(static_cast<int>(std::trunc(x)), 0, CustomColor::kCount - 1);
  auto* layout = new QVBoxLayout(this);
  auto* namePanel = new QHBoxLayout;
  namePanel->addWidget(new QLabel(study::Res(1721)));
  name_ = new QLineEdit(NameOffered(colour));
  namePanel->addWidget(name_, 1);
  AddRemarkAndParameter(this, namePanel, colour, &remark_, &parameter_);
  layout->addLayout(namePanel);
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  const CustomColor palette;
  for (int i = 0; i < CustomColor::kCount; ++i) {
    auto* b = new QPushButton;
    b->setObjectName(QString::number(101 + i));
    b->setFixedSize(20, 20);
    b->setStyleSheet(Swatch(palette.GetColor(i)));
    connect(b, &QPushButton::clicked, this, [this, i] { Pick(i); });
    grid->addWidget(b, i / 10, i % 10);
    buttons_.push_back(b);
  }
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  sample_ = new QWidget;
  sample_->setFixedSize(47, 20);
  row->addWidget(sample_);
  row->addWidget(new QLabel(study::Res(1724)));
  index_ = new QLabel;
  index_->setObjectName("215");
  row->addWidget(index_, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setText(study::Res(1722));
  buttons->button(QDialogButtonBox::Cancel)->setText(study::Res(1723));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  Pick(current_);
}

void IndexColourDialog::reject() {
  RestoreName(colour_, openingName_);
  RestoreParameterMark(colour_, openingParameter_);
  QDialog::reject();
}

QPushButton* IndexColourDialog::ColourButton(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void IndexColourDialog::Pick(int index) {
  current_ = index;
  index_->setText(QString::number(index));
  sample_->setStyleSheet(Swatch(CustomColor().GetColor(index)));
}

void IndexColourDialog::OnOk() {
  // A colour outside the work assembly is not changed.
  if (!InWorkAssembly(colour_)) return reject();
  const kvstring before = colour_.GetNameIndex() != -1 ? colour_.GetName() : kvstring();
  if (!TakeName(name_, colour_)) return;
  const bool renamed = !(colour_.GetName() == before);
  bool changed = renamed || !colour_.IsInProject();
  if (!TakeParameterMark(colour_, openingParameter_, parameter_->isChecked(), &changed)) return;
  if (colour_.GetComment() != openingRemark_) changed = true;
  if (current_ != initial_) {
    // The new index is a new value, placed just before the colour.
    project* p = GetCurrentProject();
    colour_.SetParameter(0, NewValue(p, current_, &colour_), true);
    changed = true;
  }
  if (!changed) return reject();
  if (colour_.IsInProject() && !project::Verify(&colour_, false)) return;
  accept();
}

bool EditColourObject(mvkColor* colour) {
  if (auto* rgb = dynamic_cast<mvkColorRGB*>(colour)) return EditRGB(rgb);
  if (auto* index = dynamic_cast<mvkColorIndex*>(colour)) return EditIndex(index);
  return colour && colour->mvkPassport::Edit();
}

void InstallColourObjectEditors() { mvkColor::Editor() = EditColourObject; }

}  // namespace velto::iface
