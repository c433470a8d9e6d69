#include "shell/FilePreview.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/geometry/Node.h"
#include "platform/WinControls.h"
#include "platform/WinDesktop.h"
#include "platform/WinFileDialog.h"
#include "platform/WinUser.h"
#include "texted/RemarkEditor.h"
#include "ui/AssemblyPreview.h"

#include <exception>
#include <string>

namespace velto::doc {

namespace {

constexpr int kFpPicture = 100, kFpObjects = 101, kFpOn = 102, kFpFullName = 103, kFpFilter = 104, kFpReal = 105,
              kFpRemark = 500;
constexpr UINT_PTR kFpSelectionTimer = 1;
constexpr int kFpAssemblyType = 102;

struct FilePreviewState {
  HBITMAP picture = nullptr;
  kvstring lastPath;
  matrix orientation = matrix::Identity();
  manager* madeManager = nullptr;
  bool madeProject = false;
  OPENFILENAME* request = nullptr;
};
FilePreviewState g_fp;

bool FpPath(HWND panel, kvstring* path) {
  char buffer[1024] = {};
  const LRESULT n = SendMessage(GetParent(panel), CDM_GETFILEPATH, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  if (n < 2) return false;
  *path = kvstring(buffer);
  return true;
}

void FpClear(HWND panel) {
  velto::ui::ShowPreview(panel, kFpPicture, nullptr, &g_fp.picture);
  ShowWindow(GetDlgItem(panel, kFpPicture), SW_HIDE);
  SendDlgItemMessage(panel, kFpObjects, LB_RESETCONTENT, 0, 0);
  SetDlgItemText(panel, kFpRemark, "");
}

void FpShow(HWND panel, HBITMAP bitmap) {
  velto::ui::ShowPreview(panel, kFpPicture, bitmap, &g_fp.picture);
  ShowWindow(GetDlgItem(panel, kFpPicture), SW_SHOWNA);
}

// The assembly's named objects (its system objects left out), members of its sub-assemblies indented
// under them.
void FpListObjects(HWND panel, mvkPassport* owner, int depth) {
  for (mvkPassport* c : velto::model::detail::Items(owner->GetChildren())) {
    if (c->GetName().IsEmpty() || c->IsFlag4()) continue;
    const kvstring text = kvstring(std::string(static_cast<std::size_t>(2 * depth), ' ').c_str()) + c->GetName();
    SendDlgItemMessage(panel, kFpObjects, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (c->GetType(false) == kFpAssemblyType) FpListObjects(panel, c, depth + 1);
  }
}

// The file read into a temporary assembly of the current project and drawn; the assembly goes again.
bool FpPreviewAssembly(HWND panel, const kvstring& path, SIZE size) {
  project* p = GetCurrentProject();
  if (!p) return false;
  assembly* root = p->GetRoot();
  auto* a = new assembly(2, 3);
  auto* file = new mvkStringDef(-1, nullptr);
  file->SetString(path);
  a->SetParameter(0, file, true);
  a->SetParameter(1, new mvkNodeConst(false, true), true);
  if (root) {
    root->SetChild(a, false);
    root->RegisterWorker(a);
  } else {
    p->SetRoot(a);
  }
  p->Add(a);
  InfoDesk* desk = GetInfoDesk();
  const int level = desk->GetCount();
  bool built = false;
  try {
    // A file that does not read is reported here, not opened for editing.
    ReadErrorsWithoutEditor quiet;
    built = a->BuildFromFile();
  } catch (...) {
    built = false;
  }
  if (built) {
    TypeFilter filter;
    if (IsDlgButtonChecked(panel, kFpFilter) == BST_CHECKED) filter.SetViewDefaults();
    const bool real = IsDlgButtonChecked(panel, kFpReal) == BST_CHECKED;
    FpShow(panel, velto::ui::RenderAssemblyBitmap(size.cx, size.cy, a, g_fp.orientation, &filter, real));
    FpListObjects(panel, a, 0);
  } else if (desk->GetCount() > level) {
    desk->Show(GetParent(panel), 44, MB_ICONEXCLAMATION);
  }
  while (desk->GetCount() > level) desk->SetTop(desk->GetCount() - 1);
  a->SetParameter(0, nullptr, true);
  a->SetParameter(1, nullptr, true);
  p->Remove(a);
  if (!root) p->SetRoot(nullptr);
  return built;
}

bool UpdateFilePreview(HWND panel) {
  kvstring path;
  if (!FpPath(panel, &path)) return false;
  const std::string text = path.str();
  const std::size_t dot = text.find_last_of('.');
  if (dot == std::string::npos || text.substr(dot + 1) != "vlr") return false;
  if (path == g_fp.lastPath) return true;
  try {
    ShellWaitCursor wait;
    FpClear(panel);
    SetDlgItemText(panel, kFpRemark, ReadAssemblyFileRemark(path).c_str());
    g_fp.lastPath = path;
    const SIZE size = velto::ui::PreviewSize(panel, kFpPicture);
    if (IsDlgButtonChecked(panel, kFpOn) == BST_CHECKED) return FpPreviewAssembly(panel, path, size);
    const std::string picture = text.substr(0, dot) + ".bmp";
    if (HBITMAP bitmap = platform::LoadBitmapFile(picture.c_str(), size.cx, size.cy)) FpShow(panel, bitmap);
    return false;
  } catch (...) {
    MessageBeep(MB_OK);
    g_fp.lastPath = kvstring();
    FpClear(panel);
    return false;
  }
}

// The extension of the chosen file type's pattern: the text after its '.'.
std::string FpChosenExtension() {
  const OPENFILENAME* ofn = g_fp.request;
  if (!ofn) return {};
  const auto filters = platform::ParseFileFilter(ofn->lpstrFilter);
  const std::size_t index = ofn->nFilterIndex == 0 ? 0 : ofn->nFilterIndex - 1;
  if (index >= filters.size()) return {};
  const std::string& pattern = filters[index].second;
  const std::size_t dot = pattern.find('.');
  return dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
}

void FpTypeChanged(HWND panel) {
  if (FpChosenExtension() != "vlr") {
    FpClear(panel);
    CheckDlgButton(panel, kFpOn, BST_UNCHECKED);
    EnableWindow(GetDlgItem(panel, kFpOn), FALSE);
  } else {
    EnableWindow(GetDlgItem(panel, kFpOn), TRUE);
  }
}

void FpSwitched(HWND panel) {
  const bool on = IsDlgButtonChecked(panel, kFpOn) == BST_CHECKED;
  EnableWindow(GetDlgItem(panel, kFpFilter), on);
  // Shaded pictures are always available (the previews are drawn through OpenGL).
  EnableWindow(GetDlgItem(panel, kFpReal), on);
}

}  // namespace

UINT_PTR FilePreviewHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      g_fp = {};
      g_fp.request = reinterpret_cast<OPENFILENAME*>(lParam);
      // The file is read into a project: the dialog makes one when the program has none open.
      if (!GetCurrentManager()) g_fp.madeManager = CreateProjectManager();
      if (manager* m = GetCurrentManager(); m && !m->GetProject()) {
        // That project is the dialog's own: the frame keeps the title it has.
        HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
        char title[512] = {};
        if (frame) GetWindowText(frame, title, sizeof title);
        g_fp.madeProject = m->New();
        if (frame) SetWindowText(frame, title);
      }
      CheckDlgButton(panel, kFpOn, BST_UNCHECKED);
      CheckDlgButton(panel, kFpFullName, BST_CHECKED);
      CheckDlgButton(panel, kFpFilter, BST_CHECKED);
      CheckDlgButton(panel, kFpReal, BST_UNCHECKED);
      EnableWindow(GetDlgItem(panel, kFpFilter), FALSE);
      EnableWindow(GetDlgItem(panel, kFpReal), FALSE);
      FpTypeChanged(panel);
      g_fp.orientation = velto::ui::DefaultPreviewOrientation();
      FpClear(panel);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kFpOn:
          FpSwitched(panel);
          g_fp.lastPath = kvstring();
          UpdateFilePreview(panel);
          return TRUE;
        case kFpFilter:
        case kFpReal:
          g_fp.lastPath = kvstring();
          UpdateFilePreview(panel);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFY*>(lParam);
      if (!n) return FALSE;
      if (n->hdr.code == CDN_TYPECHANGE) {
        FpTypeChanged(panel);
      } else if (n->hdr.code == CDN_SELCHANGE) {
        // A double click opens the file: the preview waits until it can no longer be one.
        SetTimer(panel, kFpSelectionTimer, GetDoubleClickTime(), nullptr);
      }
      return FALSE;
    }
    case WM_TIMER:
      if (wParam != kFpSelectionTimer) return FALSE;
      KillTimer(panel, kFpSelectionTimer);
      UpdateFilePreview(panel);
      return TRUE;
    case WM_DESTROY: {
      KillTimer(panel, kFpSelectionTimer);
      velto::ui::ShowPreview(panel, kFpPicture, nullptr, &g_fp.picture);
      if (g_fp.madeProject)
        if (manager* m = GetCurrentManager()) m->Close(false);
      if (g_fp.madeManager) DestroyProjectManager(g_fp.madeManager);
      g_fp = {};
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace velto::doc
