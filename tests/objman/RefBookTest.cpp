// The reference book and the dependents dialog on the slider-crank example, in the running program: the
// book opened by its frame command, driven through its buttons, keys and the program's broadcasts; the
// dependents dialog run by deleting an object others use. What they list is checked against a plain word
// scan of the project's saved text (tests/objman/SavedTextScan.h).
#include "Interface/DependentsDialog.h"
#include "Interface/InterfaceMain.h"
#include "Interface/ObjectTreeWindow.h"
#include "Interface/RefBook.h"
#include "desk/Broadcasts.h"
#include "desk/RegistryValues.h"
#include "editor/ObjectEditor.h"
#include "kit/ObjectBar.h"
#include "kit/ObjectTrees.h"
#include "kit/ProjectBar.h"
#include "kit/StatusLine.h"
#include "model/Globals.h"
#include "model/catalogue/ObjectStruct.h"
#include "objman/ObjectDeletion.h"
#include "objman/RelationTrees.h"
#include "platform/WinControls.h"
#include "platform/internal/QtBridge.h"
#include "ui/ObjectCommands.h"

#include "tests/support/ChildWindowClicks.h"
#include "tests/objman/SavedTextScan.h"
#include "tests/objman/SliderCrankFixture.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ObjectMenuClicks.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velto::iface::GetRefBook;
using velto::iface::RefBook;
using velto::test::NameSet;

void BookPump() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    velto::test::PumpMessages();
  }
}

std::string Utf8(const QString& s) { return s.toStdString(); }

// The texts of an item's children.
NameSet ChildTexts(QTreeWidgetItem* item) {
  NameSet out;
  for (int i = 0; item && i < item->childCount(); ++i) out.insert(Utf8(item->child(i)->text(0)));
  return out;
}

// The named objects below an item as the user finds them by opening it: unnamed intermediate objects (a
// formula inside a point) are opened in turn; objects the program makes itself are not in the text.
void NamedInBranch(QTreeWidgetItem* item, NameSet& out, int depth = 0) {
  ASSERT_LT(depth, 20) << "a branch without end";
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    mvkPassport* object = RefBook::ItemObject(child);
    if (!object) continue;
    if (object->IsIndirect())
      NamedInBranch(child, out, depth + 1);
    else if (!object->IsFlag4())
      out.insert(object->GetName().str());
  }
}

NameSet NamedInBranch(QTreeWidgetItem* item) {
  NameSet out;
  NamedInBranch(item, out);
  return out;
}

// The names a dependents dialog lists (its rows show the objects' dotted names).
NameSet Rows(const QListWidget* list) {
  NameSet out;
  for (int i = 0; i < list->count(); ++i) out.insert(Utf8(list->item(i)->text()));
  return out;
}

class RefBookOnProject : public velto::test::SliderCrankProject {
 protected:
  void SetUp() override {
    SliderCrankProject::SetUp();
    if (HasFatalFailure()) return;
    // The book is used as the user sees it: in the shown frame.
    ShowWindow(kvShell->GetFrame(), SW_SHOW);
    EXPECT_EQ(velto::test::ChooseFromFrameMenus(2205), velto::test::MenuChoice::kChosen);
    BookPump();
    book_ = GetRefBook();
    ASSERT_NE(book_, nullptr) << "command 2205 opens the book";
  }
  void TearDown() override {
    SetModalQtDialogHook(nullptr);
    SetHighlightSetting(false);
    if (GetRefBook()) velto::iface::CloseRefBook();
    BookPump();
    SliderCrankProject::TearDown();
  }
  // Shows the kind and returns the names listed under the root item.
  NameSet Listed(int kind) {
    book_->SetKind(kind, -1);
    return ChildTexts(book_->Tree()->topLevelItem(0));
  }
  // The dialog of a deletion: records its rows and presses OK (506) or Cancel (507).
  void AnswerDialog(NameSet* rows, const char* button, bool* shown = nullptr) {
    SetModalQtDialogHook([rows, button, shown](QDialog& dialog) {
      if (shown) *shown = true;
      auto* list = dialog.findChild<QListWidget*>(QStringLiteral("102"));
      ASSERT_NE(list, nullptr);
      *rows = Rows(list);
      auto* b = dialog.findChild<QPushButton*>(QString::fromLatin1(button));
      ASSERT_NE(b, nullptr);
      velto::test::ClickButton(b);
    });
  }
  // The named objects that use `name` in the saved text, directly or through others.
  NameSet UsersInText(const std::string& name) {
    return velto::test::AllUsersInText(velto::test::Scan(Text()), name);
  }

  RefBook* book_ = nullptr;
};

// The book docks along the left edge of the workspace; the kinds list exactly the declared objects of
// the kind, and a double click on the pane moves the same book, tree and selection into a workspace
// window and back.
TEST_F(RefBookOnProject, DocksAtTheLeftAndListsEachKind) {
  HWND pane = velto::iface::GetRefBookContainer();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(velto::iface::IsRefBookDocked());
  EXPECT_EQ(kvShell->GetBarWindow(FrameBar::RefBookDock), pane);
  char name[64] = {};
  GetClassName(pane, name, sizeof name);
  EXPECT_STREQ(name, "RefBookDlgWnd");
  // The workspace begins where the pane ends.
  RECT paneRect{}, clientRect{};
  GetWindowRect(pane, &paneRect);
  GetWindowRect(kvShell->GetClient(), &clientRect);
  EXPECT_EQ(clientRect.left, paneRect.right);

  QTreeWidgetItem* top = book_->Tree()->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0), QStringLiteral("[slider-crank.vlr]"));
  const struct {
    int kind;
    NameSet names;
  } kinds[] = {
      {112, {"base", "crankBody", "rodBody", "slider"}},
      {113, {"j1", "j2", "j3", "j4"}},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(Listed(k.kind), k.names) << "kind " << k.kind;
    EXPECT_FALSE(book_->KindLabel()->text().isEmpty());
  }
  // A kind also lists the objects the catalogue accepts where it is required (a scalar where a sensor
  // is), never objects of other kinds.
  const NameSet sensors = Listed(115);
  for (const char* n : {"tipX", "tipZ", "sliderX", "crank"}) EXPECT_TRUE(sensors.count(n)) << n;
  for (const char* n : {"base", "a", "swing"}) EXPECT_FALSE(sensors.count(n)) << n;
  // Every kind: every model object the text declares (the commands have a kind of their own).
  const velto::test::ScannedProject scanned = velto::test::Scan(Text());
  const NameSet all = Listed(0);
  for (const auto& [n, used] : scanned.uses) {
    if (n != "swing" && n != "result") {
      EXPECT_TRUE(all.count(n)) << n;
    }
  }
  // The commands: the project's own and those the program makes.
  const NameSet commands = Listed(301);
  EXPECT_TRUE(commands.count("swing") && commands.count("result"));
  EXPECT_FALSE(commands.count("base"));

  book_->SetKind(113, -1);
  ASSERT_TRUE(book_->SelectObject(Object("j3")));
  QTreeWidgetItem* const j3Item = book_->Tree()->currentItem();
  // The pane's own area is its border, which the window system draws round the book: the double click
  // there is handed to the pane.
  SendMessage(pane, WM_LBUTTONDBLCLK, 0, 0);
  BookPump();
  EXPECT_FALSE(velto::iface::IsRefBookDocked());
  HWND child = velto::iface::GetRefBookContainer();
  ASSERT_NE(child, nullptr);
  GetClassName(child, name, sizeof name);
  EXPECT_STREQ(name, "RefBookMDI");
  EXPECT_EQ(kvShell->GetBarWindow(FrameBar::RefBookDock), nullptr);
  EXPECT_EQ(GetRefBook(), book_) << "the same book";
  EXPECT_EQ(book_->SelectedObject(), Object("j3"));
  // A double click on the window's caption docks it again.
  auto* sub = qobject_cast<QMdiSubWindow*>(platform::internal::WidgetOf(child)->parentWidget());
  ASSERT_NE(sub, nullptr);
  const int caption = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
  QTest::mouseDClick(sub, Qt::LeftButton, Qt::NoModifier, QPoint(sub->width() / 3, caption / 2));
  BookPump();
  EXPECT_TRUE(velto::iface::IsRefBookDocked());
  EXPECT_EQ(GetRefBook(), book_);
  EXPECT_EQ(book_->SelectedObject(), Object("j3"));
  // Command 2206 undocks and docks it (no menu item: the book's callers give it).
  for (const bool docked : {false, true}) {
    SendMessage(kvShell->GetFrame(), WM_COMMAND, 2206, 0);
    BookPump();
    EXPECT_EQ(velto::iface::IsRefBookDocked(), docked);
    EXPECT_EQ(GetRefBook(), book_);
    EXPECT_EQ(book_->SelectedObject(), Object("j3"));
    EXPECT_EQ(book_->Tree()->currentItem(), j3Item) << "the same tree items";
  }

  // The place is kept with the settings, and a book left open comes back with the next start.
  velto::iface::SaveRefBookSettings();
  velto::SettingsKey key;
  ASSERT_TRUE(key.OpenRead(HKEY_CURRENT_USER, velto::globals::kRegistryRefBook));
  DWORD present = 0, docking = 0, width = 0;
  EXPECT_TRUE(key.ReadDword("Present", &present));
  EXPECT_TRUE(key.ReadDword("Docking", &docking));
  EXPECT_TRUE(key.ReadDword("width", &width));
  EXPECT_EQ(present, 1u);
  EXPECT_EQ(docking, 1u);
  GetWindowRect(velto::iface::GetRefBookContainer(), &paneRect);
  EXPECT_EQ(static_cast<int>(width), paneRect.right - paneRect.left);
  // Command 2205 again closes the book, and the workspace takes the whole width.
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(2205), velto::test::MenuChoice::kChosen);
  BookPump();
  EXPECT_EQ(GetRefBook(), nullptr);
  EXPECT_EQ(kvShell->GetBarWindow(FrameBar::RefBookDock), nullptr);
}

// The relation buttons show one object's dependent and used objects: exactly the objects that name it in
// the saved text, and exactly those it names. A search opens the branches it needs and closes again the
// ones it opened in vain; an object the tree does not hold leaves every branch as it was.
TEST_F(RefBookOnProject, RelationViewsListWhatTheTextNamesAndSearchesLeaveBranchesAsTheyWere) {
  const velto::test::ScannedProject scanned = velto::test::Scan(Text());
  book_->SetKind(121, -1);
  ASSERT_TRUE(book_->SelectObject(Object("rod")));
  velto::test::ClickButton(book_->Button(105));
  BookPump();
  EXPECT_EQ(book_->RelationMode(), 1);
  EXPECT_TRUE(book_->Button(105)->isChecked());
  EXPECT_EQ(book_->SelectedObject(), Object("rod"));
  QTreeWidgetItem* rod = book_->Tree()->currentItem();
  ASSERT_NE(rod, nullptr);
  NameSet users;
  for (const auto& [n, used] : scanned.uses)
    if (used.count("rod")) users.insert(n);
  EXPECT_EQ(NamedInBranch(rod), users);

  velto::test::ClickButton(book_->Button(106));
  BookPump();
  EXPECT_EQ(book_->RelationMode(), 2);
  EXPECT_FALSE(book_->Button(105)->isChecked());
  book_->SetKind(113, -1);
  ASSERT_TRUE(book_->SelectObject(Object("j2")));
  EXPECT_EQ(NamedInBranch(book_->Tree()->currentItem()), scanned.uses.at("j2"));

  // Found below a closed branch: the branches on the way are open, the others closed as they were.
  book_->SetKind(113, -1);
  ASSERT_NE(book_->FindItem(Object("j2"), true), nullptr);
  QTreeWidgetItem* found = book_->FindItem(Object("crankBody"), true);
  ASSERT_NE(found, nullptr);
  ASSERT_NE(found->parent(), nullptr);
  EXPECT_TRUE(found->parent()->isExpanded());
  std::vector<std::string> openBefore;
  for (QTreeWidgetItemIterator it(book_->Tree()); *it; ++it)
    if ((*it)->isExpanded()) openBefore.push_back(Utf8((*it)->text(0)));
  EXPECT_EQ(book_->FindItem(Object("tipX"), true), nullptr);
  std::vector<std::string> openAfter;
  for (QTreeWidgetItemIterator it(book_->Tree()); *it; ++it)
    if ((*it)->isExpanded()) openAfter.push_back(Utf8((*it)->text(0)));
  EXPECT_EQ(openAfter, openBefore);
  kvstring ready;
  LoadResString(ready, 127);
  if (StatusLine* line = GetStatusLineObject()) {
    EXPECT_EQ(line->GetPartText(0), ready);
  }

  // An object inside a body enables the attached-objects button too.
  velto::test::ClickButton(book_->Button(106));
  book_->SetKind(0, -1);
  ASSERT_TRUE(book_->SelectObject(Object("tip")));
  EXPECT_TRUE(book_->Button(107)->isEnabled());
  ASSERT_TRUE(book_->SelectObject(Object("crank")));
  EXPECT_FALSE(book_->Button(107)->isEnabled());
  velto::test::ClickButton(book_->Button(106));

  // Bodies enable the attached-objects button, which shows what the text attaches to a body.
  velto::test::ClickButton(book_->Button(106));
  book_->SetKind(112, -1);
  EXPECT_TRUE(book_->Button(107)->isEnabled());
  ASSERT_TRUE(book_->SelectObject(Object("crankBody")));
  velto::test::ClickButton(book_->Button(107));
  BookPump();
  EXPECT_EQ(book_->RelationMode(), 3);
  QTreeWidgetItem* body = book_->FindItem(Object("crankBody"), true);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(NamedInBranch(body), scanned.attached.at("crankBody"));
}

// The book follows the program: a highlight made elsewhere selects the object in its kind, an object
// changed by another window is shown in its kind and selected, a removed object loses its items.
TEST_F(RefBookOnProject, FollowsHighlightsChangesAndRemovals) {
  book_->SetKind(112, -1);
  SetHighlightSetting(true);
  kvShell->SendAll(velto::broadcast::kHighlight, 0, reinterpret_cast<LPARAM>(Object("tipZ")));
  BookPump();
  EXPECT_EQ(book_->Kind(), Object("tipZ")->GetType(false));
  EXPECT_EQ(book_->SelectedObject(), Object("tipZ"));
  SetHighlightSetting(false);

  book_->SetKind(112, -1);
  kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(Object("angle0")));
  BookPump();
  EXPECT_EQ(book_->Kind(), 121);
  EXPECT_EQ(book_->SelectedObject(), Object("angle0"));

  // A self-contained object is deleted only after the question (text 20 with its name); No keeps it.
  book_->SetKind(113, -1);
  {
    velto::test::BoxRecorder no(IDNO);
    ASSERT_TRUE(book_->SelectObject(Object("j1")));
    EXPECT_FALSE(book_->DeleteSelection());
    ASSERT_EQ(no.boxes.size(), 1u);
    kvstring name("j1"), question;
    LoadResString(question, 20, &name);
    EXPECT_EQ(no.boxes[0].text, question);
    EXPECT_EQ(no.boxes[0].type & (MB_YESNO | MB_ICONQUESTION), static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_NE(Object("j1"), nullptr);
  }

  // The dependents of j1 (none): the removal goes through the book's own 6037 handling.
  book_->SetKind(113, -1);
  ASSERT_NE(book_->FindItem(Object("j1"), false), nullptr);
  velto::test::BoxRecorder yes(IDYES);
  // A tree window of the object closes with it; one of another object loses its item.
  QPointer<ObjectTreeWindow> own = OpenObjectTreeWindow(Object("j1"), velto::objman::kUsedObjects);
  QPointer<ObjectTreeWindow> users = OpenObjectTreeWindow(Object("base"), velto::objman::kDependentObjects);
  ASSERT_TRUE(own && users);
  ASSERT_NE(users->FindItem(Object("j1")), nullptr);
  ASSERT_TRUE(book_->SelectObject(Object("j1")));
  EXPECT_TRUE(book_->DeleteSelection());
  BookPump();
  EXPECT_EQ(Object("j1"), nullptr);
  EXPECT_EQ(Listed(113), (NameSet{"j2", "j3", "j4"}));
  EXPECT_EQ(Text().find("joint j1="), std::string::npos);
  EXPECT_TRUE(!own || !own->isVisible()) << "the window of j1 closed";
  ASSERT_TRUE(users && users->isVisible());
  EXPECT_EQ(users->FindItem(Object("j1")), nullptr);
  delete users.data();

  // While many objects go at once the single removals are left alone.
  book_->SetKind(113, -1);
  velto::iface::RefBookIgnoredMessage() = velto::broadcast::kObjectRemoved;
  kvShell->SendAll(velto::broadcast::kObjectRemoved, 0, reinterpret_cast<LPARAM>(Object("j2")));
  velto::iface::RefBookIgnoredMessage() = 0;
  EXPECT_EQ(ChildTexts(book_->Tree()->topLevelItem(0)), (NameSet{"j2", "j3", "j4"}));
  kvShell->SendAll(velto::broadcast::kObjectRemoved, 0, reinterpret_cast<LPARAM>(Object("j2")));
  EXPECT_EQ(ChildTexts(book_->Tree()->topLevelItem(0)), (NameSet{"j3", "j4"}));

  // An object the program made itself cannot be deleted: the user is told, nothing changes.
  velto::test::BoxRecorder told(IDOK);
  const std::string before = Text();
  book_->SetKind(0, -1);
  mvkPassport* time = Object("time");
  ASSERT_NE(time, nullptr);
  ASSERT_TRUE(book_->SelectObject(time));
  EXPECT_FALSE(book_->DeleteSelection());
  ASSERT_EQ(told.boxes.size(), 1u);
  // The warning of desk message 5400/14, which names the object.
  EXPECT_NE(told.boxes[0].text.str().find(" time "), std::string::npos) << told.boxes[0].text.ToUtf8();
  EXPECT_EQ(told.boxes[0].type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(Text(), before);

  // Research shows the commands.
  kvShell->SendAll(velto::broadcast::kResearchBegins, 0, 0);
  EXPECT_EQ(book_->Kind(), 301);
  EXPECT_FALSE(book_->Button(510)->isEnabled());
}

// A point made in the object editor while the book shows bodies: the book lists and selects the new
// point (the closing editor then asks for no kind in particular: the book shows every kind).
TEST_F(RefBookOnProject, AnObjectMadeInTheEditorIsListedAndSelected) {
  book_->SetKind(112, -1);
  const int point = GetObjectStruct()->FindType(kvstring("point"));
  velto::editor::StartNewObject(point, GetObjectStruct()->FindMethod(kvstring("point"), point));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(editor->ApplyCellText(i, kvstring("0.5")));
  editor->SetNameText(kvstring("fresh"));
  ASSERT_TRUE(editor->Confirm()) << editor->GetLastMessage().str();
  BookPump();
  ASSERT_NE(Object("fresh"), nullptr);
  EXPECT_NE(book_->Kind(), 112);
  EXPECT_EQ(book_->SelectedObject(), Object("fresh"));
  EXPECT_TRUE(ChildTexts(book_->Tree()->topLevelItem(0)).count("fresh"));
}

// Research shows the commands; research announced again in the view of the recorded journal (as when
// the project is made current) shows the sensors, whose values the view plays back; back to editing,
// the kind chosen in the kinds bar.
TEST_F(RefBookOnProject, ResearchShowsTheCommandsAndTheJournalViewTheSensors) {
  const auto command = [](UINT id) {
    EXPECT_EQ(velto::test::ChooseFromFrameMenus(id), velto::test::MenuChoice::kChosen) << id;
    BookPump();
  };
  book_->SetKind(112, -1);
  if (HWND duration = ProjectBar::GetControl(101)) SetWindowText(duration, "0.05 [s]");
  command(1201);
  ASSERT_TRUE(manager_->GetProject()->IsFixed());
  EXPECT_EQ(book_->Kind(), 301);
  command(1204);
  command(1213);
  ASSERT_TRUE(manager_->IsJournalView());
  kvShell->SendAll(velto::broadcast::kResearchBegins, 1, 0);
  BookPump();
  EXPECT_EQ(book_->Kind(), 115);
  const NameSet sensors = ChildTexts(book_->Tree()->topLevelItem(0));
  for (const char* n : {"tipX", "tipZ", "sliderX"}) EXPECT_TRUE(sensors.count(n)) << n;
  EXPECT_FALSE(sensors.count("base"));
  command(1210);
  ASSERT_FALSE(manager_->GetProject()->IsFixed());
  EXPECT_EQ(book_->Kind(), ObjectBar::GetCheckedKind());
}

// Renaming in the book's tree: F2 and a new name rename the object in every formula; a name that begins
// with a digit is refused and the label editor opens again with the typed text.
TEST_F(RefBookOnProject, RenamesThroughItsTreeLabels) {
  book_->SetKind(121, -1);
  ASSERT_TRUE(book_->SelectObject(Object("rod")));
  QTreeWidget* tree = book_->Tree();
  // The frame active again after its menu, as the window manager leaves it, and the tree holding the keys.
  tree->window()->activateWindow();
  velto::test::WaitFor([&] { return QApplication::activeWindow() == tree->window(); });
  tree->setFocus();
  const auto edit = [&](const char* text) {
    QTest::keyClick(tree, Qt::Key_F2);
    BookPump();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "no label editor";
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromLatin1(text));
    QTest::keyClick(editor, Qt::Key_Return);
    BookPump();
  };
  const std::string before = Text();
  edit("9rod");
  EXPECT_EQ(Text(), before);
  auto* again = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(again, nullptr) << "the editor opens again";
  EXPECT_EQ(again->text(), QStringLiteral("9rod"));
  QTest::keyClick(again, Qt::Key_Escape);
  BookPump();
  edit("rodLength");
  EXPECT_EQ(Object("rod"), nullptr);
  ASSERT_NE(Object("rodLength"), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("rodLength"));
  const std::string after = Text();
  EXPECT_EQ(velto::test::DefinitionWords(after).size(), velto::test::DefinitionWords(before).size());
  EXPECT_NE(after.find("sqrt(rodLength*rodLength-"), std::string::npos) << after;
}

// Deleting an object that others use: the dependents dialog lists exactly the objects that name it in
// the saved text, directly or through others. Cancel leaves the project byte for byte; OK deletes them
// all, and the saved project reads back.
TEST_F(RefBookOnProject, DependentsDialogListsTheTextsUsersAndDeletesThem) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the sensor's menu needs a display";
  const struct {
    const char* object;
    bool throughMenu;  // the object menu's delete (10024) instead of the book's
  } cases[] = {{"tipZ", true}, {"crank", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    const std::string before = Text();
    const NameSet users = UsersInText(c.object);
    ASSERT_FALSE(users.empty());
    mvkPassport* object = Object(c.object);
    ASSERT_NE(object, nullptr);
    const auto remove = [&] {
      if (c.throughMenu) return velto::test::ChooseInObjectMenu(object, 10024);
      book_->SetKind(0, -1);
      EXPECT_TRUE(book_->SelectObject(object));
      return book_->DeleteSelection();
    };

    NameSet rows;
    AnswerDialog(&rows, "507");
    remove();
    BookPump();
    EXPECT_EQ(rows, users);
    EXPECT_EQ(Text(), before) << "Cancel changes nothing";
    EXPECT_EQ(Object(c.object), object);

    rows.clear();
    AnswerDialog(&rows, "506");
    remove();
    BookPump();
    EXPECT_EQ(rows, users);
    EXPECT_EQ(Object(c.object), nullptr);
    for (const std::string& u : users) EXPECT_EQ(Object(u.c_str()), nullptr) << u;
    EXPECT_TRUE(manager_->IsModified());
    const std::string after = Text();
    const velto::test::ScannedProject left = velto::test::Scan(after);
    EXPECT_FALSE(left.uses.count(c.object));
    for (const auto& [n, used] : left.uses) EXPECT_FALSE(used.count(c.object)) << n << " still names it";
    // Everything else stays.
    for (const auto& [n, used] : velto::test::Scan(before).uses)
      if (n != c.object && !users.count(n)) {
        EXPECT_NE(Object(n.c_str()), nullptr) << n;
      }

    const fs::path saved = dir_ / (std::string(c.object) + "-deleted.vlr");
    manager_->SetFileName(kvstring(saved.string()));
    ASSERT_TRUE(manager_->Save());
    ASSERT_TRUE(manager_->Close(false));
    ASSERT_TRUE(manager_->Open(kvstring(saved.string()), true, false));
    EXPECT_EQ(Text(), after) << "the project reads back as it was saved";
    BookPump();
    if (!GetRefBook()) {
      EXPECT_EQ(velto::test::ChooseFromFrameMenus(2205), velto::test::MenuChoice::kChosen);
      BookPump();
    }
    book_ = GetRefBook();
    ASSERT_NE(book_, nullptr);
  }
}

// An object nothing depends on goes at once through the dialog's path, without the dialog; the
// deletion set is in the project's order and leaves out what goes with another member.
TEST_F(RefBookOnProject, NothingToListDeletesAtOnceAndTheSetIsInProjectOrder) {
  const std::vector<mvkPassport*> set = velto::objman::CollectDeletionSet(Object("angle0"));
  ASSERT_GT(set.size(), 5u);
  for (std::size_t i = 1; i < set.size(); ++i) EXPECT_LT(set[i - 1]->GetNumber(), set[i]->GetNumber());
  for (mvkPassport* m : set) EXPECT_FALSE(velto::objman::IsHeldByList(set, m));

  bool shown = false;
  NameSet rows;
  AnswerDialog(&rows, "506", &shown);
  EXPECT_TRUE(velto::iface::RunDeleteDependentDialog(Object("j1"), true));
  EXPECT_FALSE(shown);
  EXPECT_EQ(Object("j1"), nullptr);
}

// A dependent the program made itself (a system object) blocks the deletion: the dialog lists it, OK
// answers with text 361 and deletes nothing, and the dialog stays until Cancel.
TEST_F(RefBookOnProject, ASystemDependentDeletesNothing) {
  mvkPassport::MarkSystem(Object("b"));
  const std::string before = Text();
  velto::test::BoxRecorder boxes;
  NameSet rows;
  bool stayed = false;
  SetModalQtDialogHook([&](QDialog& dialog) {
    rows = Rows(dialog.findChild<QListWidget*>(QStringLiteral("102")));
    velto::test::ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("506")));
    stayed = dialog.result() != QDialog::Accepted;
    velto::test::ClickButton(dialog.findChild<QPushButton*>(QStringLiteral("507")));
  });
  EXPECT_FALSE(velto::iface::RunDeleteDependentDialog(Object("crank"), true));
  EXPECT_TRUE(rows.count("b")) << "the system dependent is listed";
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  kvstring name("crank"), expected;
  LoadResString(expected, 361, &name);
  EXPECT_EQ(boxes.boxes[0].text.str(), expected.str());
  EXPECT_NE(Object("crank"), nullptr);
  EXPECT_NE(Object("b"), nullptr);
  EXPECT_EQ(Text(), before);
}

// The book's place read back from the settings: a book last left in a workspace window of a given size
// opens there again.
// For a kind with units the filter keeps the objects of one dimension: dimensionless first, then a length
// typed in the units dialog (the crank's and the rod's lengths, not the start angle); a cancelled dialog
// keeps the units in force, and switching the filter off lists everything again. Every kind has no units
// and no filter.
TEST_F(RefBookOnProject, TheUnitsFilterKeepsOneDimension) {
  QAbstractButton* filter = book_->Button(307);
  QComboBox* box = book_->UnitsBox();
  ASSERT_TRUE(filter && box);
  book_->SetKind(0, -1);
  EXPECT_FALSE(filter->isEnabled());
  EXPECT_FALSE(box->isEnabled());
  book_->SetKind(121, -1);
  EXPECT_TRUE(filter->isEnabled());
  EXPECT_FALSE(box->isEnabled()) << "the units box waits for the filter";
  const NameSet all = ChildTexts(book_->Tree()->topLevelItem(0));
  for (const char* n : {"crank", "rod", "angle0"}) ASSERT_TRUE(all.count(n)) << n;

  // On with the second entry: dimensionless values only.
  ASSERT_EQ(box->currentIndex(), 1);
  velto::test::ClickButton(filter);
  BookPump();
  EXPECT_TRUE(box->isEnabled());
  EXPECT_TRUE(book_->IsUnitsFilterOn());
  NameSet shown = ChildTexts(book_->Tree()->topLevelItem(0));
  EXPECT_FALSE(shown.count("crank") || shown.count("rod")) << "lengths are not dimensionless";

  // The first entry asks for a unit text: a length.
  platform::SetModalDialogHook([](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "SELECT_UNITS");
    SetWindowText(GetDlgItem(dialog, 100), "[ m ]");
    velto::test::PressControl(dialog, IDOK);
  });
  box->setCurrentIndex(0);
  emit box->activated(0);
  BookPump();
  platform::SetModalDialogHook(nullptr);
  shown = ChildTexts(book_->Tree()->topLevelItem(0));
  EXPECT_TRUE(shown.count("crank") && shown.count("rod"));
  EXPECT_FALSE(shown.count("angle0"));
  const int length = box->currentIndex();
  EXPECT_GE(length, 2);
  EXPECT_EQ(box->itemText(length).toStdString(), book_->UnitsFilterText().toStdString());

  // A cancelled dialog keeps the length.
  platform::SetModalDialogHook([](HWND dialog, const char*) { velto::test::PressControl(dialog, IDCANCEL); });
  box->setCurrentIndex(0);
  emit box->activated(0);
  BookPump();
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(box->currentIndex(), length);
  EXPECT_EQ(ChildTexts(book_->Tree()->topLevelItem(0)), shown);

  // Off: everything again.
  velto::test::ClickButton(filter);
  BookPump();
  EXPECT_FALSE(book_->IsUnitsFilterOn());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(ChildTexts(book_->Tree()->topLevelItem(0)), all);
}

// Each item carries its kind's picture: drawn (not empty), the same for objects of one kind and another
// for a body than for a scalar.
TEST_F(RefBookOnProject, ItemsShowTheirKindsPictures) {
  book_->SetKind(0, -1);
  BookPump();
  const auto picture = [&](const char* name) {
    QTreeWidgetItem* item = book_->FindItem(Object(name), false);
    EXPECT_NE(item, nullptr) << name;
    return item ? item->icon(0).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
  };
  const QImage crank = picture("crank"), rod = picture("rod"), base = picture("base");
  ASSERT_FALSE(crank.isNull() || base.isNull());
  int drawn = 0;
  for (int y = 0; y < crank.height(); ++y)
    for (int x = 0; x < crank.width(); ++x) drawn += qAlpha(crank.pixel(x, y)) != 0;
  EXPECT_GE(drawn, 20) << "a picture is drawn";
  EXPECT_EQ(crank, rod) << "one kind, one picture";
  EXPECT_NE(crank, base) << "a body is not shown as a scalar";
}

TEST_F(RefBookOnProject, ItsPlaceIsReadBackFromTheSettings) {
  velto::iface::CloseRefBook();
  BookPump();
  {
    velto::SettingsKey key;
    ASSERT_TRUE(key.OpenWrite(HKEY_CURRENT_USER, velto::globals::kRegistryRefBook));
    key.WriteDword("Present", 1);
    key.WriteDword("Docking", 0);
    key.WriteDword("x0", 30);
    key.WriteDword("y0", 20);
    key.WriteDword("width", 260);
    key.WriteDword("height", 300);
  }
  velto::iface::LoadRefBookSettings();
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(2205), velto::test::MenuChoice::kChosen);
  BookPump();
  book_ = GetRefBook();
  ASSERT_NE(book_, nullptr);
  EXPECT_FALSE(velto::iface::IsRefBookDocked());
  HWND child = velto::iface::GetRefBookContainer();
  ASSERT_NE(child, nullptr);
  char name[64] = {};
  GetClassName(child, name, sizeof name);
  EXPECT_STREQ(name, "RefBookMDI");
  RECT r{};
  GetWindowRect(child, &r);
  EXPECT_EQ(r.right - r.left, 260);
  EXPECT_EQ(r.bottom - r.top, 300);
  POINT corner{r.left, r.top};
  ScreenToClient(kvShell->GetClient(), &corner);
  EXPECT_EQ(corner.x, 30);
  EXPECT_EQ(corner.y, 20);
  // Written back as they are when the book closes.
  velto::iface::CloseRefBook();
  BookPump();
  velto::iface::SaveRefBookSettings();
  velto::SettingsKey key;
  ASSERT_TRUE(key.OpenRead(HKEY_CURRENT_USER, velto::globals::kRegistryRefBook));
  DWORD docking = 1, width = 0, height = 0, x0 = 0, y0 = 0;
  EXPECT_TRUE(key.ReadDword("Docking", &docking) && key.ReadDword("width", &width) && key.ReadDword("height", &height) &&
              key.ReadDword("x0", &x0) && key.ReadDword("y0", &y0));
  EXPECT_EQ((std::vector<DWORD>{docking, width, height, x0, y0}), (std::vector<DWORD>{0, 260, 300, 30, 20}));

  // A start without settings (the first one): the book docks at the left edge of the frame, as wide as
  // its dialog (220), whatever place it had before.
  velto::test::ResetSettings();
  velto::iface::LoadRefBookSettings();
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(2205), velto::test::MenuChoice::kChosen);
  BookPump();
  ASSERT_NE(GetRefBook(), nullptr);
  EXPECT_TRUE(velto::iface::IsRefBookDocked());
  HWND pane = velto::iface::GetRefBookContainer();
  ASSERT_EQ(kvShell->GetBarWindow(FrameBar::RefBookDock), pane);
  GetWindowRect(pane, &r);
  POINT left{r.left, r.top};
  ScreenToClient(kvShell->GetFrame(), &left);
  EXPECT_EQ(left.x, 0);
  EXPECT_EQ(r.right - r.left, 220);
  EXPECT_EQ(GetRefBook()->width(), 220);
  velto::iface::SaveRefBookSettings();
  velto::SettingsKey first;
  ASSERT_TRUE(first.OpenRead(HKEY_CURRENT_USER, velto::globals::kRegistryRefBook));
  EXPECT_TRUE(first.ReadDword("Docking", &docking) && first.ReadDword("width", &width));
  EXPECT_EQ((std::vector<DWORD>{docking, width}), (std::vector<DWORD>{1, 220})) << "the width is no longer the mark -220";
}

}  // namespace
