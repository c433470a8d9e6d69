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
#include "model/AutoAttaching.h"
#include "model/saList.h"
#include "model/Manager.h"

#include <cstdint>
#include <map>
#include <vector>

class mvkPassport;
class mvkImage;
class mvkTableName;
class assembly;
class manager;
class project;
class mvkCondition;
class mvkErrorTF;
class mvkObjectStruct;
class mvkGearModel;
class JournalSerialize;
class Integrator;

// A default-name counter: the last number given to objects of a type code.
struct StatElement {
  std::int32_t typeCode = 0;
  std::int32_t counter = 0;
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
  // The equilibrium tolerances the project's file held (the defaults when it held none); its manager
  // takes them when the project becomes its own.
  const EquilibriumTolerances& GetReadEquilibriumTolerances() const { return readEquilibrium_; }
  void SetReadEquilibriumTolerances(const EquilibriumTolerances& t) { readEquilibrium_ = t; }
  // The equilibrium tolerances the project's files are written with: its manager's, or without a
  // manager the ones read.
  EquilibriumTolerances GetEquilibriumTolerances() const;
  // The program-wide type catalogue: every project answers the same one.
  mvkObjectStruct* GetObjectStruct() const;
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
  // otherwise by the open object editor (not while an assembly file is read), otherwise at the end. The
  // list cursor stays where it was. Returns obj.
  mvkPassport* Insert(mvkPassport* obj) override;
  // obj directly before (after) p, moved when already listed; p null or not listed: Insert (before an
  // unlisted p the open object editor takes obj). A named system object replaces an entry of its full
  // name in the full-name map (and enters none).
  void InsertBefore(mvkPassport* p, mvkPassport* obj);
  void InsertAfter(mvkPassport* p, mvkPassport* obj);
  // The bare list move: obj out of the list and directly before p (at the end when p is not listed); the
  // list cursor stays on its item.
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

  // ===== System objects of the project =====

  // A new system object of the factory (internal, or only system), inserted into the project; with a
  // parent, adopted and hosted by it and, with a name, named in its table (made when the parent has
  // none); without a name it is anonymous. Null when the factory cannot make the kind. A name without a
  // parent is a programming error.
  mvkPassport* MakeSysObject(int typeCode, int subKind, bool internal, mvkPassport* parent, const kvstring& name);
  // Builds the root of a new, empty project: the root assembly (sub-kind 2, 3 parameters) with its file
  // name string (text), its fixed node and its visibility flag (22), all internal. False, with the
  // project emptied and no current project, when the root fails to build.
  bool CreateRoot(const kvstring& text);
  // The folder of the text in the root's parameter 0 (before the last backslash; "X:" gets one); empty
  // without it.
  void GetFolder(kvstring& out) const;

  // ===== The computation =====

  // The computational model is told that obj joins (leaves) it; a variable object enters (leaves) the
  // variable-object list, once.
  void AttachToModel(mvkPassport* obj);
  void DetachFromModel(mvkPassport* obj);
  const std::vector<mvkPassport*>& GetVariableObjects() const { return variableObjects_; }
  // The automatic attachment of auxiliary objects to the ground body for a computation.
  AutoAttaching& GetAutoAttaching() { return autoAttach_; }
  // Visible objects that move with a body and are verified after an assembly (filled by Fixation).
  const std::vector<mvkPassport*>& GetStateObjects() const { return stateObjects_; }
  // Every body of the index and then every flexible body takes its position (velocity, acceleration)
  // from the computational model.
  void TakeModelPositions();
  void TakeModelVelocities();
  void TakeModelAccelerations();
  // Asks every object that has monitors to update them; the first false stops the walk. The objects
  // that have monitors are listed once and asked again at each output step until the object list
  // changes or NoteMonitorOpened is called.
  bool UpdateAllMonitors();
  // To be called when an object takes a monitor (HasMonitors may have become true): the next
  // UpdateAllMonitors of any project lists its objects afresh.
  static void NoteMonitorOpened();
  // Every object's nesting level: the number of owners above it, minus one.
  void SetNestingLevels();
  // Every visible object rebuilds its drawing at the next display. Called at every output step of a run:
  // the objects with images are listed once and again only after the object list changed.
  void ResetImages();
  int GetRunState() const { return runState_; }
  void SetRunState(int state) { runState_ = state; }

  // ===== The computational model (made, run and deleted by the kernel, kernel/ProjectRun.cpp) =====

  // The model of the research; null while editing or when the model was deleted.
  mvkGearModel* GetModel() const { return model_; }
  // The must-be-rebuilt byte: set when what the model must contain changed; cleared by DeleteModel
  // and MakeModel.
  bool IsModelMarkedForRebuild() const { return rebuildModel_; }
  void MarkModelForRebuild() { rebuildModel_ = true; }
  // The gravity object chosen by CheckGravity (type code 104); null when none.
  mvkPassport* GetGravity() const { return gravity_; }
  // Finds the gravity object among the objects owned by the root assembly: more than one gives desk
  // message (1800, 1) and false; otherwise the gravity pointer becomes the one found (or null).
  bool CheckGravity();
  // Makes the computational model when there is none: true when a non-empty model exists afterwards.
  // A model marked must-be-rebuilt is the program error "project.MakeModel:модель необходимо удалить".
  bool MakeModel();
  // Deletes the model and clears the must-be-rebuilt byte.
  void DeleteModel();
  // Prepares the project for a computation; see kernel/ProjectRun.cpp.
  bool Fixation(bool assemble, bool rebuild);
  // Takes the results back into the objects, resets them, deletes the model and frees the index.
  bool GearUndo();
  // The initial-state assembly (kernel/ProjectAssembly.cpp): a direct attempt, then staged attempts
  // of 16 to 512 steps; afterwards every active condition is switched off.
  bool AssembleInitialState();
  bool AssembleWithConditions(bool strict, bool keepBoth);
  bool AssembleInSteps(int steps);
  // Positions, then velocities, of the model assembled; the run state follows the levels reached
  // (1 positions, 2 velocities). A failed velocity assembly keeps the positions (true, message (5200, 7)).
  bool AssemblePosition(bool strict, bool keepBoth, double tolerance);
  // Every body in the global frame with zero velocity, the model made again; true when it is not empty.
  bool ResetBodyPlacements();
  // For a fixed project: a non-empty model exists and, below run state 2, positions and velocities
  // are assembled.
  bool EnsureAssembled();
  // The rigid constraints that active conditions realise at the position (velocity) level undone;
  // with keepBoth only those of conditions that do not fix the other level too.
  bool ReleasePositionConstraints(bool keepBoth);
  bool ReleaseVelocityConstraints(bool keepBoth);
  // A dynamics run with the manager's integrator from the model time to endTime, a journal frame and
  // broadcast every outputInterval accepted steps; true when the run completed (or was stopped).
  bool RunIntegration(int outputInterval, double endTime);
  // The equilibrium search (EquilibriumSearch, kernel/Equilibrium.h) with the manager's equilibrium
  // settings, a journal frame and broadcast every outputInterval steps; refuses with (5200, 31) a model
  // with an event function of behaviour code above 3. True when it converged (or was stopped).
  bool RunEquilibrium(int outputInterval, double endTime);

  // Takes obj and everything under it out of the object list without deleting anything (their in-project
  // bytes are cleared so that another project can take them); obj's number becomes -1, obj leaves its
  // host's linked objects and, when it is a system object, its owner's children.
  void Detach(mvkPassport* obj);
  // Whether a local system (an assembly, a body) can be cut out of the project with everything under it:
  // nothing outside uses it or its contents except system objects that hang under it, and it lies
  // directly in the root assembly.
  bool IsSelfContained(mvkPassport* sys);
  // Re-evaluates obj after an edit, under the wait cursor. An object with users is propagated to
  // everything that depends on it (obj itself verified first when deep). An object nobody uses is
  // marked for redrawing with what it draws and holds; an assembly (or type 132) is then propagated
  // with deep true, any other host-linked object is submitted to its host again. A failure shows the
  // desk's messages and answers false.
  static bool Verify(mvkPassport* obj, bool deep);

  // Appends the project's objects of kind typeCode to out, in project order: with compatible, every
  // object the catalogue accepts in place of typeCode; otherwise objects of exactly that type code not
  // yet in out. An ownerless scope or the root takes the whole project except type code 138; any other
  // scope only its direct members. With skipListMembers an element of an object list of sub-kind 10 that
  // has a referent is left out.
  void CollectByType(saList<mvkPassport>& out, mvkPassport* scope, int typeCode, bool compatible,
                     bool skipListMembers);
  // The index arrays of bodies, motions, force elements, events, sensors, conditions, type 125,
  // mass-property changes and flexible bodies (RebuildTypeIndex), and of joints (RebuildJointIndex):
  // dereferenced objects in project order. Sensors exclude unused anonymous non-system objects,
  // expressions whose value kind is not a number and constants.
  void RebuildTypeIndex();
  void RebuildJointIndex();
  // Counts and items of the index (no bounds check).
  int GetBodyCount() const { return Count(kBodies); }
  int GetJointCount() const { return Count(kJoints); }
  int GetMotionCount() const { return Count(kMotions); }
  int GetForceCount() const { return Count(kForces); }
  int GetEventCount() const { return Count(kEvents); }
  int GetConditionCount() const { return Count(kConditions); }
  int GetSensorCount() const { return Count(kSensors); }
  int GetType125Count() const { return Count(kType125); }
  int GetMassChangeCount() const { return Count(kMassChanges); }
  int GetFlexBodyCount() const { return Count(kFlexBodies); }
  mvkPassport* GetBodyAt(int i) const { return index_[kBodies][i]; }
  mvkPassport* GetJointAt(int i) const { return index_[kJoints][i]; }
  mvkPassport* GetMotionAt(int i) const { return index_[kMotions][i]; }
  mvkPassport* GetForceAt(int i) const { return index_[kForces][i]; }
  mvkPassport* GetEventAt(int i) const { return index_[kEvents][i]; }
  mvkPassport* GetSensorAt(int i) const { return index_[kSensors][i]; }
  mvkPassport* GetConditionAt(int i) const { return index_[kConditions][i]; }
  mvkPassport* GetType125At(int i) const { return index_[kType125][i]; }
  mvkPassport* GetMassChangeAt(int i) const { return index_[kMassChanges][i]; }
  mvkPassport* GetFlexBodyAt(int i) const { return index_[kFlexBodies][i]; }
  // Sends every local system of the project its Reserved70 hook.
  void UpdateLocalSystems();
  // Frees every index array and zeroes the counts.
  void FreeTypeIndex();

  // Takes obj and everything under it out of the project and deletes them; false only when obj's host
  // refuses to let it go (desk message (5500, 19)). While clearing, or for null: true, nothing done.
  bool Remove(mvkPassport* obj);
  // Removes and (when owning) deletes every object, from the last to the first.
  void Clear();
  // Forgets an object that another project deletes (it is listed in both while a subproject is edited):
  // every occurrence in the object list, the commands, the index arrays, the full names and the ground.
  void ForgetObject(mvkPassport* obj);
  // Puts the listed objects in this order (the list then holds exactly them; the cursor stays on its item).
  void SetOrder(const std::vector<mvkPassport*>& items);
  // Numbers objects 0, 1, 2, ... in project order: all of them, or only the non-system objects of the
  // root assembly that have an owner.
  void Renumber(bool all);
  // A default name for a new object of typeCode: the type keyword and a per-project counter, unique in
  // table when one is given. The counter of a type only grows: a name given back is not reused, and a
  // number skipped because the table holds it stays used.
  void GenerateName(kvstring& out, mvkTableName* table, int typeCode);
  // Frees every counter.
  void ClearNameCounters();

  // The full-name map: adding never replaces an entry.
  void RegisterFullName(const kvstring& name, mvkPassport* obj);
  mvkPassport* FindFullName(const kvstring& name) const;
  // Points an existing entry at obj; a name the map does not hold is not entered.
  void ReplaceFullName(const kvstring& name, mvkPassport* obj);

  // The object that stands for key parameter `key` of obj: with create false the object obj holds there,
  // when it holds one; otherwise a new default object (model/catalogue/KeyObjects.h), placed in p before
  // obj. Null for body and string key parameters. A key that obj's kind does not take is a programming
  // error.
  static mvkPassport* MakeKeyObject(project* p, mvkPassport* obj, int key, bool create);
  // Creation on the user's command, in the current project (model/catalogue/UserCreation.cpp): the new
  // object, placed in the root assembly and edited when its kind asks for it; null when nothing was made
  // (after telling the user) or the first edit was cancelled.
  static mvkPassport* NewObject(int typeCode, int subtype);
  // Makes a new object a child of the current project's root assembly, before the object of the object
  // editor's last row or the insertion point when there is one; null is ignored.
  static void PlaceNewObject(mvkPassport* obj);

  // ===== Settings statements of the text form (defined with the text form, files/ProjectSettingsText.cpp) =====
  // A "set" statement (kind 401) whose argument is a text (a name, a word or a string) / an object the
  // reader resolved; context is the assembly being read. Reader errors are thrown as int codes (12 wrong
  // kind, 17 no such object, 23 not a parameter, 35 unit of another kind, 36 no such unit system, 38 a
  // parameter of another object); false when the value is refused.
  bool ApplySettingText(int kind, int code, const kvstring& argument, assembly* context);
  bool ApplySettingObject(int kind, int code, mvkPassport* obj, assembly* context);
  // A "set" statement whose argument is a number without units (the equilibrium tolerances, codes 28 to
  // 30); false when the value is refused (not a finite number above zero). A sub-assembly's are ignored.
  bool ApplySettingNumber(int kind, int code, double value, assembly* context);
  // The lines of the settings block written after the objects (banners included).
  void WriteSettings(std::vector<kvstring>& lines);
  // Sets one unit (index 1..16) of the current unit set, making or updating the "user" system; false when
  // the unit does not read or is of another dimension.
  bool SetUnitOfKind(int unitIndex, const kvstring& unitName);
  // Reports a text-form error on the desk (group 5100); for a file source the file is opened at the error
  // place when a main window exists. True when the user saved a correction there.
  static bool ReportReadError(const mvkErrorTF& error);

 private:
  enum IndexKind { kBodies, kJoints, kMotions, kForces, kEvents, kSensors, kConditions, kType125, kMassChanges,
                   kFlexBodies, kIndexKinds };
  int Count(IndexKind k) const { return static_cast<int>(index_[k].size()); }
  // The open object editor takes the insertion (not while an assembly file is read); false when it
  // does not.
  bool HandToEditor(mvkPassport* obj);
  void Rebuild(const std::vector<mvkPassport*>& items);
  // A new node for obj before the node `before` (at the end when it is null); the cursor stays.
  void LinkItemBefore(mvkPassport* obj, ListNode* before);

  manager* manager_;
  EquilibriumTolerances readEquilibrium_;
  bool owning_;
  bool clearing_ = false;
  bool fixed_ = false;
  assembly* root_ = nullptr;
  mvkPassport* insertionPoint_ = nullptr;
  bool loading_ = false;
  mvkPassport* ground_ = nullptr;
  std::vector<mvkPassport*> commands_;
  std::vector<mvkPassport*> variableObjects_;
  std::vector<mvkPassport*> stateObjects_;
  AutoAttaching autoAttach_;
  int runState_ = 0;
  // The images ResetImages marks: objects that are their own image, and objects whose image is another
  // object's (asked at every reset); listed from the object list of body imagesOf_ at its change count
  // imagesStamp_.
  std::vector<mvkImage*> images_;
  std::vector<mvkPassport*> imageHolders_;
  const ListBody* imagesOf_ = nullptr;
  std::uint32_t imagesStamp_ = 0;
  // The count of image builds (mvkImage::PrimitiveBuilds) when images_ were last marked.
  std::uint64_t imagesBuilds_ = 0;
  bool imagesMarked_ = false;
  // The objects that had monitors, listed from the object list of body monitorsOf_ at its change count
  // monitorsStamp_ after monitorsOpened_ openings of monitors: an output step asks them only.
  std::vector<mvkPassport*> monitorHolders_;
  const ListBody* monitorsOf_ = nullptr;
  std::uint32_t monitorsStamp_ = 0;
  std::uint32_t monitorsOpened_ = 0;
  // The conditions taking part in the assembly under way (kernel/ProjectAssembly.cpp).
  std::vector<mvkCondition*> activeConditions_;
  mvkGearModel* model_ = nullptr;
  bool rebuildModel_ = false;
  mvkPassport* gravity_ = nullptr;
  saList<StatElement> nameCounters_;
  std::vector<mvkPassport*> index_[kIndexKinds];
  std::map<kvstring, mvkPassport*> fullNames_;
};

// The program-wide current commands (set by project::RescanCommands).
mvkPassport* GetActiveDynamicsCommand();
mvkPassport* GetActivePosTraceCommand();
mvkPassport* GetActiveCondChangeCommand();

// The current project; null when none is open.
project* GetCurrentProject();
void SetCurrentProject(project* p);
// Takes an object that another object made for itself (a frame node, an axis, a working copy) out of
// the current project, which deletes it; nothing when it is gone already, is not in the current project
// (another project deletes its own objects), or the project is being emptied (which deletes every
// object itself).
void RemoveOwnedObject(mvkPassport* obj);

namespace velto::model {
// What the project asks of the computation and of the object editor, which live above the model. The
// kernel, the body classes and the editor install their entries; an empty entry does nothing (and an
// editor without an insertion entry leaves insertions to the project).
struct ProjectServices {
  // The computational model is told that obj joins (true) or leaves (false) it.
  void (*modelMembership)(mvkPassport* obj, bool joins) = nullptr;
  // A body (112) or flexible body (137) takes its position, velocity or acceleration from the model.
  void (*takePosition)(mvkPassport* body) = nullptr;
  void (*takeVelocity)(mvkPassport* body) = nullptr;
  void (*takeAcceleration)(mvkPassport* body) = nullptr;
  // The open object editor places a new object (and its row) itself.
  void (*editorInsert)(mvkPassport* obj) = nullptr;
  // The kernel: deletes a computational model (a project that goes deletes its model); makes an
  // integrator with a manager's run settings and deletes one.
  void (*deleteModel)(mvkGearModel* model) = nullptr;
  Integrator* (*makeIntegrator)(manager* m) = nullptr;
  void (*deleteIntegrator)(Integrator* integrator) = nullptr;
  // The kernel: closes and deletes a manager's journals (the research journal's file too).
  void (*dropJournals)(manager* m) = nullptr;
  // The kernel: a journal's open mode (0 closed, 1 recorded into, 2 read, 3 kept).
  int (*journalMode)(const JournalSerialize* j) = nullptr;
  // The kernel: the project file just opened is a journal and becomes the project journal.
  bool (*attachJournal)(manager* m) = nullptr;
  // The kernel: deletes a manager's research journal and its file.
  void (*deleteResearchJournal)(manager* m) = nullptr;
  // The kernel: a manager's project leaves its research state (manager::EndResearch).
  void (*endResearch)(manager* m, bool quiet) = nullptr;
  // The experiments: a command read as the project's main dynamics command takes over its settings
  // (SetActiveDynamicsCommand).
  void (*mainDynamicsCommand)(mvkPassport* command) = nullptr;
};
ProjectServices& GetProjectServices();
}  // namespace velto::model
