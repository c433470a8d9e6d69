// Objects that stand for other objects: object lists, list-element references and aliases.
//
//  - mvkObjList (139) is a named, ordered collection of model objects addressed by a 1-based index in
//    the text form (l[2]). Its elements are project objects it owns (children) and hosts; the list keeps
//    them in index order and mirrors them in an embedded list object (type 3), which is what a parameter
//    that takes the list as a whole resolves to. Elements the list made itself are named "[1]", "[2]",
//    ... in the list's own name table, beside the "size" child (a system scalar holding the size).
//    Two kinds: the enumeration list (mvkEnumList, sub-kind 2: system aliases of the elements of a source
//    list, nested object lists flattened) and the generated list (mvkTypeList, sub-kind 10: elements
//    read from a description text once per cycle, while the cycle variable counts the cycles).
//  - mvkRefToListElem (306) stands for the element of a list that a constant index variable selects.
//  - mvkAlias (138) stands for one other object.
//
// All three answer Dereference with the object they stand for (null when there is none), so that
// positional parameters resolve through them. Chains of aliases and references that close on themselves
// (an alias of itself, a list among its own elements) are met once and answer nothing further: no walk
// here runs away or recurses without end.
//
// An element that leaves the project (deleted, or taken by another owner) leaves its list at once; the
// positions after it move up.
#pragma once

#include "kvcore/kvstring.h"
#include "model/FlagString.h"
#include "model/Passport.h"

#include <cstdint>
#include <vector>

class mvkTableName;
class ProjectBinFile;

class mvkObjList : public mvkPassport {
 public:
  ~mvkObjList() override;

  // This list for 0 and 139; the embedded element list for 3; null otherwise.
  mvkPassport* CastTo(int k) override;
  // Binds this formal list to an actual list element by element (see the .cpp).
  bool SetFactValue(mvkPassport* actual, short mode) override;
  // Hosting another object list pairs element i of this list with element i of that list.
  bool RegisterWorker(mvkPassport* obj) override;
  int GetDependLevel(bool) override { return 5; }
  // The passport record, then (type, sub-kind, record) per element and the end mark 140.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  int GetSize() const { return static_cast<int>(elements_.size()); }
  // Element i (0-based). Without raw, a formal list bound to an actual list answers the actual list's
  // element. Null for an i outside the list.
  mvkPassport* GetElement(int i, bool raw);
  // Makes the "size" child when missing, stores the size in it and rebuilds the element list.
  void RefreshSize();
  // Appends the elements of source (nested object lists flattened) as new system aliases named after
  // their positions in `table`, from position count on. False when an alias does not build or a list
  // would take in itself (nested lists that contain each other are refused with (5500, 80)).
  bool AddFlattened(mvkObjList* source, mvkTableName* table, int& count);
  // The list's own name table, made and attached when missing.
  mvkTableName* TakeTable();
  // The element name of a 0-based position: "[1]" for 0.
  static kvstring ElementName(int position);
  // The embedded element list.
  mvkList& GetElementList() { return elementList_; }
  // Drops obj from the elements, wherever it stands (an element that leaves the list).
  void ForgetElement(mvkPassport* obj);

 protected:
  mvkObjList(int subtype, int parameterCount);

  // Appends an element (the next position).
  void AppendElement(mvkPassport* e) { elements_.push_back(e); }
  void ClearElements() { elements_.clear(); }
  // Some element is used by another object than the embedded list and the list-element references of
  // this list (which select their element anew after a rebuild).
  bool AnyElementShared();
  // The list-element references that select an element of this list.
  std::vector<mvkPassport*> ElementReferences();
  // Lets those references select their element again.
  static void ReselectReferences(const std::vector<mvkPassport*>& refs);
  // Desk message (5500, number) with the list's full dotted name.
  void ReportWithName(int number);
  // A new system alias of x at position count: adopted, hosted, added to the project, named in table
  // (with report when asked), built. Null when it does not build (it is then removed again).
  mvkPassport* MakeElementAlias(mvkPassport* x, mvkTableName* table, int position, bool report);

 private:
  bool ReferencesThisList(mvkPassport* obj);

  std::vector<mvkPassport*> elements_;
  mvkList elementList_;
};

class mvkEnumList : public mvkObjList {
 public:
  mvkEnumList();
  ~mvkEnumList() override;

  bool Build() override { return Verify(); }
  // Keeps the aliases (re-pointed) while the source's leaf count stays; rebuilds them otherwise.
  bool Verify() override;
};

class mvkAlias : public mvkPassport {
 public:
  mvkAlias();

  // Parameter 0 cast to k when the catalogue accepts its kind where k is required; null otherwise.
  mvkPassport* CastTo(int k) override;
  // The object at the end of the chain of aliases and references; null when empty or circular.
  mvkPassport* Dereference() override;
  bool Build() override { return Verify(); }
  mvkPassport* FindChild(const kvstring& name) override;
  // Remembers the kind it stands for; an alias in use may only be re-pointed to a fitting kind
  // ((5500, 67) otherwise).
  bool Verify() override;
  int GetDependLevel(bool) override { return 5; }

  int GetRememberedType() const { return rememberedType_; }

 private:
  std::int32_t rememberedType_ = 0;
};

class mvkRefToListElem : public mvkPassport {
 public:
  mvkRefToListElem();
  ~mvkRefToListElem() override;

  mvkPassport* CastTo(int k) override;
  mvkPassport* Dereference() override;
  void SetContainer(mvkPassport* c) override;
  bool Build() override { return Verify(); }
  mvkPassport* FindChild(const kvstring& name) override;
  // Selects the element: checks the list and the index ((5500, 67..71)), names itself after them and
  // stores the element in parameter 2.
  bool Verify() override;
  int GetDependLevel(bool flag) override;
  // int32 index, then the passport record.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  // The selected element of the list (parameter 0 dereferenced); null when none.
  mvkPassport* GetElement();
  // "l[2]" or "l[k]"; empty while a generated list is being built or without list or index.
  kvstring MakeName();
  int GetIndex() const { return index_; }

 private:
  std::int32_t index_ = -1;
};

class mvkTypeList : public mvkObjList {
 public:
  mvkTypeList();
  ~mvkTypeList() override;

  bool Build() override { return Verify(); }
  // Builds or rebuilds the elements when the description, kind, count or condition changed.
  bool Verify() override;
  // The object-list record, then elementType, cycleCount, description and condition.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  // The type code named by the element-kind flag (parameter 0): 173 gives 114, otherwise the type
  // keyword of the flag's word before its ':'; 0 when none.
  int GetElementType();
  // One object of the type read from text in the context of the list's owner; null on failure.
  mvkPassport* MakeElement(int type, const kvstring& text);

  int GetBuiltElementType() const { return elementType_; }
  int GetCycleCount() const { return cycleCount_; }
  const kvstring& GetDescriptionText() const { return descriptionText_; }
  const kvstring& GetConditionText() const { return conditionText_; }

 private:
  bool HasCondition();

  std::int32_t elementType_ = 0;
  kvstring descriptionText_;
  kvstring conditionText_;
  std::int32_t cycleCount_ = -1;
};

namespace velto::model {

// The generated list whose build is running (null when none) and the number of its current cycle
// (1-based; -1 when no cycle runs).
mvkTypeList* GetCurrentTypeList();
int GetListCycleNumber();

// The elements of an object (its elements when it is an object list); false otherwise.
bool ObjectListElements(mvkPassport* obj, std::vector<mvkPassport*>& out);

// Wires the classes above into the object factory. Start-up calls it once; calling it again changes
// nothing.
void InstallObjectListMakers();

}  // namespace velto::model
