// What the frame and the editors ask of an open project through its document (VeltoDoc, one per
// project manager): save, save as, save a packed copy, confirm a change, delete an object, verify an
// object, and activation by document number.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>
#include <utility>
#include <vector>

class VeltoDoc;
class manager;
class mvkPassport;

namespace velto::doc {

// The save-file question: the title (a resource text id), the filters (resource text id and pattern) in
// order and the default extension; true with the chosen full name, false when cancelled. Without a
// chooser every question counts as cancelled.
using SaveNameChooser = std::function<bool(int titleId, const std::vector<std::pair<int, const char*>>& filters,
                                           const char* defaultExtension, kvstring* name)>;
void SetSaveNameChooser(SaveNameChooser chooser);

// The save-file dialog of the documents (owner the frame, starting in the shell's default folder; the
// folder must exist, an existing file is replaced only after a question): the chooser installed by
// InstallFileDialogs.
bool ChooseSaveName(int titleId, const std::vector<std::pair<int, const char*>>& filters,
                    const char* defaultExtension, kvstring* name);

// The frame's open-project command: the open-file dialog with the project filters, then a new project
// manager that opens the chosen file. A manager left without a project is removed again (and so is a
// current one that holds none). 1 when a project was opened, 0 otherwise (refused, cancelled, failed).
int FrameOpenProject(HWND frame);

// Installs the program's file dialogs: ChooseSaveName as the documents' save-name chooser, and the
// open-file dialog of the file-name string objects (velto::model::ModelLinks::chooseFileToOpen). Called
// once at start-up.
void InstallFileDialogs();

// Saves the project (through SaveAs when it has no file name yet or its file is read-only); the result of
// the save.
bool Save(VeltoDoc& doc);
// Asks for a new name and saves there. False when cancelled or when the save failed (the project then
// keeps its previous name and the file under it is untouched); true also when the user declined to save
// over the file of one of the project's own assemblies.
bool SaveAs(VeltoDoc& doc);
// The frame's save of the work assembly: asks for a name and writes the current project there, or, while
// a subproject is open, the subproject's assembly (which then reads the new file). 1 when it was written,
// 0 when cancelled, declined or failed.
int SaveWorkAssembly(HWND frame);
// The same for the given manager's project; true when it was written.
bool SaveWorkAssemblyOf(manager& m);
// Asks for a name and writes a packed copy there (the project keeps its name); false when cancelled or
// the copy could not be written.
bool SaveCopyAs(VeltoDoc& doc);
// The name under which the main project is saved with its results: a project stored with its results
// keeps its own file (written again with the results; empty when that failed); otherwise the name is
// asked with AskSaveName.
void GetSaveName(VeltoDoc& doc, kvstring* name);
// Asks for a packed file name and writes the project with its results there; the name, or empty when
// cancelled or not written.
void AskSaveName(VeltoDoc& doc, kvstring* name);
// Writes the project with its results to `name`: the journal to show (a packed project followed by its
// frames) copied there, or the packed project alone when there are no results. False when not written.
bool SaveWithJournal(manager* m, const kvstring& name);
// Files of this document may have their read-only mark changed.
bool CanWriteFiles(const VeltoDoc& doc);
// The document stands in the shell's list: true when p is this document.
bool IsSameObject(const VeltoDoc& doc, const VeltoDoc* p);
// The frame must be visible when a document is activated (reported as a program error otherwise); true.
bool Activate(VeltoDoc& doc);
bool AfterActivate(VeltoDoc& doc);

// Whether the object may be changed now (asking the user with ask); the document's project is current
// for the question. Asked about an object that others outside it depend on, the dependents dialog
// answers.
bool ConfirmChange(VeltoDoc& doc, mvkPassport* object, bool ask);
// Deletes the object with the parameter objects nobody else uses; the project is marked modified. An
// object that others outside it depend on goes after them. False when something could not be deleted.
bool DeleteObject(VeltoDoc& doc, mvkPassport* object);
// The object's own check and then the re-evaluation of what depends on it (project::Verify), with this
// document's project current for it.
bool VerifyObject(VeltoDoc& doc, mvkPassport* object);

// The document with that number (30000, 30001, ...), or null.
VeltoDoc* FindDocumentByNumber(int number);
// Makes that document's manager current; false when no document has the number or the switch was refused.
bool ActivateDocument(int number);
// Makes the last document's manager current; with no document, none is current.
bool ActivateLastDocument();

}  // namespace velto::doc
