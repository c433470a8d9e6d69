// The object-picking dialogs in the running program, over a project with a body, a scalar constant, a
// sensor, a value computed from the sensor, two functions and a sub-assembly read from a file of its own:
// the filter kinds, the tree-to-list dialog (double clicks, the add and delete buttons, OK), the search
// of an object's item, the one-object choice and the name-writing choice over an edit field.
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "kit/ObjectTrees.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinRichEdit.h"
#include "platform/WinTreeView.h"
#include "platform/internal/QtBridge.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TreeItemClicks.h"
#include "tests/support/TestSupport.h"
#include "texted/ObjectChoiceDialogs.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class ObjectChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<velto::test::RunningProgram>();
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    GetInfoDesk()->SetTop(0);
    std::ofstream(dir_ / "part.vlr") << "point q0=point( 0 [m], 0 [m], 0 [m] );\n"
                                        "point q1=point( 1 [m], 0 [m], 0 [m] );\n"
                                        "vector ey=vector( 0, 1, 0 );\n"
                                        "sensor ps=displacement( q0, q1, ey );\n"
                                        "scalar pc=3;\n"
                                        "scalar pv=ps+1 [m];\n"
                                        "body pb=body(  );\n"
                                        "set publicType = ALL;\n";
    std::ofstream(dir_ / "model.vlr") << "scalar k=2;\n"
                                         "vector ex=vector( 1, 0, 0 );\n"
                                         "body b1=body(  );\n"
                                         "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
                                         "point p1=point( k*1 [m], 0 [m], 0 [m] );\n"
                                         "node n=nodePoint( p0 );\n"
                                         "sensor s=displacement( p0, p1, ex );\n"
                                         "scalar v=s*2;\n"
                                         "function three(x [m], y [m], z [m]) = #x;\n"
                                         "function push() = 10 [N];\n"
                                         "assembly part=assembly( \"part.vlr\", n );\n";
    manager_ = CreateProjectManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(manager_->Open(kvstring((dir_ / "model.vlr").string()), true, false));
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    velto::SetErrorBoxHandler(nullptr);
    if (manager_) {
      manager_->Close(false);
      DestroyProjectManager(manager_);
    }
    GetInfoDesk()->SetTop(0);
    program_.reset();
  }

  assembly* Root() { return manager_->GetProject()->GetRoot(); }
  mvkPassport* Object(const char* dotted) { return Root()->FindChild(kvstring(dotted)); }

  // Runs the dialog of the template with `act` right after it opened.
  void OnOpen(std::function<void(HWND)> act) {
    // A failed check inside leaves no dialog waiting.
    platform::SetModalDialogHook([act = std::move(act)](HWND dialog, const char*) {
      act(dialog);
      if (::testing::Test::HasFailure() && IsWindow(dialog)) EndDialog(dialog, 0);
    });
  }

  static std::vector<std::string> ListTexts(HWND list) {
    std::vector<std::string> texts;
    const int n = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buffer[128] = {};
      LVITEM it{};
      it.mask = LVIF_TEXT;
      it.iItem = i;
      it.pszText = buffer;
      it.cchTextMax = sizeof buffer;
      SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
      texts.emplace_back(buffer);
    }
    return texts;
  }
  // Every item of the tree, depth first, with whether it is open.
  static void Walk(HWND tree, HTREEITEM from, std::vector<std::pair<mvkPassport*, bool>>* out) {
    for (HTREEITEM item = from; item;
         item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      TVITEM it{};
      it.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
      it.hItem = item;
      it.stateMask = TVIS_EXPANDED;
      SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
      out->push_back({reinterpret_cast<mvkPassport*>(it.lParam), (it.state & TVIS_EXPANDED) != 0});
      Walk(tree, reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))), out);
    }
  }
  static std::vector<std::pair<mvkPassport*, bool>> Items(HWND tree) {
    std::vector<std::pair<mvkPassport*, bool>> all;
    Walk(tree, reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), &all);
    return all;
  }
  static void ClickItem(HWND tree, HTREEITEM item, bool twice = false) { velto::test::ClickTreeItem(tree, item, twice); }

  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* manager_ = nullptr;
  velto::test::TempDir dir_;
};

TEST_F(ObjectChoice, FilterKindsAdmitWhatTheirTableSays) {
  mvkPassport* part = Object("part");
  mvkPassport* body = Object("b1");
  mvkPassport* constant = Object("k");
  mvkPassport* sensor = Object("s");
  mvkPassport* changing = Object("v");
  ASSERT_TRUE(part && body && constant && sensor && changing);
  ASSERT_EQ(part->GetType(false), 102);
  ASSERT_EQ(sensor->GetType(false), 115);
  ASSERT_TRUE(constant->IsConstant());
  ASSERT_FALSE(changing->IsConstant());
  struct Row {
    int kind;
    bool part, body, constant, sensor, changing;
  } rows[] = {
      {0, true, true, true, true, true},
      {8, false, true, true, true, true},
      {16, false, false, false, true, true},
      {112, false, true, false, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(TreeView::PassesFilterKind(part, r.kind), r.part) << r.kind;
    EXPECT_EQ(TreeView::PassesFilterKind(body, r.kind), r.body) << r.kind;
    EXPECT_EQ(TreeView::PassesFilterKind(constant, r.kind), r.constant) << r.kind;
    EXPECT_EQ(TreeView::PassesFilterKind(sensor, r.kind), r.sensor) << r.kind;
    EXPECT_EQ(TreeView::PassesFilterKind(changing, r.kind), r.changing) << r.kind;
  }
  EXPECT_FALSE(TreeView::PassesFilterKind(nullptr, 0));
}

// The object manager's choice: double clicks move objects into the list once, a branch's double click
// (a body, which holds objects of its own) only opens it, the list keeps the user's order, Delete takes the selected ones, OK hands them over.
TEST_F(ObjectChoice, TheTreeToListDialogGathersObjectsOnceEachInTheUsersOrder) {
  saList<mvkPassport> chosen;
  kvstring name("first");
  bool secondRefused = false, branchAddsNothing = false;
  std::vector<std::string> afterClicks, afterDelete;
  OnOpen([&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, 103), list = GetDlgItem(dialog, 104);
    char title[64] = {};
    GetDlgItemText(dialog, 102, title, sizeof title);
    EXPECT_STREQ(title, "first");
    HTREEITEM body = TreeView::FindObjectItem(tree, Object("b1"), true);
    HTREEITEM sensor = TreeView::FindObjectItem(tree, Object("s"), true);
    HTREEITEM constant = TreeView::FindObjectItem(tree, Object("k"), true);
    HTREEITEM changing = TreeView::FindObjectItem(tree, Object("part.pv"), true);
    ASSERT_TRUE(body && sensor && constant && changing);
    ClickItem(tree, sensor, true);
    ClickItem(tree, constant, true);
    ClickItem(tree, constant, true);
    ClickItem(tree, changing, true);
    // The same object again: refused.
    secondRefused = !TreeView::AddSelectedToList(tree, list, 8);
    ClickItem(tree, body, true);  // a body holds objects of its own: a branch, which only opens
    // The root assembly has children: nothing added, and true.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    branchAddsNothing = TreeView::AddSelectedToList(tree, list, 8);
    afterClicks = ListTexts(list);
    LVITEM select{};
    select.state = LVIS_SELECTED;
    select.stateMask = LVIS_SELECTED;
    SendMessage(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
    velto::test::PressControl(dialog, 106);
    afterDelete = ListTexts(list);
    SetDlgItemText(dialog, 102, "board of two");
    velto::test::PressControl(dialog, 506);
  });
  EXPECT_TRUE(ChooseObjectManagerObjects(chosen, name));
  EXPECT_EQ(afterClicks, (std::vector<std::string>{"s", "k", "part.pv"}));
  EXPECT_TRUE(secondRefused);
  EXPECT_TRUE(branchAddsNothing);
  EXPECT_EQ(afterDelete, (std::vector<std::string>{"s", "part.pv"}));
  ASSERT_EQ(chosen.GetCount(), 2);
  chosen.Rewind(1);
  EXPECT_EQ(chosen.Next(), Object("s"));
  EXPECT_EQ(chosen.Next(), Object("part.pv"));
  EXPECT_EQ(name, kvstring("board of two"));
}

TEST_F(ObjectChoice, OkWithAnEmptyListGivesOkAndAnEmptyListCancelLeavesTheListAlone) {
  saList<mvkPassport> chosen;
  chosen.AppendAtEnd(Object("k"));
  kvstring name;
  OnOpen([&](HWND dialog) { velto::test::PressControl(dialog, 506); });
  EXPECT_TRUE(ChooseObjectManagerObjects(chosen, name));
  EXPECT_EQ(chosen.GetCount(), 0);
  chosen.AppendAtEnd(Object("k"));
  OnOpen([&](HWND dialog) {
    TreeView::AddSelectedTreeToList(GetDlgItem(dialog, 103), GetDlgItem(dialog, 104), 8, false, true);
    velto::test::PressControl(dialog, 507);
  });
  EXPECT_FALSE(ChooseObjectManagerObjects(chosen, name));
  EXPECT_EQ(chosen.GetCount(), 1);
}

// Under filter kind 16 (sensors and changing values) the add button on the sub-assembly brings each of
// its admitted values once, however often it is pressed; with everything selected Delete empties the
// list; the search for an object the tree does not show finds nothing and leaves no branch open.
TEST_F(ObjectChoice, TheAddButtonBringsABranchAndTheSearchForAnAbsentObjectLeavesTheTreeAsItWas) {
  TreeListDialogSetup setup;
  setup.filterKind = 16;
  SetTreeListDialogSetup(setup);
  TreeListDialogName() = "";
  std::vector<std::string> added;
  std::vector<std::pair<mvkPassport*, bool>> before, after;
  HTREEITEM missing = reinterpret_cast<HTREEITEM>(1);
  int leftAfterDelete = -1;
  OnOpen([&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, 103), list = GetDlgItem(dialog, 104);
    before = Items(tree);
    missing = TreeView::FindObjectItem(tree, Object("b1"), true);  // a body: not offered under kind 16
    after = Items(tree);
    HTREEITEM part = TreeView::FindObjectItem(tree, Object("part"), true);
    ASSERT_NE(part, nullptr);
    ClickItem(tree, part);
    velto::test::PressControl(dialog, 105);
    velto::test::PressControl(dialog, 105);
    added = ListTexts(list);
    // A double click on the branch adds nothing (it only opens it).
    ClickItem(tree, part, true);
    EXPECT_EQ(ListTexts(list).size(), added.size());
    LVITEM select{};
    select.state = LVIS_SELECTED;
    select.stateMask = LVIS_SELECTED;
    SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&select));
    velto::test::PressControl(dialog, 106);
    leftAfterDelete = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    velto::test::PressControl(dialog, 507);
  });
  saList<mvkPassport> chosen;
  DialogBoxParam(kvShell->GetResources(), "ObjectManager", kvShell->GetFrame(), TreeListDialogProc,
                 reinterpret_cast<LPARAM>(&chosen));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(after, before);
  // The sub-assembly's sensor and its changing value; not its constant, point or body.
  EXPECT_EQ(added, (std::vector<std::string>{"part.ps", "part.pv"}));
  EXPECT_EQ(leftAfterDelete, 0);
}

TEST_F(ObjectChoice, TheOneObjectChoiceStartsFromTheNamedObjectAndGivesBackThePick) {
  // An unknown name: an empty list, and OK without a pick gives nothing.
  int listed = -1;
  OnOpen([&](HWND dialog) {
    listed = static_cast<int>(SendMessage(GetDlgItem(dialog, 101), LVM_GETITEMCOUNT, 0, 0));
    velto::test::PressControl(dialog, 506);
  });
  EXPECT_EQ(SelectObjectFromTree(112, kvstring("nosuch")), nullptr);
  EXPECT_EQ(listed, 0);

  // A known name: its item is selected and shown in the list; a body picked by the user replaces it.
  std::vector<std::string> start, picked, refused;
  OnOpen([&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, 100), list = GetDlgItem(dialog, 101);
    start = ListTexts(list);
    EXPECT_EQ(TreeView::ObjectOf(tree, reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0))),
              Object("b1"));
    ClickItem(tree, TreeView::FindObjectItem(tree, Object("part.pb"), true));
    picked = ListTexts(list);
    velto::test::PressControl(dialog, 506);
  });
  EXPECT_EQ(SelectObjectFromTree(112, kvstring("b1")), Object("part.pb"));
  EXPECT_EQ(start, (std::vector<std::string>{"b1"}));
  EXPECT_EQ(picked, (std::vector<std::string>{"part.pb"}));
  // Cancel gives nothing.
  OnOpen([&](HWND dialog) { velto::test::PressControl(dialog, 507); });
  EXPECT_EQ(SelectObjectFromTree(112, kvstring("b1")), nullptr);

  // Picking a branch (the sub-assembly, to open it) leaves no choice: the list is empty and OK gives none.
  OnOpen([&](HWND dialog) {
    HWND tree = GetDlgItem(dialog, 100), list = GetDlgItem(dialog, 101);
    ClickItem(tree, TreeView::FindObjectItem(tree, Object("part"), true));
    refused = ListTexts(list);
    velto::test::PressControl(dialog, 506);
  });
  EXPECT_EQ(SelectObjectFromTree(112, kvstring("b1")), nullptr);
  EXPECT_TRUE(refused.empty());
}

// The list of a body's attached objects shows its linked objects in their order, leaving out the
// internal, the anonymous and the read-only system objects (unless such an object may go with its
// user); filled again, it holds what the body holds then.
TEST_F(ObjectChoice, TheLinkedObjectsListShowsWhatTheBodyHostsByTheirFlags) {
  platform::RegisterListViewClass();
  HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_OVERLAPPEDWINDOW | LVS_REPORT, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  ListView::MakeObjectColumn(list);
  struct Case {
    const char* object;
    std::int16_t flags;
  } cases[] = {
      {"k", 0},                                                       // shown
      {"s", mvkPassport::kInternal},                                  // internal: left out
      {"v", mvkPassport::kIndirect},                                  // anonymous: left out
      {"ex", mvkPassport::kSystem},                                   // read-only system object: left out
      {"p0", mvkPassport::kSystem | mvkPassport::kDeletable},         // but one that goes with its user: shown
      {"p1", mvkPassport::kIndirect | mvkPassport::kDeletable},       // anonymous all the same: left out
  };
  mvkPassport* b1 = Object("b1");
  ASSERT_NE(b1, nullptr);
  saList<mvkPassport> linked = b1->GetLinked();
  std::vector<std::int16_t> before;
  for (const Case& c : cases) {
    mvkPassport* o = Object(c.object);
    ASSERT_NE(o, nullptr) << c.object;
    before.push_back(o->GetFlags());
    constexpr std::int16_t kRuled = mvkPassport::kDeletable | mvkPassport::kSystem | mvkPassport::kInternal |
                                    mvkPassport::kIndirect;
    o->SetFlags(static_cast<std::int16_t>((o->GetFlags() & ~kRuled) | c.flags));
    linked.AppendAtEnd(o);
  }
  SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
  ListView::AddObject(list, Object("n"));  // what the list held before goes
  FillLinkedObjectsList(list, b1);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"k", "p0"}));
  linked.RemoveItem(Object("k"));
  FillLinkedObjectsList(list, b1);
  EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"p0"}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Object(cases[i].object)->SetFlags(before[i]);
    linked.RemoveItem(Object(cases[i].object));
  }
  DestroyWindow(list);
}

// "SELECT_OBJECT" writes a function as a call with its arguments left blank, the caret right after
// the opening parenthesis; the field's parent is disabled while it runs.
LRESULT HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(hwnd, message, wParam, lParam); }

TEST_F(ObjectChoice, TheNameChoiceWritesAFunctionCallWithTheCaretAfterTheParenthesis) {
  WNDCLASS wc{};
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = "ObjectChoiceHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, "ObjectChoiceHost", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 80, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 4, 4, 280, 24, host, nullptr, nullptr, nullptr);
  ASSERT_TRUE(host && edit);
  struct Case {
    const char* object;
    int kind;
    const char* expected;
    int caret;
  } cases[] = {
      {"three", 120, "a = three( , , )+1", 10},  // right after "(": 2 n = 6 characters before the call's end
      {"push", 120, "a = push( )+1", 9},         // between the parentheses
      {"s", 115, "a = s+1", 6},                  // one character past the name
  };
  for (const Case& c : cases) {
    SetWindowText(edit, "a = +1");
    SendMessage(edit, EM_SETSEL, 4, 4);
    bool parentDisabled = false;
    OnOpen([&](HWND dialog) {
      parentDisabled = !IsWindowEnabled(host);
      HWND tree = GetDlgItem(dialog, 100);
      HTREEITEM item = TreeView::FindObjectItem(tree, Object(c.object), true);
      ASSERT_NE(item, nullptr) << c.object;
      ClickItem(tree, item);
    });
    SelectObjectDialog::Open(edit, c.kind, 1, -1, true);
    char text[64] = {};
    GetWindowText(edit, text, sizeof text);
    CHARRANGE caret{};
    SendMessage(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    EXPECT_STREQ(text, c.expected) << c.object;
    EXPECT_EQ(caret.cpMin, c.caret) << c.object;
    EXPECT_TRUE(parentDisabled) << c.object;
    EXPECT_TRUE(IsWindowEnabled(host)) << c.object;
  }
  // In the caller's compatibility mode: with it a sensor and a scalar stand where a function is asked
  // for and are offered; without it only the functions are, and the program's own mode comes back.
  for (unsigned char mode : {1, 0}) {
    SetWindowText(edit, "a = +1");
    SendMessage(edit, EM_SETSEL, 4, 4);
    bool sensorOffered = false, scalarOffered = false, functionOffered = false;
    OnOpen([&](HWND dialog) {
      HWND tree = GetDlgItem(dialog, 100);
      sensorOffered = TreeView::FindObjectItem(tree, Object("s"), true) != nullptr;
      scalarOffered = TreeView::FindObjectItem(tree, Object("k"), true) != nullptr;
      HTREEITEM push = TreeView::FindObjectItem(tree, Object("push"), true);
      functionOffered = push != nullptr;
      if (push) ClickItem(tree, push);
      else EndDialog(dialog, 0);
    });
    SelectObjectDialog::Open(edit, 120, mode, -1, true);
    EXPECT_EQ(sensorOffered, mode != 0) << int(mode);
    EXPECT_EQ(scalarOffered, mode != 0) << int(mode);
    EXPECT_TRUE(functionOffered) << int(mode);
    EXPECT_EQ(mvkObjectStruct::GetCompatibleMode(), 1) << int(mode);
    char text[64] = {};
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "a = push( )+1") << int(mode);
  }

  int caretFromEnd = 0;
  EXPECT_EQ(SelectObjectDialog::CallTemplate(kvstring("f"), 3, &caretFromEnd), kvstring("f( , , )"));
  EXPECT_EQ(caretFromEnd, 6);
  DestroyWindow(host);
  UnregisterClass("ObjectChoiceHost", nullptr);
}

}  // namespace
