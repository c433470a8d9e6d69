// Subproject records: an assembly of a project edited as a project of its own.
//
// While an assembly A is open as a subproject it is cut loose from the main project: it has no
// container, its formal parameters are unbound from the actual objects outside, and its members whose
// container lies outside A are registered as workers of A. The record remembers every such link so that
// restoring ties A back exactly as it was: each member goes back to its master, each formal is bound to
// its actual object again, and A takes its container back. Building and restoring can be repeated on one
// record; each build makes the lists anew from the assembly, each restore empties them.
//
// The record's own project lists A and every object under A without owning them: the objects belong to
// the main project, which deletes them. Deleting a record never deletes a model object.
#pragma once

#include <memory>
#include <vector>

class assembly;
class mvkPassport;
class project;

// A member of the assembly whose container lies outside it, and that container.
struct objectMaster {
  explicit objectMaster(mvkPassport* obj);
  mvkPassport* object;
  mvkPassport* master;
};

// A formal parameter of the assembly and the actual object it was bound to.
struct objectParameter {
  explicit objectParameter(mvkPassport* formalObject);
  mvkPassport* formal;
  mvkPassport* actual;
};

class subProject {
 public:
  // Makes the record of assembly a of mainProject and builds the links (quiet: no questions, no
  // re-verification, the assembly stays hidden and its file keeps its attributes).
  subProject(assembly* a, project* mainProject, bool quiet);
  ~subProject();
  subProject(const subProject&) = delete;
  subProject& operator=(const subProject&) = delete;

  // Cuts the assembly loose; the record's project becomes the current project. False when the record's
  // assembly is gone.
  bool BuildLinks(bool quiet);
  // Ties the assembly back; the main project becomes the current project. 0: the assembly no longer fits
  // its container (desk (5400, 62)); 1: done; 2: done, but a formal could not be bound again or a member
  // did not fit its master (the checks' messages are pending).
  int RestoreLinks(bool quiet);

  // May the object be deleted inside the open subproject (asks for a member with an outside master)?
  bool CanDelete(mvkPassport* p);
  // May the edited object stay as edited? A formal parameter may not; any other object drops its
  // referent.
  bool CheckEditable(mvkPassport* p);
  // Drops the links of an object being deleted.
  void ForgetObject(mvkPassport* p);
  bool IsLinked(mvkPassport* p) const;
  mvkPassport* GetMaster(mvkPassport* p) const;
  void RemoveMasterLinks(mvkPassport* p);
  // The main project's object order with the record's project's order in place of the assembly.
  std::vector<mvkPassport*> GetMergedOrder() const;

  bool IsSame(const subProject* other) const { return other == this; }
  // The record's own project (its root is the assembly) and the project that holds the assembly.
  project* GetProject() const { return sub_.get(); }
  project* GetMainProject() const { return main_; }
  assembly* GetRoot() const;
  // The assembly's container and owner when the links were built.
  mvkPassport* GetContainer() const { return container_; }
  mvkPassport* GetOwner() const { return owner_; }
  bool WasHidden() const { return wasHidden_; }
  bool IsBuilt() const { return built_; }
  // The record made the assembly's file read-only while it lives (the program's own protection).
  bool ProtectsFile() const { return markedReadOnly_; }

  const std::vector<std::unique_ptr<objectMaster>>& GetMasters() const { return masters_; }
  const std::vector<std::unique_ptr<objectParameter>>& GetParameters() const { return parameters_; }
  const std::vector<mvkPassport*>& GetExported() const { return exported_; }

  // The subproject was written into a file that another assembly of the main project reads too.
  bool HasSharedFileMark() const { return sharedFile_; }
  void SetSharedFileMark(bool on) { sharedFile_ = on; }
  // The unsaved changes the subproject keeps while it is not the one being edited.
  void SetModified(bool on) { modified_ = on; }
  bool IsSubprojectModified() const { return modified_; }
  // Removes every occurrence of obj from the record's own project list (an object deleted while the
  // record is not the open one).
  void DropFromList(mvkPassport* obj);

 private:
  void Reverify(bool retake);

  std::unique_ptr<project> sub_;
  project* main_;
  std::vector<std::unique_ptr<objectMaster>> masters_;
  std::vector<std::unique_ptr<objectParameter>> parameters_;
  std::vector<mvkPassport*> exported_;
  mvkPassport* container_ = nullptr;
  mvkPassport* owner_ = nullptr;
  bool wasHidden_ = false;
  bool sharedFile_ = false;
  bool modified_ = false;
  bool built_ = false;
  bool markedReadOnly_ = false;  // the constructor made the assembly's file read-only
};

// Set while a new record is made by the manager (StartSubproject, SaveSubproject).
bool IsBuildingSubprojectRecord();
void SetBuildingSubprojectRecord(bool on);
