#include "model/catalogue/ObjectStruct.h"

#include "model/ObjectLists.h"
#include "model/Passport.h"
#include "platform/Resources.h"
#include "desk/ProgramState.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

// ===================================================================================================
// Signature

namespace {

[[noreturn]] void FieldError(int i) { ReportError("field:превышена размерность ("_kv + kvstring(i) + ")"); }
[[noreturn]] void RegionError(int i) { ReportError("region:превышена размерность ("_kv + kvstring(i) + ")"); }

}  // namespace

void mvkSignature::Clear() { std::memset(e_, 0, sizeof(e_)); }

std::uint16_t mvkSignature::operator()(int i) const {
  if (i < 0 || i >= kSignatureSize) FieldError(i);
  return e_[i];
}

std::uint16_t& mvkSignature::operator()(int i) {
  if (i < 0 || i >= kSignatureSize) FieldError(i);
  return e_[i];
}

bool mvkSignature::IsEmpty() const {
  for (std::uint16_t v : e_)
    if (v != 0) return false;
  return true;
}

int mvkSignature::CountNonZero() const {
  int n = 0;
  for (std::uint16_t v : e_)
    if (v != 0) ++n;
  return n;
}

bool operator==(const mvkSignature& a, const mvkSignature& b) { return std::memcmp(a.e_, b.e_, sizeof(a.e_)) == 0; }

void SignatureClear(mvkSignature& s) { s.Clear(); }

mvkSignature& SignatureMark(mvkSignature& s, int v) {
  if (v < 0 || v >= kSignatureSize) FieldError(v);
  s(v) = static_cast<std::uint16_t>(v);
  return s;
}

void SignatureSet(mvkSignature& s, int i, int v) {
  if (i < 0 || i >= kSignatureSize) FieldError(i);
  s(i) = static_cast<std::uint16_t>(v);
}

void SignatureMove(mvkSignature& dst, mvkSignature& src) {
  if (&dst == &src) return;
  dst = src;
  src.Clear();
}

mvkSignature SignatureMerge(mvkSignature& a, const mvkSignature& b) {
  for (int i = 0; i < kSignatureSize; ++i)
    if (b(i) != 0) a(i) = b(i);
  return a;
}

// ===================================================================================================
// Region

mvkRegion::mvkRegion(const mvkRegion& other) {
  for (int i = 0; i < kRegionSize; ++i)
    if (other.e_[i]) e_[i] = std::make_unique<mvkSignature>(*other.e_[i]);
}

mvkRegion& mvkRegion::operator=(const mvkRegion& other) {
  if (this != &other) RegionAssign(*this, other);
  return *this;
}

const mvkSignature* mvkRegion::operator()(int i) const {
  if (i < 0 || i >= kRegionSize) RegionError(i);
  return e_[i].get();
}

mvkSignature* mvkRegion::operator()(int i) {
  if (i < 0 || i >= kRegionSize) RegionError(i);
  return e_[i].get();
}

bool mvkRegion::IsEmpty() const {
  for (const auto& e : e_)
    if (e) return false;
  return true;
}

void RegionClear(mvkRegion& r) {
  for (auto& e : r.e_) e.reset();
}

void RegionMake(mvkRegion& r, int i, const mvkSignature& s) {
  if (i < 0 || i >= kRegionSize) RegionError(i);
  RegionClear(r);
  r.e_[i] = std::make_unique<mvkSignature>(s);
}

void RegionAssign(mvkRegion& r, const mvkRegion& src) {
  if (&r == &src) return;
  RegionFree(r);
  for (int i = 0; i < kRegionSize; ++i)
    if (src.e_[i]) r.e_[i] = std::make_unique<mvkSignature>(*src.e_[i]);
}

void RegionFree(mvkRegion& r) {
  for (auto& e : r.e_) e.reset();
}

mvkRegion RegionMerge(mvkRegion& a, mvkRegion& b) {
  mvkRegion out;
  for (int i = 0; i < kRegionSize; ++i) {
    mvkSignature* x = a.e_[i].get();
    mvkSignature* y = b.e_[i].get();
    if (x && y) {
      out.e_[i] = std::make_unique<mvkSignature>(SignatureMerge(*x, *y));
    } else if (x || y) {
      out.e_[i] = std::make_unique<mvkSignature>();
      SignatureMove(*out.e_[i], x ? *x : *y);
    }
  }
  return out;
}

// ===================================================================================================
// Units texts

namespace {

struct UnitName {
  const char* name;
  int kind;
  int unitIndex;
  double factor;
  int mass, length, time, angle, temperature, current;
};

// The SI units of the sixteen quantity kinds and the degree (kind, named-unit index, size, exponents).
const UnitName kUnitNames[] = {
    {"m", 1, 0, 1.0, 0, 1, 0, 0, 0, 0},
    {"kg", 2, 7, 1.0, 1, 0, 0, 0, 0, 0},
    {"s", 3, 10, 1.0, 0, 0, 1, 0, 0, 0},
    {"rad", 4, 15, 1.0, 0, 0, 0, 1, 0, 0},
    {"deg", 4, 14, 0.01745329251994, 0, 0, 0, 1, 0, 0},
    {"N", 5, 16, 1.0, 1, 1, -2, 0, 0, 0},
    {"J", 6, 20, 1.0, 1, 2, -2, 0, 0, 0},
    {"Pa", 7, 22, 1.0, 1, -1, -2, 0, 0, 0},
    {"W", 8, 26, 1.0, 1, 2, -3, 0, 0, 0},
    {"Hz", 9, 29, 1.0, 0, 0, -1, 0, 0, 0},
    {"K", 10, 34, 1.0, 0, 0, 0, 0, 1, 0},
    {"A", 11, 46, 1.0, 0, 0, 0, 0, 0, 1},
    {"V", 12, 48, 1.0, 1, 2, -3, 0, 0, -1},
    {"Ohm", 13, 51, 1.0, 1, 2, -3, 0, 0, -2},
    {"F", 14, 54, 1.0, -1, -2, 4, 0, 0, 2},
    {"C", 15, 55, 1.0, 0, 0, 1, 0, 0, 1},
    {"T", 16, 56, 1.0, 1, 0, -2, 0, 0, -1},
};

bool ApplyName(const std::string& token, int sign, saUnits& u, int& names, const UnitName*& last) {
  // A name followed by an optional signed integer power.
  std::size_t end = token.size();
  while (end > 0 && (std::isdigit(static_cast<unsigned char>(token[end - 1])) != 0)) --end;
  if (end > 0 && token[end - 1] == '-') --end;
  const std::string name = token.substr(0, end);
  int power = 1;
  if (end < token.size()) {
    const std::string digits = token.substr(end);
    if (digits == "-") return false;
    power = std::atoi(digits.c_str());
  }
  if (name.empty()) return token == "1";  // "1" in "[1/s]"
  for (const UnitName& n : kUnitNames) {
    if (name != n.name) continue;
    const int p = sign * power;
    for (int k = 0; k < (p < 0 ? -p : p); ++k) u.factor = p < 0 ? u.factor / n.factor : u.factor * n.factor;
    u.mass += p * n.mass;
    u.length += p * n.length;
    u.time += p * n.time;
    u.angle += p * n.angle;
    u.temperature += p * n.temperature;
    u.current += p * n.current;
    ++names;
    last = (p == 1) ? &n : nullptr;
    return true;
  }
  return false;
}

}  // namespace

bool ParseCatalogueUnits(const kvstring& text, saUnits& out) {
  out = saUnits();
  const std::string t = text.Trim().str();
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  const std::string inner = t.substr(1, t.size() - 2);
  int sign = 1;
  int names = 0;
  int slashes = 0;
  const UnitName* last = nullptr;
  std::string token;
  auto flush = [&]() {
    if (token.empty()) return true;
    const bool ok = ApplyName(token, sign, out, names, last);
    token.clear();
    return ok;
  };
  for (char c : inner) {
    if (c == ' ' || c == '\t') {
      if (!flush()) return false;
    } else if (c == '/') {
      if (!flush() || ++slashes > 1) return false;
      sign = -1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-') {
      token += c;
    } else {
      return false;
    }
  }
  if (!flush()) return false;
  if (sign < 0 && names == 0) return false;  // "[/]"
  if (names == 1 && last && slashes == 0) {
    out.kind = last->kind;
    out.unitIndex = last->unitIndex;
  }
  return true;
}

// ===================================================================================================
// Services

namespace velto {
namespace {
CatalogueServices& Services() {
  static CatalogueServices s;
  return s;
}
}  // namespace

void SetCatalogueServices(CatalogueServices services) { Services() = std::move(services); }
const CatalogueServices& GetCatalogueServices() { return Services(); }

int CatalogueLanguageId() {
  if (Services().languageId) return Services().languageId();
  if (kvShell) return kvShell->GetLanguageId();
  return platform::ResourceLanguage() == "en" ? 1033 : 1049;
}

}  // namespace velto

namespace {
bool IsEnglishInterface() { return (velto::CatalogueLanguageId() & 0x3FF) == 9; }
bool IsObjectEditorOpen() { return velto::GetObjectEditorWindow() != nullptr; }
}  // namespace

// ===================================================================================================
// The catalogue: tables

mvkObjectStruct::mvkObjectStruct() {
  SignatureMark(SignatureMark(SignatureMark(SignatureMark(unitTypes_, 7), 121), 120), 115);
}

mvkObjectStruct::~mvkObjectStruct() { Clear(); }

namespace {

std::uint64_t MethodRecordKey(int t, int s) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(t)) << 32) | static_cast<std::uint32_t>(s);
}

}  // namespace

mvkObjectStruct* GetObjectStruct() {
  static mvkObjectStruct catalogue;
  return &catalogue;
}

void mvkObjectStruct::SetTypeTable(int count, mvkObjectType* array) {
  types_.reset(array);
  typeCount_ = count;
}

void mvkObjectStruct::SetSettingTable(int count, mvkSettingType* array) {
  settings_.reset(array);
  settingCount_ = count;
}

void mvkObjectStruct::SetMethodTable(int count, mvkMethodType* array) {
  methods_.reset(array);
  methodCount_ = count;
  methodIndex_.clear();
  methodIndex_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    const mvkMethodType& m = methods_[i];
    const auto [it, isFirst] = methodIndex_.try_emplace(MethodRecordKey(m.typeCode, m.subtype));
    if (!isFirst) continue;
    // The positional parameters and the key parameters marked beyond them.
    int total = m.paramCount + m.keyParams.CountNonZero();
    for (int j = 0; j < m.paramCount && j < kSignatureSize; ++j)
      if (m.keyParams(j) != 0) --total;
    it->second = MethodIndexEntry{i, total};
  }
  if (!promptLibrary_) LoadPromptLibrary();
}

void mvkObjectStruct::SetKeyParamTable(int count, mvkKeyParamType* array) {
  keys_.reset(array);
  keyCount_ = count;
}

void mvkObjectStruct::SetWordTable(int count, mvkWordType* array) {
  words_.reset(array);
  wordCount_ = count;
}

void mvkObjectStruct::Clear() {
  types_.reset();
  typeCount_ = 0;
  settings_.reset();
  settingCount_ = 0;
  methods_.reset();
  methodCount_ = 0;
  methodIndex_.clear();
  keys_.reset();
  keyCount_ = 0;
  words_.reset();
  wordCount_ = 0;
  UnloadPromptLibrary();
}

const mvkObjectType* mvkObjectStruct::FindTypeRecord(int t) const {
  for (int i = 0; i < typeCount_; ++i)
    if (types_[i].typeCode == t) return &types_[i];
  return nullptr;
}

const mvkObjectStruct::MethodIndexEntry* mvkObjectStruct::FindMethodIndexEntry(int t, int s) const {
  // No table (also once the catalogue is cleared while the program ends): nothing to look up.
  if (methodCount_ <= 0) return nullptr;
  const auto it = methodIndex_.find(MethodRecordKey(t, s));
  return it == methodIndex_.end() ? nullptr : &it->second;
}

const mvkMethodType* mvkObjectStruct::FindMethodRecord(int t, int s) const {
  const MethodIndexEntry* e = FindMethodIndexEntry(t, s);
  return e ? &methods_[e->position] : nullptr;
}

const mvkKeyParamType* mvkObjectStruct::FindKeyParamRecord(int k) const {
  for (int i = 0; i < keyCount_; ++i)
    if (keys_[i].code == k) return &keys_[i];
  return nullptr;
}

// ===================================================================================================
// Type queries

kvstring mvkObjectStruct::GetKeyword(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r ? r->keyword : kvstring();
}

int mvkObjectStruct::FindType(const kvstring& keyword) const {
  for (int i = 0; i < typeCount_; ++i)
    if (types_[i].keyword == keyword) return types_[i].typeCode;
  return 0;
}

bool mvkObjectStruct::HasIcon(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r && r->hasIcon != 0;
}

bool mvkObjectStruct::IsReferable(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r && r->referable != 0;
}

bool mvkObjectStruct::AcceptsReferrerValues(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r && r->referrerValues != 0;
}

bool mvkObjectStruct::IsInlineDefinable(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r && r->inlineDefinable != 0;
}

bool mvkObjectStruct::IsVisualType(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r && r->visual != 0;
}

int mvkObjectStruct::GetReferenceSubtype(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r ? r->referenceSubtype : 0;
}

int mvkObjectStruct::GetTypePromptId(int t) const {
  const mvkObjectType* r = FindTypeRecord(t);
  return r ? r->promptId : kGenericPrompt;
}

bool mvkObjectStruct::HasUnits(int t) const { return unitTypes_.Has(t); }

bool mvkObjectStruct::HasAcceptedTypes(int t) const {
  for (int i = 0; i < typeCount_; ++i)
    if (types_[i].typeCode == t && !types_[i].acceptedTypes.IsEmpty()) return true;
  return false;
}

bool mvkObjectStruct::IsRelatedType(int t, int j) const {
  for (int i = 0; i < typeCount_; ++i)
    if (types_[i].typeCode == t && types_[i].relatedTypes.Has(j)) return true;
  return false;
}

int mvkObjectStruct::GetDisplayFlag(int t, int s) const {
  const mvkObjectType* r = FindTypeRecord(t);
  if (!r) return 0;
  if (s != 0 && r->valueShown != 0) {
    const mvkMethodType* m = FindMethodRecord(t, s);
    return m ? m->valueShown : 0;
  }
  return r->valueShown;
}

// ===================================================================================================
// Method queries

kvstring mvkObjectStruct::GetSubtypeKeyword(int t, int s) const {
  if (s == 4) return {};
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->keyword : kvstring();
}

int mvkObjectStruct::FindMethod(const kvstring& keyword, int t) const {
  for (int i = 0; i < methodCount_; ++i)
    if (methods_[i].typeCode == t && methods_[i].keyword == keyword) return methods_[i].subtype;
  return 0;
}

int mvkObjectStruct::GetParamCount(int t, int s) const {
  if (s == 4) return 1;
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->paramCount : 0;
}

int mvkObjectStruct::GetTotalParamCount(int t, int s) const {
  if (s == 4) return 1;
  const MethodIndexEntry* e = FindMethodIndexEntry(t, s);
  return e ? e->totalParams : 0;
}

int mvkObjectStruct::GetPosObject(int t, int s, int i) const {
  if (s == 4) return t;
  const mvkMethodType* m = FindMethodRecord(t, s);
  if (!m) return 0;
  if (i >= m->paramCount) ReportError("ObjectStruct.GetPosObject:некорректный номер позиционного параметра"_kv);
  return m->positions(i);
}

int mvkObjectStruct::GetListElemType(int t, int s, int i) const {
  if (s == 4) return 0;
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->positions(m->paramCount + i) : 0;
}

kvstring mvkObjectStruct::GetPosUnitsText(int t, int s, int i) const {
  if (s == 4) return {};
  const mvkMethodType* m = FindMethodRecord(t, s);
  if (!m) return {};
  if (i >= m->paramCount) ReportError("ObjectStruct.GetPosUnits:некорректный номер позиционного параметра"_kv);
  return GetUnitsField(m->units, i);
}

bool mvkObjectStruct::PosHasUnits(int t, int s, int i) const { return !GetPosUnitsText(t, s, i).IsEmpty(); }

saUnits mvkObjectStruct::GetPosUnits(int t, int s, int i) const {
  const mvkMethodType* m = s == 4 ? nullptr : FindMethodRecord(t, s);
  if (!m) {
    saUnits none;
    none.factor = 0.0;
    return none;
  }
  return GetUnits(GetPosUnitsText(t, s, i));
}

bool mvkObjectStruct::IsVisaFlagPos(int t, int s, int i, int w) const {
  if (t == 136 && s == 3) return true;
  if (s == 4) return false;
  const mvkMethodType* m = nullptr;
  for (int k = 0; k < methodCount_ && !m; ++k)
    if (methods_[k].typeCode == t && methods_[k].subtype == s && methods_[k].positions(i) == 136) m = &methods_[k];
  if (!m) return false;
  if (i >= m->paramCount) ReportError("mvkObjectStruct.IsVisaFlagPos:некорректный номер поз.параметра"_kv);
  const mvkSignature* allowed = m->flagRegion(i);
  return allowed && (*allowed)(w) != 0;
}

int mvkObjectStruct::GetKeyParamAt(int t, int s, int i) const {
  if (s == 4) return 0;
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->keyParams(i) : 0;
}

int mvkObjectStruct::FindKeyParamPos(int t, int s, int k) const {
  if (s == 4) return -1;
  const mvkMethodType* m = FindMethodRecord(t, s);
  if (!m) return -1;
  for (int j = 0; j < kSignatureSize; ++j)
    if (m->keyParams(j) == k) return j;
  return -1;
}

bool mvkObjectStruct::IsKeyFlagAllowedFor(int t, int s, int k, int w) const {
  if (s == 4 || !FindMethodRecord(t, s)) return false;
  return IsKeyFlagAllowed(k, w);
}

int mvkObjectStruct::GetKeyFlagDefault(int t, int s, int k) const {
  if (s == 4 || !FindMethodRecord(t, s)) return 0;
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  return r && r->valueType == 136 ? r->defaultWord : 0;
}

int mvkObjectStruct::GetPromptId(int t, int s) const {
  if (s == 4 && t != 121 && t != 115) return kReferencePromptId;
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->promptId : kGenericPrompt;
}

int mvkObjectStruct::GetMethodPromptId(int t, int s) const {
  if (s == 4) return kReferenceCaption;
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->promptId : -1;
}

bool mvkObjectStruct::EditOnCreate(int t, int s) const {
  if (s == 4) return false;
  for (int i = 0; i < methodCount_; ++i) {
    const mvkMethodType& m = methods_[i];
    if (m.typeCode == t && m.subtype == s && m.editOnCreate != 0)
      return !IsObjectEditorOpen() || m.editOnlyWithoutEditor == 0;
  }
  return false;
}

bool mvkObjectStruct::ArePartners(int t, int a, int b) const {
  for (int i = 0; i < methodCount_; ++i) {
    const mvkMethodType& m = methods_[i];
    if (m.typeCode != t) continue;
    if ((m.subtype == a && m.partner == b) || (m.subtype == b && m.partner == a)) return true;
  }
  return false;
}

void mvkObjectStruct::SetPartners(int t, int a, int b) {
  for (int i = 0; i < methodCount_; ++i) {
    mvkMethodType& m = methods_[i];
    if (m.typeCode != t) continue;
    if (m.subtype == a)
      m.partner = b;
    else if (m.subtype == b)
      m.partner = a;
  }
}

int mvkObjectStruct::GetPartnerSubtype(int t, int s) const {
  const mvkMethodType* m = FindMethodRecord(t, s);
  return m ? m->partner : 0;
}

// ===================================================================================================
// Key parameters

int mvkObjectStruct::FindKeyParam(const kvstring& keyword) const {
  for (int i = 0; i < keyCount_; ++i)
    if (keys_[i].keyword == keyword) return keys_[i].code;
  return 0;
}

kvstring mvkObjectStruct::GetKeyParamKeyword(int k) const {
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  return r ? r->keyword : kvstring();
}

int mvkObjectStruct::GetKeyParamType(int k) const {
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  return r ? r->valueType : 0;
}

int mvkObjectStruct::GetKeyParamElemType(int k) const {
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  return r ? r->elemType : 0;
}

bool mvkObjectStruct::KeyParamHasUnits(int k) const {
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  return r && !r->units.IsEmpty();
}

saUnits mvkObjectStruct::GetKeyParamUnits(int k) const {
  for (int i = 0; i < keyCount_; ++i)
    if (keys_[i].code == k && !keys_[i].units.IsEmpty()) return GetUnits(GetUnitsField(keys_[i].units, 0));
  return saUnits();
}

bool mvkObjectStruct::IsKeyFlagAllowed(int k, int w) const {
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  if (!r || r->valueType != 136) return false;
  const mvkSignature* allowed = r->flagRegion(0);
  return allowed && allowed->Has(w);
}

int mvkObjectStruct::GetKeyParamPromptId(int k) const {
  const mvkKeyParamType* r = FindKeyParamRecord(k);
  return r ? r->promptId : kGenericPrompt;
}

// ===================================================================================================
// Settings and words

int mvkObjectStruct::FindSetting(int contextType, const kvstring& keyword) const {
  for (int i = 0; i < settingCount_; ++i)
    if (settings_[i].contextType == contextType && settings_[i].keyword == keyword) return settings_[i].code;
  return 0;
}

int mvkObjectStruct::GetSettingType(int contextType, int code) const {
  for (int i = 0; i < settingCount_; ++i)
    if (settings_[i].contextType == contextType && settings_[i].code == code) return settings_[i].valueType;
  return 0;
}

int mvkObjectStruct::FindWord(const kvstring& word) const {
  for (int i = 0; i < wordCount_; ++i)
    if (words_[i].word == word) return words_[i].code;
  return 0;
}

kvstring mvkObjectStruct::GetWord(int code) const {
  for (int i = 0; i < wordCount_; ++i)
    if (words_[i].code == code) return words_[i].word;
  return {};
}

mvkWordType mvkObjectStruct::GetWordEntry(int code) const {
  for (int i = 0; i < wordCount_; ++i)
    if (words_[i].code == code) return words_[i];
  return mvkWordType();
}

int mvkObjectStruct::GetWordPromptId(int code) const {
  for (int i = 0; i < wordCount_; ++i)
    if (words_[i].code == code) return words_[i].promptId;
  return kGenericPrompt;
}

int mvkObjectStruct::FindWordIn(const kvstring& word, const mvkSignature& allowed) const {
  for (int i = 0; i < wordCount_; ++i)
    if (words_[i].word == word && allowed.Has(words_[i].code)) return words_[i].code;
  return 0;
}

int mvkObjectStruct::FindWordForPosition(const kvstring& word, int t, int s, int i) const {
  if (s != 4 && i >= 0 && i < kRegionSize) {
    const mvkMethodType* m = FindMethodRecord(t, s);
    if (m && i < m->paramCount && m->positions(i) == 136) {
      if (const mvkSignature* allowed = m->flagRegion(i))
        if (int code = FindWordIn(word, *allowed)) return code;
    }
  }
  return FindWord(word);
}

int mvkObjectStruct::FindWordForKey(const kvstring& word, int t, int s, int k) const {
  if (s != 4 && FindMethodRecord(t, s)) {
    const mvkKeyParamType* r = FindKeyParamRecord(k);
    if (r && r->valueType == 136) {
      if (const mvkSignature* allowed = r->flagRegion(0))
        if (int code = FindWordIn(word, *allowed)) return code;
    }
  }
  return FindWord(word);
}

// ===================================================================================================
// Compound queries

namespace {
// The compatibility mode of the catalogue's queries; read from any thread, set on the interface thread.
std::atomic<unsigned char> g_compatibleMode{1};
}  // namespace

unsigned char mvkObjectStruct::SetCompatibleMode(unsigned char mode) { return g_compatibleMode.exchange(mode); }

unsigned char mvkObjectStruct::GetCompatibleMode() { return g_compatibleMode.load(); }

bool mvkObjectStruct::IsCompatible(int r, int k, mvkPassport* o) const {
  if (r == 101) {
    const mvkObjectType* rec = FindTypeRecord(k);
    return rec && rec->referable != 0;
  }
  if (r == k) return true;
  if (g_compatibleMode.load(std::memory_order_relaxed) == 0) return r == 0;
  if (r == 138) return true;
  if (o && o->CastTo(r) != nullptr) return true;
  if (r == 0) return true;
  const mvkObjectType* rec = FindTypeRecord(r);
  return rec && rec->compatibleTypes.Has(k);
}

bool mvkObjectStruct::AcceptsType(int t, int k, mvkPassport* o) const {
  if (o) {
    std::vector<mvkPassport*> elements;
    const auto& services = velto::GetCatalogueServices();
    const bool isList = o->GetType(false) == 139 &&
                        (services.objectListElements ? services.objectListElements(o, elements)
                                                     : velto::model::ObjectListElements(o, elements));
    if (isList) {
      for (mvkPassport* e : elements) {
        mvkPassport* d = e ? e->Dereference() : nullptr;
        if (!d || !AcceptsType(t, d->GetType(false), nullptr)) return false;
      }
      return true;
    }
    mvkPassport* d = o->Dereference();
    k = d ? d->GetType(false) : o->GetType(false);
  }
  for (int i = 0; i < typeCount_; ++i)
    if (types_[i].typeCode == t && types_[i].acceptedTypes.Has(k)) return true;
  return false;
}

int mvkObjectStruct::FindMethodCompatible(const kvstring& keyword, int& t) const {
  if (int s = FindMethod(keyword, t)) return s;
  for (int i = 0; i < typeCount_; ++i) {
    const int c = types_[i].typeCode;
    if (!IsCompatible(t, c, nullptr)) continue;
    if (int s = FindMethod(keyword, c)) {
      t = c;
      return s;
    }
  }
  return 0;
}

void mvkObjectStruct::ForEachMethodOfType(int t, mvkMethodVisitor& visitor) const {
  for (int i = 0; i < methodCount_; ++i)
    if (methods_[i].typeCode == t) visitor.Visit(methods_[i]);
}

void mvkObjectStruct::ForEachRelatedMethod(int t, mvkMethodVisitor& visitor) const {
  for (int i = 0; i < typeCount_; ++i) {
    if (types_[i].typeCode != t) continue;
    for (int j = 100; j <= 399; ++j)
      if (types_[i].relatedTypes.Has(j)) ForEachMethodOfType(j, visitor);
  }
}

namespace {
class FunctionVisitor : public mvkMethodVisitor {
 public:
  explicit FunctionVisitor(const std::function<void(const mvkMethodType&)>& f) : f_(f) {}
  void Visit(const mvkMethodType& m) override { f_(m); }

 private:
  const std::function<void(const mvkMethodType&)>& f_;
};
}  // namespace

void mvkObjectStruct::ForEachMethodOfType(int t, const std::function<void(const mvkMethodType&)>& f) const {
  FunctionVisitor v(f);
  ForEachMethodOfType(t, v);
}

void mvkObjectStruct::ForEachRelatedMethod(int t, const std::function<void(const mvkMethodType&)>& f) const {
  FunctionVisitor v(f);
  ForEachRelatedMethod(t, v);
}

// ===================================================================================================
// Units

kvstring mvkObjectStruct::GetUnitsField(const kvstring& tmpl, int i) {
  const std::string& s = tmpl.str();
  std::size_t start = 0;
  for (int k = 0; k < i; ++k) {
    const std::size_t semi = s.find(';', start);
    if (semi == std::string::npos) return {};
    start = semi + 1;
  }
  if (start > s.size()) return {};
  const std::size_t semi = s.find(';', start);
  return kvstring(s.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
}

saUnits mvkObjectStruct::GetUnits(const kvstring& text) {
  saUnits u;
  if (text.Trim().IsEmpty()) return u;
  if (!ParseCatalogueUnits(text, u)) ReportError("mvkObjectStruct.GetUnits");
  return u;
}

// ===================================================================================================
// Prompt texts

void mvkObjectStruct::LoadPromptLibrary() {
  const bool russian = (velto::CatalogueLanguageId() & 0x3FF) == 25;
  promptLibrary_ = platform::LoadResourceLibrary(platform::ResourceSet::Prompts, russian ? "ru" : "en");
}

void mvkObjectStruct::UnloadPromptLibrary() {
  // Resource libraries of the store hold nothing to release.
  promptLibrary_ = nullptr;
}

void mvkObjectStruct::ReloadPromptLibrary() {
  UnloadPromptLibrary();
  LoadPromptLibrary();
}

bool mvkObjectStruct::IsPromptLibraryLoaded() const { return promptLibrary_ != nullptr; }

kvstring mvkObjectStruct::LoadPromptText(int id) const {
  if (id == -1 || !promptLibrary_) return {};
  char buffer[256];
  const int n = LoadString(promptLibrary_, static_cast<UINT>(id), buffer, static_cast<int>(sizeof(buffer)));
  return n > 0 ? kvstring(buffer, static_cast<std::size_t>(n)) : kvstring();
}

kvstring mvkObjectStruct::GetTypeCaption(int t) const {
  if (t == 101) return LoadPromptText(kParameterCaption) + "(parameter)";
  const mvkObjectType* r = FindTypeRecord(t);
  if (!r) return {};
  if (IsEnglishInterface()) return r->keyword;
  return LoadPromptText(r->promptId) + "(" + r->keyword + ")";
}

kvstring mvkObjectStruct::GetMethodPromptText(int t, int s) const { return LoadPromptText(GetMethodPromptId(t, s)); }

kvstring mvkObjectStruct::GetPosPromptText(int t, int s, int i) const {
  if (s == 4) return LoadPromptText(kReferenceCaption);
  if (i < GetParamCount(t, s)) {
    const int p = GetMethodPromptId(t, s);
    return p == -1 ? kvstring() : LoadPromptText(p + i + 1);
  }
  const mvkKeyParamType* r = FindKeyParamRecord(GetKeyParamAt(t, s, i));
  return r ? LoadPromptText(r->promptId) : kvstring();
}

kvstring mvkObjectStruct::GetWordPromptText(int code) const {
  for (int i = 0; i < wordCount_; ++i)
    if (words_[i].code == code) return LoadPromptText(words_[i].promptId);
  return {};
}
