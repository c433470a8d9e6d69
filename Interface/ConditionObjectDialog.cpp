#include "Interface/ConditionObjectDialog.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "elements/sensors/BoolObject.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

namespace {

constexpr int kCoStringType = 122;
constexpr int kCoStringSubtype = 2;
constexpr char kCoRelayClass[] = "VeltoConditionObjectRelay";

dlgConditionObject* g_conditionObjectDialog = nullptr;

QString CoQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring CoK(const QString& s) { return kvstring::FromUtf8(s.toStdString()); }
QString CoTr(const char* utf8) { return QCoreApplication::translate("dlgConditionObject", utf8); }
HWND CoFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

assembly* CoRoot() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

LRESULT CoRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_conditionObjectDialog && message == kPickedObject) {
    g_conditionObjectDialog->OnPicked(reinterpret_cast<mvkPassport*>(lParam));
    return 1;
  }
  if (g_conditionObjectDialog && (message == kProjectClosing || message == kResearchBegins)) {
    g_conditionObjectDialog->reject();
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

dlgConditionObject::dlgConditionObject(QWidget* parent, mvkBoolObj* condition)
    : QDialog(parent), condition_(condition) {
  setObjectName("BOOLOBJ");
  setWindowTitle(CoTr("Определение логического условия"));
  text_ = new QPlainTextEdit(this);
  ok_ = new QPushButton(CoTr("ОК"), this);
  cancel_ = new QPushButton(CoTr("Отмена"), this);
  ok_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(text_, 1);
  all->addWidget(new QLabel(CoTr("Например: (time > 1[s] && time < 3[s]) | (time > 10 [s] && time < 15[s]) "), this));
  all->addLayout(buttons);
  resize(480, 200);

  openingString_ = condition->GetParameterRaw(0);
  text_->setPlainText(CoQ(velto::model::GetStringText(openingString_)));
  assembly* root = CoRoot();
  text_->setReadOnly(!root || !root->Contains(condition, true) || condition->IsFlag4());

  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  g_conditionObjectDialog = this;
  relay_ = MakeRelayWindow(kCoRelayClass, "condition", CoRelayProc);
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kKindToCreate, 115, condition->GetNumber());
    kvShell->AddOwnWindow(static_cast<HWND>(relay_), "condition");
  }
  text_->setFocus();
}

dlgConditionObject::~dlgConditionObject() {
  if (g_conditionObjectDialog == this) g_conditionObjectDialog = nullptr;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
}

dlgConditionObject* dlgConditionObject::Current() { return g_conditionObjectDialog; }

bool dlgConditionObject::IsReadOnly() const { return text_->isReadOnly(); }

void dlgConditionObject::OnPicked(mvkPassport* object) {
  if (!object || IsReadOnly()) return;
  kvstring text = FullNameOf(object);
  const int type = object->GetType(false);
  if (type == 9 || type == 7)
    if (mvkBaseVariable* v = AsVariable(object)) text = v->GetText().Trim();
  text_->insertPlainText(CoQ(text));
}

void dlgConditionObject::accept() {
  project* p = GetCurrentProject();
  assembly* root = CoRoot();
  const kvstring typed = CoK(text_->toPlainText());
  if (IsReadOnly() || !p || !root || typed == velto::model::GetStringText(condition_->GetParameterRaw(0))) {
    QDialog::accept();
    return;
  }
  auto* text = dynamic_cast<mvkString*>(project::MakeObject(kCoStringType, kCoStringSubtype));
  if (!text) return;
  text->SetString(typed);
  mvkPassport::MarkAnonymous(text, false);
  root->SetChild(text, false);
  p->InsertBefore(condition_, text);
  condition_->SetParameter(0, text, true);
  if (!condition_->Build()) {
    GetInfoDesk()->Show(CoFrame(), 44, MB_OK | MB_ICONWARNING);
    return;
  }
  if (!project::Verify(condition_, false)) return;
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  accepted_ = true;
  QDialog::accept();
}

void dlgConditionObject::reject() {
  if (!IsReadOnly() && condition_->GetParameterRaw(0) != openingString_) {
    // The condition in force at opening is compiled again.
    condition_->SetParameter(0, openingString_, true);
    if (openingString_) condition_->Build();
  }
  QDialog::reject();
}

bool EditConditionObject(mvkBoolObj* condition) {
  project* p = GetCurrentProject();
  assembly* root = CoRoot();
  if (!condition || !p || !root || dlgConditionObject::Current()) return false;
  const bool isNew = !condition->IsInProject();
  if (!isNew) p->Renumber(true);
  bool accepted = false;
  {
    QWidget* owner = CoFrame() ? platform::internal::WidgetOf(CoFrame()) : nullptr;
    dlgConditionObject dialog(owner, condition);
    RunObjectDialog(dialog);
    accepted = dialog.Accepted();
  }
  if (isNew) p->Insert(condition);
  if (!condition->GetContainer()) root->RegisterWorker(condition);
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  if (!accepted) return false;
  AnnounceEditedObject(condition, isNew);
  return true;
}

bool TakeConditionEdit(mvkPassport* object, bool* accepted) {
  auto* condition = dynamic_cast<mvkBoolObj*>(object);
  if (!condition) return false;
  *accepted = EditConditionObject(condition);
  return true;
}

}  // namespace velto::iface
