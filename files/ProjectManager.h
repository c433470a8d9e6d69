// Project files of the project manager: creating managers, reading and writing project files, the
// temporary buffer, backups and the welcome dialog.
//
// Kinds of project file by extension: "vbp" a binary project image, "vpp" a packed binary image, "vbg" a
// CAD document, anything else the object text form (written to the name with ".vlr").
//
// Every save writes a complete new file beside the old one, under a unique name created exclusively and
// with the old file's permissions, flushes it to the disk and only then renames it over the old file; a
// name that is a symbolic link is followed, so the link stays and the file it names is replaced. A copy
// of the previous file becomes "<name>.bak" once the new file is in place (a link under the backup name
// is replaced, never written through). A save that fails at any point, or whose writer throws, leaves
// the old file and the older backup exactly as they were and removes its own partial files. The project
// being written is the current project for the writers while they run, whichever project is current.
//
// Before a new file takes the old one's place it is read back into a throw-away project as opening it
// would read it: a file the program could not open again is never put in place (the save fails with
// (5300, 96) after the reader's own message). Temporary files are named
// ".<file name>.<process id>-<random>.tmp"; a save removes those of its target whose process is gone
// (what a killed save left behind).
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class assembly;
class manager;
class project;

// A new manager registered with the shell as a document and made current; null (document removed,
// manager destroyed) when it cannot be made current.
manager* CreateProjectManager();
// Removes the manager's document, destroys the manager and makes the last remaining document current.
void DestroyProjectManager(manager* m);

// ===== The welcome dialog and the last project ("Welcome" under the program's registry root) =====

// Runs the welcome dialog at start-up and carries out the choice.
int ShowWelcome();
// What ShowWelcome does with the dialog's result: 1 opens the last project (a name that is not a project
// file, or that cannot be opened, leaves no document), 200 a new project, 300 the frame's open command.
int CarryOutWelcomeChoice(int choice);
// False when "Show" holds "0".
bool IsWelcomeShown();
// Writes "Show" as one character.
void SetWelcomeShow(char c);
INT_PTR WelcomeDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// "Last project" (empty when missing or unreadable).
kvstring ReadLastProject();

// Makes the project manager known to the program: the probes of the current manager and project, the
// settings loaders and savers of the shell and the frame-command update after every broadcast.
void InstallProjectManager();

namespace velto::files {

enum class ProjectFileKind { Text, Binary, Packed, Cad };
ProjectFileKind KindOfProjectFile(const kvstring& name);
// True when the name's extension is one a project file is opened under ("vlr", "vbp", "vpp" or "vbg",
// in any letter case): the one rule for every way a project is opened.
bool IsProjectFileName(const kvstring& name);
// The name a packed project file with results is written under: the name itself when it ends in
// ".vpp", otherwise the name with ".vpp" appended (such a file opens only under that extension).
kvstring PackedFileName(const kvstring& name);
// The name with another extension in place of its own (the text before the last "." of the file-name
// part, then the new extension); a name without an extension gets it appended.
kvstring ReplaceExtension(const kvstring& name, const char* extension);

// Reads a project file into the project (its root assembly is made here). False after the reader's
// desk messages; the project then holds whatever was read and is discarded by the caller.
bool ReadProjectFile(project* p, const kvstring& name);

// Writes the project's binary image to `target` safely (see the file comment); with packed the image is
// numbered for packing and the file flags carry bit 0. False with a desk message queued on failure.
bool WriteProjectImageFile(project* p, const kvstring& target, bool packed);
// Writes the project's text form to `target` safely. False with a desk message on failure.
bool WriteProjectTextFile(project* p, const kvstring& target);

// The text form, through the text writer and the symbolic reader (false after the reader's messages).
bool RenderProjectText(project* p, std::string& out);
bool ReadProjectText(project* p, const kvstring& name);

// Every assembly under the project's root, in project order (the project is current while they are
// collected).
std::vector<assembly*> AssembliesOfProject(project* p);

// Test hook: called with the finished temporary file just before it replaces the target; false makes
// the save fail there, as a failed write would.
void SetSaveFaultHook(std::function<bool(const kvstring& tempFile)> hook);

}  // namespace velto::files
