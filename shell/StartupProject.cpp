// LEAST FORMS of the project manager's calls made at start-up (see StartupProject.h). There is no
// project model yet: a manager holds the name of a file that exists and can be read, and its project
// holds no objects, so a named command object is never found.
#include "shell/StartupProject.h"

#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "shell/core/InfoDesk.h"
#include "shell/core/ProgramState.h"
#include "shell/core/WindowShell.h"

#include <fstream>
#include <map>

namespace velto::startup {
namespace {

manager* g_current = nullptr;
std::map<manager*, kvstring> g_files;  // the file each manager opened

void MakeCurrent(manager* m) {
  g_current = m;
  SetCurrentManagerProbe([] { return g_current; });
  SetCurrentProjectProbe([] { return g_current != nullptr; });
}

INT_PTR WelcomeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CheckDlgButton(hwnd, 1105, BST_CHECKED);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1101:
        case 1102:
        case 1103:
        case IDCANCEL:
          EndDialog(hwnd, LOWORD(wParam));
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

manager* NewProjectManager() {
  auto* m = new manager;
  if (kvShell) kvShell->AddDocument(m);
  MakeCurrent(m);
  return m;
}

bool OpenProject(manager* m, const kvstring& fileName, bool /*show*/) {
  if (!m) return false;
  const std::string path = platform::NativePath(fileName.ToUtf8());
  const DWORD attributes = GetFileAttributes(path.c_str());
  std::ifstream probe(path, std::ios::binary);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) || !probe) {
    GetInfoDesk()->Add(5700, 8, fileName);
    GetInfoDesk()->Show(kvShell ? kvShell->GetFrame() : nullptr, 44, MB_ICONWARNING);
    return false;
  }
  g_files[m] = fileName;
  return true;
}

bool CloseProject(manager* m, bool) {
  if (g_current == m) MakeCurrent(nullptr);
  return true;
}

void DeleteManager(manager* m) {
  if (g_current == m) MakeCurrent(nullptr);
  g_files.erase(m);
  delete m;
}

mvkPassport* FindRootChild(manager*, const kvstring&) { return nullptr; }

int ObjectType(mvkPassport*) { return 0; }

bool BeginResearch(manager*) { return false; }

bool ExecuteCommand(mvkPassport*, bool) { return false; }

int ShowProjectWindows(HWND, bool) { return 0; }

int ShowWelcome() {
  // Without a display, or with the frame hidden, nobody would answer the dialog.
  if (!kvShell || platform::IsHeadless() || !IsWindowVisible(kvShell->GetFrame())) return 0;
  return kvShell->RunModalDialog("WELCOME", WelcomeProc);
}

}  // namespace velto::startup
