#include "texted/RemarkEditor.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "texted/Notepad.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kRemarkField = 110;
constexpr int kRemarkOk = 506;
constexpr int kRemarkCancel = 507;
constexpr UINT kObjectChanged = 6036;
constexpr UINT kProjectClosed = 6026;

struct RemarkSession {
  RemarkEditRequest* request = nullptr;
  bool readOnly = false;
};
RemarkSession* g_remark = nullptr;

// A remark as kept: line breaks as single line feeds.
kvstring RmKeptText(const std::string& shown) {
  std::string out;
  out.reserve(shown.size());
  for (char c : shown)
    if (c != '\r') out += c;
  return kvstring(out.c_str());
}

assembly* RmRootAssembly() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}

bool RmProjectBusy() {
  manager* m = GetCurrentManager();
  return m && m->IsProjectBusy();
}

void PrepareRemark(HWND dialog, RemarkSession& s) {
  mvkPassport* object = s.request->object;
  if (!object) ReportError("Не определен объект для редактирования пояснений к объекту");
  assembly* root = RmRootAssembly();
  kvstring text;
  kvstring caption;
  if (s.request->which != 0) {
    s.readOnly = !(root && root->Contains(object, true)) || object->IsFlag4();
    text = object->GetComment();
    LoadResString(caption, 1571);
    caption += kvstring(" ") + FullNameOf(object);
  } else {
    auto* a = dynamic_cast<assembly*>(object);
    s.readOnly = !a || object != root;
    text = a ? a->GetRemark() : kvstring();
    LoadResString(caption, 1572);
    if (s.readOnly) caption += kvstring(" ") + FullNameOf(object);
  }
  HWND field = GetDlgItem(dialog, kRemarkField);
  ApplyTextEditorFont(field);
  SetWindowText(field, text.c_str());
  SetWindowText(dialog, caption.c_str());
  if (s.readOnly || RmProjectBusy()) {
    s.readOnly = true;
    SendMessage(field, EM_SETREADONLY, TRUE, 0);
  }
}

// OK: false while the dialog must stay.
bool ConfirmRemark(HWND dialog, RemarkSession& s) {
  if (s.readOnly) return true;
  HWND field = GetDlgItem(dialog, kRemarkField);
  const int length = static_cast<int>(SendMessage(field, WM_GETTEXTLENGTH, 0, 0));
  std::string shown(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  GetWindowText(field, shown.data(), length + 1);
  shown.resize(std::strlen(shown.c_str()));
  const kvstring text = RmKeptText(shown);
  if (text.Find('"') > 0) {
    MessageBeep(MB_ICONWARNING);
    kvstring message, caption;
    LoadResString(message, 255);
    LoadResString(caption, 44);
    MessageBox(dialog, message.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  mvkPassport* object = s.request->object;
  if (s.request->which != 0) {
    if (text == object->GetComment()) return true;
    object->SetComment(text);
  } else {
    auto* a = static_cast<assembly*>(object);
    if (text == a->GetRemark()) return true;
    a->SetRemark(text);
  }
  if (manager* m = GetCurrentManager()) m->SetModified(true);
  if (kvShell) kvShell->PostAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(object));
  return true;
}

INT_PTR CALLBACK RemarkEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* request = reinterpret_cast<RemarkEditRequest*>(lParam);
      if (!request) ReportError("Не определена структура для редактирования пояснений к объекту");
      g_remark->request = request;
      PrepareRemark(dialog, *g_remark);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK || id == kRemarkOk) {
        if (ConfirmRemark(dialog, *g_remark)) EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL || id == kRemarkCancel) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    case kProjectClosed:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_SIZE: {
      // The text reaches down to the bottom; its left, top and width stay.
      HWND field = GetDlgItem(dialog, kRemarkField);
      RECT client{}, place{};
      GetClientRect(dialog, &client);
      GetWindowRect(field, &place);
      POINT topLeft{place.left, place.top};
      ScreenToClient(dialog, &topLeft);
      const int height = client.bottom - topLeft.y - 2 * GetSystemMetrics(SM_CYBORDER);
      if (height > 0) MoveWindow(field, topLeft.x, topLeft.y, place.right - place.left, height, TRUE);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int EditRemark(HWND owner, RemarkEditRequest* request) {
  if (!kvShell) return 0;
  RemarkSession session;
  RemarkSession* outer = g_remark;
  g_remark = &session;
  const INT_PTR result = DialogBoxParam(kvShell->GetResources(), "MVKEDITTEXT", owner ? owner : kvShell->GetFrame(),
                                        RemarkEditorProc, reinterpret_cast<LPARAM>(request));
  g_remark = outer;
  return result == IDOK ? IDOK : 0;
}

kvstring ReadAssemblyFileRemark(const kvstring& fileName) {
  std::ifstream in(platform::NativePath(fileName.ToUtf8()), std::ios::binary);
  if (!in) return kvstring();
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i + 2);
      i = end == std::string::npos ? n : end + 1;
    } else if (c == '"') {
      const std::size_t end = text.find('"', i + 1);
      const std::size_t stop = end == std::string::npos ? n : end;
      // The string counts when "=" stands before it and "remark" before the "=".
      std::size_t k = i;
      while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t' || text[k - 1] == '\r' || text[k - 1] == '\n')) --k;
      if (k > 0 && text[k - 1] == '=') {
        std::size_t w = k - 1;
        while (w > 0 && (text[w - 1] == ' ' || text[w - 1] == '\t' || text[w - 1] == '\r' || text[w - 1] == '\n')) --w;
        std::size_t start = w;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_')) --start;
        if (text.compare(start, w - start, "remark") == 0 && w - start == 6)
          return kvstring(text.substr(i + 1, stop - i - 1).c_str());
      }
      i = stop == n ? n : stop + 1;
    } else {
      ++i;
    }
  }
  return kvstring();
}
