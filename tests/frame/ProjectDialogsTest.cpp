// The project's settings dialogs as a user reaches them from the Project menu, on the pendulum.
// Units (1407): a named system chosen, units changed one by one into a named system and into the user
// system, a unit of another dimension refused, Cancel; what OK leaves is checked on the saved project text
// and on the units the program shows lengths in. Ground body (1406): a body picked in the tree becomes the
// ground exactly as "set ground" in the text makes it; the ground in force chosen again changes nothing.
#include "Interface/InterfaceMain.h"
#include "Interface/UnitsDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "files/TextForm.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeItemClicks.h"

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ProjectDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(IDOK);
    SetModalQtDialogHook([this](QDialog& dialog) {
      opened_.push_back(dialog.objectName().toStdString());
      if (auto* d = dynamic_cast<velto::iface::dlgUnits*>(&dialog); d && act_) act_(*d);
      if (dialog.isVisible()) dialog.reject();
    });
    fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->Open(kvstring((dir_ / "pendulum.vlr").string().c_str()), true, false));
    before_ = WriteProjectTextToString();
  }
  void TearDown() override {
    SetModalQtDialogHook(nullptr);
    platform::SetModalDialogHook(nullptr);
    if (m_) {
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    SelectUnitSystem("SI");
    while (saUnitSystem* user = FindUnitSystem(kvstring(kUserUnitSystemName))) {
      GetUnitSystems().RemoveItem(user);
      delete user;
    }
    boxes_.reset();
    program_.reset();
  }
  // The units dialog chosen from the frame's menus, handed to `act`.
  void Run(std::function<void(velto::iface::dlgUnits&)> act) {
    act_ = std::move(act);
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1407), velto::test::MenuChoice::kChosen) << "the units' menu item";
    act_ = nullptr;
  }
  // The ground body's dialog (the template "SETGROUND") chosen from the frame's menus, handed to `act`
  // once it is shown; a failed check inside ends it.
  void RunGround(std::function<void(HWND)> act) {
    bool opened = false;
    platform::SetModalDialogHook([&](HWND dialog, const char* name) {
      if (std::string(name) != "SETGROUND") return;
      opened = true;
      act(dialog);
      if (::testing::Test::HasFailure() && IsWindow(dialog)) EndDialog(dialog, 0);
    });
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1406), velto::test::MenuChoice::kChosen) << "the ground body's menu item";
    platform::SetModalDialogHook(nullptr);
    EXPECT_TRUE(opened) << "the ground body's dialog";
  }
  // A click on the body's item in the dialog's tree.
  void Pick(HWND dialog, const char* name) {
    HWND tree = GetDlgItem(dialog, 100);
    HTREEITEM item = TreeView::FindObjectItem(tree, m_->GetRoot()->FindChild(kvstring(name)), true);
    ASSERT_NE(item, nullptr) << name << " in the tree";
    velto::test::ClickTreeItem(tree, item);
    velto::test::PumpMessages();
  }
  // The body the one-row list shows ("" for none).
  static std::string Choice(HWND dialog) {
    mvkPassport* shown = ListView::ObjectAt(GetDlgItem(dialog, 101), 0);
    return shown ? shown->GetName().str() : std::string();
  }
  static void Choose(QComboBox* combo, const char* text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
  }
  static void Type(velto::iface::dlgUnits& d, int i, const char* text) {
    d.Combo(i)->setEditText(text);
    d.OnUnitChanged(i, true);
  }
  static void Ok(velto::iface::dlgUnits& d) {
    if (d.Apply()) d.accept();
  }
  std::string CurrentName() const {
    const saUnitSystem* u = GetCurrentUnitNames();
    return u ? u->GetName().str() : std::string();
  }
  // The units a length is shown in.
  static std::string LengthUnits() { return saUnits(kvstring("m")).GetUnitsText().str(); }
  int UserSystems() const {
    int n = 0;
    for (ListNode* node = GetUnitSystems().GetHeadNode(); node; node = node->next)
      n += static_cast<saUnitSystem*>(node->item)->GetName() == kUserUnitSystemName;
    return n;
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::unique_ptr<velto::test::BoxRecorder> boxes_;
  std::function<void(velto::iface::dlgUnits&)> act_;
  std::vector<std::string> opened_;
  manager* m_ = nullptr;
  std::string before_;
};

TEST_F(ProjectDialogs, ANamedSystemChosenBecomesTheProjectsAndIsSaved) {
  Run([&](velto::iface::dlgUnits& d) {
    EXPECT_EQ(d.Combo(0)->currentText().toStdString(), "SI");
    EXPECT_EQ(d.Combo(1)->currentText().toStdString(), "m");
    Choose(d.Combo(0), "CGS");
    EXPECT_EQ(d.Combo(1)->currentText().toStdString(), "cm");
    EXPECT_EQ(d.Combo(5)->currentText().toStdString(), "din");
    Ok(d);
  });
  ASSERT_EQ(opened_, std::vector<std::string>{"SETUNITSDLG"});
  EXPECT_EQ(CurrentName(), "CGS");
  EXPECT_EQ(m_->GetRoot()->GetUnitNames().GetName().str(), "CGS");
  EXPECT_TRUE(m_->IsModified());
  const std::string text = WriteProjectTextToString();
  EXPECT_NE(text.find("set units = CGS"), std::string::npos);
  EXPECT_NE(LengthUnits().find("cm"), std::string::npos) << LengthUnits();
}

TEST_F(ProjectDialogs, UnitsChangedOneByOneFindANamedSystemOrMakeTheUserSystem) {
  // Units that equal a named system show its name again; Cancel stores nothing.
  Run([&](velto::iface::dlgUnits& d) {
    Type(d, 1, "mm");
    EXPECT_EQ(d.Combo(0)->currentText().toStdString(), "user");
    Type(d, 1, "m");
    EXPECT_EQ(d.Combo(0)->currentText().toStdString(), "SI");
    d.Cancel();
  });
  EXPECT_EQ(UserSystems(), 0);
  EXPECT_EQ(CurrentName(), "SI");
  // One unit no system has: the user system, stored at OK and written unit by unit.
  Run([&](velto::iface::dlgUnits& d) {
    Type(d, 1, "mm");
    EXPECT_EQ(d.Combo(0)->currentText().toStdString(), "user");
    Ok(d);
  });
  EXPECT_EQ(CurrentName(), "user");
  EXPECT_EQ(UserSystems(), 1);
  std::string text = WriteProjectTextToString();
  EXPECT_NE(text.find("set length = mm"), std::string::npos);
  EXPECT_NE(LengthUnits().find("mm"), std::string::npos) << LengthUnits();
  // A second user system replaces the first; a named system chosen afterwards leaves it alone.
  Run([&](velto::iface::dlgUnits& d) {
    Type(d, 2, "g");
    Ok(d);
  });
  ASSERT_EQ(UserSystems(), 1);
  EXPECT_EQ((*FindUnitSystem(kvstring("user")))[2].str(), "g");
  Run([&](velto::iface::dlgUnits& d) {
    Choose(d.Combo(0), "US");
    Ok(d);
  });
  EXPECT_EQ(CurrentName(), "US");
  ASSERT_EQ(UserSystems(), 1);
  EXPECT_EQ((*FindUnitSystem(kvstring("user")))[1].str(), "mm");
  int us = 0;
  for (ListNode* node = GetUnitSystems().GetHeadNode(); node; node = node->next)
    us += static_cast<saUnitSystem*>(node->item)->GetName() == kvstring("US");
  EXPECT_EQ(us, 1) << "a named system is listed once";
}

TEST_F(ProjectDialogs, AUnitOfAnotherDimensionIsRefusedAndCancelChangesNothing) {
  Run([&](velto::iface::dlgUnits& d) {
    Type(d, 1, "kg");
    EXPECT_TRUE(d.HasRejectedEntry());
    EXPECT_EQ(d.WorkingCopy()[1].str(), "m") << "a refused unit is not taken";
    d.OnUnitFocused(1);  // back in the field: the refusal is shown
    EXPECT_FALSE(d.Apply()) << "OK stays while a unit is refused";
    EXPECT_TRUE(d.isVisible() || !d.result());
    Type(d, 3, "ms");
    Choose(d.Combo(0), "CGS");
    d.Cancel();
  });
  ASSERT_GE(boxes_->boxes.size(), 2u);
  EXPECT_NE(boxes_->boxes[0].text.str().find("kg"), std::string::npos);
  EXPECT_EQ(CurrentName(), "SI");
  EXPECT_FALSE(m_->IsModified());
  EXPECT_EQ(WriteProjectTextToString(), before_);
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << "the refusals are dropped with the dialog";
  // OK without a change: nothing modified.
  Run([&](velto::iface::dlgUnits& d) { Ok(d); });
  EXPECT_FALSE(m_->IsModified());
  EXPECT_EQ(WriteProjectTextToString(), before_);
}

TEST(UnitTexts, ADimensionIsCheckedAgainstTheQuantitysUnits) {
  struct Case {
    const char* text;
    int quantity;
    bool fits;
  } const cases[] = {{"mm", 1, true},     {"in", 1, true},       {"kg", 1, false},    {"kgf s2 / m", 2, true},
                     {"N m", 6, true},    {"kN", 6, false},      {"din / cm2", 7, true}, {"1 / s", 9, true},
                     {"rad", 4, true},    {"m / s", 3, false},   {"zz", 1, false},    {"kg m / s2", 5, true}};
  velto::test::EnsureApplication();
  for (const Case& c : cases) {
    GetInfoDesk()->SetTop(0);
    EXPECT_EQ(velto::iface::CheckUnitText(kvstring(c.text), c.quantity), c.fits) << c.text << " as " << c.quantity;
    EXPECT_EQ(GetInfoDesk()->GetCount() > 0, !c.fits) << c.text;
  }
  GetInfoDesk()->SetTop(0);
}

TEST_F(ProjectDialogs, AGroundBodyPickedInTheTreeIsSavedAsTheTextSetsIt) {
  // The ground in force chosen again: nothing changes.
  RunGround([&](HWND d) {
    EXPECT_EQ(Choice(d), "base") << "the ground in force is shown";
    Pick(d, "base");
    velto::test::PressControl(d, 506);
  });
  EXPECT_FALSE(m_->IsModified());
  EXPECT_EQ(WriteProjectTextToString(), before_);
  // Cancel after a pick changes nothing either.
  RunGround([&](HWND d) {
    Pick(d, "bob");
    EXPECT_EQ(Choice(d), "bob");
    velto::test::PressControl(d, 507);
  });
  EXPECT_EQ(WriteProjectTextToString(), before_);
  RunGround([&](HWND d) {
    Pick(d, "bob");
    EXPECT_EQ(Choice(d), "bob");
    velto::test::PressControl(d, 506);
  });
  EXPECT_TRUE(m_->IsModified());
  const std::string edited = WriteProjectTextToString();
  // The same change typed into the text.
  std::string text = velto::test::ReadFile(dir_ / "pendulum.vlr");
  const std::size_t at = text.find("set ground = base;");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 18, "set ground = bob;");
  m_->Close(false);
  DestroyProjectManager(m_);
  std::ofstream(dir_ / "typed.vlr", std::ios::binary) << text;
  m_ = CreateProjectManager();
  ASSERT_TRUE(m_->Open(kvstring((dir_ / "typed.vlr").string().c_str()), true, false));
  EXPECT_EQ(edited, WriteProjectTextToString());
  EXPECT_NE(edited.find("set ground = bob;"), std::string::npos);
}

int g_groundChanges = 0;
LRESULT GroundRecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == velto::broadcast::kObjectChanged) ++g_groundChanges;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The ground in force chosen again announces nothing (no object-changed broadcast, the project not
// modified), a new one does; while the project is busy in research the dialog only shows the ground in
// force: a pick is not taken and OK changes nothing.
TEST_F(ProjectDialogs, TheGroundInForceAgainAnnouncesNothingAndABusyProjectOnlyShowsIt) {
  WNDCLASS wc{};
  wc.lpfnWndProc = GroundRecorderProc;
  wc.lpszClassName = "GroundRecorder";
  RegisterClass(&wc);
  HWND recorder = CreateWindowEx(0, "GroundRecorder", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(recorder, nullptr);
  kvShell->AddOwnWindow(recorder, kvstring("groundRecorder"));
  g_groundChanges = 0;
  RunGround([&](HWND d) {
    Pick(d, "base");
    velto::test::TypeInDialog(d, Qt::Key_Return);
  });
  EXPECT_EQ(g_groundChanges, 0);
  EXPECT_FALSE(m_->IsModified());

  ASSERT_TRUE(m_->BeginResearch());
  RunGround([&](HWND d) {
    EXPECT_EQ(Choice(d), "base");
    Pick(d, "bob");
    EXPECT_EQ(Choice(d), "base") << "a busy project takes no pick";
    velto::test::PressControl(d, 506);
  });
  EXPECT_EQ(m_->GetProject()->GetGround()->GetName().str(), "base");
  EXPECT_EQ(g_groundChanges, 0);
  m_->EndResearch(false);
  velto::test::PumpMessages();
  ASSERT_FALSE(m_->IsProjectBusy());

  RunGround([&](HWND d) {
    Pick(d, "bob");
    velto::test::PressControl(d, 506);
  });
  EXPECT_GE(g_groundChanges, 1) << "a new ground is announced";
  EXPECT_EQ(m_->GetProject()->GetGround()->GetName().str(), "bob");
  DestroyWindow(recorder);
  UnregisterClass("GroundRecorder", nullptr);
}

// The ground body's template in each language: its caption and Cancel in the language's words; a body
// picked in the tree and OK, by clicks, make it the ground.
TEST(GroundBodyDialog, TheTemplateSpeaksEachLanguageAndAClickedBodyBecomesTheGround) {
  const struct {
    const char* language;
    const char* caption;
    const char* cancel;
  } cases[] = {{"english", "Ground body", "Cancel"}, {"russian", "Инерциальное звено", "Отмена"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    velto::test::EnsureApplication();
    velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") +
                               c.language + "\"\n");
    velto::test::RunningProgram program;
    velto::test::BoxRecorder boxes(IDOK);
    velto::test::TempDir dir;
    fs::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir.path() / "pendulum.vlr");
    manager* m = CreateProjectManager();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Open(kvstring((dir.path() / "pendulum.vlr").string().c_str()), true, false));
    std::string caption, cancel;
    platform::SetModalDialogHook([&](HWND d, const char* name) {
      if (std::string(name) != "SETGROUND") return;
      const auto text = [](HWND w) {
        const auto record = platform::internal::FindWindowRecord(w);
        QWidget* widget = record ? record->widget.data() : nullptr;
        if (!widget) return std::string();
        auto* button = qobject_cast<QAbstractButton*>(widget);
        return (button ? button->text() : widget->windowTitle()).toStdString();
      };
      caption = text(d);
      cancel = text(GetDlgItem(d, 507));
      HWND tree = GetDlgItem(d, 100);
      HTREEITEM bob = TreeView::FindObjectItem(tree, m->GetRoot()->FindChild(kvstring("bob")), true);
      if (!bob) {
        EndDialog(d, 0);
        return;
      }
      velto::test::ClickTreeItem(tree, bob);
      velto::test::PumpMessages();
      velto::test::PressControl(d, 506);
    });
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1406), velto::test::MenuChoice::kChosen);
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(cancel, c.cancel);
    ASSERT_NE(m->GetProject()->GetGround(), nullptr);
    EXPECT_EQ(m->GetProject()->GetGround()->GetName().str(), "bob");
    m->Close(false);
    DestroyProjectManager(m);
  }
}

}  // namespace
