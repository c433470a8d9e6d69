// The project manager (least form): owns one open project, knows whether it has unsaved changes and
// which subproject is being edited.
#pragma once

class assembly;
class mvkPassport;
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
