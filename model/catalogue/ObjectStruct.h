// The type catalogue: the program's dictionary of object kinds.
//
// For every type code the catalogue holds a type record (`mvkObjectType`: keyword, kind sets, display
// bytes, prompt id); for every (type code, subtype code) pair, a method record (`mvkMethodType`: the
// positional parameters with their required kinds and units, the key parameters that follow them, the
// words a flag position allows, captions and creation bytes). Three keyword tables complete it: the key
// parameters (`mvkKeyParamType`), the settings of the "set" statement (`mvkSettingType`) and the words of
// flag values (`mvkWordType`).
//
// There is one catalogue (GetObjectStruct). BuildTypeCatalogue fills it once at start-up; afterwards it
// is read without locks, except the partner fields of method records (SetPartners) and the prompt-text
// library (ReloadPromptLibrary), which change on the UI thread only. Every lookup scans its table in
// table order and the first match answers: the order of the tables is part of the behaviour.
//
// Reserved codes the queries know: subtype 4 is the reference to another object of the same type (one
// positional parameter of the type itself, no method record except the sensor family's); type 101 is a
// parameter object (only referable kinds stand where it is required); type 138 and element type 0 accept
// every kind; type 136 with subtype 3 accepts every word at every position.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Units.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class mvkPassport;
template <class T>
class saList;

// ---------------------------------------------------------------------------------------------------
// Signature ("field" in the program's messages): 800 unsigned 16-bit entries, used either as an array
// indexed by position or as a set of small codes (code v is a member when entry v holds v).

constexpr int kSignatureSize = 800;
constexpr int kRegionSize = 20;

class mvkSignature {
 public:
  mvkSignature() { Clear(); }
  void Clear();
  // Entry i; i of 800 or more is the programming error "field:превышена размерность (i)".
  std::uint16_t operator()(int i) const;
  std::uint16_t& operator()(int i);
  // True when the set holds code v (entry v equals v and is not 0); false for codes out of range.
  bool Has(int v) const { return v > 0 && v < kSignatureSize && e_[v] == v; }
  bool IsEmpty() const;
  // Number of non-zero entries.
  int CountNonZero() const;
  friend bool operator==(const mvkSignature& a, const mvkSignature& b);

 private:
  std::uint16_t e_[kSignatureSize];
};

// All entries 0.
void SignatureClear(mvkSignature& s);
// Adds v to the set (entry v := v); returns s so that marks chain. v of 800 or more is the programming
// error "field:превышена размерность (v)".
mvkSignature& SignatureMark(mvkSignature& s, int v);
// Entry i := v; i of 800 or more is the programming error above with i.
void SignatureSet(mvkSignature& s, int i, int v);
// Copies every entry into dst and clears src.
void SignatureMove(mvkSignature& dst, mvkSignature& src);
// Every non-zero entry of b replaces a's entry at that index; the result is left in a and returned.
mvkSignature SignatureMerge(mvkSignature& a, const mvkSignature& b);

// ---------------------------------------------------------------------------------------------------
// Region: 20 entries, each absent or an owned signature. Entry i belongs to position i of a method (or
// to the single value of a key parameter, entry 0); it holds the set of words allowed there.

class mvkRegion {
 public:
  mvkRegion() = default;
  mvkRegion(const mvkRegion& other);             // deep copy
  mvkRegion& operator=(const mvkRegion& other);  // RegionAssign
  mvkRegion(mvkRegion&&) noexcept = default;
  mvkRegion& operator=(mvkRegion&&) noexcept = default;
  ~mvkRegion() = default;

  // Entry i or null when absent; i of 20 or more is the programming error
  // "region:превышена размерность (i)".
  const mvkSignature* operator()(int i) const;
  mvkSignature* operator()(int i);
  bool IsEmpty() const;

 private:
  friend void RegionClear(mvkRegion&);
  friend void RegionMake(mvkRegion&, int, const mvkSignature&);
  friend void RegionAssign(mvkRegion&, const mvkRegion&);
  friend void RegionFree(mvkRegion&);
  friend mvkRegion RegionMerge(mvkRegion&, mvkRegion&);
  std::unique_ptr<mvkSignature> e_[kRegionSize];
};

// Every entry absent.
void RegionClear(mvkRegion& r);
// Clears the region and makes entry i an owned copy of s.
void RegionMake(mvkRegion& r, int i, const mvkSignature& s);
// Frees the target's entries, then copies every present entry of src.
void RegionAssign(mvkRegion& r, const mvkRegion& src);
// Frees every present entry.
void RegionFree(mvkRegion& r);
// A new region with entry i present when a or b has it. Where both have it, a's array receives b's
// non-zero entries and the result gets a copy of it; where only one has it, its array is moved into the
// result and the operand's array is left all zero.
mvkRegion RegionMerge(mvkRegion& a, mvkRegion& b);

// Units of positions and key parameters.
//
// The catalogue stores units as the texts its tables give ("[N/m]", "[kg m2]", "[ ]"); the queries that
// need the dimension convert the text into a saUnits record with the reader below.

// Reads a units text in brackets ("[kg m2]", "[N m/rad]", "[1/s]", "[ ]", "[]") into a record: unit
// names separated by blanks, each with an optional integer power ("m2", "s-1"), a "/" putting the names
// after it into the denominator, "1" standing for no unit. The names are those of the SI units of the
// sixteen quantity kinds and "deg". The record starts dimensionless (factor 1, no kind, no named unit);
// a single name sets the kind and named unit it stands for. False when the text does not read (the
// record is then unspecified).
bool ParseCatalogueUnits(const kvstring& text, saUnits& out);

// ---------------------------------------------------------------------------------------------------
// Records

// One object kind.
struct mvkObjectType {
  kvstring keyword;               // the kind's word in texts; empty for internal kinds
  std::int32_t typeCode = 0;
  mvkSignature acceptedTypes;     // set: kinds an object of this kind may own or contain
  mvkSignature relatedTypes;      // set: kinds whose methods are offered with this kind's own
  std::uint8_t hasIcon = 0;       // own icon in object trees
  std::uint8_t referable = 0;     // a parameter object (type 101) may refer to it
  std::uint8_t referrerValues = 0;  // a definition may set the values of its referrers (assemblies)
  std::uint8_t inlineDefinable = 1;  // may be written as an anonymous value inside another definition
  std::uint8_t visual = 0;        // drawn in 3-D views
  std::int32_t referenceSubtype = 0;  // 0 or 4: subtype of the reference objects made for this kind
  mvkSignature compatibleTypes;   // set: kinds accepted where this kind is required
  std::int32_t promptId = 5005;   // caption in the prompt-text library
  std::uint8_t valueShown = 0;    // object lists show the value text (with the method's byte)
};

// One method (way of defining an object) of a kind.
struct mvkMethodType {
  mvkMethodType() = default;
  mvkMethodType(const mvkMethodType&) = default;  // the flag region is deep-copied
  mvkMethodType& operator=(const mvkMethodType&) = default;

  kvstring keyword;               // the method's word in texts; empty for internal methods
  std::int32_t typeCode = 0;
  std::int32_t subtype = 0;
  std::int32_t partner = 0;       // partner subtype (two records of one type naming each other)
  std::int16_t paramCount = 0;    // number of positional parameters n
  // Entry i < n: the kind required at position i (a type code, 3 = a list of the element type, 8 = one
  // existing object of the element type); entry n + i: the element type of a kind-3 or kind-8 position
  // (0 = any kind).
  mvkSignature positions;
  // Entry j >= n: the code of the key parameter at position j, or 0.
  mvkSignature keyParams;
  // Entry i: the words allowed at flag position i (type 136).
  mvkRegion flagRegion;
  // One field per positional parameter, each closed by ";": the units text of the position, empty
  // without units; an empty template means no position has units.
  kvstring units;
  std::int32_t promptId = -1;     // caption of the method; positions follow at +1, +2, ...
  std::uint8_t inMenu = 0;        // offered when the user creates an object of the kind
  std::uint8_t valueShown = 0;
  std::uint8_t editOnCreate = 0;  // the edit dialog opens when such an object is created
  std::uint8_t editOnlyWithoutEditor = 0;  // ... only when no object editor window is open
};

// One named key parameter.
struct mvkKeyParamType {
  kvstring keyword;
  std::int32_t code = 0;
  // A type code (121 scalar, 120 function, 110 vector, 111 point, 122 string, 126 colour, 134 template,
  // 304 units scale, 305 damping matrix, 112 body, 124 tensor), 136 for a flag, 3 for a list.
  std::int32_t valueType = 0;
  std::int32_t elemType = 0;      // element type of a list
  kvstring units;                 // units in the template's field form ("[m];"), or empty
  mvkRegion flagRegion;           // entry 0: the allowed words of a flag
  std::int32_t defaultWord = 0;   // default word of a flag
  std::int32_t promptId = 4199;
};

// One keyword of the "set" statement.
struct mvkSettingType {
  std::int32_t contextType = 401;
  kvstring keyword;
  std::int32_t code = 0;
  std::int32_t valueType = 0;     // 112 a body, 3 a list, 301 a command, 0 no object
};

// One word of flag values (with its closing colon).
struct mvkWordType {
  kvstring word;
  std::int32_t code = 0;
  std::int32_t promptId = -1;     // -1: no prompt text
};

// Answers of ForEachMethodOfType / ForEachRelatedMethod.
class mvkMethodVisitor {
 public:
  virtual ~mvkMethodVisitor() = default;
  virtual void Visit(const mvkMethodType& method) = 0;
};

// ---------------------------------------------------------------------------------------------------
// The catalogue

class mvkObjectStruct {
 public:
  // Reserved prompt ids.
  static constexpr int kGenericPrompt = 5005;     // a type, key parameter or word without a record
  static constexpr int kReferencePromptId = 9385;  // GetPromptId of a reference (not 121, 115)
  static constexpr int kReferenceCaption = 1000;  // caption string of a reference
  static constexpr int kParameterCaption = 1001;  // caption string of a parameter object

  mvkObjectStruct();
  ~mvkObjectStruct();
  mvkObjectStruct(const mvkObjectStruct&) = delete;
  mvkObjectStruct& operator=(const mvkObjectStruct&) = delete;

  // --- Tables (the builder hands over arrays allocated with new[]) ---
  void SetTypeTable(int count, mvkObjectType* array);
  void SetSettingTable(int count, mvkSettingType* array);
  // Indexes the records by (type, subtype); also loads the prompt-text library when none is loaded yet.
  void SetMethodTable(int count, mvkMethodType* array);
  void SetKeyParamTable(int count, mvkKeyParamType* array);
  void SetWordTable(int count, mvkWordType* array);
  // Frees the five tables and unloads the prompt-text library.
  void Clear();

  int GetTypeCount() const { return typeCount_; }
  int GetMethodCount() const { return methodCount_; }
  int GetKeyParamCount() const { return keyCount_; }
  int GetSettingCount() const { return settingCount_; }
  int GetWordCount() const { return wordCount_; }
  // Table access in table order (index within the count).
  const mvkObjectType& GetTypeAt(int i) const { return types_[i]; }
  const mvkMethodType& GetMethodAt(int i) const { return methods_[i]; }
  const mvkKeyParamType& GetKeyParamAt(int i) const { return keys_[i]; }
  const mvkSettingType& GetSettingAt(int i) const { return settings_[i]; }
  const mvkWordType& GetWordAt(int i) const { return words_[i]; }
  // The first type record of t, null when none.
  const mvkObjectType* FindTypeRecord(int t) const;
  // The first method record of (t, s), null when none (subtype 4 included: only the sensor family
  // registers one).
  const mvkMethodType* FindMethodRecord(int t, int s) const;
  // The first key-parameter record of k, null when none.
  const mvkKeyParamType* FindKeyParamRecord(int k) const;

  // --- Type queries (codes without a record answer the defaults) ---
  kvstring GetKeyword(int t) const;
  int FindType(const kvstring& keyword) const;
  bool HasIcon(int t) const;
  bool IsReferable(int t) const;
  bool AcceptsReferrerValues(int t) const;
  bool IsInlineDefinable(int t) const;
  bool IsVisualType(int t) const;
  int GetReferenceSubtype(int t) const;
  int GetTypePromptId(int t) const;
  bool HasUnits(int t) const;
  bool HasAcceptedTypes(int t) const;
  bool IsRelatedType(int t, int j) const;
  int GetDisplayFlag(int t, int s) const;

  // --- Method queries ---
  kvstring GetSubtypeKeyword(int t, int s) const;
  int FindMethod(const kvstring& keyword, int t) const;
  int GetParamCount(int t, int s) const;
  int GetTotalParamCount(int t, int s) const;
  int GetPosObject(int t, int s, int i) const;
  int GetListElemType(int t, int s, int i) const;
  bool PosHasUnits(int t, int s, int i) const;
  saUnits GetPosUnits(int t, int s, int i) const;
  // The units text of position i (field i of the template), empty without units.
  kvstring GetPosUnitsText(int t, int s, int i) const;
  bool IsVisaFlagPos(int t, int s, int i, int w) const;
  int GetKeyParamAt(int t, int s, int i) const;
  int FindKeyParamPos(int t, int s, int k) const;
  bool IsKeyFlagAllowedFor(int t, int s, int k, int w) const;
  int GetKeyFlagDefault(int t, int s, int k) const;
  // The same queries as the object model asks them, for a position beyond the positional parameters
  // (the "second signature" of a method): the code of the key parameter at position i of (t, s), 0 when
  // none or for a pair without a record; the value type of a key parameter (136 a flag, 3 a list, else a
  // type code); its result type, the element type of a list (0 for other key parameters and unknown
  // codes); whether word w is allowed for the flag key parameter k of (t, s).
  short GetSignatureB(int t, int s, int i) const { return static_cast<short>(GetKeyParamAt(t, s, i)); }
  int GetMethodValueType(int k) const { return GetKeyParamType(k); }
  int GetMethodResultType(int k) const { return GetKeyParamElemType(k); }
  bool IsMethodFlagAllowed(int t, int s, int k, int w) const { return IsKeyFlagAllowedFor(t, s, k, w); }
  int GetPromptId(int t, int s) const;
  int GetMethodPromptId(int t, int s) const;
  bool EditOnCreate(int t, int s) const;
  bool ArePartners(int t, int a, int b) const;
  // In every method record of type t: subtype a gets partner b, subtype b gets partner a.
  void SetPartners(int t, int a, int b);
  // The same under the name the object model uses, and the partner of the first record of (t, s).
  void SetPartnerSubtypes(int t, int a, int b) { SetPartners(t, a, b); }
  int GetPartnerSubtype(int t, int s) const;

  // --- Key parameters ---
  int FindKeyParam(const kvstring& keyword) const;
  kvstring GetKeyParamKeyword(int k) const;
  int GetKeyParamType(int k) const;
  int GetKeyParamElemType(int k) const;
  bool KeyParamHasUnits(int k) const;
  saUnits GetKeyParamUnits(int k) const;
  bool IsKeyFlagAllowed(int k, int w) const;
  int GetKeyParamPromptId(int k) const;

  // --- Settings and words ---
  int FindSetting(int contextType, const kvstring& keyword) const;
  int GetSettingType(int contextType, int code) const;
  int FindWord(const kvstring& word) const;
  kvstring GetWord(int code) const;
  mvkWordType GetWordEntry(int code) const;
  int GetWordPromptId(int code) const;
  // A word read where a flag of position i of (t, s) stands: the code of that word among the codes the
  // position allows; FindWord when none of them is spelt so. The word table spells two pairs of codes
  // alike ("line:" 99 and 166, "surface:" 100 and 165), so only the allowed set tells them apart.
  int FindWordForPosition(const kvstring& word, int t, int s, int i) const;
  // The same for the value of the flag key parameter k of (t, s).
  int FindWordForKey(const kvstring& word, int t, int s, int k) const;
  // The code of the word among the members of the set; 0 when none is spelt so.
  int FindWordIn(const kvstring& word, const mvkSignature& allowed) const;

  // --- Compound queries ---
  // True when an object of type k (or the object o itself) may stand where type r is required: equal
  // kinds always; in compatibility mode (the default) also what the object's own test or the kind's
  // compatible set admits (a node where a point is required, a sensor where a scalar is); outside it
  // only equal kinds, besides kind 0 (nothing required) and the referable test of kind 101.
  bool IsCompatible(int r, int k, mvkPassport* o = nullptr) const;
  // Sets the compatibility mode (non-zero: on) for every query of the program and returns the mode it
  // replaces; whoever switches it off sets the returned mode back.
  static unsigned char SetCompatibleMode(unsigned char mode);
  static unsigned char GetCompatibleMode();
  // True when an object of type k (or the object o) may belong to an object of type t.
  bool AcceptsType(int t, int k, mvkPassport* o = nullptr) const;
  // FindMethod, then the methods of the kinds compatible where t is required (t becomes that kind).
  int FindMethodCompatible(const kvstring& keyword, int& t) const;
  void ForEachMethodOfType(int t, mvkMethodVisitor& visitor) const;
  void ForEachRelatedMethod(int t, mvkMethodVisitor& visitor) const;
  // Convenience forms with a callable.
  void ForEachMethodOfType(int t, const std::function<void(const mvkMethodType&)>& f) const;
  void ForEachRelatedMethod(int t, const std::function<void(const mvkMethodType&)>& f) const;

  // --- Units ---
  // Field i (from 0) of a template whose fields are each closed by ";", without its ";".
  static kvstring GetUnitsField(const kvstring& tmpl, int i);
  // The record of a units text (dimensionless for an empty text); a text that does not read is the
  // programming error "mvkObjectStruct.GetUnits".
  static saUnits GetUnits(const kvstring& text);

  // --- Prompt texts ---
  kvstring LoadPromptText(int id) const;
  kvstring GetTypeCaption(int t) const;
  kvstring GetMethodPromptText(int t, int s) const;
  kvstring GetPosPromptText(int t, int s, int i) const;
  kvstring GetWordPromptText(int code) const;
  // Unloads the prompt-text library and loads the one of the current interface language.
  void ReloadPromptLibrary();
  bool IsPromptLibraryLoaded() const;

 private:
  void LoadPromptLibrary();
  void UnloadPromptLibrary();

  // The first record of a (type, subtype) pair in the method table, with the pair's parameter count
  // including its key parameters.
  struct MethodIndexEntry {
    int position = 0;
    int totalParams = 0;
  };
  const MethodIndexEntry* FindMethodIndexEntry(int t, int s) const;

  std::unique_ptr<mvkObjectType[]> types_;
  int typeCount_ = 0;
  std::unique_ptr<mvkSettingType[]> settings_;
  int settingCount_ = 0;
  std::unique_ptr<mvkMethodType[]> methods_;
  int methodCount_ = 0;
  // Every object made looks its method up among several hundred records: indexed when the table is set.
  std::unordered_map<std::uint64_t, MethodIndexEntry> methodIndex_;
  std::unique_ptr<mvkKeyParamType[]> keys_;
  int keyCount_ = 0;
  std::unique_ptr<mvkWordType[]> words_;
  int wordCount_ = 0;
  mvkSignature unitTypes_;  // the types whose objects carry units: 7, 115, 120, 121
  HINSTANCE promptLibrary_ = nullptr;  // the loaded prompt-text library
};

// The program's catalogue.
mvkObjectStruct* GetObjectStruct();

// Fills the catalogue once (a second call returns at once).
void BuildTypeCatalogue();

namespace velto {

// What the catalogue asks of its neighbours. Without them the interface language is the shell's (or,
// without a shell, the resource store's: "en" English, anything else Russian) and no object is an object
// list. Whether an object editor is open is the program state's (velto::GetObjectEditorWindow).
struct CatalogueServices {
  // The interface language identifier (1049 Russian, 1033 English); its low 10 bits are the primary
  // language (25 Russian, 9 English).
  std::function<int()> languageId;
  // The elements of an object list (type 139); false when the object is no object list.
  std::function<bool(mvkPassport* list, std::vector<mvkPassport*>& elements)> objectListElements;
};
void SetCatalogueServices(CatalogueServices services);
const CatalogueServices& GetCatalogueServices();
// The current interface language identifier as the catalogue sees it.
int CatalogueLanguageId();

}  // namespace velto
