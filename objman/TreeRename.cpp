#include "objman/TreeRename.h"

#include "desk/InfoDesk.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "objman/RelationTrees.h"
#include "objman/ReportCells.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace velto::objman {
namespace {

constexpr int kFlagTypeCode = 136;
constexpr int kScalarType = 121;

bool IsNameChar(unsigned char c) { return c == '_' || std::isalnum(c) || c >= 0x80; }
bool IsNameStart(unsigned char c) { return c == '_' || std::isalpha(c) || c >= 0x80; }

kvstring DottedName(mvkPassport* obj) {
  kvstring name;
  obj->GetFullName(name);
  return name;
}

assembly* Root() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

bool InRoot(mvkPassport* obj) {
  assembly* root = Root();
  return root && root->Contains(obj, true);
}

// The object stands for another object and belongs to the root assembly: its label may name the target.
// A formal parameter of an assembly that the root holds: it stands for an object of the root.
bool IsRootMemberReference(mvkPassport* obj) {
  mvkPassport* owner = obj ? obj->GetOwner() : nullptr;
  return obj && obj->HasReferent() && owner && owner->GetOwner() && owner->GetOwner() == Root();
}

bool ProjectBusy() {
  project* p = GetCurrentProject();
  manager* m = p ? p->GetManager() : nullptr;
  return m && m->IsProjectBusy();
}

void MarkModified() {
  project* p = GetCurrentProject();
  if (manager* m = p ? p->GetManager() : nullptr) m->SetModified(true);
}

// The objects whose defining text may name obj: everything that uses it or a member of it.
std::vector<mvkScalar*> TextHolders(mvkPassport* obj) {
  std::vector<mvkPassport*> objects;
  const auto add = [&objects](saList<mvkPassport> list) {
    for (ListNode* n = list.GetHeadNode(); n; n = n->next) {
      auto* o = static_cast<mvkPassport*>(n->item);
      if (o && std::find(objects.begin(), objects.end(), o) == objects.end()) objects.push_back(o);
    }
  };
  add(obj->AllUsers());
  saList<mvkPassport> inner;
  obj->AllChildren(inner, 0, nullptr, false);
  for (ListNode* n = inner.GetHeadNode(); n; n = n->next)
    if (n->item) add(static_cast<mvkPassport*>(n->item)->AllUsers());
  std::vector<mvkScalar*> holders;
  for (mvkPassport* o : objects)
    if (auto* s = dynamic_cast<mvkScalar*>(o); s && !s->GetDefiningText().IsEmpty()) holders.push_back(s);
  return holders;
}

}  // namespace

kvstring ReplaceNameInText(const kvstring& text, const kvstring& ownerPath, const kvstring& oldName,
                           const kvstring& newName) {
  const std::string& s = text.str();
  const std::string& from = oldName.str();
  const std::string& path = ownerPath.str();
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {  // a quoted text, with doubled quotes inside
      std::size_t e = i + 1;
      while (e < s.size() && s[e] != '"') ++e;
      out.append(s, i, e + 1 - i);
      i = e + 1;
      continue;
    }
    if (c == '[') {  // a unit text
      const std::size_t e = s.find(']', i);
      const std::size_t end = e == std::string::npos ? s.size() : e + 1;
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    if (!IsNameStart(c) || (i > 0 && IsNameChar(static_cast<unsigned char>(s[i - 1])))) {
      out += s[i++];
      continue;
    }
    std::size_t e = i;
    while (e < s.size() && IsNameChar(static_cast<unsigned char>(s[e]))) ++e;
    bool match = s.compare(i, e - i, from) == 0 && e - i == from.size();
    if (match) {
      const char before = i > 0 ? s[i - 1] : '\0';
      if (before == '#') match = false;
      if (match && path.empty() && before == '.') match = false;
      if (match && !path.empty()) {
        // "path.oldName", with nothing of a name or a member chain before the path.
        const std::size_t start = i - 1 - path.size();
        match = before == '.' && i >= path.size() + 1 && s.compare(start, path.size(), path) == 0 &&
                (start == 0 || (!IsNameChar(static_cast<unsigned char>(s[start - 1])) && s[start - 1] != '.'));
      }
      if (match) {  // a keyword given a value, "name = ...", is not a reference
        std::size_t k = e;
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
        if (k < s.size() && s[k] == '=' && (k + 1 >= s.size() || s[k + 1] != '=')) match = false;
      }
    }
    out += match ? newName.str() : s.substr(i, e - i);
    i = e;
  }
  return kvstring(out);
}

bool IsTreeLabelEditable(mvkPassport* object, bool relationView) {
  if (!GetCurrentProject() || ProjectBusy() || relationView || !IsModelEditable() || !object) return false;
  if (IsRootMemberReference(object)) return true;
  if (object->IsFlag4() || object == Root() || !InRoot(object) || object->GetType(false) == kFlagTypeCode) return false;
  mvkObjectStruct* cat = GetObjectStruct();
  if (object->IsIndirect()) return cat && cat->IsCompatible(kScalarType, object->GetType(false), object);
  // A new name does not change what the object is: an object whose definition is fixed by its users (a
  // scalar inside formulas) may be renamed too, since the formulas are rewritten with it.
  return true;
}

bool RenameObject(mvkPassport* object, const kvstring& newName) {
  if (!object) return false;
  InfoDesk* desk = GetInfoDesk();
  if (!IsIdentifier(newName)) {
    desk->Add(5400, 52, newName);
    return false;
  }
  const kvstring oldName = object->GetName();
  if (oldName == newName) return true;
  kvstring ownerPath;
  if (mvkPassport* owner = object->GetOwner(); owner && owner != Root()) ownerPath = DottedName(owner);
  const std::vector<mvkScalar*> holders = object->IsIndirect() ? std::vector<mvkScalar*>() : TextHolders(object);

  mvkTableName* table = nullptr;
  for (mvkPassport* o = object->GetOwner(); o && !table; o = o->GetOwner()) table = o->GetTableObject();
  if (!table) return false;
  const int current = table->FindObject(object);
  if (current >= 0) table->Delete(current);
  if (table->Add(newName, object, true) != 0) {
    if (current >= 0) table->Add(oldName, object, false);
    return false;
  }

  // A definition shown as its text ("f(#x)=...") begins with the object's own name.
  mvkObjectStruct* cat = GetObjectStruct();
  auto* self = dynamic_cast<mvkScalar*>(object);
  const kvstring oldSelfText = self ? self->GetDefiningText() : kvstring();
  if (self && cat && cat->GetDisplayFlag(object->GetType(false), object->GetSubtype())) {
    const std::string& t = oldSelfText.str();
    const std::size_t open = t.find('(');
    if (open != std::string::npos)
      self->SetText(newName + kvstring(t.substr(open)));
  }
  if (!project::Verify(object, false)) {
    table->Delete(table->FindObject(object));
    if (current >= 0) table->Add(oldName, object, false);
    if (self) self->SetText(oldSelfText);
    return false;
  }
  if (!oldName.IsEmpty())
    for (mvkScalar* h : holders)
      if (h != object) h->SetText(ReplaceNameInText(h->GetDefiningText(), ownerPath, oldName, newName));
  return true;
}

namespace {

// The position at which `parent` holds `value`; -1 when it does not hold it.
int HeldAt(mvkPassport* parent, mvkPassport* value) {
  for (int i = 0; parent && i < parent->GetParameterCount(); ++i)
    if (parent->GetParameterRaw(i) == value) return i;
  return -1;
}

}  // namespace

LabelEditOutcome ApplyObjectLabel(mvkPassport* object, const kvstring& text, mvkPassport* parent) {
  LabelEditOutcome outcome;
  if (!GetCurrentProject() || ProjectBusy() || !object) return outcome;
  InfoDesk* desk = GetInfoDesk();
  if (!IsModelEditable()) {
    desk->AddMessage(5300, 64);
    desk->Show(nullptr, 44, MB_ICONWARNING);
    return outcome;
  }
  const std::string& typed = text.str();
  const std::size_t eq = typed.find('=');
  mvkObjectStruct* cat = GetObjectStruct();
  if (eq == std::string::npos && object->IsIndirect()) {
    // A value written in place: the typed value takes its position in the parent.
    if (object->IsFlag4() || !cat || !cat->IsCompatible(kScalarType, object->GetType(false), object)) return outcome;
    const int position = HeldAt(parent, object);
    if (position < 0) return outcome;
    if (!CommitParameterCell(parent, position, text)) {
      desk->Flush();
      outcome.kind = LabelEditOutcome::kRefused;
      return outcome;
    }
    object = parent->GetParameterRaw(position);
    outcome.label = RelationItemText(object, kUsedObjects, false);
  } else if (eq == std::string::npos) {
    if (object->IsFlag4() || object == Root() || !InRoot(object) || object->GetType(false) == kFlagTypeCode)
      return outcome;
    if (!RenameObject(object, text)) {
      desk->Flush();
      outcome.kind = LabelEditOutcome::kRefused;
      return outcome;
    }
    outcome.label = object->GetName();
  } else {
    if (!IsRootMemberReference(object)) {
      outcome.kind = LabelEditOutcome::kRefused;
      return outcome;
    }
    const kvstring targetName(typed.substr(eq + 1));
    mvkPassport* target = Root()->FindChild(targetName);
    outcome.kind = LabelEditOutcome::kRefused;
    if (!target) {
      desk->Add(5400, 52, targetName);
      desk->Flush();
      return outcome;
    }
    if (cat && !cat->IsCompatible(object->GetType(false), target->GetType(false), target)) {
      desk->AddMessage(2800, 7);
      desk->Flush();
      return outcome;
    }
    GetCurrentProject()->Renumber(true);
    if (object->GetNumber() < target->GetNumber()) {
      desk->AddMessage(2800, 8);
      desk->Flush();
      return outcome;
    }
    if (!object->SetFactValue(target, 0)) {
      desk->Flush();
      return outcome;
    }
    outcome.label = object->GetName() + kvstring("=") + DottedName(target);
  }
  outcome.kind = LabelEditOutcome::kApplied;
  outcome.object = object;
  MarkModified();
  velto::model::SendAll(6036, 0, reinterpret_cast<LPARAM>(object));
  return outcome;
}

}  // namespace velto::objman
