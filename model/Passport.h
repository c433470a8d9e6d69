// The model object passport: the root class of every model object.
//
// A passport carries what every model object has whatever its kind:
//  - its identity: a type code and a sub-kind code (the catalogue's and the factory's key);
//  - its name, kept as an index into the name table of the nearest owner that has one, and a comment;
//  - a 16-bit status word (the k... bits below);
//  - its place in two trees: the owner tree (owner, children) and the container tree (container, the
//    objects it hosts in `linked`, and its companion objects, the `workers`);
//  - its positional parameters (the objects it is defined from) with their histories, the back-links
//    that let every object find its users, and, for a formal object, its referent (the actual object it
//    stands for);
//  - 54 virtual operations through which the project builds, verifies, edits, writes and reads any
//    object without knowing its class. They are declared below in their fixed slot order.
//
// Every link between objects is kept on both sides: an operation that sets a link updates both ends, and
// the destructor takes the object out of every list around it. Lists never own their items.
//
// Names: GetName gives the object's own name, GetFullName the dotted name from the root assembly
// ("b.x", "l[2]", "a.[*].x"). Positions of a list are 0-based inside and 1-based in names.
#pragma once

#include "kvcore/kvstring.h"
#include "model/saList.h"

#include <cstdint>

class mvkPassport;
class mvkTableName;
class mvkObjectStruct;
class mvkImage;
class ProjectBinFile;
class MemStream;
struct saUnits;

// saList<mvkPassport> looks objects up through the passport's virtual identity test, and
// saSortList<mvkPassport> keeps ascending object numbers.
template <>
struct ListItemTraits<mvkPassport> {
  static bool IsSame(mvkPassport* a, mvkPassport* b);
  static int Compare(mvkPassport* a, mvkPassport* b);
};

// The positional parameters of an object: `count` positions, each an object pointer (null when empty)
// and a history of the objects stored there with the keep flag.
class mvkPositionData {
 public:
  mvkPositionData() = default;
  ~mvkPositionData();
  mvkPositionData(const mvkPositionData&) = delete;
  mvkPositionData& operator=(const mvkPositionData&) = delete;

  // Empties every history and releases both arrays; then, for n > 0, n empty positions with empty
  // histories. All previous contents are lost.
  void SetSize(int n);
  int GetCount() const { return count; }

  // Stores obj at position i; with obj and keepHistory, obj is appended to history i. Storing into an
  // object without positions does nothing.
  void Set(std::int16_t i, mvkPassport* obj, bool keepHistory);
  // The stored pointer; null when i is not a position.
  mvkPassport* Get(std::int16_t i) const;
  // The stored pointer without any test (i must be a position).
  mvkPassport* GetUnchecked(std::int16_t i) const { return objects[i]; }
  // The resolved parameter: formal objects give their actual object, aliases and list-element references
  // the object they stand for, an object list its element list.
  mvkPassport* GetObject(std::int16_t i) const;
  // A handle on history i (shares the list). i >= count raises
  // "mvkPositionData::GetHistory()-превышение размерности".
  saList<mvkPassport> GetHistory(std::int16_t i) const;
  // False for i >= count or an empty history; true when the history holds more than one object, or its
  // only object differs from the current one.
  bool HasHistory(std::int16_t i) const;
  // Removes every occurrence of obj from every history.
  void RemoveFromHistories(mvkPassport* obj);

 private:
  std::int32_t count = 0;
  mvkPassport** objects = nullptr;
  saList<mvkPassport>* histories = nullptr;
};

class mvkPassport {
 public:
  // Status bits of `flags`.
  static constexpr std::int16_t kLocked = 0x1;        // not edited or picked
  static constexpr std::int16_t kDeletable = 0x2;     // may go with the object that uses it
  static constexpr std::int16_t kSystem = 0x4;        // made by the program, read-only
  static constexpr std::int16_t kInternal = 0x8;      // used only by internal objects
  static constexpr std::int16_t kIndirect = 0x10;     // anonymous: no name of its own
  static constexpr std::int16_t kHostLink = 0x20;     // mass changes and removal pass to the container
  static constexpr std::int16_t kFixesParams = 0x40;  // objects it uses cannot be edited
  static constexpr std::int16_t kDefined = 0x80;      // the value exists
  static constexpr std::int16_t kMassDerived = 0x100; // value computed from mass properties
  static constexpr std::int16_t kFormal = 0x200;      // stands for an actual object, its referent

  // Stores the codes, the name index and the owner (also as container); flags 0x82, plus 0x1 when
  // locked; parameterCount empty positions. The object is not entered in the owner's children.
  mvkPassport(int typeCode, int subtype, int parameterCount, int nameIndex, mvkPassport* owner, bool locked);
  // No name, no owner, not locked, and the catalogue's position count for (typeCode, subtype).
  mvkPassport(int typeCode, int subtype);
  mvkPassport(const mvkPassport&) = delete;
  mvkPassport& operator=(const mvkPassport&) = delete;

  // ===== Virtual operations, in slot order =====

  // Takes the object out of every list around it (see the class comment).
  virtual ~mvkPassport();
  // p is this object.
  virtual bool IsSame(const void* p);
  // number < other's number.
  virtual bool IsLess(mvkPassport* other);
  virtual mvkPassport* GetTemplate();
  // This object for 0 and for its own type; null otherwise.
  virtual mvkPassport* CastTo(int typeCode);
  // The object this one stands for; this object in the base class.
  virtual mvkPassport* Dereference();
  // Binds a formal object to an actual object (mode 0 or 1).
  virtual bool SetFactValue(mvkPassport* actual, short mode);
  virtual mvkPassport* FindReferrer(const kvstring& name);
  virtual bool HasReferrers();
  virtual saList<mvkPassport> GetReferrers();
  virtual bool CheckReferrers();
  // Only assemblies accept a table; the base raises a programming error.
  virtual void SetTableObject(mvkTableName* table);
  virtual mvkTableName* GetTableObject();
  virtual void SetOwner(mvkPassport* owner);
  virtual void SetContainer(mvkPassport* container);
  virtual void SetChild(mvkPassport* child, bool adopt);
  // Makes this object the host of obj (and of obj's workers); true.
  virtual bool RegisterWorker(mvkPassport* obj);
  // Makes obj a worker of this object (mutual); true.
  virtual bool AddWorker(mvkPassport* obj);
  // Stores the name index; -1 sets the indirect bit, any other index clears it.
  virtual mvkPassport* SetNameIndex(int index);
  virtual kvstring GetName();
  // 101 when resolve is true and the object is formal; otherwise the type code.
  virtual int GetType(bool resolve);
  virtual bool IsStandalone();
  virtual bool IsDefined();
  virtual bool Build();
  virtual bool Fixation();
  virtual bool UpdatePosition();
  virtual void Reset();
  // A child by name or by dotted path ("b.x", "l[2]").
  virtual mvkPassport* FindChild(const kvstring& name);
  // True for family 0 only (images add 1, local systems 2).
  virtual bool IsKindOf(int family);
  virtual bool Verify();
  virtual bool UpdateMassProperties();
  // Some object up the owner (container) chain has that type code.
  virtual bool HasOwnerOfType(int typeCode);
  virtual bool HasContainerOfType(int typeCode);
  virtual bool ChangeUnits(const saUnits& u);
  virtual mvkPassport* MakeKeyObject(int key, bool create);
  virtual bool IsDirectSensor();
  virtual int GetDependLevel(bool resolve);
  virtual bool IsConstant();
  virtual bool IsVariable();
  virtual bool HasStateUser();
  virtual bool StateDepends(mvkPassport* obj);
  virtual bool HasHistory(int position);
  // A new list holding a copy of history `position`.
  virtual saList<mvkPassport> GetHistory(int position);
  // Edits the object in the object editor, running the message loop until the editor closes.
  virtual bool Edit();
  virtual bool IsImported();
  virtual int GetKindCode(int);
  // The run state of the object in a journal frame: nothing to write in the base class.
  virtual bool Write(MemStream& stream);
  // Raises "mvkPassport::Read": classes with a run state override it.
  virtual bool Read(MemStream& stream);
  // The passport record of project files.
  virtual bool WritePassport(ProjectBinFile& file);
  virtual bool ReadPassport(ProjectBinFile& file);
  virtual bool HasMonitors();
  virtual bool UpdateMonitors();
  virtual mvkImage* GetImage();
  virtual void AcceptStep();

  // ===== Identity and status =====

  int GetSubtype() const { return subtype; }
  // Tells the catalogue that the old and new sub-kinds are partners, then stores the new one.
  void SetSubtype(int newSubtype);
  // The catalogue's parameter count for the object's (type code, sub-kind).
  std::int16_t GetCatalogueParamCount() const;
  int GetNumber() const { return number; }
  void SetObjectNumber(int n) { number = n; }
  int GetNestingLevel() const { return nestingLevel; }
  void SetNestingLevel(int level) { nestingLevel = level; }
  bool IsInProject() const { return inProject != 0; }
  void SetInProject(bool in) { inProject = in ? 1 : 0; }
  const kvstring& GetComment() const { return comment; }
  void SetComment(const kvstring& text) { comment = text; }
  bool HasComment() const { return !comment.IsEmpty(); }

  std::int16_t GetFlags() const { return flags; }
  mvkPassport* SetFlags(std::int16_t f) {
    flags = f;
    return this;
  }
  mvkPassport* AddFlags(std::int16_t bits) {
    flags = static_cast<std::int16_t>(flags | bits);
    return this;
  }
  bool TestPassportFlag1() const { return (flags & kLocked) != 0; }
  mvkPassport* SetFlag1() { return AddFlags(kLocked); }
  mvkPassport* ClearFlag1() { return ClearBits(kLocked); }
  bool TestFlag2() const { return (flags & kDeletable) != 0; }
  bool IsFlag4() const { return (flags & kSystem) != 0; }
  mvkPassport* ClearPassportFlag4() { return ClearBits(kSystem); }
  bool IsFlag3() const { return (flags & kInternal) != 0; }
  mvkPassport* ClearInternal() { return ClearBits(kInternal); }
  bool IsIndirect() const { return (flags & kIndirect) != 0; }
  bool HasHostLink() const { return (flags & kHostLink) != 0; }
  mvkPassport* SetPassportFlag80() { return AddFlags(kDefined); }
  mvkPassport* ClearPassportFlag80() { return ClearBits(kDefined); }
  // The formal bit (0x200): the object stands for an actual object.
  bool HasReferent() const { return (flags & kFormal) != 0; }
  mvkPassport* MarkFormal() { return AddFlags(kFormal); }
  // Clears the formal bit and the referent, with no list changes.
  mvkPassport* UnmarkFormal() {
    referent = nullptr;
    return ClearBits(kFormal);
  }
  // System (0x4) and indirect (0x10) together.
  bool IsAnonymousSystem() const { return (flags & (kSystem | kIndirect)) == (kSystem | kIndirect); }

  // Reads the passport record of a project file (with build, the object builds itself once its
  // parameters are read); false at the first read or registration that fails.
  bool ReadPassportData(ProjectBinFile& file, bool build);
  // The identity part of the passport record for records of their own (lists): int16 status bits,
  // int32 name index and the name when it is not negative, int32 comment flag and the comment. Reading
  // registers the name in the file's reading table; false at the first read or registration that fails.
  bool WriteIdentity(ProjectBinFile& file);
  bool ReadIdentity(ProjectBinFile& file);

  // Sets 0x4 and clears 0x2.
  static mvkPassport* MarkSystem(mvkPassport* obj);
  // Sets 0x10, and with `system` also MarkSystem.
  static mvkPassport* MarkAnonymous(mvkPassport* obj, bool system);
  // Marks obj internal and system (0x8, 0x4; 0x2 with keep, cleared without) when every object that uses
  // it is internal; false and nothing changed otherwise. Null: true.
  static bool MarkInternal(mvkPassport* obj, bool keep);

  // Objects that still exist (constructed and not yet destroyed). Lets the bookkeeping skip a stale
  // pointer instead of following it.
  static bool IsLiveObject(const mvkPassport* obj);

  // ===== Names and the owner tree =====

  int GetNameIndex() const { return nameIndex; }
  mvkPassport* GetOwner() const { return owner; }
  // The dotted full name from `stop` (the current project's root assembly when null).
  kvstring& GetFullName(kvstring& out, char separator = '.', mvkPassport* stop = nullptr);
  // Collects objects below this one: an assembly (or wholeProject) every object of the project below it
  // at any depth, other objects their direct children; typeFilter 0 takes every kind, 100 also takes the
  // workers first.
  void AllChildren(saList<mvkPassport>& out, int typeFilter, mvkObjectStruct* catalogue, bool wholeProject);
  // Gives an unnamed object of the root assembly a generated name.
  static void AssignNewName(mvkPassport* obj, bool announce, bool onlyIfUsed);
  // Gives the object `table` for the objects it owns; a previous table is merged into it and freed.
  void SetTableEntries(mvkTableName* table);
  // Items from the list's cursor to its end that are neither indirect nor system; the cursor stays.
  static int CountProperObjects(saList<mvkPassport>& list);
  // True while an object is edited through Edit or the object editor window exists.
  static bool IsEditing();

  // Handles on the object's lists (they share the lists, with the shared cursor put on the first item).
  saList<mvkPassport> GetChildren() { return saList<mvkPassport>(children); }
  saList<mvkPassport> GetUsers() { return saList<mvkPassport>(users); }
  saList<mvkPassport> GetLinked() { return saList<mvkPassport>(linked); }
  saList<mvkPassport> GetWorkers() { return saList<mvkPassport>(workers); }
  saList<mvkPassport> GetHistoryUsers() { return saList<mvkPassport>(historyUsers); }
  // Number of objects in the users list.
  int HasUsers() const { return users.GetCount(); }

  // ===== Positional parameters, referents and users =====

  int GetParameterCount() const { return parameters.GetCount(); }
  const mvkPositionData& GetPositionData() const { return parameters; }
  // Position i resolved / as stored.
  mvkPassport* GetParam(int i) const { return parameters.GetObject(static_cast<std::int16_t>(i)); }
  mvkPassport* GetParameterObject(std::int16_t i) const { return parameters.GetObject(i); }
  mvkPassport* GetParameterRaw(int i) const { return parameters.Get(static_cast<std::int16_t>(i)); }
  mvkPassport* GetParameterUnchecked(std::int16_t i) const { return parameters.GetUnchecked(i); }
  mvkPassport* GetParamAt(std::int16_t i, bool resolve) const {
    return resolve ? parameters.GetObject(i) : parameters.Get(i);
  }
  // Stores a parameter and keeps the users and history links of both sides.
  void SetParameter(std::int16_t i, mvkPassport* obj, bool keep);
  // Converts obj to the required type first (a point given where a node is required), then SetParameter.
  void SetParameterChecked(std::int16_t i, mvkPassport* obj, int requiredType, bool keep);

  // The referent; with resolve the chain of referents is followed while it is formal, and an object
  // without referent answers itself.
  mvkPassport* GetSemantic(bool resolve);
  // The object is formal, or a reference whose parameter 0 refers to a formal object.
  bool RefersToFormal();
  saList<mvkPassport> GetReferentHistory();
  saList<mvkPassport> GetReferrerList() { return saList<mvkPassport>(referrers); }
  // Every object that uses this one directly or through other users, once each, depth first.
  saList<mvkPassport> AllUsers();
  void CollectUsers(saList<mvkPassport>& out);
  // Some object of AllUsers has the type code (and the sub-kind, when not 0).
  bool HasUserOfType(int typeCode, int subtype);
  // The evaluation-order check: obj may only use value-like objects evaluated no later than itself.
  static bool CheckParameterOrder(mvkPassport* obj, int first);
  // Whether the object's definition may be edited.
  bool IsComplete();
  bool IsUsedInProject();
  // Deletes obj and, recursively, the implicit parameter objects that only it uses.
  static bool DeleteObjectWithDependents(mvkPassport* obj, bool announce, bool renumber);

  // ===== Hosting, workers and change propagation =====

  mvkPassport* GetContainer() const { return container; }
  // Collects the objects hosted by this one, at any depth.
  void AllWorkers(saList<mvkPassport>& out, int typeFilter, mvkObjectStruct* catalogue);
  // Re-evaluates, in project order, everything that depends on this object.
  bool Propagate(bool verifyFirst, bool onlyMassDependent);
  // Recomputes the object's mass data and passes the change up the container tree.
  bool UpdateHost();
  bool DependsOnMass();
  bool UsesMassInRoot();

  // ===== Units =====

  // The dimension of the object's value; null when it has none.
  saUnits* GetUnits() const { return units; }
  // Gives the object its own dimension record (a copy); the previous one is freed.
  void SetUnits(const saUnits& u);
  void ClearUnits();

 protected:
  mvkPassport* ClearBits(std::int16_t bits) {
    flags = static_cast<std::int16_t>(flags & ~bits);
    return this;
  }

  std::int32_t typeCode;
  std::int32_t subtype;
  kvstring comment;
  std::int32_t nameIndex;
  mvkPassport* owner;
  mvkPassport* container;
  std::int16_t flags = 0;
  mvkPassport* referent = nullptr;
  saList<mvkPassport> referentHistory;
  saList<mvkPassport> referrers;
  std::int32_t number = -1;
  std::int32_t nestingLevel = -1;
  std::uint8_t inProject = 0;
  saList<mvkPassport> historyUsers;
  saUnits* units = nullptr;
  saList<mvkPassport> users;
  saList<mvkPassport> children;
  saList<mvkPassport> linked;
  saList<mvkPassport> workers;
  mvkPositionData parameters;
  mvkTableName* nameTable = nullptr;
  void* reserved1 = nullptr;
  void* reserved2 = nullptr;

 private:
  bool PropagateChange(bool verifyFirst, bool onlyMassDependent, bool updateOwnHost);
  // An object of type code 5 passes the user links of its users on to its own parameter 0: this object
  // gains one entry in the users and in the history users of that parameter when it stores obj at a
  // position, and loses one of each when obj leaves the position or this object goes.
  void AddType5Links(mvkPassport* obj);
  void ReleaseType5Links(mvkPassport* obj);
};

// The object's full dotted name; empty for null.
kvstring FullNameOf(mvkPassport* obj);

inline bool ListItemTraits<mvkPassport>::IsSame(mvkPassport* a, mvkPassport* b) { return a->IsSame(b); }
inline int ListItemTraits<mvkPassport>::Compare(mvkPassport* a, mvkPassport* b) { return ComparePassports(a, b); }
