#include "tests/texted/TextedFixture.h"

#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/AssemblyLeast.h"
#include "model/Variables.h"
#include "platform/WinRichEdit.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "texted/Notepad.h"
#include "texted/FormulaEdit.h"

#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace velto::test {

TextedProject::TextedProject(const std::string& example, bool open) {
  const char* source = std::getenv("VELTO_SOURCE_DIR");
  const fs::path from = fs::path(source ? source : ".") / "examples" / example;
  std::random_device rd;
  folder_ = fs::temp_directory_path() / ("velto-texted-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(folder_);
  file_ = folder_ / example;
  fs::copy_file(from, file_, fs::copy_options::overwrite_existing);
  program_ = std::make_unique<RunningProgram>(SW_HIDE);
  if (!open) return;
  manager_ = CreateProjectManager();
  EXPECT_NE(manager_, nullptr);
  if (manager_) {
    EXPECT_TRUE(manager_->Open(kvstring::FromUtf8(file_.string()), true, false));
  }
}

TextedProject::~TextedProject() {
  program_.reset();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

double TextedProject::Scalar(const char* name) const {
  project* p = manager_ ? manager_->GetProject() : nullptr;
  mvkPassport* o = p && p->GetRoot() ? p->GetRoot()->FindChild(kvstring(name)) : nullptr;
  auto* v = dynamic_cast<mvkBaseVariable*>(o);
  double value = std::numeric_limits<double>::quiet_NaN();
  if (v) v->CalcValueDirect(&value);
  return value;
}

std::string TextedProject::Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
void SendKey(HWND control, int key, const QString& text) {
  QWidget* w = platform::internal::WidgetOf(control);
  ASSERT_NE(w, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(w, &release);
  PumpMessages();
}
}  // namespace

void TypeKeys(HWND control, const std::string& text) {
  for (char c : text) {
    int key = 0;
    if (c >= 'a' && c <= 'z') key = Qt::Key_A + (c - 'a');
    else if (c >= 'A' && c <= 'Z') key = Qt::Key_A + (c - 'A');
    else if (c >= '0' && c <= '9') key = Qt::Key_0 + (c - '0');
    else if (c == '.') key = Qt::Key_Period;
    else if (c == '=') key = Qt::Key_Equal;
    else if (c == ' ') key = Qt::Key_Space;
    else if (c == ';') key = Qt::Key_Semicolon;
    else if (c == '[') key = Qt::Key_BracketLeft;
    else if (c == ']') key = Qt::Key_BracketRight;
    else if (c == '/') key = Qt::Key_Slash;
    else if (c == '\n') key = Qt::Key_Return;
    else key = Qt::Key_unknown;
    SendKey(control, key, c == '\n' ? QString("\r") : QString(QChar(c)));
  }
}

void PressKey(HWND control, int qtKey) { SendKey(control, qtKey, QString()); }

void ReplaceWholeText(HWND control, const std::string& text) {
  QWidget* w = platform::internal::WidgetOf(control);
  ASSERT_NE(w, nullptr);
  if (text.empty()) {
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
  } else {
    PasteWholeText(control, text);
  }
  QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
  PumpMessages();
}

bool FindInEditor(const std::string& text) {
  HWND editor = kvNotepad::GetWindow();
  if (!editor) return false;
  if (!ClickToolbarButton(GetDlgItem(editor, 300), 407)) return false;
  if (!WaitFor([] { return kvNotepad::GetFindDialog() && IsWindowVisible(kvNotepad::GetFindDialog()); })) return false;
  HWND dialog = kvNotepad::GetFindDialog();
  TypeIntoField(GetDlgItem(dialog, 1152), text);
  TickByClick(dialog, 1041, true);
  PressControl(dialog, IDOK);
  PressControl(dialog, IDCANCEL);
  CHARRANGE r{0, 0};
  SendMessage(kvNotepad::GetControl(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  std::vector<char> selected(static_cast<std::size_t>(std::max(r.cpMax - r.cpMin, 0)) + 1, '\0');
  TEXTRANGE range{r, selected.data()};
  SendMessage(kvNotepad::GetControl(), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  return kvNotepad::GetFindDialog() == nullptr && std::string(selected.data()) == text;
}

void CaretToSelectionEnd(HWND control) {
  QTest::keyClick(platform::internal::WidgetOf(control), Qt::Key_Right);
  PumpMessages();
}

std::string ControlText(HWND control) { return GetEditText(control).c_str(); }

void CaretPlace(HWND control, int* line, int* column) {
  CHARRANGE r{0, 0};
  SendMessage(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  *line = static_cast<int>(SendMessage(control, EM_EXLINEFROMCHAR, 0, r.cpMax));
  *column = r.cpMax - static_cast<int>(SendMessage(control, EM_LINEINDEX, static_cast<WPARAM>(*line), 0));
}

}  // namespace velto::test
