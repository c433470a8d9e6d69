// Name tables, the name and value fields of dialogs, and the display type filter.
#include "model/NameTable.h"

#include "model/catalogue/ObjectStruct.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "platform/WinControls.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cstring>

using namespace velto::model::detail;

namespace {

const kvstring& EmptyName() {
  static const kvstring empty;
  return empty;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The whole text of a dialog item; empty when the dialog has no such item.
kvstring DialogItemText(HWND dialog, int item) {
  HWND control = GetDlgItem(dialog, item);
  if (!control) return {};
  const int length = GetWindowTextLength(control);
  if (length <= 0) return {};
  std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
  const int n = static_cast<int>(GetDlgItemText(dialog, item, buffer.data(), length + 1));
  buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return kvstring(std::move(buffer));
}

bool IsLetter(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0 || c == 0xA8 || c == 0xB8 ||
         c == 0x80 || c == 0x81 || c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8D || c == 0x8E ||
         c == 0x8F || c == 0x90 || c == 0x9A || c == 0x9C || c == 0x9D || c == 0x9E || c == 0x9F ||
         c == 0xA1 || c == 0xA2 || c == 0xA3 || c == 0xA5 || c == 0xAA || c == 0xAF || c == 0xB2 ||
         c == 0xB3 || c == 0xB4 || c == 0xBA || c == 0xBC || c == 0xBD || c == 0xBE || c == 0xBF;
}

}  // namespace

// ===================== mvkTableName =====================

int mvkTableName::mvkTableEntry::Compare(const mvkTableEntry* other) const {
  const auto order = name <=> other->name;
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

namespace {

// The deferral of numbering: how many scopes are open, and the tables with numbering to do.
int g_deferrals = 0;
std::vector<mvkTableName*>& PendingTables() {
  static std::vector<mvkTableName*>* tables = new std::vector<mvkTableName*>;
  return *tables;
}

}  // namespace

mvkTableName::DeferredNumbering::DeferredNumbering() { ++g_deferrals; }

mvkTableName::DeferredNumbering::~DeferredNumbering() {
  if (--g_deferrals > 0) return;
  std::vector<mvkTableName*> tables;
  tables.swap(PendingTables());
  for (mvkTableName* t : tables) t->RenumberFrom(0);
}

// ===================== mvkTableName::Entries =====================

namespace {
// A block splits in two when it grows beyond this many entries.
constexpr std::size_t kMaxBlock = 512;
}  // namespace

std::size_t mvkTableName::Entries::BlockOf(std::size_t i) const {
  // The last block starting at or before i.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
  return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

mvkTableName::mvkTableEntry* mvkTableName::Entries::At(std::size_t i) const {
  const std::size_t b = BlockOf(i);
  return blocks_[b][i - starts_[b]];
}

std::size_t mvkTableName::Entries::LowerBound(const kvstring& name) const {
  // The first block whose last name is not below name; then the place in that block.
  const auto block = std::lower_bound(blocks_.begin(), blocks_.end(), name,
                                      [](const std::vector<mvkTableEntry*>& b, const kvstring& n) { return b.back()->name < n; });
  if (block == blocks_.end()) return size_;
  const auto at = std::lower_bound(block->begin(), block->end(), name,
                                   [](const mvkTableEntry* e, const kvstring& n) { return e->name < n; });
  const std::size_t b = static_cast<std::size_t>(block - blocks_.begin());
  return starts_[b] + static_cast<std::size_t>(at - block->begin());
}

void mvkTableName::Entries::Insert(std::size_t i, mvkTableEntry* e) {
  if (blocks_.empty()) {
    blocks_.emplace_back().push_back(e);
    starts_.push_back(0);
    size_ = 1;
    return;
  }
  // At the end of the table the entry joins the last block; otherwise the block holding position i.
  const std::size_t b = i >= size_ ? blocks_.size() - 1 : BlockOf(i);
  std::vector<mvkTableEntry*>& block = blocks_[b];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(i - starts_[b]), e);
  ++size_;
  for (std::size_t k = b + 1; k < starts_.size(); ++k) ++starts_[k];
  if (block.size() > kMaxBlock) {
    const std::size_t half = block.size() / 2;
    std::vector<mvkTableEntry*> upper(block.begin() + static_cast<std::ptrdiff_t>(half), block.end());
    block.resize(half);
    const std::size_t upperStart = starts_[b] + half;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upperStart);
  }
}

void mvkTableName::Entries::Erase(std::size_t i) {
  const std::size_t b = BlockOf(i);
  std::vector<mvkTableEntry*>& block = blocks_[b];
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(i - starts_[b]));
  --size_;
  for (std::size_t k = b + 1; k < starts_.size(); ++k) --starts_[k];
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(b));
  }
}

std::vector<mvkTableName::mvkTableEntry*> mvkTableName::Entries::TakeAll() {
  std::vector<mvkTableEntry*> all;
  all.reserve(size_);
  for (const auto& block : blocks_) all.insert(all.end(), block.begin(), block.end());
  blocks_.clear();
  starts_.clear();
  size_ = 0;
  return all;
}

// ===================== mvkTableName =====================

mvkTableName::mvkTableName() = default;

mvkTableName::~mvkTableName() {
  if (pendingFrom_ != static_cast<std::size_t>(-1)) std::erase(PendingTables(), this);
  for (mvkTableEntry* e : index_.TakeAll()) delete e;
}

void mvkTableName::RenumberFrom(std::size_t first) {
  if (g_deferrals > 0) {
    if (pendingFrom_ == static_cast<std::size_t>(-1)) PendingTables().push_back(this);
    pendingFrom_ = std::min(pendingFrom_, first);
    return;
  }
  if (pendingFrom_ != static_cast<std::size_t>(-1)) {
    first = std::min(first, pendingFrom_);
    pendingFrom_ = static_cast<std::size_t>(-1);
  }
  // Only the entries from the changed place on move: an entry added in name order costs no renumbering.
  for (std::size_t i = first; i < index_.Size(); ++i) {
    mvkPassport* obj = index_.At(i)->object;
    if (mvkPassport::IsLiveObject(obj)) obj->SetNameIndex(static_cast<int>(i));
  }
}

bool mvkTableName::Renumber() {
  RenumberFrom(0);
  return true;
}

int mvkTableName::Add(kvstring name, mvkPassport* obj, bool report) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  if (obj && !obj->IsFlag4()) {
    const int t = obj->GetType(false);
    if (t == 115 || t == 120 || t == 121) {
      for (int kind : {120, 115, 121}) {
        if (catalogue->FindMethod(name, kind) != 0) {
          GetInfoDesk()->Add(5500, 50, catalogue->GetKeyword(t), name);
          return 9;
        }
      }
    }
  }
  const std::size_t position = index_.LowerBound(name);
  if (position < index_.Size() && index_.At(position)->name == name) {
    if (report) GetInfoDesk()->Add(5400, 5, name);
    return 8;
  }
  // Only an accepted name enters the project's full-name map.
  project* prj = GetCurrentProject();
  if (obj && obj->IsFlag4() && prj && obj->GetOwner()) {
    mvkPassport* o = obj->GetOwner();
    kvstring full;
    if (o->GetNameIndex() == -1) {
      full = name;
    } else {
      kvstring ownerName;
      o->GetFullName(ownerName);
      full = FirstChar(name) == '[' ? ownerName + name : ownerName + "." + name;
    }
    prj->RegisterFullName(full, obj);
  }
  auto* entry = new mvkTableEntry{name, obj};
  index_.Insert(position, entry);
  if (obj) {
    byObject_.Insert(obj) = entry;
    // Named at once; the exact position follows with the numbering (deferred or not).
    obj->SetNameIndex(static_cast<int>(position));
  }
  RenumberFrom(position);
  return 0;
}

int mvkTableName::Delete(int i) {
  if (i < 0) return 10;
  if (i >= GetCount()) ReportError("mvkTableName::Delete - error index");
  mvkTableEntry* e = index_.At(static_cast<std::size_t>(i));
  index_.Erase(static_cast<std::size_t>(i));
  if (mvkTableEntry** at = byObject_.Find(e->object); at && *at == e) byObject_.Erase(e->object);
  if (mvkPassport::IsLiveObject(e->object)) e->object->SetNameIndex(-1);
  delete e;
  RenumberFrom(static_cast<std::size_t>(i));
  return 0;
}

int mvkTableName::Find(kvstring name) const {
  const std::size_t at = index_.LowerBound(name);
  if (at >= index_.Size() || !(index_.At(at)->name == name)) return -1;
  return static_cast<int>(at);
}

const kvstring& mvkTableName::GetName(int i) const {
  if (i < 0 || i >= GetCount()) return EmptyName();
  return index_.At(static_cast<std::size_t>(i))->name;
}

mvkPassport* mvkTableName::GetObject(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return index_.At(static_cast<std::size_t>(i))->object;
}

int mvkTableName::FindObject(const mvkPassport* obj) const {
  if (const mvkTableEntry* const* entry = byObject_.Find(obj)) {
    const std::size_t at = index_.LowerBound((*entry)->name);
    if (at < index_.Size() && index_.At(at) == *entry) return static_cast<int>(at);
  }
  for (std::size_t i = 0; i < index_.Size(); ++i)
    if (index_.At(i)->object == obj) return static_cast<int>(i);
  return -1;
}

const kvstring& mvkTableName::NameOf(const mvkPassport* obj, int hint) const {
  if (hint >= 0 && hint < GetCount()) {
    const mvkTableEntry* e = index_.At(static_cast<std::size_t>(hint));
    if (e->object == obj) return e->name;
  }
  if (const mvkTableEntry* const* entry = byObject_.Find(obj)) return (*entry)->name;
  // An object that claims a position without an entry of its own answers the name at that position.
  return GetName(hint);
}

bool mvkTableName::Contains(kvstring name) { return Find(name) != -1; }

bool mvkTableName::RemoveName(kvstring name) {
  const int i = Find(name);
  if (i < 0) return false;
  Delete(i);
  return true;
}

void mvkTableName::Merge(mvkTableName& other) {
  if (&other == this) return;
  const std::vector<mvkTableEntry*> moved = other.index_.TakeAll();
  other.byObject_.Clear();
  for (mvkTableEntry* e : moved) {
    const std::size_t at = index_.LowerBound(e->name);
    if (at < index_.Size() && index_.At(at)->name == e->name) {
      if (mvkPassport::IsLiveObject(e->object)) e->object->SetNameIndex(-1);
      delete e;
      continue;
    }
    index_.Insert(at, e);
    if (e->object) byObject_.Insert(e->object) = e;
  }
  Renumber();
}

// ===================== Name field of a dialog =====================

bool IsIdentifier(const kvstring& name) {
  if (name.IsEmpty()) return false;
  const char first = FirstChar(name);
  if (!IsLetter(first) && first != '_') return false;
  for (char c : name.view())
    if (!IsLetter(c) && c != '_' && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool IsStoredName(const kvstring& name) {
  // Identifiers, and the names the reader gives list elements and their members ("l[2]", "l[k].x").
  if (IsIdentifier(name)) return true;
  if (name.IsEmpty() || name.Find('[') == 0) return false;
  for (char c : name.view()) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || c == '"' || c == ';' || c == ',' || c == '=' || c == '{' || c == '}' || c == '<') return false;
  }
  return true;
}

bool ReadObjectName(HWND dialog, int item, mvkPassport* obj, bool* changed) {
  // The first line of the edit control.
  const kvstring text = DialogItemText(dialog, item);
  const std::string_view v = text.view();
  return ReadObjectNameText(kvstring(v.substr(0, v.find_first_of("\r\n"))), obj, changed);
}

bool ReadObjectNameText(const kvstring& typed, mvkPassport* obj, bool* changed) {
  if (!obj) return false;
  kvstring name;
  if (!typed.IsEmpty()) {
    const std::string_view v = typed.view();
    std::size_t b = 0;
    while (b < v.size() && IsBlank(v[b])) ++b;
    std::size_t e = b;
    while (e < v.size() && !IsBlank(v[e])) ++e;
    name = kvstring(v.substr(b, e - b));
    if (!(name == obj->GetName()) && changed) *changed = true;
  }

  mvkTableName* table = nullptr;
  mvkPassport* tableOwner = nullptr;
  for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner())
    if ((table = o->GetTableObject()) != nullptr) {
      tableOwner = o;
      break;
    }
  if (!table) ReportError("ReadObjectName");

  InfoDesk* desk = GetInfoDesk();
  if (name.IsEmpty()) {
    if (!velto::model::ObjectEditorExists()) {
      desk->AddMessage(5400, 4);
      desk->Flush();
      return false;
    }
    // Inside the object editor an object may stay without a name.
    const int current = table->FindObject(obj);
    if (current >= 0) table->Delete(current);
    return true;
  }

  // The new name is checked before the old one is given up.
  if (!IsIdentifier(name)) {
    desk->Add(5400, 52, name);
    desk->Flush();
    return false;
  }
  const int current = table->FindObject(obj);
  const kvstring oldName = current >= 0 ? table->GetName(current) : kvstring();
  if (current < 0 || !(oldName == name)) {
    if (current >= 0) table->Delete(current);
    if (table->Add(name, obj, true) != 0) {
      // Refused: the object gets its old name back.
      if (current >= 0) table->Add(oldName, obj, false);
      desk->Flush();
      return false;
    }
  }

  for (mvkPassport* c : Items(tableOwner->GetChildren())) {
    if (c == obj || c->GetNameIndex() != obj->GetNameIndex() || c->GetType(false) == 14) continue;
    ReportError("ReadObjectName:объект "_kv + c->GetName() + " использует повторный индекс"_kv);
  }
  return true;
}

// ===================== Value field of a dialog =====================

bool ReadDialogValue(HWND dialog, int item, const saUnits& dimension, double* value) {
  return ReadDialogValueText(DialogItemText(dialog, item), dimension, value);
}

bool ReadDialogValueText(const kvstring& text, const saUnits& dimension, double* value) {
  kvstring numberText = text;
  kvstring unitText;
  if (text.Find('[') != 0) {
    unitText = "[" + text.RightPart('[');
    numberText = text.LeftPart('[');
    saUnits read;
    if (!TextToUnitValue(unitText, &read) || !read.IsSameDimension(dimension)) {
      GetInfoDesk()->AddMessage(5300, 53);
      return false;
    }
  } else {
    unitText = dimension.GetUnitsText();
  }
  double number = 0.0;
  if (numberText.Str_num(&number) != 1) {
    GetInfoDesk()->AddMessage(5300, 54);
    return false;
  }
  if (value) *value = ConvertFromUnitText(unitText, number);
  return true;
}

// ===================== Display type filter =====================

TypeFilter::TypeFilter() : mode(0), labelsOff(0), switchA(1), switchB(1) {
  std::memset(hidden, 0, sizeof hidden);
  std::memset(labelled, 1, sizeof labelled);
}

bool TypeFilter::Equals(const TypeFilter& o) const {
  return mode == o.mode && labelsOff == o.labelsOff && std::memcmp(hidden, o.hidden, sizeof hidden) == 0 &&
         std::memcmp(labelled, o.labelled, sizeof labelled) == 0 && switchA == o.switchA && switchB == o.switchB;
}

bool TypeFilter::ShowsObject(mvkPassport* obj) const {
  if (!obj) return false;
  if (mode == 2) return false;
  if (mode != 1) return true;
  const int t = obj->GetType(false);
  if (Hidden(t)) return false;
  if (obj->HasContainerOfType(112)) return !Hidden(112);
  if (obj->HasContainerOfType(114)) return !Hidden(114);
  if (obj->HasContainerOfType(113)) return !Hidden(113);
  if (!Hidden(0)) return true;
  return t == 112 || t == 114 || t == 113 || t == 102;
}

bool TypeFilter::ShowsLabel(mvkPassport* obj) const {
  if (!obj) return false;
  if (mode != 1) return true;
  if (labelsOff != 0) return false;
  const int t = obj->GetType(false);
  if (!Labelled(t)) return false;
  return !Hidden(t);
}

void TypeFilter::SetViewDefaults() {
  mode = 1;
  labelsOff = 1;
  for (int t : {0, 106, 107, 1, 105, 112}) hidden[t] = 0;
  for (int t : {113, 114, 111, 110, 109, 108, 125}) hidden[t] = 1;
  switchA = 1;
  switchB = 1;
}
