#include "Interface/ExpressionDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "expressions/TextScanner.h"
#include "files/TextForm.h"
#include "kit/MagicBox.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/Units.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/internal/QtBridge.h"
#include "platform/win32.h"
#include "texted/ObjectChoiceDialogs.h"

#include <QtGui/QCursor>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

namespace {

constexpr int kExFunctionType = 120;
constexpr int kExAssemblyType = 102;
constexpr int kExReferenceSubtype = 4;
constexpr int kExFormulaType = 125;
constexpr int kExListAliasType = 306;
constexpr char kExRelayClass[] = "VeltoExpressionRelay";

dlgExpression* g_expressionDialog = nullptr;

QString ExQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring ExK(const QString& s) { return kvstring::FromUtf8(s.toStdString()); }
QString ExTr(const char* utf8) { return QCoreApplication::translate("dlgExpression", utf8); }
HWND ExFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

assembly* ExRoot() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

// What a definition shows: a value made for the object by its text, any other object by its name.
kvstring ExShown(mvkPassport* parameter) {
  if (!parameter) return kvstring();
  if (parameter->IsIndirect())
    if (mvkBaseVariable* v = AsVariable(parameter)) return v->GetText().Trim();
  return FullNameOf(parameter);
}

// The definition's parameter put in place again: built (a formula) or its units taken over, and checked.
void ExSetDefinition(mvkScalar* object, mvkPassport* parameter) {
  object->SetParameter(0, parameter, true);
  if (object->GetType(false) == kExFormulaType)
    object->Build();
  else
    object->AdoptParameterUnits();
  project::Verify(object, false);
}

// The first assembly up the object's owner chain (the root when none).
mvkPassport* ExOwningAssembly(mvkPassport* object) {
  for (mvkPassport* o = object->GetOwner(); o; o = o->GetOwner())
    if (o->GetType(false) == kExAssemblyType) return o;
  return ExRoot();
}

// A function text read as a definition into the object: its formula becomes the object's parameter 0 and
// the object is built. False with the messages flushed.
bool ExReadDefinition(mvkScalar* object, const kvstring& text, mvkPassport* owner) {
  saSFile file(text, "rt");
  mvkPassport* read = nullptr;
  try {
    mvkSymbolTF reader(&file);
    read = reader.ParseDefinition(object->GetType(false), owner, object);
  } catch (mvkErrorTF& e) {
    project::ReportReadError(e);
    read = nullptr;
  } catch (...) {
    read = nullptr;
  }
  if (!read) {
    GetInfoDesk()->Flush();
    return false;
  }
  if (read != object) object->SetParameter(0, read->GetParameterRaw(0), true);
  if (!object->Build()) {
    GetInfoDesk()->Flush();
    return false;
  }
  return true;
}

LRESULT ExRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace velto::broadcast;
  if (g_expressionDialog && message == kPickedObject) {
    g_expressionDialog->OnPicked(reinterpret_cast<mvkPassport*>(lParam));
    return 1;
  }
  if (g_expressionDialog && (message == kProjectClosing || message == kResearchBegins)) {
    g_expressionDialog->reject();
    return 1;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

FunctionFields SplitFunctionText(const kvstring& given) {
  std::string text = given.str();
  // Double-quoted parts (a remark) go with their quotes.
  for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"')) {
    const std::size_t close = text.find('"', open + 1);
    text.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }
  FunctionFields out;
  const std::size_t firstEq = text.find('=');
  if (firstEq != std::string::npos) out.body = kvstring(text.substr(firstEq + 1)).Trim();
  std::string head = text.substr(0, text.rfind('=') == std::string::npos ? text.size() : text.rfind('='));
  const std::size_t headEq = head.find('=');
  if (headEq != std::string::npos) head.erase(headEq);
  const std::size_t paren = head.find('(');
  std::string name = kvstring(head.substr(0, paren)).Trim().str();
  const std::size_t blank = name.find_first_of(" \t");
  if (blank != std::string::npos) name.erase(blank);
  out.name = kvstring(name);
  const std::size_t closing = head.rfind(')');
  if (paren != std::string::npos && closing != std::string::npos && closing > paren) {
    const std::string list = head.substr(paren + 1, closing - paren - 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < out.arguments.size() && start <= list.size(); ++i) {
      const std::size_t comma = list.find(',', start);
      out.arguments[i] = kvstring(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)).Trim();
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return out;
}

kvstring JoinFunctionText(const FunctionFields& fields) {
  std::string name = fields.name.Trim().str();
  const std::size_t blank = name.find_first_of(" \t");
  if (blank != std::string::npos) name.erase(blank);
  std::string args;
  for (const kvstring& a : fields.arguments) {
    const kvstring t = kvstring(a.str().substr(0, a.str().find('\n'))).Trim();
    if (t.IsEmpty()) continue;
    if (!args.empty()) args += ",";
    args += t.str();
  }
  return kvstring(name + "(" + args + ")=" + fields.body.str());
}

mvkPassport* MakeObjectFromText(int typeCode, int option, const kvstring& text, int* line, int* column,
                                mvkPassport* owner) {
  project* prj = GetCurrentProject();
  if (!prj) return nullptr;
  if (!owner) owner = prj->GetRoot();
  mvkPassport* result = ReadObjectText(typeCode, owner, option, text, line, column);
  if (!result) return nullptr;
  if (result->GetSubtype() == kExReferenceSubtype && result->GetType(false) != 138) {
    mvkPassport* target = result->GetParameterRaw(0);
    if (result->IsInProject())
      prj->Remove(result);
    else
      delete result;
    return target;
  }
  if (!result->GetOwner()) owner->SetChild(result, false);
  if (result->GetNameIndex() == -1) mvkPassport::MarkAnonymous(result, false);
  if (!result->IsInProject()) prj->Insert(result);
  if (result->GetType(false) != 7 && !result->Build()) return nullptr;
  return result;
}

dlgExpression::dlgExpression(QWidget* parent, mvkScalar* object)
    : QDialog(parent), object_(object), function_(object->GetType(false) == kExFunctionType) {
  setObjectName(function_ ? "FUNCTION_EXPRSN" : "EXPRESSION");
  name_ = new QLineEdit(this);
  definition_ = new QPlainTextEdit(this);
  remark_ = new QPushButton("rem", this);
  referent_ = new QPushButton("par", this);
  referent_->setCheckable(true);
  restore_ = new QPushButton("res", this);
  units_ = new QPushButton(ExTr("Выбор единиц измерения"), this);
  userFunctions_ = new QPushButton(ExTr("пользовательские"), this);
  // The field being typed in keeps the caret while these are pressed.
  for (QPushButton* b : {restore_, units_, userFunctions_}) b->setFocusPolicy(Qt::NoFocus);
  ok_ = new QPushButton(ExTr("ОК"), this);
  cancel_ = new QPushButton(ExTr("Отмена"), this);
  ok_->setDefault(false);
  ok_->setAutoDefault(false);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(function_ ? ExTr("Имя функции:") : ExTr("Имя объекта:"), this));
  nameRow->addWidget(name_, 1);
  nameRow->addWidget(remark_);
  nameRow->addWidget(referent_);
  auto* all = new QVBoxLayout(this);
  all->addLayout(nameRow);
  if (function_) {
    auto* args = new QGridLayout;
    args->addWidget(new QLabel(ExTr("Аргументы функции"), this), 0, 0, 1, 5);
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
      arguments_[i] = new QLineEdit(this);
      args->addWidget(arguments_[i], 1, static_cast<int>(i));
    }
    all->addLayout(args);
    all->addWidget(new QLabel(ExTr("Функция"), this));
  }
  all->addWidget(definition_, 1);
  auto* choices = new QHBoxLayout;
  choices->addWidget(new QLabel(ExTr("Выбор функций"), this));
  choices->addWidget(userFunctions_);
  choices->addWidget(units_);
  choices->addStretch();
  choices->addWidget(restore_);
  all->addLayout(choices);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  all->addLayout(buttons);
  resize(480, function_ ? 260 : 200);

  openingComment_ = object->GetComment();
  openingName_ = object->GetNameIndex() >= 0 ? object->GetName() : kvstring();
  openingReferent_ = object->HasReferent();
  project* p = GetCurrentProject();
  assembly* root = ExRoot();
  filling_ = true;
  if (function_) {
    openingText_ = object->GetText();
    FunctionFields fields = SplitFunctionText(openingText_);
    if (fields.name.IsEmpty() && p) p->GenerateName(fields.name, root ? root->GetTableObject() : nullptr, kExFunctionType);
    name_->setText(ExQ(fields.name));
    for (std::size_t i = 0; i < arguments_.size(); ++i) arguments_[i]->setText(ExQ(fields.arguments[i]));
    definition_->setPlainText(ExQ(fields.body));
    setWindowTitle(ExTr("Редактирование функции"));
  } else {
    openingParameter_ = object->GetParameterRaw(0);
    kvstring shown = openingName_;
    if (object->GetNameIndex() < 0 && p) p->GenerateName(shown, root ? root->GetTableObject() : nullptr, object->GetType(false));
    name_->setText(ExQ(shown));
    definition_->setPlainText(ExQ(ExShown(openingParameter_)));
    const mvkObjectStruct* catalogue = GetObjectStruct();
    const kvstring keyword = catalogue ? catalogue->GetKeyword(object->GetType(false)) : kvstring();
    setWindowTitle(ExQ(keyword) + ExTr(" в виде выражения"));
  }
  referent_->setChecked(openingReferent_);
  filling_ = false;
  const bool editable = root && root->Contains(object, true) && !object->IsFlag4();
  if (!editable) {
    name_->setReadOnly(true);
    definition_->setReadOnly(true);
    for (QLineEdit* a : arguments_)
      if (a) a->setReadOnly(true);
    referent_->setEnabled(false);
  }
  restore_->setEnabled(editable && object->GetParameterCount() > 0 && object->HasHistory(0));
  units_->setEnabled(editable);
  userFunctions_->setEnabled(editable);
  if (!object->IsComplete()) name_->setReadOnly(true);

  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(referent_, &QPushButton::toggled, this, [this](bool on) { ReferentToggled(on); });
  connect(units_, &QPushButton::clicked, this, [this] { ShowUnitsMenu(); });
  connect(userFunctions_, &QPushButton::clicked, this, [this] { ChooseUserFunction(); });
  connect(restore_, &QPushButton::clicked, this, [this] { ChooseDefinitionAgain(); });
  connect(remark_, &QPushButton::clicked, this, [this] {
    QDialog dialog(this);
    dialog.setObjectName("mvkEditText");
    dialog.setWindowTitle(ExTr("Комментарий"));
    auto* text = new QPlainTextEdit(ExQ(object_->GetComment()), &dialog);
    text->setReadOnly(IsReadOnly());
    auto* ok = new QPushButton(ExTr("ОК"), &dialog);
    auto* cancel = new QPushButton(ExTr("Отмена"), &dialog);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(text);
    column->addLayout(row);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (RunModalDialog(dialog) == QDialog::Accepted && !IsReadOnly()) object_->SetComment(ExK(text->toPlainText()));
  });

  if (p) p->Renumber(true);
  g_expressionDialog = this;
  relay_ = MakeRelayWindow(kExRelayClass, "expression", ExRelayProc);
  if (kvShell) {
    kvShell->SendAll(velto::broadcast::kKindToCreate, function_ ? 0 : object->GetType(false), object->GetNumber());
    kvShell->AddOwnWindow(static_cast<HWND>(relay_), "expression");
  }
  definition_->setFocus();
}

dlgExpression::~dlgExpression() {
  if (g_expressionDialog == this) g_expressionDialog = nullptr;
  if (relay_) DestroyWindow(static_cast<HWND>(relay_));
}

dlgExpression* dlgExpression::Current() { return g_expressionDialog; }

bool dlgExpression::IsReadOnly() const { return definition_->isReadOnly(); }

kvstring dlgExpression::CurrentName() const { return object_->GetNameIndex() >= 0 ? object_->GetName() : kvstring(); }

FunctionFields dlgExpression::Fields() const {
  FunctionFields f;
  f.name = ExK(name_->text());
  for (std::size_t i = 0; i < arguments_.size(); ++i)
    if (arguments_[i]) f.arguments[i] = ExK(arguments_[i]->text());
  f.body = ExK(definition_->toPlainText());
  return f;
}

void dlgExpression::OnPicked(mvkPassport* object) {
  if (!object || name_->isReadOnly()) return;
  kvstring text = FullNameOf(object);
  const int type = object->GetType(false);
  if (!function_ && object->IsIndirect() && (type == 9 || type == 7))
    if (mvkBaseVariable* v = AsVariable(object)) text = v->GetText().Trim();
  definition_->insertPlainText(ExQ(text));
}

void dlgExpression::InsertAtCaret(const kvstring& text) {
  for (QLineEdit* a : arguments_) {
    if (a && a->hasFocus() && !a->isReadOnly()) {
      a->insert(ExQ(text));
      return;
    }
  }
  if (!definition_->isReadOnly()) definition_->insertPlainText(ExQ(text));
}

void dlgExpression::ShowUnitsMenu() {
  const NamedUnitRow* units = GetNamedUnits();
  const UnitKindRow* kinds = GetUnitKinds();
  const mvkObjectStruct* catalogue = GetObjectStruct();
  QMenu menu(this);
  menu.setObjectName("unitsMenu");
  kvstring chosen;
  for (int kind = 1; kind <= 16; ++kind) {
    const kvstring prompt = catalogue ? catalogue->LoadPromptText(kind) : kvstring();
    QMenu* sub = menu.addMenu(prompt.IsEmpty() ? QString::fromLatin1(kinds[kind - 1].name) : ExQ(prompt));
    sub->setObjectName(QString::fromLatin1(kinds[kind - 1].name));
    for (int i = 0; i < saUnits::kNamedUnitCount; ++i) {
      if (units[i].kind != kind) continue;
      const char* name = units[i].name;
      connect(sub->addAction(QString::fromLatin1(name)), &QAction::triggered, &menu, [&chosen, &menu, name] {
        chosen = kvstring(name);
        menu.close();
      });
    }
  }
  menu.exec(QCursor::pos());
  if (!chosen.IsEmpty()) InsertAtCaret(kvstring("[") + chosen + "]");
}

void dlgExpression::ChooseUserFunction() {
  assembly* root = ExRoot();
  if (!root || definition_->isReadOnly()) return;
  if (project* p = GetCurrentProject()) p->Renumber(true);
  // The functions defined before the object; the one chosen goes in at the caret as a call, the caret
  // right after its opening parenthesis.
  SelectObjectDialog::Choose(platform::internal::NearestWindowOf(this), kExFunctionType, 1, object_->GetNumber(), true,
                             [this](const kvstring& text, int caretFromEnd) {
                               QTextCursor cursor = definition_->textCursor();
                               cursor.insertText(ExQ(text));
                               if (caretFromEnd > 0) cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, caretFromEnd);
                               definition_->setTextCursor(cursor);
                             });
  definition_->setFocus();
}

void dlgExpression::ChooseDefinitionAgain() {
  if (IsReadOnly() || object_->GetParameterCount() == 0 || !object_->HasHistory(0)) return;
  // The chosen object comes back as a pick, which replaces the whole definition.
  definition_->selectAll();
  if (mvkMagicBox* box = mvkMagicBox::Get()) box->ShowParameterChoiceMenu(object_, 0);
}

void dlgExpression::ReferentToggled(bool on) {
  if (on || filling_ || !object_->HasReferent()) return;
  manager* m = GetCurrentManager();
  if (m && !m->CheckObjectEditable(object_)) {
    GetInfoDesk()->Show(ExFrame(), 44, MB_OK | MB_ICONWARNING);
    filling_ = true;
    referent_->setChecked(true);
    filling_ = false;
  }
}

bool dlgExpression::AcceptExpression() {
  project* p = GetCurrentProject();
  manager* m = GetCurrentManager();
  if (!p) return false;
  bool unused = false;
  if (!ReadObjectNameText(ExK(name_->text()), object_, &unused)) return false;
  const kvstring typed = ExK(definition_->toPlainText());
  if (openingParameter_) {
    const bool nameKept = object_->GetSubtype() == kExReferenceSubtype && !openingParameter_->IsIndirect();
    const bool shows = nameKept || openingParameter_->GetType(false) == kExListAliasType
                           ? typed.Trim() == FullNameOf(openingParameter_)
                           : AsVariable(openingParameter_) && typed.Trim() == ExShown(openingParameter_);
    if (shows) {
      if (object_->GetParameterRaw(0) != openingParameter_) ExSetDefinition(object_, openingParameter_);
      if (modified_ && m) m->SetModified(true);
      return true;
    }
  }
  modified_ = true;
  p->Renumber(true);
  if (typed.Trim().IsEmpty()) {
    GetInfoDesk()->AddMessage(5400, 3);
    GetInfoDesk()->Flush();
    return false;
  }
  int line = 0, column = 0;
  mvkPassport* made = MakeObjectFromText(object_->GetType(false), object_->GetNumber(), typed, &line, &column,
                                         object_->GetOwner());
  if (!made) {
    GetInfoDesk()->Flush();
    // The caret on the reported place (line and column counted from 1).
    QTextBlock block = definition_->document()->findBlockByNumber(std::max(0, line - 1));
    if (block.isValid()) {
      QTextCursor cursor(block);
      cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::clamp(column - 1, 0, block.length() - 1));
      definition_->setTextCursor(cursor);
    }
    return false;
  }
  object_->SetParameter(0, made, true);
  if (object_->GetType(false) == kExFormulaType) {
    if (!object_->Build()) {
      GetInfoDesk()->Flush();
      return false;
    }
  } else {
    object_->AdoptParameterUnits();
  }
  if (!project::Verify(object_, false)) return false;
  if (m) m->SetModified(true);
  return true;
}

bool dlgExpression::AcceptFunction() {
  manager* m = GetCurrentManager();
  const kvstring text = JoinFunctionText(Fields());
  if (text == openingText_ && !modified_ && CurrentName() == openingName_) return true;
  bool unused = false;
  if (!ReadObjectNameText(ExK(name_->text()), object_, &unused)) return false;
  if (Fields().body.Trim().IsEmpty()) {
    GetInfoDesk()->AddMessage(5400, 3);
    GetInfoDesk()->Flush();
    return false;
  }
  const kvstring comment = object_->GetComment();
  if (!ExReadDefinition(object_, text, ExOwningAssembly(object_))) return false;
  if (!project::Verify(object_, false)) return false;
  object_->SetComment(comment);
  modified_ = true;
  if (m) m->SetModified(true);
  return true;
}

void dlgExpression::accept() {
  if (IsReadOnly()) {
    QDialog::accept();
    return;
  }
  if (object_->GetComment() != openingComment_) modified_ = true;
  if (!openingReferent_ && referent_->isChecked()) {
    modified_ = true;
    object_->MarkFormal();
  } else if (openingReferent_ && !referent_->isChecked()) {
    modified_ = true;
  }
  if (function_ ? AcceptFunction() : AcceptExpression()) QDialog::accept();
}

void dlgExpression::RestoreName() {
  if (openingName_.IsEmpty() || CurrentName() == openingName_) return;
  bool unused = false;
  ReadObjectNameText(openingName_, object_, &unused);
}

void dlgExpression::reject() {
  if (!IsReadOnly()) {
    if (function_) {
      if (!openingText_.IsEmpty() && object_->GetText() != openingText_) ExReadDefinition(object_, openingText_, ExRoot());
      modified_ = false;
      if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(object_));
    } else {
      if (object_->GetParameterRaw(0) != openingParameter_) ExSetDefinition(object_, openingParameter_);
      modified_ = object_->GetComment() != openingComment_;
    }
    RestoreName();
    if (openingReferent_) {
      object_->MarkFormal();
    } else if (object_->HasReferent()) {
      if (manager* m = GetCurrentManager()) m->CheckObjectEditable(object_);
    }
  }
  QDialog::reject();
}

bool EditScalar(mvkScalar* object) {
  project* p = GetCurrentProject();
  assembly* root = ExRoot();
  if (!object || !p || !root || dlgExpression::Current()) return false;
  const bool isNew = !object->IsInProject();
  mvkPassport* insertion = p->GetInsertionPoint();
  if (!isNew && !velto::model::ObjectEditorExists()) p->SetInsertionPoint(object);
  bool modified = false;
  {
    QWidget* owner = ExFrame() ? platform::internal::WidgetOf(ExFrame()) : nullptr;
    dlgExpression dialog(owner, object);
    RunObjectDialog(dialog);
    modified = dialog.Modified();
  }
  if (isNew) p->Insert(object);
  p->SetInsertionPoint(insertion);
  if (!object->GetContainer()) root->RegisterWorker(object);
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  if (!modified) return false;
  AnnounceEditedObject(object, isNew);
  return true;
}

bool TakeScalarEdit(mvkPassport* object, bool* accepted) {
  auto* scalar = dynamic_cast<mvkScalar*>(object);
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!scalar || !catalogue) return false;
  if (!catalogue->EditOnCreate(object->GetType(false), object->GetSubtype())) {
    *accepted = true;
    return velto::model::ObjectEditorExists();
  }
  *accepted = EditScalar(scalar);
  return true;
}

}  // namespace velto::iface
