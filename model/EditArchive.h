// The undo archive of a project: snapshots of model objects through which edits made in the 3-D views
// (drags of points and bodies) are undone and redone.
//
// A snapshot records the objects that filled an object's parameter positions at the time it was taken
// (not the values inside them); an empty position is recorded as a placeholder object of type code 0
// that the snapshot owns. Undoing stores a recorded set back into its object and rebuilds it. The undo
// and redo lists run oldest first; nothing bounds them. Snapshots of an object the project deletes, and
// snapshots that record it, are forgotten first.
//
// A snapshot taken off a list by a successful undo or redo may have handed one of its placeholders to
// its object, so it is kept (retired) until the archive goes with its project.
#pragma once

#include <memory>
#include <vector>

class mvkPassport;
class project;

class ArchiveObject {
 public:
  explicit ArchiveObject(mvkPassport* object);
  ~ArchiveObject();
  ArchiveObject(const ArchiveObject&) = delete;
  ArchiveObject& operator=(const ArchiveObject&) = delete;

  mvkPassport* GetObject() const { return object_; }
  // The recorded parameters in position order (placeholders for empty positions).
  const std::vector<mvkPassport*>& GetParameters() const { return parameters_; }
  // Whether the recorded parameters hold the object.
  bool Records(mvkPassport* object) const;
  static bool IsPlaceholder(const mvkPassport* item);
  // Stores the recorded parameters into the object (its fixed positions by the catalogue's required
  // types; beyond them only recorded objects, other positions keeping their content).
  void Restore() const;

 private:
  mvkPassport* object_;
  std::vector<mvkPassport*> parameters_;
  std::vector<std::unique_ptr<mvkPassport>> placeholders_;
};

class EditArchive {
 public:
  // The archive of a project, made on first need; null for no project. Find answers null while the
  // project has none. Discard destroys it (the project's destructor).
  static EditArchive* Of(project* p);
  static EditArchive* Find(project* p);
  static void Discard(project* p);

  EditArchive();
  ~EditArchive();
  EditArchive(const EditArchive&) = delete;
  EditArchive& operator=(const EditArchive&) = delete;

  // A snapshot of the object at the end of the undo list (the redo list stays).
  void Push(mvkPassport* object);
  // Restores the newest snapshot of the undo (redo) list; the present state goes to the other list. An
  // empty list only beeps. A restored state that does not build is taken back at once: the object, both
  // lists and the commands stay as they were, and the answer is false.
  bool Undo();
  bool Redo();
  // Destroys the undo list's snapshots of the object (the redo list stays).
  void DropEntriesOf(mvkPassport* object);
  // Destroys the newest snapshot of the object on the undo list when it is the newest snapshot there
  // (a drag that did not move the object takes back only what its own start recorded).
  void DropLastEntryOf(mvkPassport* object);
  // Destroys, in both lists, every snapshot of the object and every snapshot that records it.
  void Forget(mvkPassport* object);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  int GetUndoCount() const { return static_cast<int>(undo_.size()); }
  int GetRedoCount() const { return static_cast<int>(redo_.size()); }
  const ArchiveObject* GetLastUndo() const { return undo_.empty() ? nullptr : undo_.back().get(); }
  const ArchiveObject* GetLastRedo() const { return redo_.empty() ? nullptr : redo_.back().get(); }

  // Enables or greys the undo and redo commands (2131, 2132) by the lists.
  void UpdateCommands() const;

 private:
  using List = std::vector<std::unique_ptr<ArchiveObject>>;
  bool Restore(List& from, List& to);
  static void RemoveMatching(List& list, mvkPassport* object, bool alsoRecorded);

  List undo_;
  List redo_;
  List retired_;
};
