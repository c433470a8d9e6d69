// Open and save file dialogs: the question goes to the hook, to nobody (headless: cancelled) or to a
// modal QFileDialog; the answer is then checked against the caller's flags and written back.
#include "platform/WinFileDialog.h"
#include "platform/Resources.h"

#include "kvcore/kvstring.h"
#include "platform/WinFiles.h"
#include "platform/internal/Controls.h"
#include "platform/internal/Core.h"

#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QIdentityProxyModel>
#include <QtCore/QEventLoop>
#include <QtCore/QLocale>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFileSystemModel>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxRefusals = 32;

thread_local DWORD t_lastError = 0;

std::mutex& HookMutex() {
  static auto* m = new std::mutex;
  return *m;
}

platform::FileDialogHook& HookLocked() {
  static auto* hook = new platform::FileDialogHook;
  return *hook;
}

// Program text (code page 1251) as the file system's name.
fs::path SystemPath(const std::string& name) {
  return fs::path(platform::NativePath(kvstring(name).ToUtf8()));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t FilePartOffset(const std::string& name) {
  const std::size_t at = name.find_last_of("/\\");
  return at == std::string::npos ? 0 : at + 1;
}

bool IsAbsolute(const std::string& name) {
  if (!name.empty() && IsSeparator(name.front())) return true;
  return name.size() >= 2 && name[1] == ':';
}

// The full name of an answer: relative names are taken in the initial folder (else the current one).
std::string Resolve(std::string name, const platform::FileDialogRequest& r) {
  if (!IsAbsolute(name)) {
    std::string folder = r.initialFolder;
    if (folder.empty()) {
      std::error_code ec;
      folder = kvstring::FromUtf8(fs::current_path(ec).string()).str();
    }
    if (!folder.empty()) name = folder + (IsSeparator(folder.back()) ? "" : "/") + name;
  }
  return name;
}

bool IsDialogFolder(const std::string& name) {
  std::error_code ec;
  return fs::is_directory(SystemPath(name), ec);
}

// The default extension added to a file part without one.
std::string WithExtension(std::string name, const platform::FileDialogRequest& r) {
  const std::size_t file = FilePartOffset(name);
  if (file < name.size() && name.find('.', file) == std::string::npos && !r.defaultExtension.empty()) {
    name += '.';
    name += r.defaultExtension;
  }
  return name;
}

// The dialog's own texts in the language of the resources (Russian unless English is chosen).
kvstring Say(const char* russian, const char* english) {
  return platform::ResourceLanguage() == "en" ? kvstring(english) : kvstring::FromUtf8(russian);
}

std::string Caption(const platform::FileDialogRequest& r) {
  if (!r.title.empty()) return r.title;
  return (r.save ? Say("Сохранить как", "Save as") : Say("Открыть", "Open")).str();
}

void Refuse(const platform::FileDialogRequest& r, const std::string& name, const kvstring& why) {
  const std::string text = name + "\n" + why.str();
  MessageBox(r.owner, text.c_str(), Caption(r).c_str(), MB_OK | MB_ICONWARNING);
}

// Whether the dialog lets this name go, asking or refusing as its flags say.
bool Acceptable(const std::string& name, const platform::FileDialogRequest& r) {
  const std::size_t file = FilePartOffset(name);
  if (file >= name.size()) return false;  // a folder, not a file: the dialog stays
  std::error_code ec;
  const fs::path path = SystemPath(name);
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return false;
  if (r.flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) {
      Refuse(r, name, Say("Путь не найден.\nПроверьте правильность пути.", "The path was not found.\nCheck the path."));
      return false;
    }
  }
  const bool exists = fs::exists(status);
  if ((r.flags & OFN_FILEMUSTEXIST) && !exists) {
    Refuse(r, name, Say("Файл не найден.\nПроверьте правильность имени файла.",
                        "The file was not found.\nCheck the file name."));
    return false;
  }
  if (r.save && (r.flags & OFN_OVERWRITEPROMPT) && exists) {
    const std::string text = name + Say(" уже существует.\nЗаменить его?", " already exists.\nReplace it?").str();
    // No is the default: a box nobody answers never replaces a file.
    if (MessageBox(r.owner, text.c_str(), Caption(r).c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
      return false;
  }
  return true;
}

// A file's size as the program's language writes it: bytes, or KB, MB, GB of 1024 with a decimal below 10.
QString SizeText(qint64 bytes) {
  const QLocale locale;
  UINT id = 1630;
  double value = static_cast<double>(bytes);
  while (value >= 1024.0 && id < 1633) {
    value /= 1024.0;
    ++id;
  }
  const QString number = id == 1630 ? locale.toString(bytes) : locale.toString(value, 'f', value < 10.0 ? 1 : 0);
  char pattern[64] = {};
  LoadString(platform::LoadResourceLibrary(platform::ResourceSet::Language), id, pattern, sizeof pattern);
  if (!pattern[0]) return locale.formattedDataSize(bytes);
  return platform::internal::FromCp1251(pattern).replace(QStringLiteral("@1"), number);
}

// The list's sizes and dates in the program's language (the file system model writes them in the
// system's): columns 1 (size) and 3 (date modified) of the file system model.
class FileListInProgramLanguage final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == 1 || index.column() == 3)) {
      if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
        const QFileInfo info = files->fileInfo(mapToSource(index));
        const QLocale locale;
        if (index.column() == 1) return info.isDir() ? QString() : SizeText(info.size());
        return locale.toString(info.lastModified(), QLocale::ShortFormat);
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// ---- the program's panel beside the file list (a template with a hook procedure)

constexpr const char* kFileDialogClass = "VeltoFileDialog";

struct FilePanel {
  QFileDialog* dialog = nullptr;
  HWND window = nullptr;  // the file dialog's own window, the panel's parent
  HWND panel = nullptr;
  OPENFILENAME* ofn = nullptr;
  std::string templateName;
  QString current;  // the file under the list's cursor, empty without one
  bool defaultExtensionSet = false;  // the panel gave the dialog a default extension
  std::string defaultExtension;
  QObject context;  // the dialog's signals reach the panel while this lives
};

LRESULT NotifyPanel(const FilePanel& p, UINT code);

// The file dialog that lets its panel refuse a file name the user confirms (CDN_FILEOK).
class PanelFileDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  FilePanel* panel = nullptr;

  void accept() override {
    const QStringList files = selectedFiles();
    if (panel && panel->panel && !files.isEmpty() && !QFileInfo(files.front()).isDir()) {
      LRESULT refused = 0;
      try {
        refused = NotifyPanel(*panel, CDN_FILEOK);
      } catch (...) {
        platform::internal::HoldException(std::current_exception());
        return;
      }
      if (refused) return;
    }
    QFileDialog::accept();
  }
};

// The panel whose dialog is being made: its procedure runs before its parent can name it.
thread_local FilePanel* t_makingPanel = nullptr;

FilePanel* PanelOfWindow(HWND window) {
  return window ? reinterpret_cast<FilePanel*>(GetWindowLongPtr(window, GWLP_USERDATA)) : nullptr;
}

FilePanel* PanelOfDialog(HWND panel) {
  if (FilePanel* p = PanelOfWindow(GetParent(panel))) return p;
  return t_makingPanel;
}

INT_PTR CALLBACK FilePanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  FilePanel* p = PanelOfDialog(panel);
  if (!p || !p->ofn || !p->ofn->lpfnHook) return FALSE;
  return static_cast<INT_PTR>(p->ofn->lpfnHook(panel, message, wParam, lParam));
}

LRESULT CALLBACK FileDialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  FilePanel* p = PanelOfWindow(hwnd);
  switch (message) {
    case CDM_GETFILEPATH: {
      if (!p || p->current.isEmpty()) return -1;
      QString path = p->current;
      const std::string text = platform::internal::ToCp1251(path);
      auto* buffer = reinterpret_cast<char*>(lParam);
      if (buffer && wParam > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
      }
      return static_cast<LRESULT>(text.size() + 1);
    }
    case CDM_SETDEFEXT:
      if (p) {
        const auto* extension = reinterpret_cast<const char*>(lParam);
        p->defaultExtension = extension ? extension : "";
        p->defaultExtensionSet = true;
      }
      return 0;
    case WM_CLOSE:
      if (p && p->dialog) p->dialog->reject();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

void RegisterFileDialogClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FileDialogWindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFileDialogClass;
    platform::internal::RegisterSystemClass(wc, nullptr);
  });
}

LRESULT NotifyPanel(const FilePanel& p, UINT code) {
  if (!p.panel || !IsWindow(p.panel)) return 0;
  OFNOTIFY n{};
  n.hdr.hwndFrom = p.window;
  n.hdr.code = code;
  n.lpOFN = p.ofn;
  return SendMessage(p.panel, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

bool WantsPanel(const OPENFILENAME* ofn) {
  return ofn && (ofn->Flags & OFN_ENABLEHOOK) && (ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpfnHook &&
         ofn->lpTemplateName && !IS_INTRESOURCE(ofn->lpTemplateName);
}

// Gives the dialog its window and the panel from the template beside the file list; false (and the
// dialog left as it was) when the template cannot be made.
bool AddPanel(FilePanel& p, OPENFILENAME* ofn, HWND owner, const std::string& caption,
              const QStringList& filters) {
  using namespace platform::internal;
  RegisterFileDialogClass();
  p.ofn = ofn;
  p.templateName = ofn->lpTemplateName;
  p.window = AttachWidget(p.dialog, kFileDialogClass, nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS, 0,
                          0, caption.c_str(), nullptr);
  if (!p.window) return false;
  SetWindowLongPtr(p.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&p));
  if (owner && IsWindow(owner)) SetWindowLongPtr(p.window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  // The file-name field is the dialog's first edit window, before those of the panel.
  if (auto* name = p.dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name && name->parentWidget() == p.dialog)
    AttachWidget(name, "Edit", p.window, WS_CHILD | WS_TABSTOP, 0, 0, ToCp1251(name->text()).c_str(), nullptr);
  FilePanel* before = t_makingPanel;
  t_makingPanel = &p;
  p.panel = CreatePageDialog(ofn->hInstance, ofn->lpTemplateName, p.window, FilePanelProc,
                             reinterpret_cast<LPARAM>(ofn));
  t_makingPanel = before;
  QWidget* panel = p.panel ? WidgetOf(p.panel) : nullptr;
  auto* grid = qobject_cast<QGridLayout*>(p.dialog->layout());
  if (!panel || !grid) return false;
  panel->setMinimumSize(panel->size());
  grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);
  QObject::connect(p.dialog, &QFileDialog::currentChanged, &p.context, [&p](const QString& path) {
    p.current = QFileInfo(path).isDir() ? QString() : path;
    try {
      NotifyPanel(p, CDN_SELCHANGE);
    } catch (...) {
      HoldException(std::current_exception());
    }
  });
  QObject::connect(p.dialog, &QFileDialog::filterSelected, &p.context, [&p, filters](const QString& filter) {
    const int index = static_cast<int>(filters.indexOf(filter)) + 1;
    if (index > 0) p.ofn->nFilterIndex = static_cast<DWORD>(index);
    try {
      NotifyPanel(p, CDN_TYPECHANGE);
    } catch (...) {
      HoldException(std::current_exception());
    }
  });
  NotifyPanel(p, CDN_INITDONE);
  return true;
}

// Runs the dialog modally; the first time a dialog with a panel is shown it goes to the modal dialog hook.
int RunDialog(QFileDialog& dialog, FilePanel* panel, bool first) {
  if (!panel) return dialog.exec();
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  if (first)
    if (platform::ModalDialogHook hook = platform::internal::CurrentModalDialogHook()) {
      platform::internal::WaitOnScreenForHook(panel->window);
      hook(panel->window, panel->templateName.c_str());
    }
  if (dialog.isVisible()) {
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
  }
  return dialog.result();
}

platform::FileDialogAnswer ShowQtDialog(const platform::FileDialogRequest& r, OPENFILENAME* ofn) {
  using namespace platform::internal;
  QWidget* parent = nullptr;
  if (r.owner)
    if (QWidget* w = WidgetOf(GetAncestor(r.owner, GA_ROOT))) parent = w;
  QString folder = FromCp1251(r.initialFolder.c_str());
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // With a panel the dialog's window owns it (DestroyWindow deletes it), otherwise this routine does.
  auto owned = std::make_unique<PanelFileDialog>(parent, FromCp1251(Caption(r).c_str()), folder);
  PanelFileDialog& dialog = *owned;
  dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode((r.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The overwrite question is asked afterwards with the program's own box.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setProxyModel(new FileListInProgramLanguage(&dialog));
  QStringList filters;
  for (const auto& [description, pattern] : r.filters) {
    QString patterns = FromCp1251(pattern.c_str());
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // A description that names its patterns already ("Project (*.vlr)") is shown as it is.
    const QString text = FromCp1251(description.c_str());
    filters << (text.contains(QLatin1Char('(')) ? text : text + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dialog.selectNameFilter(filters[r.filterIndex - 1]);
  }
  if (!r.initialName.empty()) {
    QString name = FromCp1251(r.initialName.c_str());
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    dialog.selectFile(name);
  }
  FilePanel panel;
  panel.dialog = &dialog;
  dialog.panel = &panel;
  struct CloseWindow {
    FilePanel& p;
    ~CloseWindow() {
      if (p.window && IsWindow(p.window)) {
        // The panel learns first that the dialog goes, while its hook and its parent can still be reached.
        if (p.panel && IsWindow(p.panel)) DestroyWindow(p.panel);
        SetWindowLongPtr(p.window, GWLP_USERDATA, 0);
        DestroyWindow(p.window);
      }
    }
  } closeWindow{panel};
  if (WantsPanel(ofn)) {
    // The dialog belongs to its window from the moment it has one.
    PanelFileDialog* raw = owned.release();
    if (!AddPanel(panel, ofn, r.owner, Caption(r), filters) && !panel.window) owned.reset(raw);
  }
  FilePanel* shown = panel.window ? &panel : nullptr;
  platform::FileDialogAnswer answer;
  for (bool first = true;; first = false) {
    const int result = RunDialog(dialog, shown, first);
    RethrowHeldException();
    const QStringList chosen = dialog.selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) return answer;
    const std::string utf8 = chosen.front().toUtf8().toStdString();
    const kvstring name = kvstring::FromUtf8(utf8);
    // The program's texts hold code page 1251: a name with other characters would name another file.
    if (name.ToUtf8() == utf8) {
      answer.name = name.str();
      break;
    }
    Refuse(r, name.str(),
           Say("Имя содержит знаки, которые программа не может сохранить.\nВыберите другое имя.",
               "The name holds characters the program cannot keep.\nChoose another name."));
  }
  answer.chosen = true;
  answer.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  answer.defaultExtensionSet = panel.defaultExtensionSet;
  answer.defaultExtension = panel.defaultExtension;
  return answer;
}

platform::FileDialogAnswer Ask(const platform::FileDialogRequest& r, OPENFILENAME* ofn) {
  platform::FileDialogHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = HookLocked();
  }
  if (hook) return hook(r);
  if (platform::IsHeadless()) return {};
  if (platform::internal::IsUiThread()) return ShowQtDialog(r, ofn);
  platform::FileDialogAnswer answer;
  if (!platform::internal::RunOnUiThread([&] { answer = ShowQtDialog(r, ofn); })) return {};
  return answer;
}

std::string DialogText(LPCSTR s) { return s ? std::string(s) : std::string(); }

BOOL Fail(DWORD error) {
  t_lastError = error;
  return FALSE;
}

BOOL Finish(OPENFILENAME* ofn, const std::string& name, int filterIndex) {
  if (name.size() + 1 > ofn->nMaxFile) {
    // The size needed, in the buffer's first two bytes, as far as they exist.
    const WORD needed = static_cast<WORD>(std::min<std::size_t>(name.size() + 1, 0xFFFF));
    if (ofn->nMaxFile >= 2) std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
    return Fail(FNERR_BUFFERTOOSMALL);
  }
  std::memcpy(ofn->lpstrFile, name.c_str(), name.size() + 1);
  const std::size_t file = FilePartOffset(name);
  const std::size_t dot = name.find_last_of('.');
  ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(file, 0xFFFF));
  ofn->nFileExtension =
      dot != std::string::npos && dot >= file ? static_cast<WORD>(std::min<std::size_t>(dot + 1, 0xFFFF)) : 0;
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
    const std::string title = name.substr(file);
    const std::size_t n = std::min<std::size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  if (filterIndex > 0) ofn->nFilterIndex = static_cast<DWORD>(filterIndex);
  return TRUE;
}

BOOL RunFileDialog(OPENFILENAME* ofn, bool save) {
  t_lastError = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAME)) return Fail(CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return Fail(CDERR_INITIALIZATION);

  platform::FileDialogRequest r;
  r.save = save;
  r.owner = ofn->hwndOwner;
  r.title = DialogText(ofn->lpstrTitle);
  r.initialFolder = DialogText(ofn->lpstrInitialDir);
  r.initialName.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  r.defaultExtension = DialogText(ofn->lpstrDefExt);
  r.filters = platform::ParseFileFilter(ofn->lpstrFilter);
  r.filterIndex = ofn->nFilterIndex == 0 ? 1 : static_cast<int>(ofn->nFilterIndex);
  r.flags = ofn->Flags;

  for (int attempt = 0; attempt <= kMaxRefusals; ++attempt) {
    r.attempt = attempt;
    const platform::FileDialogAnswer answer = Ask(r, ofn);
    if (!answer.chosen) return FALSE;
    if (answer.filterIndex > 0) r.filterIndex = answer.filterIndex;
    if (answer.defaultExtensionSet) {
      r.defaultExtension = answer.defaultExtension;
    } else if (answer.filterIndex > 0 && WantsPanel(ofn) && !r.defaultExtension.empty() &&
               answer.filterIndex <= static_cast<int>(r.filters.size())) {
      // A dialog with a panel whose panel gave no default extension (or was not there: a scripted answer)
      // takes that of the type chosen, when its pattern names one.
      const std::string& pattern = r.filters[static_cast<std::size_t>(answer.filterIndex - 1)].second;
      if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 && pattern.find_first_of("*?;", 2) == std::string::npos)
        r.defaultExtension = pattern.substr(2);
    }
    std::string name = Resolve(answer.name, r);
    // A folder is where the dialog goes next, not a choice.
    if (!IsDialogFolder(name)) {
      name = WithExtension(std::move(name), r);
      if (Acceptable(name, r)) return Finish(ofn, name, r.filterIndex);
    }
    r.initialName = answer.name;
  }
  return FALSE;
}

}  // namespace

namespace platform {

FileDialogHook SetFileDialogHook(FileDialogHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  FileDialogHook previous = std::move(HookLocked());
  HookLocked() = std::move(hook);
  return previous;
}

std::vector<std::pair<std::string, std::string>> ParseFileFilter(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  while (*filter) {
    std::string description(filter);
    filter += description.size() + 1;
    if (!*filter) break;
    std::string pattern(filter);
    filter += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

}  // namespace platform

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return RunFileDialog(ofn, false); }

BOOL GetSaveFileName(LPOPENFILENAME ofn) { return RunFileDialog(ofn, true); }

DWORD CommDlgExtendedError() { return t_lastError; }
