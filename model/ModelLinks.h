// What the object model asks of the layers above it.
//
// Model objects broadcast changes to the windows, open the object editor and test whether an object
// belongs to a class of a higher library (constraint elements, measured variables).
// Those services live above the model, so they reach it through this table, which the program installs
// at start-up (and tests fill as they need). An empty entry answers as if the service were absent: no
// windows to tell, no editor, no object of the class.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>

class mvkPassport;
class assembly;

namespace velto::model {

struct ModelLinks {
  // Sends a message to every window of the shell (WindowShell::SendAll).
  std::function<void(UINT msg, WPARAM wParam, LPARAM lParam)> sendAll;
  // Opens (true) and closes (false) a batch of broadcasts on the calling thread: what sendAll raises off
  // the interface thread in between may reach the windows together when the batch closes (the sender
  // waits once for all of them, which are handled in the order they were raised). Batches nest.
  std::function<void(bool open)> batchBroadcasts;
  // Opens (true) and closes (false) a stretch of broadcasts on the calling thread of which the windows
  // on the interface thread need only the latest of each message (a run's output steps): those raised
  // off the interface thread in between are taken by the windows of the calling thread at once, and
  // reach the others with the next hand-over, which comes when the stretch closes only once the
  // interface has something to show (handOverLatest).
  std::function<void(bool open)> latestBroadcasts;
  // Hands the latest broadcasts held on the calling thread to the interface thread's windows: with
  // `force` whatever is held, otherwise only when its moment has come. Broadcasts sent otherwise from
  // that thread take those held with them first.
  std::function<void(bool force)> handOverLatest;
  // Opens the object editor window on an object (its window is then known to the program state,
  // velto::GetObjectEditorWindow).
  std::function<void(mvkPassport*)> openObjectEditor;
  // Runs the shell's message loop one step (WindowShell::LocalRun); false when the loop must end.
  std::function<bool()> localRun;
  // Class tests: an element that contributes equations between bodies (KVCBase); a measured variable
  // (mvkBaseVariable).
  std::function<bool(const mvkPassport*)> isConstraintElement;
  std::function<bool(const mvkPassport*)> isMeasuredVariable;
  // The value kind of an expression object (type code 9): 0 for a number.
  std::function<int(mvkPassport*)> expressionValueKind;

  // Creation of objects on the user's command.
  // The object of the last row of the open object editor's object list; null when it shows none.
  std::function<mvkPassport*()> editorLastRowObject;
  // Runs the assembly-forming dialog ("ASSEMBLYFORM") until it closes; the assembly it formed, or null.
  std::function<mvkPassport*()> runAssemblyForm;
  // The open-file dialog of a file-name string: owned by the frame window, with the preview panel
  // `templateName`; the file and its folder must exist, the read-only box is hidden and the process's
  // current folder is kept. While it runs the program is modal (drops refused) and the other top-level
  // windows are disabled. The chosen full path, or empty when the user cancelled.
  struct FileOpenRequest {
    kvstring title;
    kvstring initialFolder;
    kvstring defaultExtension;
    // Pairs of name and pattern, each closed by a zero byte, the whole list by one more (the string's
    // own end).
    std::string filter;
    int filterIndex = 1;
    const char* templateName = "ASSEMBLYPREVIEW";
  };
  std::function<kvstring(const FileOpenRequest&)> chooseFileToOpen;
  // The colour a default colour object starts from: the program's colour of the object's type code
  // (typeDefault), or the object's own drawing colour. Without the entry: black.
  std::function<COLORREF(mvkPassport* object, bool typeDefault)> keyColor;
  // Reads the file named by an assembly's parameter 0 into it (the file readers live above the model;
  // assembly::Build calls this). Without the entry an assembly takes nothing from files.
  std::function<bool(assembly*)> readAssemblyFile;
  // Reads a CAD document (*.vbg, at the resolved path) into an assembly and makes its members; reports
  // its own failures on the desk. Without the entry CAD documents cannot be read.
  std::function<bool(assembly*, const kvstring& path)> readCadDocument;
  // Saves the CAD document an assembly holds in place; false when it cannot be written.
  std::function<bool(assembly*)> saveCadDocument;
  // An imported object (subtype 292) that the user deletes takes its component out of the CAD document.
  std::function<void(mvkPassport*)> removeImportedObject;
  // Reads one object of the type from a text in owner's context (the text reader lives above the model;
  // generated lists make their elements through it). Null when the text does not read (the error is
  // reported on the desk). Without the entry nothing is read.
  std::function<mvkPassport*(int typeCode, mvkPassport* owner, const kvstring& text)> parseObjectText;
  // Evaluates the condition text held by a string object in owner's context: true with *result when it
  // has a value (non-zero is true), false when it cannot be read or evaluated. Without the entry no
  // condition can be evaluated.
  std::function<bool(mvkPassport* condition, mvkPassport* owner, bool* result)> evaluateCondition;
  // The dependents dialog of an object that other objects use: with `mark` confirming deletes the object
  // with them, without it confirming only lets the caller go on. True when confirmed. Without the entry:
  // false (nothing is deleted).
  std::function<bool(mvkPassport* object, bool mark)> runDeleteDependentDialog;
};

ModelLinks& GetModelLinks();

// Convenience calls that answer as described above when the entry is empty.
void SendAll(UINT msg, WPARAM wParam, LPARAM lParam);
void BatchBroadcasts(bool open);
void LatestBroadcasts(bool open);
void HandOverLatest(bool force);
// Whether the object editor window exists.
bool ObjectEditorExists();

}  // namespace velto::model
