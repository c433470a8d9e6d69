// The project and its manager (least forms).
//
// A project keeps every model object of one open project in one ordered list (the project order, in
// which objects are fixed, written and re-evaluated), its root assembly, its flags and the map of full
// dotted names of named system objects. The manager owns the project and knows whether it has unsaved
// changes and which subproject is being edited.
//
// Only what the passport, its parameters, hosting and the name tables call is here: the current
// project, its object list, root, owning/clearing/fixed flags, full-name map, membership (Add, Remove),
// renumbering and default names. The full project and manager replace these classes.
#pragma once

#include "kvcore/kvstring.h"
#include "model/saList.h"

#include <map>
#include <vector>

class mvkPassport;
class mvkTableName;
class assembly;
class manager;
class project;

// The subproject being edited: its root assembly and the host and owner that root has in the parent
// project.
struct subProject {
  assembly* root = nullptr;
  mvkPassport* host = nullptr;
  mvkPassport* owner = nullptr;
  bool modified = false;
};

class manager {
 public:
  manager() = default;
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  // The subproject being edited; null while the main project is edited.
  subProject* GetCurrentSubproject() const { return currentSubproject_; }
  void SetCurrentSubproject(subProject* s) { currentSubproject_ = s; }
  // The project of the main assembly while a subproject is edited; null otherwise.
  project* GetMainProject() const { return mainProject_; }
  void SetMainProject(project* p) { mainProject_ = p; }

 private:
  bool modified_ = false;
  subProject* currentSubproject_ = nullptr;
  project* mainProject_ = nullptr;
};

// The base list is the object list, in project order.
class project : public saList<mvkPassport> {
 public:
  // With current true the project becomes the current project and deletes its objects when emptied.
  project(manager* m, bool current);
  ~project() override;
  project(const project&) = delete;
  project& operator=(const project&) = delete;

  manager* GetManager() const { return manager_; }
  // The constructor's "current" argument: the project is the current one and owns its objects.
  bool IsOwning() const { return owning_; }
  // True while the project empties itself; removals are then ignored.
  bool IsClearing() const { return clearing_; }
  // The research flag: true between a successful fixation and the next reset.
  bool IsFixed() const { return fixed_; }
  void SetFixed(bool fixed) { fixed_ = fixed; }

  assembly* GetRoot() const { return root_; }
  void SetRoot(assembly* root) { root_ = root; }

  // Appends obj at the end of the object list (cursor kept) and sets its in-project byte; a named system
  // object's full name is entered in the full-name map unless present. Null: false; an object already in
  // a project is left alone.
  bool Add(mvkPassport* obj);
  // The usual way in: before the insertion point when one is set (a point no longer listed is forgotten),
  // otherwise at the end. The list cursor stays where it was. Returns obj.
  mvkPassport* Insert(mvkPassport* obj) override;
  // obj directly before (after) p, moved when already listed; p null or not listed: Insert. A named
  // system object replaces an entry of its full name in the full-name map (and enters none).
  void InsertBefore(mvkPassport* p, mvkPassport* obj);
  void InsertAfter(mvkPassport* p, mvkPassport* obj);
  // The bare list move: obj out of the list and directly before p (at the end when p is not listed).
  void MoveBefore(mvkPassport* p, mvkPassport* obj);
  mvkPassport* GetInsertionPoint() const { return insertionPoint_; }
  void SetInsertionPoint(mvkPassport* p) { insertionPoint_ = p; }
  // True while an assembly file is read.
  bool IsLoading() const { return loading_; }
  void SetLoadingFlag() { loading_ = true; }
  void ClearLoadingFlag() { loading_ = false; }

  // The ground body named by the "set ground" statement; null when none.
  mvkPassport* GetGround() const { return ground_; }
  void SetGround(mvkPassport* body) { ground_ = body; }

  // Chosen run commands: at most one per command sub-kind.
  void AddCommand(mvkPassport* cmd);
  void RemoveCommand(mvkPassport* cmd);
  // The current dynamics (sub-kinds 224..239, the first listed), position-trace (242) and
  // condition-change (245) commands, recomputed from the command list.
  void RescanCommands();
  // Appends the current dynamics, position-trace and condition-change commands, each when set.
  void CollectCurrentCommands(saList<mvkPassport>& out) const;
  const std::vector<mvkPassport*>& GetCommands() const { return commands_; }

  // A new object of the factory (outside any project); null for an unknown pair.
  static mvkPassport* MakeObject(int typeCode, int subtype);

  // Takes obj and everything under it out of the project and deletes them; false only when obj's host
  // refuses to let it go (desk message (5500, 19)). While clearing, or for null: true, nothing done.
  bool Remove(mvkPassport* obj);
  // Removes and (when owning) deletes every object, from the last to the first.
  void Clear();
  // Numbers objects 0, 1, 2, ... in project order: all of them, or only the non-system objects of the
  // root assembly that have an owner.
  void Renumber(bool all);
  // A default name for a new object of typeCode: the type keyword and a per-project counter, unique in
  // table when one is given.
  void GenerateName(kvstring& out, mvkTableName* table, int typeCode);

  // The full-name map: adding never replaces an entry.
  void RegisterFullName(const kvstring& name, mvkPassport* obj);
  mvkPassport* FindFullName(const kvstring& name) const;
  // Points an existing entry at obj; a name the map does not hold is not entered.
  void ReplaceFullName(const kvstring& name, mvkPassport* obj);

  // The object that stands for key parameter `key` of obj (none in this form).
  static mvkPassport* MakeKeyObject(project* p, mvkPassport* obj, int key, bool create);

 private:
  void Rebuild(const std::vector<mvkPassport*>& items);

  manager* manager_;
  bool owning_;
  bool clearing_ = false;
  bool fixed_ = false;
  assembly* root_ = nullptr;
  mvkPassport* insertionPoint_ = nullptr;
  bool loading_ = false;
  mvkPassport* ground_ = nullptr;
  std::vector<mvkPassport*> commands_;
  std::map<int, int> nameCounters_;
  std::map<kvstring, mvkPassport*> fullNames_;
};

// The program-wide current commands (set by project::RescanCommands).
mvkPassport* GetActiveDynamicsCommand();
mvkPassport* GetActivePosTraceCommand();
mvkPassport* GetActiveCondChangeCommand();

// The current project; null when none is open.
project* GetCurrentProject();
void SetCurrentProject(project* p);
