#include "editor/ObjectEditor.h"
#include "kit/StatusLine.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "editor/EditorText.h"
#include "files/TextForm.h"
#include "model/TypeCodes.h"
#include "model/saFile.h"
#include "kit/MagicBox.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "texted/RemarkEditor.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

// Codes of the catalogue the editor tells apart.
using velto::kinds::kListType;
using velto::kinds::kValueType;
using velto::kinds::kExpressionType;
using velto::kinds::kFunctionType;
using velto::kinds::kScalarType;
using velto::kinds::kStringType;
using velto::kinds::kSensorType;
constexpr int kOnePosition = 8;
constexpr int kFlagCode = 136;
// The text reader's messages (5100), and the one of them that gives only a column.
constexpr int kReaderMessages = 5100;
constexpr int kReaderTextMessage = 55;

// Broadcasts the editor sends.
using velto::broadcast::kObjectChanged;
using velto::broadcast::kObjectRemoved;
using velto::broadcast::kObjectRebuilt;
constexpr UINT kKindChosen = velto::broadcast::kKindToCreate;
using velto::broadcast::kManyChanged;

mvkDesktop* g_editor = nullptr;
BuilderStarter g_builderStarter = nullptr;
NewObjectFollowUp g_newObjectFollowUp = nullptr;
constexpr int kBuilderType = 303;

// Shell commands greyed while a level is open: research (1201), save (1104), save as (1105), open (1101)
// and new (1102).
constexpr UINT kCommandsWhileEditing[] = {1201, 1104, 1105, 1101, 1102};

mvkObjectStruct* Catalogue() { return GetObjectStruct(); }

int TypeOf(mvkPassport* obj) { return obj->GetType(false); }

// The name typed for an object: for a kind shown by its definition (a function) the text before the
// bracket of its arguments.
kvstring BareName(mvkPassport* obj, const kvstring& typed) {
  if (!obj || !Catalogue()->GetDisplayFlag(TypeOf(obj), obj->GetSubtype())) return typed;
  const int bracket = typed.Find('(');  // 1-based, 0 for none
  return bracket > 0 ? typed.Left(bracket - 1).Trim() : typed;
}

mvkPassport* RootOf(project* prj) { return prj ? static_cast<mvkPassport*>(prj->GetRoot()) : nullptr; }

// The two sides of the defining text of an object shown by its definition ("f(x [m])=2*#x*len"): the
// head (the name with its arguments) and the formula.
kvstring DefinitionSide(mvkPassport* obj, bool head) {
  auto* variable = dynamic_cast<mvkBaseVariable*>(obj);
  if (!variable) return {};
  const std::string text = variable->GetText().str();
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return head ? kvstring() : kvstring(text).Trim();
  return kvstring(head ? text.substr(0, eq) : text.substr(eq + 1)).Trim();
}

// Takes an object out of the project (or deletes it when it never joined), its name with it.
void Discard(mvkPassport* obj) {
  if (!obj || !mvkPassport::IsLiveObject(obj)) return;
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  if (mvkTableName* table = root ? root->GetTableObject() : nullptr) {
    const int index = table->FindObject(obj);
    if (index >= 0) table->Delete(index);
  }
  if (prj && obj->IsInProject())
    prj->Remove(obj);
  else
    delete obj;
}

// Whether the editor takes the object as one that stands for an object of the project: it has a
// referent and lies in an assembly of the project's root assembly.
bool IsRootReference(mvkPassport* obj) {
  mvkPassport* root = RootOf(GetCurrentProject());
  mvkPassport* owner = obj ? obj->GetOwner() : nullptr;
  return obj && root && obj->HasReferent() && owner && owner->GetOwner() == root;
}

// The link picture of a position assigned by reference.
constexpr int kReferencePicture = 11013;

bool IsList(const ProjectItem& level) { return level.object && TypeOf(level.object) == kListType; }

std::function<void(bool)> g_openListener;
std::function<void(mvkPassport*)> g_objectMenu;

std::vector<mvkPassport*> RawParameters(mvkPassport* obj) {
  std::vector<mvkPassport*> raw;
  for (int i = 0; i < obj->GetParameterCount(); ++i) raw.push_back(obj->GetParameterRaw(i));
  return raw;
}

// A list takes exactly the elements given (null entries are passed over), in their order.
void WriteListElements(mvkPassport* list, const std::vector<mvkPassport*>& given) {
  std::vector<mvkPassport*> elements;
  for (mvkPassport* e : given)
    if (e) elements.push_back(e);
  if (RawParameters(list) == elements) return;
  while (list->GetParameterCount() > 0)
    list->SetParameter(static_cast<std::int16_t>(list->GetParameterCount() - 1), nullptr, false);
  for (mvkPassport* e : elements) list->SetParameter(static_cast<std::int16_t>(list->GetParameterCount()), e, false);
}

// Whether the list fills an optional position of its first user (one past the user's fixed parameters):
// emptied, it gives way to the program's default.
bool IsOptionalList(mvkPassport* list) {
  saList<mvkPassport> users = list->GetUsers();
  ListNode* first = users.GetHeadNode();
  auto* user = first ? static_cast<mvkPassport*>(first->item) : nullptr;
  if (!user) return false;
  for (int i = 0; i < user->GetParameterCount(); ++i)
    if (user->GetParameterRaw(i) == list) return i >= Catalogue()->GetParamCount(TypeOf(user), user->GetSubtype());
  return false;
}

// An object takes back the parameters it had; false when it had them already.
bool PutBack(mvkPassport* obj, const std::vector<mvkPassport*>& saved) {
  if (TypeOf(obj) == kListType) {
    std::vector<mvkPassport*> elements;
    for (mvkPassport* e : saved)
      if (e) elements.push_back(e);
    if (RawParameters(obj) == elements) return false;
    WriteListElements(obj, elements);
    return true;
  }
  bool changed = false;
  for (std::size_t i = 0; i < saved.size() && static_cast<int>(i) < obj->GetParameterCount(); ++i) {
    if (obj->GetParameterRaw(static_cast<int>(i)) == saved[i]) continue;
    obj->SetParameter(static_cast<std::int16_t>(i), saved[i], false);
    changed = true;
  }
  return changed;
}

// Reads "head=formula" as a definition of the kind `type` under the root (into `into` when given): the
// object read, or null with the reader's message on the desk.
mvkPassport* ReadDefinitionText(const kvstring& definition, int type, mvkPassport* root, mvkPassport* into) {
  saSFile file(definition, "rt");
  try {
    mvkSymbolTF reader(&file);
    return reader.ParseDefinition(type, root, into);
  } catch (mvkErrorTF& e) {
    project::ReportReadError(e);
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

// ===================== The editor's life =====================

mvkDesktop* mvkDesktop::Get() { return g_editor; }

void SetEditorOpenListener(std::function<void(bool)> listener) { g_openListener = std::move(listener); }
void SetEditorObjectMenu(std::function<void(mvkPassport*)> show) { g_objectMenu = std::move(show); }

mvkDesktop::~mvkDesktop() {
  if (g_editor == this) g_editor = nullptr;
}

int mvkDesktop::GetLevelCount() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                        [](const auto& row) { return row->kind == mvkDrawItem::kProjectItem; }));
}

ProjectItem* mvkDesktop::GetLevel(int i) const {
  for (const auto& row : rows_)
    if (row->kind == mvkDrawItem::kProjectItem && i-- == 0) return static_cast<ProjectItem*>(row.get());
  return nullptr;
}

ProjectItem* mvkDesktop::Current() const {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
    if ((*it)->kind == mvkDrawItem::kProjectItem) return static_cast<ProjectItem*>(it->get());
  return nullptr;
}

int mvkDesktop::GetLevelRow(int item) const {
  if (item < 0 || item >= GetLevelRowCount()) return 0;
  // The levels before the row: a level's own index, or the index of the level a link row stands before.
  int before = 0;
  for (int i = 0; i < item; ++i)
    if (rows_[static_cast<std::size_t>(i)]->kind == mvkDrawItem::kProjectItem) ++before;
  return rows_[static_cast<std::size_t>(item)]->kind == mvkDrawItem::kProjectItem ? before : -1 - before;
}

const ProjectItem* mvkDesktop::LevelBefore(int item) const {
  for (int i = std::min(item, GetLevelRowCount()) - 1; i >= 0; --i)
    if (rows_[static_cast<std::size_t>(i)]->kind == mvkDrawItem::kProjectItem)
      return static_cast<const ProjectItem*>(rows_[static_cast<std::size_t>(i)].get());
  return nullptr;
}

std::unique_ptr<ProjectItem> mvkDesktop::TakeLastLevel() {
  std::unique_ptr<ProjectItem> level;
  if (rows_.empty() || rows_.back()->kind != mvkDrawItem::kProjectItem) return level;
  level.reset(static_cast<ProjectItem*>(rows_.back().release()));
  rows_.pop_back();
  // Its cells go with it.
  DropCellRows();
  // The link rows before it go with it.
  while (!rows_.empty() && rows_.back()->kind != mvkDrawItem::kProjectItem) rows_.pop_back();
  return level;
}

bool mvkDesktop::HasItemObject(const mvkPassport* obj) const {
  return std::any_of(rows_.begin(), rows_.end(), [obj](const auto& row) {
    return row->kind == mvkDrawItem::kProjectItem && static_cast<const ProjectItem*>(row.get())->object == obj;
  });
}

bool mvkDesktop::CloseIfEmpty() {
  if (!g_editor) return true;
  if (g_editor->GetLevelCount() > 0) return false;
  // The root assembly comes off; anything left below it is a level's table never given back.
  g_editor->PopTable();
  if (!g_editor->tables_.empty()) ReportError("Stack of table not empty");
  g_editor->CloseEditor();
  return true;
}

void mvkDesktop::PopTable() {
  if (!tables_.empty()) tables_.pop_back();
}

void mvkDesktop::PushLevelTable(ProjectItem& level) {
  mvkPassport* root = RootOf(GetCurrentProject());
  mvkPassport* owner = level.object ? level.object->GetOwner() : nullptr;
  if (!owner || owner == root || TypeOf(owner) != velto::kinds::kAssemblyType) return;
  level.tablePushed = true;
  PushTable(owner);
}

void mvkDesktop::OnProjectOpened() {
  PopTable();
  if (!tables_.empty()) ReportError("desktop::OpenProject");
  if (mvkPassport* root = RootOf(GetCurrentProject())) PushTable(root);
}

void mvkDesktop::Flush() {
  InfoDesk* desk = GetInfoDesk();
  if (!desk) return;
  lastMessage_ = kvstring();
  errorColumn_ = 0;
  for (int i = 0; i < desk->GetCount(); ++i) {
    const InfoDesk::Pending p = desk->GetPending(i);
    // A text reader's message carries the column it stopped at: after the line (55: the only number).
    if (p.group == kReaderMessages && errorColumn_ == 0)
      errorColumn_ = std::atoi(p.args[p.number == kReaderTextMessage ? 1 : 2].c_str());
    kvstring text;
    InfoDesk::Compose(text, p.group, p.number, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4]);
    if (!lastMessage_.IsEmpty()) lastMessage_ += "\n";
    lastMessage_ += text;
  }
  const std::vector<kvstring> shown = desk->FlushLines();
  shownLines_.insert(shownLines_.end(), shown.begin(), shown.end());
  ReportAtCell();
}

void mvkDesktop::Fail(int group, int number, const kvstring& arg) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(group, number, arg);
  Flush();
}

int mvkDesktop::NumberLimit() {
  project* prj = GetCurrentProject();
  ProjectItem* level = Current();
  if (!prj || !level) return -1;
  prj->Renumber(true);
  const int n = level->object->GetNumber();
  return n >= 0 ? n : prj->GetCount() + 1;
}

// ===================== Cells =====================

int mvkDesktop::GetFixedCount() {
  ProjectItem* level = Current();
  if (!level) return 0;
  mvkPassport* obj = level->object;
  // A list's cells are its elements: none of them is a fixed parameter.
  if (TypeOf(obj) == kListType) return 0;
  return Catalogue()->GetParamCount(TypeOf(obj), obj->GetSubtype());
}

int mvkDesktop::GetCellCount() {
  ProjectItem* level = Current();
  return level ? static_cast<int>(level->values.size()) : 0;
}

int mvkDesktop::GetCellKind(int cell) {
  ProjectItem* level = Current();
  if (!level || cell < 0 || cell >= GetCellCount()) return 0;
  return CellKindOf(*level, cell);
}

int mvkDesktop::CellKindOf(const ProjectItem& level, int cell) {
  mvkPassport* obj = level.object;
  const int t = TypeOf(obj), s = obj->GetSubtype();
  mvkObjectStruct* cat = Catalogue();
  if (t == kListType) return level.elementKind;
  if (cell < cat->GetParamCount(t, s)) {
    const int kind = cat->GetPosObject(t, s, cell);
    // A position of one existing object takes an object of its element type.
    if (kind == kOnePosition && cat->GetListElemType(t, s, cell) > 0) return cat->GetListElemType(t, s, cell);
    return kind;
  }
  return cat->GetKeyParamType(cat->GetKeyParamAt(t, s, cell));
}

kvstring mvkDesktop::GetCellUnitsText(int cell) {
  ProjectItem* level = Current();
  if (!level || cell < 0 || cell >= GetCellCount() || TypeOf(level->object) == kListType) return {};
  mvkPassport* obj = level->object;
  const int t = TypeOf(obj), s = obj->GetSubtype();
  mvkObjectStruct* cat = Catalogue();
  if (cell < cat->GetParamCount(t, s)) return cat->GetPosUnitsText(t, s, cell).Trim();
  const int key = cat->GetKeyParamAt(t, s, cell);
  if (!cat->KeyParamHasUnits(key)) return {};
  return cat->GetKeyParamUnits(key).GetUnitsText().Trim();
}

kvstring mvkDesktop::GetCellCaption(int cell) {
  ProjectItem* level = Current();
  if (!level || cell < 0 || cell >= GetCellCount()) return {};
  return CellCaptionOf(*level, cell);
}

kvstring mvkDesktop::CellCaptionOf(const ProjectItem& level, int cell) {
  mvkPassport* obj = level.object;
  const int t = TypeOf(obj), s = obj->GetSubtype();
  mvkObjectStruct* cat = Catalogue();
  if (t == kListType) return kvstring(std::to_string(cell + 1));
  // The position's text from the prompt library in the interface language; a key parameter without one
  // is shown by its keyword.
  kvstring prompt = cat->GetPosPromptText(t, s, cell);
  if (!prompt.IsEmpty()) return prompt;
  if (cell < cat->GetParamCount(t, s)) return kvstring(std::to_string(cell + 1));
  return cat->GetKeyParamKeyword(cat->GetKeyParamAt(t, s, cell));
}

kvstring mvkDesktop::GetCellText(int cell) {
  ProjectItem* level = Current();
  if (level && level->isReference) {
    // The value field of a level without cells names the object chosen.
    kvstring name;
    return level->chosen && mvkPassport::IsLiveObject(level->chosen) ? level->chosen->GetFullName(name) : kvstring();
  }
  if (!level || cell < 0 || cell >= GetCellCount()) return {};
  return InitItem(level, cell).GetText();
}

void ProjectItem::SetNameFieldText(const kvstring& text) {
  const int bracket = text.Find('(');  // 1-based, 0 for none
  if (object && bracket > 0 && Catalogue()->GetDisplayFlag(TypeOf(object), object->GetSubtype())) {
    nameText = text.Left(bracket - 1);
    tailText = text.Mid(bracket - 1);
  } else {
    nameText = text;
    tailText = kvstring();
  }
}

ProjectItem::~ProjectItem() {
  if (!owner || !object || !mvkPassport::IsLiveObject(owner) || !mvkPassport::IsLiveObject(object)) return;
  if (!object->GetContainer() && object->IsInProject()) owner->RegisterWorker(object);
}

InitItem::InitItem(ProjectItem* level, int cell)
    : mvkDrawItem(kInitItem),
      row(level),
      position(cell),
      byObject(IsList(*level) && level->GetValue(cell) != nullptr),
      kind(mvkDesktop::CellKindOf(*level, cell)),
      showsObject(level->definition && cell == 0) {
  mvkPassport* value = level->GetValue(cell);
  count = value && TypeOf(value) == kListType ? value->GetParameterCount() : 0;
}

bool InitItem::SetValue(mvkPassport* value, bool rebuild) {
  ProjectItem& level = *row;
  if (position < 0 || position >= level.GetCount()) return false;
  // A list position takes a list; its elements are given on the list's own level.
  if (value && kind == kListType && !IsList(level) && TypeOf(value) != kListType) return false;
  level.SetValueAt(position, value);
  count = value && TypeOf(value) == kListType ? value->GetParameterCount() : 0;
  // An object shown by its definition is read as a whole.
  if (!rebuild || showsObject) return true;
  mvkDesktop* editor = mvkDesktop::Get();
  return !editor || editor->RebuildLevel(level);
}

mvkPassport* InitItem::GetValue() const { return row->GetValue(position); }

int InitItem::GetKind() const {
  if (kind != kListType || IsList(*row)) return kind;
  mvkPassport* obj = row->object;
  const int t = TypeOf(obj), s = obj->GetSubtype();
  mvkObjectStruct* cat = Catalogue();
  const int element = position < cat->GetParamCount(t, s) ? cat->GetListElemType(t, s, position)
                                                          : cat->GetMethodResultType(cat->GetSignatureB(t, s, position));
  return std::max(element, 0);
}

kvstring InitItem::GetText() const {
  mvkPassport* obj = row->object;
  if (showsObject) {
    // The definition typed for the object, else its own formula.
    if (!row->definitionText.IsEmpty()) return row->definitionText;
    return obj->IsInProject() ? DefinitionSide(obj, false) : kvstring();
  }
  mvkPassport* value = GetValue();
  if (!value) {
    const bool fixed = IsList(*row) || position < Catalogue()->GetParamCount(TypeOf(obj), obj->GetSubtype());
    return fixed ? kvstring() : kvstring("[system]");
  }
  const int vt = TypeOf(value);
  // The program's own values: "[system]" in place, else by name.
  if (value->IsFlag3() && vt != kStringType) {
    kvstring name;
    return value->IsIndirect() ? kvstring("[system]") : value->GetFullName(name);
  }
  // A flag in place shows the word of its option.
  if (vt == kFlagCode && value->IsIndirect()) return Catalogue()->GetWord(static_cast<mvkFLAG*>(value)->GetValue());
  if (value->IsFlag4() && value->IsIndirect() && vt != kStringType) return kvstring("[system]");
  if (value->GetNameIndex() >= 0 && !value->IsIndirect()) {
    kvstring name;
    return value->GetFullName(name);
  }
  return mvkDesktop::ValueText(value);
}

kvstring mvkDesktop::ValueText(mvkPassport* value) {
  if (auto* variable = dynamic_cast<mvkBaseVariable*>(value)) return variable->GetText();
  return kvstring("[*]");
}

void mvkDesktop::ShowObjectMenu(mvkPassport* obj) {
  if (g_objectMenu && obj) g_objectMenu(obj);
}

void mvkDesktop::SelectCell(int cell) {
  ProjectItem* level = Current();
  if (level && level->isReference) {
    // No cells: the value field shows what the object stands for.
    ShowCellValue();
    return;
  }
  if (!level || cell < 0 || cell >= GetCellCount()) return;
  level->currentCell = cell;
  velto::model::SendAll(kKindChosen, static_cast<WPARAM>(GetCellKind(cell)), NumberLimit());
  ShowCellValue();
}

void mvkDesktop::SetNameText(const kvstring& name) {
  if (ProjectItem* level = Current()) level->SetNameFieldText(name);
}

// ===================== Value entry =====================

bool mvkDesktop::ApplyCellText(int cell, const kvstring& typed) {
  ProjectItem* level = Current();
  if (!level) return true;
  if (level->isReference) return ApplyReferenceText(*level, typed.Trim());
  if (cell < 0 || cell >= GetCellCount()) return true;
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  if (!prj || !root) return false;
  const auto index = static_cast<std::size_t>(cell);
  const kvstring text = typed.Trim();
  const bool fixed = cell < GetFixedCount();
  const int kind = GetCellKind(cell);

  if (IsList(*level) && text.IsEmpty()) {
    // An element emptied leaves the list; the empty cell past the elements stays empty.
    if (!level->values[index]) return true;
    level->currentCell = cell;
    return MoveListElement(204);
  }
  if (text.IsEmpty() || (text == "[system]" && !fixed)) {
    // The cell emptied (an optional position takes the program's default).
    return !level->values[index] || SetCellValue(cell, nullptr);
  }
  if (text == "[system]") {
    Fail(5400, 7);
    return false;
  }
  if (text == "[*]") {
    mvkPassport* value = level->values[index];
    if (value && value->IsIndirect() && TypeOf(value) != kValueType) return true;
    Fail(5400, 7);
    return false;
  }
  if (level->definition && cell == 0) {
    // The definition the object has already (or the one typed before): nothing to read again.
    if (text == GetCellText(0) && level->object->IsInProject()) return true;
    return ApplyDefinition(*level, text);
  }
  // The text the cell shows already: nothing to read again.
  if (text == GetCellText(cell) && level->values[index]) return true;

  InfoDesk* desk = GetInfoDesk();
  const int deskTop = desk ? desk->GetCount() : 0;
  const int limit = NumberLimit();
  const std::size_t madeBefore = level->made.size();
  const kvstring units = GetCellUnitsText(cell);
  mvkPassport* value = nullptr;
  const bool scalarText = kind == kScalarType || ((kind == kFunctionType || kind == kSensorType) &&
                                                  !velto::editor::IsDottedIdentifier(text));
  if (scalarText) {
    value = CreateObjectFromText(kScalarType, limit, velto::editor::WithCellUnits(text, units));
  } else if (velto::editor::IsDottedIdentifier(text)) {
    value = root->FindChild(text);
    if (!value)
      value = CreateObjectFromText(Catalogue()->IsCompatible(kind, kScalarType) ? kScalarType : kind, limit, text);
  } else {
    value = CreateObjectFromText(kind, limit, text);
  }

  // What the read made stands before the edited object; anything else must be defined before it too.
  prj->Renumber(true);
  const int bound = level->object->IsInProject() ? level->object->GetNumber() : prj->GetCount() + 1;
  auto refuse = [&](int group, int number) {
    TakeOut(level->made, madeBefore);
    level->made.resize(std::min(level->made.size(), madeBefore));
    if (group) {
      if (desk) desk->Add(group, number);
    } else if (desk && desk->GetCount() == deskTop) {
      desk->Add(5400, 7);
    }
    Flush();
    return false;
  };
  if (!value) {
    // A name the reader does not see because its object is defined after the edited one.
    mvkPassport* named = velto::editor::IsDottedIdentifier(text) ? root->FindChild(text) : nullptr;
    if (named && (named == level->object || named->GetNumber() > bound)) {
      if (desk) desk->SetTop(deskTop);
      return refuse(5400, 8);
    }
    return refuse(0, 0);
  }
  if (kind != 0 && !Catalogue()->IsCompatible(kind, TypeOf(value), value)) return refuse(5400, 12);
  // A list typed for a position takes only elements of the position's kind.
  if (kind == kListType && TypeOf(value) == kListType && cell < GetFixedCount()) {
    const int element = InitItem(level, cell).GetKind();
    for (int i = 0; element > 0 && i < value->GetParameterCount(); ++i) {
      mvkPassport* item = value->GetParameterRaw(i);
      if (item && !Catalogue()->IsCompatible(element, TypeOf(item), item)) return refuse(5400, 12);
    }
  }
  if (!units.IsEmpty() && (kind == kScalarType || scalarText)) {
    try {
      const saUnits want = Catalogue()->GetUnits(units);
      const saUnits have = value->GetUnits() ? *value->GetUnits() : saUnits();
      if (!want.IsSameDimension(have)) return refuse(5300, 53);
    } catch (...) {
      return refuse(5300, 53);
    }
  }
  if (value == level->object || value->GetNumber() > bound) return refuse(5400, 8);
  if (SetCellValue(cell, value)) return true;
  // A value the cell does not take: what the read made goes.
  TakeOut(level->made, madeBefore);
  level->made.resize(std::min(level->made.size(), madeBefore));
  return false;
}

bool mvkDesktop::SetCellValue(int cell, mvkPassport* value) {
  ProjectItem* level = Current();
  if (!level || cell < 0 || cell >= GetCellCount()) return false;
  InitItem* shown = GetCellRow(cell);
  InitItem made(level, cell);
  InitItem& item = shown && shown->row == level ? *shown : made;
  if (!item.SetValue(value, false)) return false;
  if (item.showsObject) return true;
  // An object that does not build or verify with the value yet (a later position still to be given, a
  // value to be corrected) keeps what it had and shows why; the cell keeps the value, which the
  // confirmation tries again, so that the user goes on to the other cells.
  RebuildLevel(*level);
  return Current() == level;
}

bool mvkDesktop::VerifyAmongLevelsBelow(mvkPassport* obj, bool* context) {
  // The levels below take their working values, with this level's object in their cell, and give them
  // back afterwards (re-evaluating what depends on them when it did not verify).
  bool verified = false;
  try {
    *context = ApplyEditorLevels(-1);
    if (*context) verified = project::Verify(obj, false);
    RestoreEditorLevels(*context && !verified, -2);
  } catch (const VeltoProgException&) {
    RestoreEditorLevels(false, -2);
    *context = true;
    verified = false;
  }
  return verified;
}

bool mvkDesktop::RebuildList(ProjectItem& level) {
  // The list takes its elements and is tried in the object below that holds it (built with the working
  // values of the levels below and verified).
  project* prj = GetCurrentProject();
  mvkPassport* list = level.object;
  const int count = GetLevelCount();
  ProjectItem* below = count > 1 && GetLevel(count - 1) == &level ? GetLevel(count - 2) : nullptr;
  const std::vector<mvkPassport*> aside = RawParameters(list);
  WriteListElements(list, level.values);
  mvkPassport* user = below && below->object && mvkPassport::IsLiveObject(below->object) ? below->object : nullptr;
  InfoDesk* desk = GetInfoDesk();
  bool context = false;
  const bool verified = user && VerifyAmongLevelsBelow(user, &context);
  if (!context) {
    // The object below is not complete yet (or does not build): the list keeps its elements.
    if (desk && desk->GetCount() > 0) Flush();
    velto::model::SendAll(kObjectRebuilt, 0, reinterpret_cast<LPARAM>(list));
    return true;
  }
  if (verified) {
    if (prj) prj->ResetImages();
    if (StatusLine* status = GetStatusLineObject()) status->Clear();
  } else {
    // The list has its elements of before again, and so has what uses it.
    WriteListElements(list, aside);
    list->Build();
    if (user && user->Build()) project::Verify(user, false);
    if (prj) prj->ResetImages();
    Flush();
  }
  velto::model::SendAll(kObjectRebuilt, 0, reinterpret_cast<LPARAM>(list));
  if (user) velto::model::SendAll(kObjectRebuilt, 0, reinterpret_cast<LPARAM>(user));
  return verified;
}

bool mvkDesktop::RebuildLevel(ProjectItem& level) {
  project* prj = GetCurrentProject();
  mvkPassport* obj = level.object;
  if (!prj || !obj || !mvkPassport::IsLiveObject(obj)) return true;
  if (IsList(level)) return RebuildList(level);
  if (level.definition || level.isReference || TypeOf(obj) == kStringType) return true;
  mvkObjectStruct* cat = Catalogue();
  const int fixed = cat->GetParamCount(TypeOf(obj), obj->GetSubtype());
  // Not complete yet: a fixed position without a value, or with a list still to be given its elements.
  for (int i = 0; i < fixed; ++i) {
    mvkPassport* v = level.GetValue(i);
    if (!v || (TypeOf(v) == kListType && v->GetParameterCount() == 0)) return true;
  }
  // The object takes the working values; what it had is put aside.
  const std::vector<mvkPassport*> aside = RawParameters(obj);
  const int limit = std::min(level.GetCount(), obj->GetParameterCount());
  for (int i = 0; i < limit; ++i) {
    const auto index = static_cast<std::size_t>(i);
    mvkPassport* v = level.values[index];
    if ((level.typed[index] || v != aside[index]) && obj->GetParameterRaw(i) != v)
      obj->SetParameterChecked(static_cast<std::int16_t>(i), v, CellKindOf(level, i), false);
  }
  // An object without a host is tried where it will go.
  bool registered = false;
  if (!obj->GetContainer() && level.owner && mvkPassport::IsLiveObject(level.owner)) {
    level.owner->RegisterWorker(obj);
    registered = obj->GetContainer() != nullptr;
  }
  bool built = false, context = true, verified = false;
  try {
    built = obj->Build() && mvkPassport::CheckParameterOrder(obj, 0);
  } catch (const VeltoProgException&) {
    RestoreEditorLevels(false, -2);
    built = false;
  }
  if (built) verified = VerifyAmongLevelsBelow(obj, &context);
  if (built && !context) {
    // A level below is not complete: the object is built but not tried in it.
    Flush();
    velto::model::SendAll(kObjectRebuilt, 0, reinterpret_cast<LPARAM>(obj));
    return true;
  }
  if (verified) {
    if (obj->IsKindOf(1)) prj->ResetImages();
    if (StatusLine* status = GetStatusLineObject()) status->Clear();
    if (TypeOf(obj) == kBuilderType && window_) EnableWindow(GetDlgItem(window_, 418), TRUE);
  } else {
    // The object has what it had again (an object that was tried in its owner leaves it).
    for (int i = 0; i < limit; ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (obj->GetParameterRaw(i) != aside[index]) obj->SetParameter(static_cast<std::int16_t>(i), aside[index], false);
    }
    if (registered && obj->GetContainer()) {
      obj->GetContainer()->GetLinked().RemoveItem(obj);
      obj->SetContainer(nullptr);
    }
    if (!level.isNew) obj->Build();
    if (obj->IsKindOf(1)) prj->ResetImages();
    // A verification that failed has shown its messages already.
    if (!(built && context) && GetInfoDesk() && GetInfoDesk()->GetCount() == 0) GetInfoDesk()->Add(5400, 7);
    Flush();
    if (TypeOf(obj) == kBuilderType && window_) EnableWindow(GetDlgItem(window_, 418), FALSE);
  }
  velto::model::SendAll(kObjectRebuilt, 0, reinterpret_cast<LPARAM>(obj));
  return verified;
}

bool ProjectItem::SetValueAt(int pos, mvkPassport* value) {
  if (pos < 0 || pos >= GetCount()) return false;
  const auto index = static_cast<std::size_t>(pos);
  // The value the cell holds already: nothing is typed.
  if (value && values[index] == value) return true;
  if (IsList(*this) && index + 1 == values.size()) {
    // The empty cell past a list's elements appends one, and a new empty cell follows it.
    values.push_back(nullptr);
    typed.push_back(0);
    history.emplace_back();
  } else if (values[index] && values[index] != value) {
    history[index].push_back(values[index]);
  }
  values[index] = value;
  typed[index] = 1;
  changed = true;
  return true;
}

kvstring ProjectItem::GetCaption() const {
  if (!object) return {};
  kvstring name;
  if (object->GetNameIndex() >= 0) object->GetFullName(name);
  return name.IsEmpty() || name == "[*]" ? nameText : name;
}

void ProjectItem::SetAssigned(bool flag) {
  assigned = flag;
  if (!flag || !object || !IsRootReference(object)) {
    isReference = false;
    chosen = nullptr;
    return;
  }
  chosen = object->GetSemantic(false);
  if (!chosen) {
    // Not bound now: the last of the objects it stood for, when it stood for several.
    saList<mvkPassport> before = object->GetReferentHistory();
    int count = 0;
    for (ListNode* node = before.GetHeadNode(); node; node = node->next) {
      ++count;
      chosen = static_cast<mvkPassport*>(node->item);
    }
    if (count < 2) chosen = nullptr;
  }
  isReference = true;
}

void ProjectItem::Extend(int pos, mvkPassport* value) {
  if (!IsList(*this)) {
    ReportError(kvstring::FromUtf8("ProjectItem::Extend()-вызов для объекта не списка"));
    return;
  }
  const auto at = static_cast<std::ptrdiff_t>(std::clamp(pos, 0, std::max(GetCount() - 1, 0)));
  values.insert(values.begin() + at, value);
  typed.insert(typed.begin() + at, 1);
  history.insert(history.begin() + at, std::vector<mvkPassport*>());
  changed = true;
}

void mvkDesktop::RefuseDefinition() {
  // A definition that reads as another object than the one defined: reported through the error routine,
  // whose exception ends this operation here and not the program's loop.
  lastMessage_ = kvstring::FromUtf8("Верстак:oшибка при разборе функции");
  try {
    ReportError(lastMessage_);
  } catch (const VeltoProgException&) {
  }
}

bool mvkDesktop::ApplyDefinition(ProjectItem& level, const kvstring& text) {
  if (!level.isNew && level.object->IsInProject()) return TryDefinition(level, text);
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  mvkTableName* table = root ? root->GetTableObject() : nullptr;
  if (!prj || !table) return false;
  // A function's name may be followed by its arguments in brackets; the name is the part before them.
  const kvstring name = level.GetNameFieldText().Trim();
  const kvstring bare = BareName(level.object, name);
  if (bare.IsEmpty() || !IsIdentifier(bare)) {
    Fail(5400, bare.IsEmpty() ? 4 : 52, bare);
    return false;
  }
  // The definition read before goes first, with its name, so that the new text may take it again.
  mvkPassport* old = level.object;
  const bool oldRead = old && old->IsInProject();
  const int oldIndex = oldRead ? table->FindObject(old) : -1;
  kvstring oldName;
  if (oldIndex >= 0) {
    oldName = table->GetName(oldIndex);
    table->Delete(oldIndex);
  }
  const std::size_t madeBefore = level.made.size();
  mvkPassport* result = ReadDefinitionText(name + "=" + text, TypeOf(old), root, nullptr);
  if (!result || TypeOf(result) != TypeOf(old)) {
    if (result) {
      TakeOut(level.made, madeBefore);
      Discard(result);
    }
    level.made.resize(std::min(level.made.size(), madeBefore));
    if (!oldName.IsEmpty()) table->Add(oldName, old, false);
    if (result) {
      if (GetInfoDesk()) GetInfoDesk()->Flush();
      RefuseDefinition();
      return false;
    }
    if (GetInfoDesk() && GetInfoDesk()->GetCount() == 0) GetInfoDesk()->Add(5400, 7);
    Flush();
    return false;
  }
  // A function of arguments is read without a place in the project (a value is placed by the reader):
  // it takes its place as the reader would give it one.
  if (!result->IsInProject()) prj->Insert(result);
  // The stand-in (or the definition read before) gives way to the object just read.
  auto at = std::find(level.made.begin(), level.made.end(), old);
  if (at != level.made.end()) level.made.erase(at);
  if (prj && old->IsInProject())
    prj->Remove(old);
  else
    delete old;
  level.object = result;
  if (std::find(level.made.begin(), level.made.end(), result) == level.made.end()) level.made.push_back(result);
  // A definition may read as another way of making the kind, with parameters of its own: all of them.
  level.values.assign(std::max(level.values.size(), static_cast<std::size_t>(std::max(result->GetParameterCount(), 0))),
                       nullptr);
  for (int i = 0; i < result->GetParameterCount() && i < static_cast<int>(level.values.size()); ++i)
    level.values[static_cast<std::size_t>(i)] = result->GetParameterRaw(i);
  level.typed.assign(level.values.size(), 0);
  level.changed = true;
  // What the reading before made for the definition it gave (its numbers, its formula) goes with it.
  DropUnused(level);
  return true;
}

bool mvkDesktop::TryDefinition(ProjectItem& level, const kvstring& text) {
  // An object that others may use keeps its identity: the definition is tried on an object of its own
  // and taken out again; the object itself takes it at confirmation.
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  mvkTableName* table = root ? root->GetTableObject() : nullptr;
  mvkPassport* obj = level.object;
  if (!prj || !table) return false;
  const kvstring head = level.GetNameFieldText().Trim();
  const kvstring bare = BareName(obj, head);
  if (bare.IsEmpty() || !IsIdentifier(bare)) {
    Fail(5400, bare.IsEmpty() ? 4 : 52, bare);
    return false;
  }
  prj->Renumber(true);
  const int bound = obj->GetNumber();
  // The object's name is let go while the trial defines it again.
  const int index = table->FindObject(obj);
  kvstring name;
  if (index >= 0) {
    name = table->GetName(index);
    table->Delete(index);
  }
  InfoDesk* desk = GetInfoDesk();
  const int deskTop = desk ? desk->GetCount() : 0;
  const std::size_t madeBefore = level.made.size();
  mvkPassport* result = ReadDefinitionText(head + "=" + text, TypeOf(obj), root, nullptr);
  const bool same = result && typeid(*result) == typeid(*obj) && result->GetSubtype() == obj->GetSubtype();
  bool later = false, built = false;
  if (same) {
    // What the formula names must be defined before the object it defines (what the read made stands
    // before it).
    prj->Renumber(true);
    mvkPassport* names = result->GetParameterCount() > 0 ? result->GetParameterRaw(0) : nullptr;
    for (int i = 0; names && i < names->GetParameterCount(); ++i) {
      mvkPassport* named = names->GetParameterRaw(i);
      const bool made = std::find(level.made.begin() + static_cast<std::ptrdiff_t>(madeBefore), level.made.end(),
                                  named) != level.made.end();
      if (named && !made && (named == obj || named->GetNumber() > bound)) later = true;
    }
    built = !later && result->Build();
  }
  if (result) {
    TakeOut(level.made, madeBefore);
    Discard(result);
  }
  level.made.resize(std::min(level.made.size(), madeBefore));
  if (!name.IsEmpty()) table->Add(name, obj, false);
  if (result && !same) {
    if (desk) desk->Flush();
    RefuseDefinition();
    return false;
  }
  if (!result || later || !built) {
    if (desk && later) {
      desk->SetTop(deskTop);
      desk->Add(5400, 8);
    }
    if (desk && desk->GetCount() == 0) desk->Add(5400, 7);
    Flush();
    return false;
  }
  level.definitionText = text;
  level.changed = true;
  return true;
}

bool mvkDesktop::ReadDefinitionInPlace(ProjectItem& level) {
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  mvkPassport* obj = level.object;
  const kvstring head = level.GetNameFieldText().Trim();
  const kvstring formula = level.definitionText.IsEmpty() ? DefinitionSide(obj, false) : level.definitionText;
  if (!prj || !root) return false;
  // Neither the formula nor the head changed: the object keeps its definition.
  if (level.definitionText.IsEmpty() && (head.IsEmpty() || head == DefinitionSide(obj, true))) return true;
  const kvstring old = DefinitionSide(obj, true) + "=" + DefinitionSide(obj, false);
  auto read = [&](const kvstring& definition) {
    prj->Renumber(true);
    return ReadDefinitionText(definition, TypeOf(obj), root, obj);
  };
  const std::size_t madeBefore = level.made.size();
  mvkPassport* result = read(head + "=" + formula);
  if (result == obj && obj->Build()) {
    level.definitionText = kvstring();
    return true;
  }
  // The object goes back to the definition it had, with its own objects.
  if (result == obj) read(old);
  if (result && result != obj) Discard(result);
  PutBack(obj, OwnSavedValues(level));
  obj->Build();
  TakeOut(level.made, madeBefore);
  level.made.resize(std::min(level.made.size(), madeBefore));
  if (GetInfoDesk() && GetInfoDesk()->GetCount() == 0) GetInfoDesk()->Add(5400, 7);
  Flush();
  return false;
}

bool mvkDesktop::ApplyReferenceText(ProjectItem& level, const kvstring& text) {
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  if (text.IsEmpty()) return true;
  if (!prj || !root) return false;
  // A reference names one object: a text of statements is not one.
  if (text.Find(';') > 0) {
    Fail(5400, 6, text);
    return false;
  }
  mvkPassport* obj = level.object;
  prj->Renumber(true);
  const int limit = obj->GetNumber();
  const int type = TypeOf(obj);
  InfoDesk* desk = GetInfoDesk();
  const int deskTop = desk ? desk->GetCount() : 0;
  const std::size_t madeBefore = level.made.size();
  mvkPassport* target = nullptr;
  bool made = false;
  if (type == kStringType && text.Find('"') > 0) {
    // A quoted text makes a string of its own, which is no object of the project to stand for.
    target = CreateObjectFromText(kStringType, limit, text);
    made = target != nullptr;
  } else if (velto::editor::IsDottedIdentifier(text)) {
    target = root->FindChild(text);
  }
  auto refuse = [&](int number) {
    TakeOut(level.made, madeBefore);
    level.made.resize(std::min(level.made.size(), madeBefore));
    if (made) Discard(target);
    if (desk && (number != 7 || desk->GetCount() == deskTop)) desk->Add(5400, number);
    Flush();
    return false;
  };
  if (!target) return refuse(7);
  if (!Catalogue()->IsCompatible(type, TypeOf(target), target)) return refuse(12);
  prj->Renumber(true);
  if (made || target->IsIndirect() || target == obj || target->GetNumber() > obj->GetNumber()) return refuse(8);
  if (target != level.chosen) {
    level.chosen = target;
    level.changed = true;
  }
  return true;
}

// ===================== Creation and opening =====================

void mvkDesktop::PlaceInserted(mvkPassport* obj) {
  project* prj = GetCurrentProject();
  if (!prj || !obj) return;
  ProjectItem* level = Current();
  mvkPassport* anchor = level ? level->object : nullptr;
  if (anchor && anchor != obj && prj->Contains(anchor)) {
    prj->InsertBefore(anchor, obj);
  } else if (!prj->Contains(obj)) {
    prj->Add(obj);
  }
  auto& list = level ? level->made : pending_;
  if (std::find(list.begin(), list.end(), obj) == list.end()) list.push_back(obj);
}

void mvkDesktop::PushLevel(std::unique_ptr<ProjectItem> level) {
  mvkPassport* obj = level->object;
  const int t = TypeOf(obj), s = obj->GetSubtype();
  int cells = t == kListType ? obj->GetParameterCount() + 1 : Catalogue()->GetTotalParamCount(t, s);
  cells = std::max(cells, obj->GetParameterCount());
  level->values.assign(static_cast<std::size_t>(std::max(cells, 0)), nullptr);
  level->typed.assign(level->values.size(), 0);
  level->history.assign(level->values.size(), {});
  ProjectItem* lower = Current();
  if (t == kListType && lower && level->parentCell >= 0) {
    // The elements are of the kind the object below declares for the list's position.
    mvkPassport* below = lower->object;
    const int bt = TypeOf(below), bs = below->GetSubtype();
    if (level->parentCell < Catalogue()->GetParamCount(bt, bs))
      level->elementKind = std::max(Catalogue()->GetListElemType(bt, bs, level->parentCell), 0);
    else if (IsList(*lower))
      level->elementKind = lower->elementKind;
  }
  for (int i = 0; i < obj->GetParameterCount() && i < cells; ++i)
    level->values[static_cast<std::size_t>(i)] = obj->GetParameterRaw(i);
  level->owner = level->isNew ? RootOf(GetCurrentProject()) : obj->GetContainer();
  level->SetAssigned(obj->HasReferent());
  if (level->isReference) {
    // The level chooses what its object stands for: no cells.
    level->values.clear();
    level->typed.clear();
    level->history.clear();
  }
  // An existing object's parameters as they are now: what a cancel gives back.
  if (!level->isNew && !level->isReference) level->ownSaved = level->savedCount = valueStack_.PushValues(obj, level->values);
  if (manager* m = GetCurrentManager()) level->wasModified = m->IsModified();
  if (lower && !IsList(*lower) && level->parentCell >= 0) {
    // The link row shows the position of the object below that the new level fills.
    mvkPassport* below = lower->object;
    const int picture = lower->assigned && CanAssign()
                            ? kReferencePicture
                            : GetPositionPicture(TypeOf(below), below->GetSubtype(), level->parentCell);
    rows_.push_back(std::make_unique<ListItem>(picture, level->parentCell));
  }
  if (!lower) {
    // While an object is edited the project is neither saved, replaced nor taken into research.
    for (UINT id : kCommandsWhileEditing) ShellGrayCommand(id);
  }
  ProjectItem* opened = level.get();
  rows_.push_back(std::move(level));
  if (opened->isNew) GiveEmptyLists(*opened);
  ShowLevel();
  SelectCell(0);
}

void mvkDesktop::GiveEmptyLists(ProjectItem& level) {
  // A new object's fixed list positions start with an empty list of their own, which the user opens
  // and fills element by element; it is the level's, and goes with it when the level is cancelled.
  mvkPassport* obj = level.object;
  mvkPassport* root = RootOf(GetCurrentProject());
  if (!root || IsList(level) || level.definition || level.isReference || TypeOf(obj) == kStringType) return;
  const int fixed = Catalogue()->GetParamCount(TypeOf(obj), obj->GetSubtype());
  for (int i = 0; i < fixed && i < level.GetCount(); ++i) {
    if (level.values[static_cast<std::size_t>(i)] || CellKindOf(level, i) != kListType) continue;
    auto* list = new mvkList();
    mvkPassport::MarkAnonymous(list, false);
    root->SetChild(list, false);
    PlaceInserted(list);
    level.values[static_cast<std::size_t>(i)] = list;
    level.typed[static_cast<std::size_t>(i)] = 1;
  }
}

mvkDesktop* mvkDesktop::Open() {
  if (!g_editor) {
    g_editor = new mvkDesktop();
    if (mvkPassport* root = RootOf(GetCurrentProject())) g_editor->PushTable(root);
    velto::editor::CreateEditorWindow();
    if (g_openListener) g_openListener(true);
  }
  return g_editor;
}

bool mvkDesktop::CreateObject(int type, int subtype) {
  project* prj = GetCurrentProject();
  if (!prj) return false;
  ProjectItem* parent = Current();
  const std::size_t parentMade = parent ? parent->made.size() : pending_.size();
  const bool wasModified = GetCurrentManager() && GetCurrentManager()->IsModified();
  mvkObjectStruct* cat = Catalogue();
  const bool definition = cat->GetDisplayFlag(type, subtype) != 0;
  mvkPassport* obj = nullptr;
  if (definition) {
    // An object defined by a formula text ("name = value"): the level holds a stand-in until the
    // definition is read (ApplyCellText), which makes the object itself.
    obj = project::MakeObject(type, subtype);
  } else if (cat->EditOnCreate(type, subtype)) {
    // The editor is the kind's own edit on creation.
    obj = project::MakeObject(type, subtype);
    project::PlaceNewObject(obj);
  } else {
    obj = project::NewObject(type, subtype);
  }
  if (!obj) {
    if (!Current()) CloseEditor();
    return false;
  }
  auto level = std::make_unique<ProjectItem>();
  level->object = obj;
  level->isNew = true;
  // What the factory made for the new object belongs to its own level.
  auto& from = parent ? parent->made : pending_;
  level->made.assign(from.begin() + static_cast<std::ptrdiff_t>(std::min(parentMade, from.size())), from.end());
  from.resize(std::min(parentMade, from.size()));
  if (std::find(level->made.begin(), level->made.end(), obj) == level->made.end()) level->made.push_back(obj);
  level->definition = definition;
  if (parent) {
    level->parentCell = parent->currentCell;
    const auto cell = static_cast<std::size_t>(parent->currentCell);
    if (IsList(*parent) && cell < parent->values.size() && parent->values[cell]) level->insertMode = insertMode_;
    if (type != kStringType && !definition) {
      mvkPassport::MarkAnonymous(obj, false);
      level->unnamed = true;
    }
  } else if (mvkPassport* root = RootOf(prj)) {
    kvstring name;
    prj->GenerateName(name, root->GetTableObject(), type);
    level->nameText = name;
  }
  PushLevel(std::move(level));
  Current()->wasModified = wasModified;
  return true;
}

bool mvkDesktop::CanView(int cell) {
  ProjectItem* level = Current();
  if (!level || cell < 0 || cell >= GetCellCount()) return false;
  mvkPassport* value = level->values[static_cast<std::size_t>(cell)];
  // Values and expressions are read in their cell, not opened.
  return value && !value->IsFlag3() && TypeOf(value) != kValueType && TypeOf(value) != kExpressionType &&
         !dynamic_cast<mvkBaseVariable*>(value) && !HasItemObject(value);
}

bool mvkDesktop::HasOwnDialog(mvkPassport* value) {
  if (!value || value->IsFlag3() || dynamic_cast<mvkBaseVariable*>(value)) return false;
  const int t = TypeOf(value), s = value->GetSubtype();
  // An assembly's own edit on creation is this editor; objects shown by their text are read in the cell.
  return t != velto::kinds::kAssemblyType && !Catalogue()->GetDisplayFlag(t, s) && Catalogue()->EditOnCreate(t, s);
}

bool mvkDesktop::ViewObject() {
  ProjectItem* parent = Current();
  if (!parent) return false;
  const int cell = parent->currentCell;
  if (cell >= 0 && cell < GetCellCount()) {
    mvkPassport* value = parent->values[static_cast<std::size_t>(cell)];
    if (HasOwnDialog(value) && !HasItemObject(value)) {
      // The kind's own dialog edits it; a change puts it into the cell again.
      if (window_) EnableWindow(window_, FALSE);
      const bool changed = value->Edit();
      if (window_) EnableWindow(window_, TRUE);
      if (g_editor != this || Current() != parent) return changed;
      if (changed && mvkPassport::IsLiveObject(value)) {
        // The same object, changed: the cell counts as typed.
        parent->SetValueAt(cell, value);
        parent->typed[static_cast<std::size_t>(cell)] = 1;
        parent->changed = true;
      }
      ShowCells();
      SelectCell(cell);
      return changed;
    }
  }
  if (!CanView(cell)) return false;
  mvkPassport* value = parent->values[static_cast<std::size_t>(cell)];
  auto level = std::make_unique<ProjectItem>();
  level->object = value;
  level->parentCell = cell;
  level->unnamed = value->IsIndirect();
  if (!value->IsIndirect()) level->nameText = value->GetName();
  PushLevel(std::move(level));
  return true;
}

bool mvkDesktop::EditObject(mvkPassport* obj) {
  if (!obj || Current()) return false;
  auto level = std::make_unique<ProjectItem>();
  level->object = obj;
  level->nameText = obj->GetName();
  if (Catalogue()->GetDisplayFlag(TypeOf(obj), obj->GetSubtype()) && dynamic_cast<mvkBaseVariable*>(obj)) {
    // Shown by its definition: the name field holds its head (the name with its arguments), the one
    // cell its formula.
    level->definition = true;
    const kvstring head = DefinitionSide(obj, true);
    if (!head.IsEmpty()) level->SetNameFieldText(head);
  }
  PushLevelTable(*level);
  PushLevel(std::move(level));
  return true;
}

// ===================== Confirming and cancelling =====================

void mvkDesktop::TakeOut(const std::vector<mvkPassport*>& objects, std::size_t from) {
  project* prj = GetCurrentProject();
  for (std::size_t i = objects.size(); i-- > from;) {
    mvkPassport* obj = objects[i];
    if (!mvkPassport::IsLiveObject(obj)) continue;
    if (prj && obj->IsInProject())
      prj->Remove(obj);
    else
      delete obj;
  }
}

namespace {

// An internal object that a live object made for itself while it was built (a joint's nodes at its
// bodies): its owner keeps it, uses or no uses.
bool BelongsToOwner(const mvkPassport* obj) {
  const mvkPassport* owner = obj->GetOwner();
  return obj->IsFlag3() && owner && mvkPassport::IsLiveObject(owner);
}

}  // namespace

void mvkDesktop::DropUnused(ProjectItem& level) {
  // Values typed and then replaced: anonymous objects the level made that nothing uses.
  project* prj = GetCurrentProject();
  bool dropped = true;
  while (dropped) {
    dropped = false;
    for (std::size_t i = level.made.size(); i-- > 0;) {
      mvkPassport* obj = level.made[i];
      if (!mvkPassport::IsLiveObject(obj)) continue;
      if (obj == level.object || obj->HasUsers() || obj->GetNameIndex() >= 0 || BelongsToOwner(obj)) continue;
      if (prj && obj->IsInProject())
        prj->Remove(obj);
      else
        delete obj;
      dropped = true;
    }
  }
}

bool mvkDesktop::ApplyName(ProjectItem& level) {
  project* prj = GetCurrentProject();
  mvkPassport* root = RootOf(prj);
  mvkTableName* table = root ? root->GetTableObject() : nullptr;
  mvkPassport* obj = level.object;
  const kvstring name = BareName(obj, level.GetNameFieldText().Trim());
  if (name.IsEmpty()) {
    if (level.unnamed) return true;
    Fail(5400, 4);
    return false;
  }
  if (!IsIdentifier(name)) {
    Fail(5400, 52, name);
    return false;
  }
  if (!table) return false;
  const kvstring old = obj->GetNameIndex() >= 0 ? obj->GetName() : kvstring();
  if (!old.IsEmpty() && old == name) return true;
  const int oldIndex = table->FindObject(obj);
  if (oldIndex >= 0) table->Delete(oldIndex);
  if (table->Add(name, obj, true) != 0) {
    if (!old.IsEmpty()) table->Add(old, obj, false);
    Flush();
    return false;
  }
  level.changed = true;
  return true;
}

bool mvkDesktop::Confirm() {
  ProjectItem* level = Current();
  if (!level) {
    CloseEditor();
    return true;
  }
  mvkPassport* obj = level->object;
  const int fixed = GetFixedCount();
  if (level->definition && !obj->IsInProject()) {
    SelectCell(0);
    Fail(5400, 3, GetCellCaption(0));
    return false;
  }
  if (level->definition && !level->isNew) {
    // An existing object takes the definition typed for it, or its own again under a changed head.
    const kvstring head = level->GetNameFieldText().Trim();
    const bool headChanged = !head.IsEmpty() && head != DefinitionSide(obj, true);
    if (!level->definitionText.IsEmpty() || headChanged) {
      const kvstring formula = level->definitionText.IsEmpty() ? DefinitionSide(obj, false) : level->definitionText;
      if (!TryDefinition(*level, formula) || !ReadDefinitionInPlace(*level)) return false;
    }
  } else if (level->definition && !level->GetNameFieldText().Trim().IsEmpty() &&
      BareName(obj, level->GetNameFieldText().Trim()) != obj->GetName()) {
    // A name changed after the definition was read: the definition is read again under it.
    if (!ApplyDefinition(*level, GetCellText(0))) return false;
    obj = level->object;
  }
  for (int i = 0; i < fixed; ++i) {
    if (!level->values[static_cast<std::size_t>(i)]) {
      SelectCell(i);
      Fail(5400, 3, GetCellCaption(i));
      return false;
    }
  }
  // An object that stands for another one is known by its name.
  const bool wasFormal = obj->HasReferent();
  const bool markChanges = level->assigned != wasFormal && CanAssign();
  if (markChanges && level->assigned && level->GetNameFieldText().Trim().IsEmpty() &&
      (obj->GetNameIndex() < 0 || obj->IsIndirect())) {
    Fail(2800, 1);
    return false;
  }
  const kvstring oldName = obj->GetNameIndex() >= 0 ? obj->GetName() : kvstring();
  const bool wasIndirect = obj->IsIndirect();
  if (!level->unnamed || !level->GetNameFieldText().Trim().IsEmpty()) {
    if (!ApplyName(*level)) return false;
  }
  // A level without cells binds its object to the object chosen.
  mvkPassport* const referentBefore = level->isReference ? obj->GetSemantic(false) : nullptr;
  if (level->isReference && level->chosen != referentBefore) {
    InfoDesk* desk = GetInfoDesk();
    const int deskTop = desk ? desk->GetCount() : 0;
    if (!level->chosen || !mvkPassport::IsLiveObject(level->chosen) || !obj->SetFactValue(level->chosen, 0)) {
      if (desk && desk->GetCount() == deskTop) desk->Add(5400, 3);
      Flush();
      return false;
    }
    level->changed = true;
  }
  // The working values reach the object.
  const std::vector<mvkPassport*> before = RawParameters(obj);
  const bool wasSystem = obj->IsFlag4();
  const std::int16_t flagsBefore = obj->GetFlags();
  if (IsList(*level)) {
    WriteListElements(obj, level->values);
    // A list given elements is the user's; an optional list emptied falls back to the program's default.
    if (obj->GetParameterCount() > 0 && wasSystem)
      obj->ClearPassportFlag4();
    else if (obj->GetParameterCount() == 0 && !before.empty() && !wasSystem && IsOptionalList(obj))
      mvkPassport::MarkSystem(obj);
  } else {
    for (int i = 0; i < GetCellCount() && i < obj->GetParameterCount(); ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (!level->typed[index]) continue;
      obj->SetParameterChecked(static_cast<std::int16_t>(i), level->values[index], GetCellKind(i), false);
    }
  }
  bool built = obj->Build() && mvkPassport::CheckParameterOrder(obj, 0);
  if (built) built = project::Verify(obj, true);
  if (!built) {
    // The object keeps what it had; the level stays open for a correction.
    PutBack(obj, before);
    if (level->isReference && obj->GetSemantic(false) != referentBefore) obj->SetFactValue(referentBefore, 0);
    if (level->isNew || !oldName.IsEmpty()) {
      mvkPassport* root = RootOf(GetCurrentProject());
      if (mvkTableName* table = root ? root->GetTableObject() : nullptr) {
        const int index = table->FindObject(obj);
        if (index >= 0 && (oldName.IsEmpty() || table->GetName(index) != oldName)) {
          table->Delete(index);
          if (!oldName.IsEmpty()) table->Add(oldName, obj, false);
        }
      }
      if (wasIndirect) obj->AddFlags(mvkPassport::kIndirect);
    }
    if (!level->isNew && !before.empty()) obj->Build();
    if (GetInfoDesk() && GetInfoDesk()->GetCount() == 0) GetInfoDesk()->Add(5400, 7);
    Flush();
    return false;
  }
  if (markChanges) {
    if (level->assigned) {
      obj->MarkFormal();
      if (auto* host = dynamic_cast<assembly*>(obj->GetContainer())) host->AddIndirectObject(obj);
    } else if (manager* m = GetCurrentManager()) {
      m->CheckObjectEditable(obj);
    } else {
      obj->UnmarkFormal();
    }
    level->changed = true;
  }
  DropUnused(*level);
  if (level->definition && !level->isNew) {
    // The objects the formula named before go with it when nothing uses them any more: its list of
    // them, and the unnamed values in that list.
    const std::vector<mvkPassport*> now = RawParameters(obj);
    for (mvkPassport* old : OwnSavedValues(*level)) {
      if (!old || !mvkPassport::IsLiveObject(old) || TypeOf(old) != kListType || old->HasUsers()) continue;
      if (std::find(now.begin(), now.end(), old) != now.end()) continue;
      const std::vector<mvkPassport*> named = RawParameters(old);
      Discard(old);
      for (mvkPassport* value : named)
        if (value && mvkPassport::IsLiveObject(value) && value->GetNameIndex() < 0 && !value->HasUsers()) Discard(value);
    }
  }
  // A level confirmed as it was opened changes nothing: the project keeps its modified state.
  const bool renamed = (obj->GetNameIndex() >= 0 ? obj->GetName() : kvstring()) != oldName || obj->IsIndirect() != wasIndirect;
  const bool modified = level->isNew || level->changed || renamed || obj->IsFlag4() != wasSystem ||
                        std::find(level->typed.begin(), level->typed.end(), 1) != level->typed.end();
  std::unique_ptr<ProjectItem> closed = TakeLastLevel();
  if (closed->tablePushed) PopTable();
  if (modified) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
    velto::model::SendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(obj));
  }
  if (ProjectItem* parent = Current()) {
    int cell = closed->parentCell >= 0 ? closed->parentCell : parent->currentCell;
    // What the level answers for on the value stack, with the marks it changed, passes to the level
    // below: an existing object changed here is put back when that level is cancelled.
    if (obj->IsFlag4() != wasSystem) {
      valueStack_.PushMarks(obj, EditorValueStack::kSystemMarks, flagsBefore);
      ++closed->savedCount;
    }
    if (markChanges && !closed->isNew) {
      valueStack_.PushMarks(obj, EditorValueStack::kFormalMark, wasFormal ? 1 : 0);
      ++closed->savedCount;
    }
    parent->savedCount += closed->savedCount;
    // The object below uses what changed here: it is built and announced again when it is confirmed.
    if (modified) parent->changed = true;
    const bool inList = IsList(*parent) && cell >= 0 && cell + 1 < static_cast<int>(parent->values.size());
    if (inList && (closed->insertMode == 0 || closed->insertMode == 2)) {
      // A new element before or after the element it was made at.
      if (closed->insertMode == 2) ++cell;
      parent->Extend(cell, obj);
    } else if (cell >= 0 && cell < static_cast<int>(parent->values.size())) {
      parent->SetValueAt(cell, obj);
    }
    for (mvkPassport* made : closed->made)
      if (mvkPassport::IsLiveObject(made)) parent->made.push_back(made);
    ShowLevel();
    SelectCell(cell);
    return true;
  }
  // The first level confirmed: nothing is given back any more.
  RestoreValues(closed->savedCount, false);
  // The refusals met on the way are put right by the confirmation: they leave the message window.
  if (InfoDesk* desk = GetInfoDesk()) desk->Withdraw(shownLines_);
  shownLines_.clear();
  // A confirmed builder makes its object once the editor is closed.
  const HWND window = window_;
  CloseEditor();
  if (obj->GetType(false) == kBuilderType && g_builderStarter && mvkPassport::IsLiveObject(obj))
    g_builderStarter(obj, IsWindow(window) ? window : nullptr);
  else if (closed->isNew && g_newObjectFollowUp && mvkPassport::IsLiveObject(obj))
    g_newObjectFollowUp(obj);
  return true;
}

void SetBuilderStarter(BuilderStarter starter) { g_builderStarter = starter; }
void SetNewObjectFollowUp(NewObjectFollowUp followUp) { g_newObjectFollowUp = followUp; }

void mvkDesktop::Cancel() {
  ProjectItem* level = Current();
  if (!level) {
    CloseEditor();
    return;
  }
  std::unique_ptr<ProjectItem> closed = TakeLastLevel();
  if (closed->tablePushed) PopTable();
  // Only a new object goes: the windows that list or show an existing one keep it.
  if (closed->isNew) velto::model::SendAll(kObjectRemoved, 0, reinterpret_cast<LPARAM>(closed->object));
  // An existing object's parameters go back as they were when the level opened, and so do those of
  // the objects confirmed above it, with their marks.
  RestoreValues(closed->savedCount, true);
  TakeOut(closed->made, 0);
  if (manager* m = GetCurrentManager()) m->SetModified(closed->wasModified);
  velto::model::SendAll(kManyChanged, 0, 0);
  if (!closed->isNew && mvkPassport::IsLiveObject(closed->object))
    velto::model::SendAll(kObjectRebuilt, 0, reinterpret_cast<LPARAM>(closed->object));
  if (Current()) {
    ShowLevel();
    SelectCell(Current()->currentCell);
    return;
  }
  CloseEditor();
}

std::vector<mvkPassport*> mvkDesktop::OwnSavedValues(const ProjectItem& level) const {
  std::vector<mvkPassport*> values;
  // Above the level's entries lie those of the levels above it.
  int above = 0;
  int index = GetLevelCount() - 1;
  for (; index >= 0 && GetLevel(index) != &level; --index) above += GetLevel(index)->savedCount;
  if (index < 0) return values;
  for (int k = 0; k < level.ownSaved; ++k) {
    const int fromTop = above + level.savedCount - 1 - k;
    if (fromTop < 0 || fromTop >= valueStack_.GetDepth()) break;
    const EditorValueStack::Entry& entry = valueStack_.Peek(fromTop);
    if (entry.position < 0) continue;
    const auto position = static_cast<std::size_t>(entry.position);
    if (values.size() <= position) values.resize(position + 1, nullptr);
    values[position] = entry.value;
  }
  return values;
}

void mvkDesktop::RestoreValues(int count, bool putBack) {
  std::vector<EditorValueStack::Entry> popped;
  for (int i = 0; i < count; ++i) {
    if (valueStack_.IsEmpty()) {
      // The levels answer for more than the stack holds: the project is saved aside before the fault
      // is reported.
      if (manager* m = GetCurrentManager()) {
        m->SetFileName(kvstring("velto.bak"));
        m->Save();
      }
      ReportError(kvstring::FromUtf8("Пустой стек в верстаке.\n Проект будет сохранен в файле <velto.bak>"));
      return;
    }
    popped.push_back(valueStack_.Pop());
  }
  if (!putBack) {
    for (const EditorValueStack::Entry& entry : popped) {
      mvkPassport* old = entry.value;
      if (entry.position < 0 || !old || !mvkPassport::IsLiveObject(old)) continue;
      if (TypeOf(old) == kListType && !old->HasUsers() && old->GetNameIndex() < 0 && !HasItemObject(old)) Discard(old);
    }
    return;
  }
  // The values, latest first, one push at a time (a push runs from position 0 upwards as it is popped),
  // each object built again when it changed; then the marks.
  for (std::size_t i = 0; i < popped.size();) {
    if (popped[i].position < 0) {
      ++i;
      continue;
    }
    mvkPassport* obj = popped[i].object;
    std::vector<mvkPassport*> values;
    std::size_t j = i;
    for (; j < popped.size() && popped[j].object == obj && popped[j].position >= 0; ++j) {
      if (j > i && popped[j].position <= popped[j - 1].position) break;
      const auto position = static_cast<std::size_t>(popped[j].position);
      if (values.size() <= position) values.resize(position + 1, nullptr);
      values[position] = popped[j].value;
    }
    if (mvkPassport::IsLiveObject(obj) && PutBack(obj, values)) {
      // What uses the object follows it back (it may have been tried with other values meanwhile), and
      // the views draw it as it is again.
      obj->Build();
      if (obj->HasUsers()) project::Verify(obj, false);
      if (obj->IsKindOf(1))
        if (project* prj = GetCurrentProject()) prj->ResetImages();
    }
    i = j;
  }
  for (const EditorValueStack::Entry& entry : popped) {
    mvkPassport* obj = entry.object;
    if (entry.position >= 0 || !mvkPassport::IsLiveObject(obj)) continue;
    if (entry.position == EditorValueStack::kFormalMark) {
      if (entry.flags) obj->MarkFormal();
      else obj->UnmarkFormal();
    } else {
      constexpr int kMarks = mvkPassport::kSystem | mvkPassport::kDeletable;
      obj->SetFlags(static_cast<std::int16_t>((obj->GetFlags() & ~kMarks) | (entry.flags & kMarks)));
    }
  }
}

// ===================== Objects standing for others, remarks, help =====================

bool mvkDesktop::IsEditableLevel() {
  ProjectItem* level = Current();
  if (!level || !level->object) return false;
  manager* m = GetCurrentManager();
  if (m && m->IsProjectBusy()) return false;
  mvkPassport* obj = level->object;
  if (obj->IsFlag3() || obj->IsFlag4()) return false;
  if (level->isNew) return true;
  auto* root = dynamic_cast<assembly*>(RootOf(GetCurrentProject()));
  return root && root->Contains(obj, true);
}

bool mvkDesktop::CanAssign() {
  ProjectItem* level = Current();
  return level && Catalogue()->IsReferable(TypeOf(level->object)) && IsEditableLevel();
}

bool mvkDesktop::ToggleAssigned(bool checked) {
  ProjectItem* level = Current();
  if (!level || !CanAssign()) return false;
  mvkPassport* host = level->object->GetContainer();
  if (checked && host && TypeOf(host) != 102) {
    level->assigned = false;
    Fail(2800, 3);
    return false;
  }
  level->assigned = checked;
  return true;
}

bool mvkDesktop::EditRemark() {
  ProjectItem* level = Current();
  if (!level || level->object->IsIndirect()) return false;
  RemarkEditRequest request{level->object, 1};
  ::EditRemark(window_, &request);
  return true;
}

void mvkDesktop::ShowParameterHelpFor() {
  ProjectItem* level = Current();
  if (!level) return;
  if (const auto& help = GetMagicBoxServices().showParameterHelp)
    help(TypeOf(level->object), level->object->GetSubtype());
}

// ===================== List levels =====================

bool mvkDesktop::IsListLevel() {
  ProjectItem* level = Current();
  return level && IsList(*level);
}

bool mvkDesktop::MoveListElement(int command) {
  ProjectItem* level = Current();
  if (!level || !IsList(*level)) return false;
  const int elements = static_cast<int>(level->values.size()) - 1;
  const int cell = level->currentCell;
  if (cell < 0 || cell >= elements) return false;
  const auto at = static_cast<std::size_t>(cell);
  int selected = cell;
  if (command == 204) {
    level->values.erase(level->values.begin() + static_cast<std::ptrdiff_t>(at));
    level->typed.erase(level->typed.begin() + static_cast<std::ptrdiff_t>(at));
    level->history.erase(level->history.begin() + static_cast<std::ptrdiff_t>(at));
    selected = std::max(cell - 1, 0);
  } else if (command == 215 || command == 217) {
    const int other = command == 215 ? cell - 1 : cell + 1;
    if (other < 0 || other >= elements) return false;
    const auto to = static_cast<std::size_t>(other);
    std::swap(level->values[at], level->values[to]);
    std::swap(level->history[at], level->history[to]);
    level->typed[at] = level->typed[to] = 1;
    selected = other;
  } else {
    return false;
  }
  level->changed = true;
  ShowLevel();
  SelectCell(selected);
  return true;
}

// ===================== Values a position may take again =====================

std::vector<mvkPassport*> mvkDesktop::GetValueChoices(int cell) {
  std::vector<mvkPassport*> choices;
  ProjectItem* level = Current();
  if (!level || cell < 0 || cell >= GetCellCount() || (level->definition && cell == 0)) return choices;
  const auto index = static_cast<std::size_t>(cell);
  mvkPassport* now = level->values[index];
  auto offer = [&](mvkPassport* v) {
    if (v && v != now && mvkPassport::IsLiveObject(v) && std::find(choices.begin(), choices.end(), v) == choices.end())
      choices.push_back(v);
  };
  for (auto it = level->history[index].rbegin(); it != level->history[index].rend(); ++it) offer(*it);
  const std::vector<mvkPassport*> saved = OwnSavedValues(*level);
  if (!IsList(*level) && index < saved.size()) offer(saved[index]);
  return choices;
}

bool mvkDesktop::CanChooseValue() {
  ProjectItem* level = Current();
  manager* m = GetCurrentManager();
  return level && !(m && m->IsProjectBusy()) && !GetValueChoices(level->currentCell).empty();
}

bool mvkDesktop::ChooseValue(mvkPassport* value) {
  ProjectItem* level = Current();
  if (!level) return false;
  const std::vector<mvkPassport*> choices = GetValueChoices(level->currentCell);
  if (std::find(choices.begin(), choices.end(), value) == choices.end()) return false;
  const bool taken = SetCellValue(level->currentCell, value);
  ShowCellValue();
  return taken;
}

// ===================== Picks =====================

int mvkDesktop::GetNextParameterKind() {
  ProjectItem* level = Current();
  if (!level) return 0;
  return GetCellKind(level->currentCell);
}

bool mvkDesktop::IsAwaitingPick() {
  ProjectItem* level = Current();
  if (!level) return false;
  const int kind = GetNextParameterKind();
  return kind == 0 || Catalogue()->IsVisualType(kind);
}

int mvkDesktop::GetPickNumberLimit() { return Current() ? NumberLimit() : -1; }

bool mvkDesktop::TakePickedObject(mvkPassport* obj) {
  if (!obj || !mvkPassport::IsLiveObject(obj) || HasItemObject(obj)) return false;
  project* prj = GetCurrentProject();
  if (!prj || !prj->Contains(obj)) return false;
  ProjectItem* level = Current();
  if (!level) return EditObject(obj);
  const int cell = level->currentCell;
  if (cell < 0 || cell >= GetCellCount() || (level->definition && cell == 0)) return false;
  const int kind = GetCellKind(cell);
  // An object of a kind the cell does not take is passed over: the views pick whatever is clicked.
  if (kind != 0 && !Catalogue()->IsCompatible(kind, TypeOf(obj), obj)) return false;
  if (level->object->IsFlag4()) {
    Fail(5400, 1);
    return false;
  }
  prj->Renumber(true);
  const int bound = level->object->IsInProject() ? level->object->GetNumber() : prj->GetCount() + 1;
  if (obj->GetNumber() > bound) {
    Fail(5400, 8);
    return false;
  }
  if (!SetCellValue(cell, obj)) {
    ShowCells();
    SelectCell(cell);
    return false;
  }
  ShowCells();
  // The next cell is chosen, so that picks fill the cells one after another; the last fixed cell and a
  // list's empty cell stay.
  const int fixed = GetFixedCount();
  const bool stay = IsList(*level) ? true : (cell == fixed - 1 || cell + 1 >= GetCellCount());
  SelectCell(stay ? (IsList(*level) ? GetCellCount() - 1 : cell) : cell + 1);
  return true;
}

// ===================== Builders =====================

bool mvkDesktop::IsBuilderLevel() {
  ProjectItem* level = Current();
  return level && TypeOf(level->object) == kBuilderType;
}

namespace {

// Whether a level ends the walk of the applied levels: a list level without elements.
bool IsEmptyListLevel(const ProjectItem& level) {
  return IsList(level) && std::none_of(level.values.begin(), level.values.end(), [](mvkPassport* v) { return v != nullptr; });
}

ProjectItem* LevelAtRow(mvkDesktop* editor, int item) {
  mvkDrawItem* row = editor->GetRow(item);
  if (!row || row->kind != mvkDrawItem::kProjectItem) return nullptr;
  auto* level = static_cast<ProjectItem*>(row);
  return level->object && mvkPassport::IsLiveObject(level->object) ? level : nullptr;
}

// The level's working values written into its object.
void WriteWorkingValues(ProjectItem& level) {
  mvkPassport* obj = level.object;
  if (IsList(level)) {
    WriteListElements(obj, level.values);
    return;
  }
  for (int i = 0; i < level.GetCount() && i < obj->GetParameterCount(); ++i) {
    mvkPassport* value = level.values[static_cast<std::size_t>(i)];
    if (obj->GetParameterRaw(i) != value) obj->SetParameter(static_cast<std::int16_t>(i), value, true);
  }
}

}  // namespace

bool ApplyEditorLevels(int offset) {
  mvkDesktop* editor = mvkDesktop::Get();
  if (!editor) return true;
  const int n = editor->GetLevelRowCount() + offset;
  if (n < 0) return true;
  ProjectItem* current = editor->Current();
  bool first = true;
  bool failed = false;
  for (int item = n - 1; item >= 0; --item) {
    ProjectItem* level = LevelAtRow(editor, item);
    if (!level) continue;
    if (IsEmptyListLevel(*level)) break;
    mvkPassport* obj = level->object;
    if (first && offset != 0 && current && level != current) {
      // The level below the current one takes the current object into its cell; what the cell held is
      // kept on the current level.
      const int cell = level->currentCell;
      if (cell >= 0 && cell < level->GetCount() && level->values[static_cast<std::size_t>(cell)] != current->object) {
        current->lowerCellSaved = level->values[static_cast<std::size_t>(cell)];
        current->holdsLowerCell = true;
        level->values[static_cast<std::size_t>(cell)] = current->object;
      }
    }
    first = false;
    level->saved = RawParameters(obj);
    level->holdsSaved = true;
    if (failed) continue;
    WriteWorkingValues(*level);
    bool complete = obj->GetContainer() != nullptr;
    const int fixed = IsList(*level) ? 0 : Catalogue()->GetParamCount(TypeOf(obj), obj->GetSubtype());
    for (int i = 0; complete && i < fixed; ++i) complete = level->GetValue(i) != nullptr;
    if (!complete) {
      // The incomplete object has its own parameters again; the levels below it are not touched.
      PutBack(obj, level->saved);
      level->saved.clear();
      level->holdsSaved = false;
      return false;
    }
    if (!obj->Build()) failed = true;
  }
  return !failed;
}

void RestoreEditorLevels(bool propagate, int offset) {
  mvkDesktop* editor = mvkDesktop::Get();
  if (!editor) return;
  const int n = editor->GetLevelRowCount() + offset;
  if (n < 0) return;
  ProjectItem* current = editor->Current();
  mvkPassport* last = nullptr;
  for (int item = n; item >= 0; --item) {
    ProjectItem* level = LevelAtRow(editor, item);
    if (!level) continue;
    if (IsEmptyListLevel(*level)) break;
    if (current && current->holdsLowerCell && level != current) {
      // The cell below gets back what it held before it took the current object.
      const int cell = level->currentCell;
      if (cell >= 0 && cell < level->GetCount()) level->values[static_cast<std::size_t>(cell)] = current->lowerCellSaved;
      current->lowerCellSaved = nullptr;
      current->holdsLowerCell = false;
    }
    if (!level->holdsSaved) break;
    mvkPassport* obj = level->object;
    PutBack(obj, level->saved);
    obj->Build();
    level->saved.clear();
    level->holdsSaved = false;
    last = obj;
  }
  if (propagate && last) last->Propagate(true, false);
}

bool mvkDesktop::BuilderVerifies() {
  ProjectItem* level = Current();
  if (!level || TypeOf(level->object) != kBuilderType) return false;
  mvkPassport* obj = level->object;
  // An incomplete builder is not tried.
  const int fixed = GetFixedCount();
  for (int i = 0; i < fixed; ++i)
    if (!level->values[static_cast<std::size_t>(i)]) return false;
  // The working values of all levels are tried and the objects' own parameters put back, whatever the
  // outcome; the messages of a failed try are not shown.
  InfoDesk* desk = GetInfoDesk();
  const int deskTop = desk ? desk->GetCount() : 0;
  bool verified = false;
  try {
    verified = ApplyEditorLevels(0) && mvkPassport::CheckParameterOrder(obj, 0) && project::Verify(obj, true);
  } catch (...) {
    verified = false;
  }
  RestoreEditorLevels(false, -1);
  if (desk) desk->SetTop(deskTop);
  return verified;
}

bool mvkDesktop::RunBuildCommand() {
  if (!IsBuilderLevel() || GetLevelCount() != 1) return false;
  // Confirming the only level closes the editor and starts the builder's build.
  mvkPassport* builder = Current()->object;
  const int cell = Current()->currentCell;
  if (!Confirm()) return false;
  if (mvkPassport::IsLiveObject(builder) && GetCurrentProject() && GetCurrentProject()->Contains(builder)) {
    velto::editor::EditInDesktop(builder);
    if (mvkDesktop* again = Get(); again && again->Current()) again->SelectCell(cell);
  }
  return true;
}

void mvkDesktop::Abandon() {
  tables_.clear();
  DropCellRows();
  // The project has the objects: the levels hand them to nobody.
  for (auto& row : rows_)
    if (row->kind == mvkDrawItem::kProjectItem) static_cast<ProjectItem*>(row.get())->owner = nullptr;
  rows_.clear();
  valueStack_.Clear();
  pending_.clear();
  CloseEditor();
}

void mvkDesktop::CloseEditor() {
  shownLines_.clear();
  TakeOut(pending_, 0);
  pending_.clear();
  if (manager* m = GetCurrentManager()) {
    for (UINT id : kCommandsWhileEditing) {
      if (id == 1104 && m->GetFileName().IsEmpty()) continue;
      if (id == 1201 && m->IsProjectBusy()) continue;
      ShellEnableCommand(id);
    }
  }
  // The editor's prompt ("New ...: fill in its parameters and confirm.") goes with it.
  if (StatusLine* status = GetStatusLineObject()) status->Clear();
  HWND window = window_;
  window_ = nullptr;
  g_editor = nullptr;
  if (g_openListener) g_openListener(false);
  if (window && IsWindow(window)) DestroyWindow(window);
  delete this;
  if (!mvkPassport::IsEditing()) velto::model::SendAll(kKindChosen, 0, -1);
}

// ===================== Entry points =====================

namespace velto::editor {

namespace {

// The first kind a list position of (type, subtype) needs elements of that the project lacks; 0 when
// every such position can be filled.
int MissingElementType(int type, int subtype) {
  mvkObjectStruct* cat = Catalogue();
  project* prj = GetCurrentProject();
  if (!prj) return 0;
  for (int i = 0; i < cat->GetParamCount(type, subtype); ++i) {
    const int kind = cat->GetPosObject(type, subtype, i);
    if (kind != 3 && kind != 8) continue;
    const int element = cat->GetListElemType(type, subtype, i);
    if (element <= 0) continue;
    bool found = false;
    for (ListNode* node = prj->GetHeadNode(); node; node = node->next) {
      auto* obj = static_cast<mvkPassport*>(node->item);
      if (obj && !obj->IsFlag3() && cat->IsCompatible(element, TypeOf(obj), obj)) {
        found = true;
        break;
      }
    }
    if (!found) return element;
  }
  return 0;
}

}  // namespace

namespace {
EditorBlocker g_editorBlocker = nullptr;
bool EditorBlocked() { return g_editorBlocker && g_editorBlocker(); }
}  // namespace

void SetEditorBlocker(EditorBlocker blocked) { g_editorBlocker = blocked; }

void StartNewObject(int type, int subtype) {
  manager* m = GetCurrentManager();
  if (!m || !m->GetProject() || m->IsProjectBusy() || EditorBlocked()) return;
  mvkDesktop* editor = mvkDesktop::Get();
  if (const int element = MissingElementType(type, subtype)) {
    // Nothing is made, for a cell of an open level either.
    mvkObjectStruct* cat = Catalogue();
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(5400, 55, cat->GetKeyword(type), cat->GetSubtypeKeyword(type, subtype), cat->GetKeyword(element));
      // A warning over the editor, or over the frame when none is open.
      HWND owner = editor && editor->GetWindow() ? editor->GetWindow() : (kvShell ? kvShell->GetFrame() : nullptr);
      desk->Show(owner, 44, MB_ICONWARNING | MB_OK);
    }
    if (editor && editor->GetLevelCount() > 0) return;
    if (editor) mvkDesktop::CloseIfEmpty();
    model::SendAll(kKindChosen, static_cast<WPARAM>(element), -1);
    return;
  }
  if (editor && editor->GetLevelCount() > 0) {
    editor->CreateObject(type, subtype);
    return;
  }
  mvkDesktop::Open()->CreateObject(type, subtype);
}

void EditInDesktop(mvkPassport* obj) {
  manager* m = GetCurrentManager();
  if (!obj || !m || m->IsProjectBusy() || EditorBlocked()) return;
  mvkDesktop* editor = mvkDesktop::Open();
  if (editor->GetLevelCount() > 0) return;
  editor->EditObject(obj);
  if (editor->GetLevelCount() == 0) mvkDesktop::CloseIfEmpty();
}

void InstallObjectEditor() {
  GetMagicBoxServices().startNewObject = [](int type, int subtype) { StartNewObject(type, subtype); };
  auto& links = model::GetModelLinks();
  links.editorLastRowObject = []() -> mvkPassport* {
    mvkDesktop* editor = mvkDesktop::Get();
    return editor ? editor->GetLastItemObject() : nullptr;
  };
  GetMagicBoxServices().editorHoldsObject = [](const mvkPassport* obj) {
    mvkDesktop* editor = mvkDesktop::Get();
    return editor && editor->HasItemObject(obj);
  };
  model::GetProjectServices().editorInsert = [](mvkPassport* obj) {
    if (mvkDesktop* editor = mvkDesktop::Get())
      editor->PlaceInserted(obj);
    else if (project* prj = GetCurrentProject())
      prj->Add(obj);
  };
  SetObjectEditorWindowProbe([]() -> HWND {
    mvkDesktop* editor = mvkDesktop::Get();
    if (!editor) return nullptr;
    // Without a window the editor still counts as open: a sentinel handle no window has.
    return editor->GetWindow() ? editor->GetWindow() : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(1));
  });
}

}  // namespace velto::editor
