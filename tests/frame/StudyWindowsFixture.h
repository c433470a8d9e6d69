// The running program for the tests of the analysis tasks' windows: projects opened and saved through
// the frame's own commands, file dialogs answered from a list of names, modal dialogs handed to the test,
// message boxes recorded.
#pragma once

#include "Interface/InterfaceMain.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "kit/Menus.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "kernel/KernelState.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "shell/OutputWindow.h"
#include "shell/VeltoDoc.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velto::test {

class StudyWindowsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("");
    program_ = std::make_unique<velto::test::RunningProgram>();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(IDYES);
    platform::SetFileDialogHook([this](const platform::FileDialogRequest&) {
      platform::FileDialogAnswer a;
      if (!names_.empty()) {
        a.chosen = true;
        a.name = names_.front();
        a.filterIndex = 1;
        names_.erase(names_.begin());
      }
      return a;
    });
    SetModalQtDialogHook([this](QDialog& dialog) {
      dialogs_.push_back(dialog.objectName().toStdString());
      if (onDialog_) onDialog_(dialog);
    });
  }
  void TearDown() override {
    SetModalQtDialogHook(nullptr);
    platform::SetFileDialogHook(nullptr);
    CloseAll();
    boxes_.reset();
    program_.reset();
    IsStopRequested(true);
  }

  // Chooses the command's item with a click on the frame's menus (a task's run among the Calculation
  // menu's items).
  static void Command(UINT id) {
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(id), velto::test::MenuChoice::kChosen) << "the item of command " << id;
  }
  manager* Open(const std::string& text, const char* name = "study.vlr") {
    velto::test::WriteFile(dir_.path() / name, text);
    names_ = {(dir_.path() / name).string()};
    Command(1101);
    return GetCurrentManager();
  }
  std::string SaveAs(const char* name) {
    names_ = {(dir_.path() / name).string()};
    Command(1105);
    return velto::test::ReadFile(dir_.path() / name);
  }
  void CloseAll() {
    while (kvShell && !kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(false);
      m->Close(false);
      DestroyProjectManager(m);
    }
  }
  mvkPassport* Object(const char* name) { return GetCurrentManager()->GetRoot()->FindChild(kvstring(name)); }
  // The command's Edit with `act` on the open editor of type D; the editor's answer.
  template <class D, class C>
  bool EditWith(C* command, const std::function<void(D&)>& act) {
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      auto* editor = dynamic_cast<D*>(&dialog);
      if (!editor) return;
      acted = true;
      act(*editor);
    };
    const bool accepted = command->Edit();
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
    return accepted;
  }
  // The boxes shown since the last call, as UTF-8 texts.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> out;
    for (const auto& b : boxes_->boxes) out.push_back(b.text.ToUtf8());
    boxes_->boxes.clear();
    return out;
  }
  // The id of the calculation menu's item that runs the named command.
  static UINT MenuCommand(const char* name) {
    HMENU bar = kvShell->GetFrameMenu();
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
      HMENU popup = GetSubMenu(bar, i);
      if (!popup) continue;
      SendMessage(kvShell->GetFrame(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
      for (int j = 0; j < GetMenuItemCount(popup); ++j) {
        const UINT id = GetMenuItemID(popup, j);
        if (id < 40001 || GetSubMenu(popup, j)) continue;
        kvstring text;
        if (kvMenuItem* item = kvMenuItem::Find(platform::GetMenuItemData(popup, static_cast<UINT>(j), MF_BYPOSITION)))
          text = item->GetText();
        if (text.ToUtf8() == name) return id;
      }
    }
    return 0;
  }
  // The lines of the output window (with those a run thread wrote that wait for the window's thread).
  static std::string OutputText() {
    std::string text;
    OutputWindow* o = GetOutputWindow();
    if (o) o->MovePendingLines();
    for (int i = 0; o && o->GetListBox() && i < SendMessage(o->GetListBox(), LB_GETCOUNT, 0, 0); ++i) {
      char line[2048] = {};
      SendMessage(o->GetListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      text += kvstring(line).ToUtf8() + "\n";
    }
    return text;
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::unique_ptr<velto::test::BoxRecorder> boxes_;
  std::vector<std::string> names_;
  std::vector<std::string> dialogs_;
  std::function<void(QDialog&)> onDialog_;
};

}  // namespace velto::test
