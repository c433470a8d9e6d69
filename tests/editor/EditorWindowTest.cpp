// The object editor's window on a display, driven with Qt's test events as a user drives it: a kind
// chosen from the creation palette, values typed into the value field, cells chosen with the mouse, the
// name typed, confirm and cancel clicked; the project saved by the program and its text read back.
// Pictures of the window go to the folder named by VELTO_SCREENSHOT_DIR when it is set.
#include "editor/ObjectEditor.h"

#include "Interface/BodyWorkerDialog.h"
#include "Interface/InterfaceMain.h"
#include "Interface/RefBook.h"
#include "Interface/SelectObjectsDialog.h"
#include "Interface/SensorsTableDialog.h"
#include "Interface/VeltoTree.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "experiments/Command.h"
#include "files/ProjectManager.h"
#include "kit/BitmapButtons.h"
#include "kit/MagicBox.h"
#include "kit/Menus.h"
#include "kit/ObjectTrees.h"
#include "kit/ObjectBar.h"
#include "kit/ProjectBar.h"
#include "kit/StatusLine.h"
#include "kit/Toolbar.h"
#include "kit/TypeIcons.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/TypeCodes.h"
#include "model/ProjectLeast.h"
#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinFileDialog.h"
#include "platform/WinGdi.h"
#include "platform/WinImageList.h"
#include "platform/WinTreeView.h"
#include "platform/WinUser.h"
#include "platform/internal/Core.h"
#include "platform/internal/QtBridge.h"
#include "shell/ObjectMenu.h"
#include "texted/Notepad.h"
#include "texted/UnitsPopup.h"
#include "shell/VeltoDoc.h"
#include "ui/EditorLink.h"
#include "tests/editor/EditorInput.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/FileDialogPanel.h"
#include "tests/support/MouseInput.h"
#include "tests/support/ShownWidgetWatch.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeItemClicks.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using velto::test::ChooseFromFrameMenu;
using velto::test::ChooseOnKindBar;
using velto::test::ChooseThroughPaletteHook;
using velto::test::ClickEditorCell;
using velto::test::EditorControl;
using velto::test::MenuChoice;
using velto::test::PressInValueField;
using velto::test::PumpMessages;
using velto::test::TypeInEditor;

// The kind's way chosen from its palette, the name typed, each cell's text typed (the cells chosen with
// the mouse; a cell past the fixed ones by its keyword) and the level confirmed with Enter.
struct Made {
  const char* kind;
  const char* way;
  const char* name;
  std::vector<std::pair<const char*, const char*>> cells;  // a key parameter's keyword ("" the next cell) and text
};

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    GetInfoDesk()->SetTop(0);
    // The units menu that "[" opens while typing is left at once (it does not stand in the typing).
    UnitsPopup::SetChooser([] { return kvstring(); });
    savedServices_ = GetMagicBoxServices();
    manager_ = CreateProjectManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(manager_->New());
    PumpMessages();
  }
  void TearDown() override {
    while (mvkDesktop* editor = mvkDesktop::Get()) {
      if (editor->GetLevelCount() == 0) {
        mvkDesktop::CloseIfEmpty();
        break;
      }
      editor->Cancel();
    }
    GetMagicBoxServices() = savedServices_;
    UnitsPopup::SetChooser(nullptr);
    UnitsPopup::SetMenuActive(true);
    velto::SetErrorBoxHandler(nullptr);
    platform::SetFileDialogHook(nullptr);
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      if (m->GetProject() && m->GetProject()->IsFixed()) m->EndResearch(true);
      m->Close(false);
      DestroyProjectManager(m);
    }
    GetInfoDesk()->SetTop(0);
    program_.reset();
  }

  QString Shown(int id) {
    auto* edit = qobject_cast<QLineEdit*>(EditorControl(id));
    return edit ? edit->text() : QString();
  }
  void Click(int id) {
    auto* button = qobject_cast<QAbstractButton*>(EditorControl(id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
    PumpMessages();
  }
  // Types the name, then each cell's text, choosing the cells with the mouse.
  void Fill(const std::vector<const char*>& cells, const char* name) {
    TypeInEditor(305, name);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) ClickEditorCell(static_cast<int>(i));
      TypeInEditor(313, cells[i]);
    }
  }
  void RightClickRow(int list, int row) {
    auto* box = qobject_cast<QListWidget*>(EditorControl(list));
    ASSERT_NE(box, nullptr);
    ASSERT_LT(row, box->count());
    QTest::mouseClick(box->viewport(), Qt::RightButton, {}, box->visualItemRect(box->item(row)).center());
    PumpMessages();
  }
  bool Visible(int id) { return IsWindowVisible(GetDlgItem(mvkDesktop::Get()->GetWindow(), id)) != FALSE; }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(mvkDesktop::Get()->GetWindow(), id)) != FALSE; }
  // The example pendulum opened from a copy.
  mvkPassport* OpenExample() {
    manager_->Close(false);
    std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
    EXPECT_TRUE(manager_->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
    PumpMessages();
    return manager_->GetRoot();
  }
  std::vector<std::string> CellTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < mvkDesktop::Get()->GetCellCount(); ++i) texts.push_back(mvkDesktop::Get()->GetCellText(i).str());
    return texts;
  }
  std::string SaveAs(const std::string& file) {
    manager_->SetFileName(kvstring((dir_ / file).string()));
    EXPECT_TRUE(manager_->Save());
    return velto::test::ReadFile(dir_ / file);
  }
  void Picture(const std::string& name) {
    const char* folder = std::getenv("VELTO_SCREENSHOT_DIR");
    if (folder && mvkDesktop::Get()) velto::test::SaveWindowPicture(mvkDesktop::Get()->GetWindow(), std::string(folder) + "/" + name);
  }

  // Each object made in turn: its kind's way chosen from the palette, its name and cells typed (the
  // cells chosen with the mouse; a cell past the fixed ones by its keyword) and confirmed with Enter.
  // With `byKindBar` the kind is chosen on the object bar and its way clicked in the palette that the bar's
  // create button opens.
  void MakeAll(const std::vector<Made>& objects, bool byKindBar = false) {
    mvkObjectStruct* cat = GetObjectStruct();
    const int formulaWay = 9;
    for (const Made& o : objects) {
      SCOPED_TRACE(o.name);
      const int type = cat->FindType(kvstring(o.kind));
      ASSERT_GT(type, 0) << o.kind;
      const int way = *o.way ? cat->FindMethod(kvstring(o.way), type) : formulaWay;
      if (byKindBar)
        ChooseOnKindBar(type, way);
      else
        ChooseThroughPaletteHook(type, way);
      if (HasFatalFailure()) return;
      mvkDesktop* editor = mvkDesktop::Get();
      ASSERT_NE(editor, nullptr);
      TypeInEditor(305, o.name);
      int next = 0;
      for (const auto& [caption, text] : o.cells) {
        int cell = next;
        if (*caption) {
          for (cell = editor->GetFixedCount(); cell < editor->GetCellCount(); ++cell)
            if (cat->GetKeyParamKeyword(cat->GetKeyParamAt(type, way, cell)) == kvstring(caption)) break;
          ASSERT_LT(cell, editor->GetCellCount()) << caption;
        }
        if (cell != editor->Current()->currentCell) ClickEditorCell(cell);
        TypeInEditor(313, text);
        next = cell + 1;
      }
      PressInValueField(Qt::Key_Return);
      ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
    }
  }
  // The reference book opened from the frame's menu, made to show every kind with its kinds button.
  velto::iface::RefBook* OpenBookOnEveryKind() {
    if (!velto::iface::GetRefBook()) {
      EXPECT_EQ(ChooseFromFrameMenu(2205), MenuChoice::kChosen);
    }
    velto::iface::RefBook* book = velto::iface::GetRefBook();
    if (!book) return nullptr;
    bool chosen = false;
    {
      const auto watch = velto::test::ChooseWhenMenuShown(0, &chosen);
      QTest::mouseClick(book->Button(101), Qt::LeftButton);
      PumpMessages();
    }
    EXPECT_TRUE(chosen) << "the kinds menu's first item";
    EXPECT_EQ(book->Kind(), 0);
    return book;
  }
  // The middle of the book's item of the object, in its tree's viewport (the item shown first).
  QPoint BookItemPoint(velto::iface::RefBook* book, mvkPassport* object) {
    QTreeWidgetItem* item = book->FindItem(object, true);
    EXPECT_NE(item, nullptr) << FullNameOf(object).ToUtf8();
    if (!item) return {};
    book->Tree()->scrollToItem(item);
    PumpMessages();
    return book->Tree()->visualItemRect(item).center();
  }
  // The objects attached to their bodies as a user does it with the reference book: the first body's
  // context menu (a right click on its item) opens the body worker on it, a further body is clicked in the
  // worker's tree; each object is clicked in the book and Enter pressed there, which picks it for the
  // worker; the worker closed with its button.
  void Attach(const std::vector<std::pair<const char*, std::vector<const char*>>>& bodies) {
    velto::iface::RefBook* book = OpenBookOnEveryKind();
    ASSERT_NE(book, nullptr);
    QWidget* viewport = book->Tree()->viewport();
    mvkPassport* root = manager_->GetRoot();
    // The worker that a new body opened stays when it shows the first body; otherwise it is closed.
    velto::iface::dlgBodyWorker* worker = velto::iface::dlgBodyWorker::Current();
    if (worker && worker->SelectedBody() != root->FindChild(kvstring(bodies.front().first))) {
      QTest::mouseClick(worker->CloseButton(), Qt::LeftButton);
      PumpMessages();
      worker = nullptr;
    }
    for (const auto& [body, names] : bodies) {
      mvkPassport* carrier = root->FindChild(kvstring(body));
      ASSERT_NE(carrier, nullptr) << body;
      if (!worker) {
        bool chosen = false;
        {
          const auto watch = velto::test::ChooseWhenMenuShown(10019, &chosen);
          const QPoint at = viewport->mapTo(viewport->window(), BookItemPoint(book, carrier));
          QTest::mousePress(viewport->window()->windowHandle(), Qt::RightButton, {}, at);
          QTest::mouseRelease(viewport->window()->windowHandle(), Qt::RightButton, {}, at);
          PumpMessages();
        }
        ASSERT_TRUE(chosen) << "the body's menu item that attaches objects to it";
        worker = velto::iface::dlgBodyWorker::Current();
        ASSERT_NE(worker, nullptr);
      } else {
        QTreeWidget* tree = worker->Tree();
        const auto found = tree->findItems(QString::fromUtf8(body), Qt::MatchRecursive | Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << body;
        tree->scrollToItem(found.front());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.front()).center());
        PumpMessages();
      }
      ASSERT_EQ(worker->SelectedBody(), carrier) << body;
      for (const char* name : names) {
        mvkPassport* picked = root->FindChild(kvstring(name));
        ASSERT_NE(picked, nullptr) << name;
        QTest::mouseClick(viewport, Qt::LeftButton, {}, BookItemPoint(book, picked));
        QTest::keyClick(book->Tree(), Qt::Key_Return);
        PumpMessages();
        const auto listed = worker->Listed();
        ASSERT_NE(std::find(listed.begin(), listed.end(), picked), listed.end()) << name << " on " << body;
      }
    }
    QTest::mouseClick(worker->CloseButton(), Qt::LeftButton);
    PumpMessages();
    ASSERT_EQ(velto::iface::dlgBodyWorker::Current(), nullptr);
  }
  // The ground: the body chosen in the tree of bodies the frame's command shows.
  void ChooseGround(const char* body) {
    bool chosen = false;
    mvkPassport* wanted = manager_->GetRoot()->FindChild(kvstring(body));
    ASSERT_NE(wanted, nullptr) << body;
    platform::SetModalDialogHook([&chosen, wanted](HWND dialog, const char* name) {
      if (std::string(name) != "SETGROUND") return;
      HWND tree = GetDlgItem(dialog, 100);
      HTREEITEM item = TreeView::FindObjectItem(tree, wanted, true);
      if (!item) {
        EndDialog(dialog, 0);
        return;
      }
      velto::test::ClickTreeItem(tree, item);
      PumpMessages();
      velto::test::PressControl(dialog, 506);
      chosen = true;
    });
    ASSERT_EQ(velto::test::ChooseFromFrameMenu(1406), velto::test::MenuChoice::kChosen);
    platform::SetModalDialogHook(nullptr);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(manager_->GetProject()->GetGround(), wanted);
  }
  // An empty project from the File menu in place of the fixture's: File > Close project, then File > New.
  void NewProjectFromTheMenu() {
    ASSERT_EQ(ChooseFromFrameMenu(1111), MenuChoice::kChosen) << "File > Close project";
    ASSERT_TRUE(kvShell->GetDocuments().empty());
    manager_ = nullptr;
    ASSERT_EQ(ChooseFromFrameMenu(1102), MenuChoice::kChosen) << "File > New project";
    manager_ = GetCurrentManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_NE(manager_->GetRoot(), nullptr);
  }
  // A dynamics command of the method of Project > New command > Dynamics item `item`: its dialog `dialog`'s
  // fields (by their names: "field100" the name, "field101" the interval, then the steps and tolerances)
  // typed, its main-command box ticked when `main`, OK clicked.
  void NewDynamics(UINT item, const char* dialog, const std::vector<std::pair<QString, QString>>& fields, bool main) {
    bool filled = false;
    {
      const auto watch = velto::test::FillNextDialog(fields, &filled, main ? std::vector<QString>{"mainCommand"} : std::vector<QString>{},
                                                     QString::fromUtf8(dialog));
      ASSERT_EQ(ChooseFromFrameMenu(item), MenuChoice::kChosen) << "Project > New command > Dynamics";
    }
    ASSERT_TRUE(filled);
    ASSERT_NE(manager_->GetRoot()->FindChild(kvstring(fields.front().second.toStdString())), nullptr);
  }
  // A table of sensors from Project > New command: named, its file and the command it runs typed, each
  // sensor clicked in the dialog's tree and added with the add button, OK clicked.
  void NewSensorsTable(const char* name, const char* file, const char* command, const std::vector<const char*>& sensors) {
    std::size_t listed = 0;
    {
      const velto::test::ShownWidgetWatch watch(&velto::test::ShownWidgetWatch::ActiveDialog, [&](QWidget* dialog) {
        auto* table = dynamic_cast<velto::iface::dlgSensorsTable*>(dialog);
        if (!table) return (void)QTest::keyClick(dialog, Qt::Key_Escape);
        for (const auto& [field, text] : {std::pair{table->NameEdit(), name}, std::pair{table->FileEdit(), file},
                                          std::pair{table->CommandEdit(), command}}) {
          QTest::mouseClick(field, Qt::LeftButton);
          QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(field, QString::fromUtf8(text));
        }
        for (const char* sensor : sensors) {
          const auto found = table->Tree()->findItems(QString::fromUtf8(sensor), Qt::MatchExactly | Qt::MatchRecursive);
          if (found.size() != 1) return (void)QTest::mouseClick(table->CancelButton(), Qt::LeftButton);
          table->Tree()->scrollToItem(found.front());
          QTest::mouseClick(table->Tree()->viewport(), Qt::LeftButton, {}, table->Tree()->visualItemRect(found.front()).center());
          QTest::mouseClick(table->AddButton(), Qt::LeftButton);
        }
        listed = table->Listed().size();
        QTest::mouseClick(table->OkButton(), Qt::LeftButton);
      });
      ASSERT_EQ(ChooseFromFrameMenu(3039), MenuChoice::kChosen) << "Project > New command > Table of sensors";
    }
    ASSERT_EQ(listed, sensors.size());
    ASSERT_NE(manager_->GetRoot()->FindChild(kvstring(name)), nullptr);
  }
  // File > Save as, the name typed in the file dialog (`entries`: see TypeInNextFileDialog); whether the
  // dialog took it.
  bool SaveAsWithTheMenu(const std::vector<std::string>& entries) {
    bool typed = false;
    {
      const auto watch = velto::test::TypeInNextFileDialog(entries, &typed);
      EXPECT_EQ(ChooseFromFrameMenu(1105), MenuChoice::kChosen) << "File > Save as";
    }
    return typed;
  }
  // The project closed with File > Close project.
  void CloseWithTheMenu() {
    ASSERT_EQ(ChooseFromFrameMenu(1111), MenuChoice::kChosen) << "File > Close project";
    ASSERT_TRUE(kvShell->GetDocuments().empty());
    manager_ = nullptr;
  }
  // File > Open project, its dialog (with the preview panel) answered by `answer` (a watch of
  // ShownWidgetWatch.h that sets `answered`); the project opened, or null.
  template <class Answer>
  manager* OpenWithTheMenu(Answer answer) {
    bool answered = false;
    {
      const auto watch = answer(&answered);
      EXPECT_EQ(ChooseFromFrameMenu(1101), MenuChoice::kChosen) << "File > Open project";
    }
    EXPECT_TRUE(answered) << "the open dialog took the answer";
    manager_ = GetCurrentManager();
    return manager_;
  }
  // Saved with File > Save as, the name typed in the file dialog; closed and opened again with File > Open,
  // the name typed in the open dialog, which has the preview panel. The saved text.
  std::string SaveAndReopenWithTheMenu(const std::filesystem::path& file) {
    EXPECT_TRUE(SaveAsWithTheMenu({file.string()}));
    const std::string saved = velto::test::ReadFile(file);
    CloseWithTheMenu();
    EXPECT_NE(OpenWithTheMenu([&file](bool* typed) { return velto::test::TypeInNextFileDialog(file.string(), typed); }), nullptr);
    return saved;
  }
  // Run from the window: the calculation mode's button on the project bar, then the command's item in the
  // commands' menu (which gives the project's commands their items as it opens); waits until the run has
  // ended and written `table`.
  void RunFromTheMenu(const char* command, const std::filesystem::path& table) {
    ASSERT_TRUE(velto::test::ClickToolbarButton(ProjectBar::GetToolbar(), 1201)) << "the calculation-mode button";
    ASSERT_TRUE(manager_->GetProject()->IsFixed());
    ASSERT_TRUE(velto::test::ReadFrameMenuItem(3010).found);
    auto* run = dynamic_cast<mvkCommand*>(manager_->GetRoot()->FindChild(kvstring(command)));
    ASSERT_NE(run, nullptr);
    ASSERT_GE(run->GetCommandId(), kFirstCommandMenuId);
    ASSERT_EQ(ChooseFromFrameMenu(static_cast<UINT>(run->GetCommandId())), MenuChoice::kChosen)
        << "the command's item";
    ASSERT_TRUE(velto::test::WaitFor([&] { return manager_->GetCommandLockCount() == 0 && std::filesystem::exists(table); },
                                     std::chrono::minutes(3)));
  }
  // The project's command "result" run by the program's batch line without the display (a message it
  // gives goes to standard error, not to a box); true when the program ends well.
  static bool RunResult(const std::filesystem::path& project) {
    const std::string command = std::string("env -u DISPLAY QT_QPA_PLATFORM=offscreen \"") + VELTO_TEST_PROGRAM +
                                "\" \"[hide]\" \"" + project.string() + "@result@1\" >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  std::unique_ptr<velto::test::RunningProgram> program_;
  MagicBoxServices savedServices_;
  manager* manager_ = nullptr;
  velto::test::TempDir dir_;
};

TEST_F(EditorWindow, ObjectsMadeInTheWindowAreSavedAndACancelLeavesNoTrace) {
  mvkObjectStruct* cat = GetObjectStruct();
  const int scalar = cat->FindType(kvstring("scalar"));
  const int point = cat->FindType(kvstring("point"));

  const int pointWay = cat->FindMethod(kvstring("point"), point);
  // A scalar is defined by its formula text.
  const int formulaWay = 9;

  ChooseThroughPaletteHook(scalar, formulaWay);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  HWND window = mvkDesktop::Get()->GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  TypeInEditor(305, "length");
  TypeInEditor(313, "1 [m]");
  PressInValueField(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << GetInfoDesk()->GetCount();

  ChooseThroughPaletteHook(point, pointWay);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  TypeInEditor(313, "1");
  ClickEditorCell(1);
  EXPECT_EQ(mvkDesktop::Get()->GetCellText(0), kvstring("1 [m]"));
  // A value of another dimension keeps the cell and says why.
  TypeInEditor(313, "2 [kg]");
  ClickEditorCell(2);
  EXPECT_EQ(mvkDesktop::Get()->Current()->currentCell, 1);
  EXPECT_EQ(qobject_cast<QListWidget*>(EditorControl(312))->currentRow(), 1);
  EXPECT_EQ(Shown(313), QString("2 [kg]"));
  EXPECT_NE(mvkDesktop::Get()->GetLastMessage().str().find("5353"), std::string::npos)
      << mvkDesktop::Get()->GetLastMessage().str();
  Picture("editor-refused-value.png");
  TypeInEditor(313, "0");
  ClickEditorCell(2);
  TypeInEditor(313, "-length*0.5");
  TypeInEditor(305, "centre");
  Picture("editor-point.png");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();

  const std::string saved = SaveAs("made.vlr");
  EXPECT_NE(saved.find("point centre=point( 1 [m], 0 [m], -length*0.5 );"), std::string::npos) << saved;

  // A new point typed and cancelled: the project saves byte for byte as before.
  ChooseThroughPaletteHook(point, pointWay);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  Fill({"3", "4", "length"}, "other");
  ClickEditorCell(0);
  EXPECT_EQ(mvkDesktop::Get()->GetCellText(2), kvstring("length"));
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(manager_->IsModified());
  EXPECT_EQ(SaveAs("again.vlr"), saved);

  // The saved file opens again with the objects and their values.
  manager_->Close(false);
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "made.vlr").string()), true, false));
  EXPECT_EQ(SaveAs("reopened.vlr"), saved);
}

// The rows of numbers of a sensor table's text (the column count at its head and the lines that are not
// all numbers are passed over).
std::vector<std::vector<double>> TableRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string word; words >> word;) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      if (end == word.c_str() || *end != '\0') {
        row.clear();
        break;
      }
      row.push_back(v);
    }
    if (row.size() > 1) rows.push_back(row);
  }
  return rows;
}

// The mean period of a swing from the upward zero crossings of column `column` (interpolated linearly
// between the rows around each); 0 with fewer than two crossings.
double SwingPeriod(const std::vector<std::vector<double>>& rows, std::size_t column) {
  std::vector<double> crossings;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double a = rows[i - 1][column], b = rows[i][column];
    if (a < 0 && b >= 0) crossings.push_back(rows[i - 1][0] + (rows[i][0] - rows[i - 1][0]) * (-a) / (b - a));
  }
  if (crossings.size() < 2) return 0;
  return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

// The pendulum of the bundled example made from an empty project in the editor's window alone, its bob
// attached in the body worker and its ground chosen from the frame's menu, saved by the program: the
// saved project runs its result command to the same table, number for number, as the example does.
TEST_F(EditorWindow, ThePendulumMadeInTheEditorRunsAsTheExample) {
  // The body's object menu, where its solids are attached, pops up on a display only.
  if (platform::IsHeadless()) GTEST_SKIP() << "the body's menu needs a display";
  const std::vector<Made> objects = {
      {"scalar", "", "length", {{"", "1 [m]"}}},
      {"scalar", "", "mass", {{"", "2 [kg]"}}},
      {"scalar", "", "angle0", {{"", "30 [deg]"}}},
      {"scalar", "", "gAcc", {{"", "9.80665 [m/s2]"}}},
      {"vector", "vector", "down", {{"", "0"}, {"", "0"}, {"", "-1"}}},
      {"vector", "vector", "up", {{"", "0"}, {"", "0"}, {"", "1"}}},
      {"vector", "vector", "ex", {{"", "1"}, {"", "0"}, {"", "0"}}},
      {"vector", "vector", "hingeAxis", {{"", "0 [m]"}, {"", "1 [m]"}, {"", "0 [m]"}}},
      {"gravity", "parallel", "g", {{"", "down"}, {"g", "gAcc"}}},
      {"body", "body", "base", {}},
      {"body", "body", "bob", {}},
      {"point", "point", "pivot", {{"", "0"}, {"", "0"}, {"", "0"}}},
      {"point", "point", "centre", {{"", "length*sin(angle0)"}, {"", "0"}, {"", "-length*cos(angle0)"}}},
      {"solid", "sphere", "ball", {{"", "centre"}, {"", "0.01"}, {"mass", "mass"}}},
      {"joint", "rotational", "hinge", {{"", "base"}, {"", "bob"}, {"", "pivot"}, {"", "hingeAxis"}}},
      {"sensor", "displacement", "x", {{"", "pivot"}, {"", "centre"}, {"", "ex"}}},
      {"sensor", "displacement", "z", {{"", "pivot"}, {"", "centre"}, {"", "up"}}},
      {"command", "autoRKF5", "swing",
       {{"", "4"}, {"", "0.001"}, {"", "1e-8"}, {"", "0.02"}, {"", "1e-9"}, {"", "1e-9"}}},
      {"command", "sensorsTable", "result",
       {{"", "\"pendulum_result.tbl\""}, {"", "swing"}, {"", "list( time, x, z )"}}},
  };
  MakeAll(objects);
  if (HasFatalFailure()) return;
  // The bob carries the bob's centre and its ball.
  Attach({{"bob", {"centre", "ball"}}});
  if (HasFatalFailure()) return;
  ChooseGround("base");
  if (HasFatalFailure()) return;

  const std::string saved = SaveAs("made.vlr");
  std::filesystem::create_directories(dir_ / "example");
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "example" / "pendulum.vlr");
  for (const auto& project : {dir_ / "made.vlr", dir_ / "example" / "pendulum.vlr"})
    ASSERT_TRUE(RunResult(project)) << project << "\n" << saved;
  const std::string made = velto::test::ReadFile(dir_ / "pendulum_result.tbl");
  EXPECT_GT(std::count(made.begin(), made.end(), '\n'), 200);
  EXPECT_EQ(made, velto::test::ReadFile(dir_ / "example" / "pendulum_result.tbl")) << saved;

  // The swing keeps the period of the exact pendulum equation at its amplitude of 30 degrees:
  // T = 4 sqrt(l/g) K(sin(15 deg)), K by the arithmetic-geometric mean, l the length of the simple
  // pendulum with the ball's own inertia (2/5 m r^2 of a 0.01 m ball on a 1 m rod).
  const double pi = std::acos(-1.0);
  double a = 1, b = std::cos(15 * pi / 180);
  while (std::fabs(a - b) > 1e-15) {
    const double mean = (a + b) / 2;
    b = std::sqrt(a * b);
    a = mean;
  }
  const double l = 1 + 0.4 * 0.01 * 0.01 / 1;
  const double exact = 4 * std::sqrt(l / 9.80665) * pi / (2 * a);
  const auto rows = TableRows(made);
  ASSERT_GT(rows.size(), 200u);
  ASSERT_GE(rows.front().size(), 3u);
  EXPECT_NEAR(SwingPeriod(rows, 1) / exact, 1.0, 1e-4) << exact;
}

// The values of the table's one column, a row for the start and one for every output step (the lines
// that are not one number, its head, passed over).
std::vector<double> TableColumn(const std::string& text) {
  std::vector<double> values;
  std::istringstream lines(text);
  bool head = true;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, more;
    if (!(words >> word) || (words >> more)) continue;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0') continue;
    // The column count at the head of the table.
    if (std::exchange(head, false) && word.find_first_of(".eE") == std::string::npos) continue;
    values.push_back(v);
  }
  return values;
}

// A pendulum built from an empty project as a person builds it, with the mouse and the keys alone: the
// project made with File > New; each object's kind chosen on the object bar, its way clicked in the
// palette that the bar's create button opens, its name and cells typed in the object editor; the bob's
// point, sphere and rod vector attached to it from the body's menu in the reference book, the ground chosen
// from the frame's menu; the angle sensor measures from the vertical to the rod; the dynamics and the table
// of the angle made with Project > New command. Saved with
// File > Save As, closed, opened again with File > Open and its table's command run from its item in the
// commands' menu: released 1 degree from the vertical, the bob swings with the period 2 pi sqrt(l / g) of
// small swings (the amplitude lengthens it by theta0^2 / 16, 1.9e-5 of it; the ball's own inertia by 2e-7).
TEST_F(EditorWindow, APendulumBuiltWithTheMouseAndKeysSwingsWithTheSmallSwingsPeriod) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the palettes and menus need a display";
  platform::SetFileDialogHook(nullptr);
  NewProjectFromTheMenu();
  if (HasFatalFailure()) return;
  MakeAll({{"vector", "vector", "down", {{"", "0"}, {"", "0"}, {"", "-1"}}},
           {"vector", "vector", "hingeAxis", {{"", "0"}, {"", "1"}, {"", "0"}}},
           {"gravity", "parallel", "g", {{"", "down"}, {"g", "9.80665 [m/s2]"}}},
           {"point", "point", "pivot", {{"", "0"}, {"", "0"}, {"", "0"}}},
           {"point", "point", "centre", {{"", "1 [m]*sin(1 [deg])"}, {"", "0"}, {"", "-1 [m]*cos(1 [deg])"}}},
           {"solid", "sphere", "ball", {{"", "centre"}, {"", "0.001"}, {"mass", "1 [kg]"}}},
           {"vector", "vectorPP", "rod", {{"", "pivot"}, {"", "centre"}}},
           {"body", "body", "base", {}},
           {"body", "body", "bob", {}}},
          true);
  if (HasFatalFailure()) return;
  // The rod's vector turns with the bob that carries it.
  Attach({{"bob", {"centre", "ball", "rod"}}});
  if (HasFatalFailure()) return;
  ChooseGround("base");
  if (HasFatalFailure()) return;
  MakeAll({{"joint", "rotational", "hinge", {{"", "base"}, {"", "bob"}, {"", "pivot"}, {"", "hingeAxis"}}},
           {"sensor", "angleVV", "swingAngle", {{"", "down"}, {"", "rod"}, {"axisDirection", "hingeAxis"}}}},
          true);
  if (HasFatalFailure()) return;
  // The dynamics with a constant step, whose table has a row every step.
  NewDynamics(3019, "RK_CONST4", {{"field100", "swing"}, {"field101", "9"}, {"field102", "0.005"}}, false);
  if (HasFatalFailure()) return;
  NewSensorsTable("result", "angle.tbl", "swing", {"swingAngle"});
  if (HasFatalFailure()) return;

  // The saved text holds every object made.
  const std::filesystem::path file = dir_ / "pendulum.vlr";
  const std::string saved = SaveAndReopenWithTheMenu(file);
  for (const char* text : {"vector down=vector( 0 [m], 0 [m], -1 [m] );", "gravity g=parallel( down, g = 9.80665 [m/s2] );",
                           "point pivot=point( 0 [m], 0 [m], 0 [m] );", "solid ball=sphere( centre, 0.001 [ m ], mass = 1 [kg] );",
                           "body base=body(  );", "body bob=body(  );", "body bob < ( centre, ball, rod );", "set ground = base;",
                           "joint hinge=rotational( base, bob, pivot, hingeAxis );", "vector rod=vectorPP( pivot, centre );",
                           "sensor swingAngle=angleVV( down, rod, axisDirection = hingeAxis );",
                           "command swing=constRK4( 9 [ s ], 0.005 [ s ] );",
                           "command result=sensorsTable( \"angle.tbl\", swing, list( swingAngle ) );"})
    EXPECT_NE(saved.find(text), std::string::npos) << text << "\n" << saved;
  ASSERT_NE(manager_, nullptr);
  ASSERT_NE(manager_->GetRoot()->FindChild(kvstring("swingAngle")), nullptr);
  const std::filesystem::path table = dir_ / "angle.tbl";
  RunFromTheMenu("result", table);
  if (HasFatalFailure()) return;

  // The angle's upward zero crossings, interpolated between the rows of the steps of 0.005 s.
  const std::vector<double> angles = TableColumn(velto::test::ReadFile(table));
  ASSERT_EQ(angles.size(), 1801u) << velto::test::ReadFile(table);
  EXPECT_NEAR(std::fabs(angles.front()), std::acos(-1.0) / 180, 1e-6) << "released 1 degree from the vertical (in radians)";
  std::vector<double> crossings;
  for (std::size_t i = 1; i < angles.size(); ++i)
    if (angles[i - 1] < 0 && angles[i] >= 0) crossings.push_back(0.005 * (static_cast<double>(i - 1) + angles[i - 1] / (angles[i - 1] - angles[i])));
  ASSERT_GE(crossings.size(), 4u);
  const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  const double smallSwings = 2 * std::acos(-1.0) * std::sqrt(1 / 9.80665);
  EXPECT_NEAR(period / smallSwings, 1.0, 1e-4) << period << " against " << smallSwings;
}

// The crank angle of the slider-crank of the example (crank r, rod l, a ball of 1 kg and radius 0.02 m at
// the crank's middle, at the rod's middle and at the slider) falling from rest at `start` under g, by
// Lagrange's equation of its one freedom, M(q) q'' + M'(q) q'^2 / 2 + g r cos q = 0, integrated with
// classical Runge-Kutta steps of `step`; the angle and its rate at each time of `times`.
std::vector<std::pair<double, double>> CrankAngles(double r, double l, double g, double start, double step, const std::vector<double>& times) {
  const double inertia = 0.4 * 0.02 * 0.02;  // of each ball about its centre
  // The generalized mass: the balls' speeds and the crank's and rod's turning rates per unit of q'.
  const auto mass = [=](double q) {
    const double s = std::sqrt(l * l - r * r * std::sin(q) * std::sin(q));
    const double ds = -r * r * std::sin(q) * std::cos(q) / s;
    const double crankX = -0.5 * r * std::sin(q), crankZ = 0.5 * r * std::cos(q);
    const double rodX = -r * std::sin(q) + 0.5 * ds, rodZ = 0.5 * r * std::cos(q);
    const double sliderX = -r * std::sin(q) + ds;
    const double rodTurn = r * std::cos(q) / s;
    return crankX * crankX + crankZ * crankZ + rodX * rodX + rodZ * rodZ + sliderX * sliderX +
           inertia * (1 + rodTurn * rodTurn);
  };
  const auto acceleration = [&](double q, double w) {
    const double h = 1e-6;
    const double dm = (mass(q + h) - mass(q - h)) / (2 * h);
    return -(0.5 * dm * w * w + g * r * std::cos(q)) / mass(q);
  };
  std::vector<std::pair<double, double>> angles;
  double t = 0, q = start, w = 0;
  for (const double at : times) {
    while (t < at - 1e-12) {
      const double dt = std::min(step, at - t);
      const double k1q = w, k1w = acceleration(q, w);
      const double k2q = w + 0.5 * dt * k1w, k2w = acceleration(q + 0.5 * dt * k1q, w + 0.5 * dt * k1w);
      const double k3q = w + 0.5 * dt * k2w, k3w = acceleration(q + 0.5 * dt * k2q, w + 0.5 * dt * k2w);
      const double k4q = w + dt * k3w, k4w = acceleration(q + dt * k3q, w + dt * k3w);
      q += dt / 6 * (k1q + 2 * k2q + 2 * k3q + k4q);
      w += dt / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
      t += dt;
    }
    angles.emplace_back(q, w);
  }
  return angles;
}

// The slider-crank of the bundled example built from an empty project as a person builds it, with the
// mouse and the keys alone, in the order of the example's text: each object's kind chosen on the object
// bar, its way clicked in the palette, its name and cells typed in the object editor; the points and balls
// of the crank, the rod and the slider attached to them from the body's menu in the reference book, the
// ground chosen from the frame's menu; three rotational joints and a translational one; the dynamics (the
// main one) and the table of the time, the crank's tip and the slider made with Project > New command.
// Saved with File > Save As, opened again with File > Open, its table's command run from the commands'
// menu: the table is the example's within 1e-9; every row keeps the mechanism's closure (tip on the crank's
// circle, slider at x = r cos q + sqrt(l^2 - r^2 sin^2 q)) and the crank falls as Lagrange's equation of
// the mechanism has it.
TEST_F(EditorWindow, ASliderCrankBuiltWithTheMouseAndKeysRunsAsTheExample) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the palettes and menus need a display";
  platform::SetFileDialogHook(nullptr);
  NewProjectFromTheMenu();
  if (HasFatalFailure()) return;
  const char* sliderAt = "crank*cos(angle0)+sqrt(rod*rod-crank*crank*sin(angle0)*sin(angle0))";
  const std::string rodMiddleX = std::string("0.5*(crank*cos(angle0)+") + sliderAt + ")";
  MakeAll({{"scalar", "", "crank", {{"", "0.2 [m]"}}},
           {"scalar", "", "rod", {{"", "0.6 [m]"}}},
           {"scalar", "", "angle0", {{"", "60 [deg]"}}},
           {"vector", "vector", "down", {{"", "0"}, {"", "0"}, {"", "-1"}}},
           {"vector", "vector", "ex", {{"", "1"}, {"", "0"}, {"", "0"}}},
           {"vector", "vector", "ez", {{"", "0"}, {"", "0"}, {"", "1"}}},
           {"vector", "vector", "ey", {{"", "0 [m]"}, {"", "1 [m]"}, {"", "0 [m]"}}},
           {"vector", "vector", "slide", {{"", "1 [m]"}, {"", "0 [m]"}, {"", "0 [m]"}}},
           {"gravity", "parallel", "g", {{"", "down"}}},
           {"body", "body", "base", {}},
           {"body", "body", "crankBody", {}},
           {"body", "body", "rodBody", {}},
           {"body", "body", "slider", {}},
           {"point", "point", "a", {{"", "0"}, {"", "0"}, {"", "0"}}},
           {"point", "point", "b", {{"", "crank*cos(angle0)"}, {"", "0"}, {"", "crank*sin(angle0)"}}},
           {"point", "point", "c", {{"", sliderAt}, {"", "0"}, {"", "0"}}},
           {"point", "point", "crankMiddle", {{"", "0.5*crank*cos(angle0)"}, {"", "0"}, {"", "0.5*crank*sin(angle0)"}}},
           {"point", "point", "rodMiddle", {{"", rodMiddleX.c_str()}, {"", "0"}, {"", "0.5*crank*sin(angle0)"}}},
           {"point", "point", "tip", {{"", "crank*cos(angle0)"}, {"", "0"}, {"", "crank*sin(angle0)"}}},
           {"point", "point", "sliderPoint", {{"", sliderAt}, {"", "0"}, {"", "0"}}},
           {"solid", "sphere", "crankMass", {{"", "crankMiddle"}, {"", "0.02"}, {"mass", "1 [kg]"}}},
           {"solid", "sphere", "rodMass", {{"", "rodMiddle"}, {"", "0.02"}, {"mass", "1 [kg]"}}},
           {"solid", "sphere", "sliderMass", {{"", "sliderPoint"}, {"", "0.02"}, {"mass", "1 [kg]"}}}},
          true);
  if (HasFatalFailure()) return;
  Attach({{"crankBody", {"crankMiddle", "tip", "crankMass"}},
          {"rodBody", {"rodMiddle", "rodMass"}},
          {"slider", {"sliderPoint", "sliderMass"}}});
  if (HasFatalFailure()) return;
  ChooseGround("base");
  if (HasFatalFailure()) return;
  MakeAll({{"joint", "rotational", "j1", {{"", "base"}, {"", "crankBody"}, {"", "a"}, {"", "ey"}}},
           {"joint", "rotational", "j2", {{"", "crankBody"}, {"", "rodBody"}, {"", "b"}, {"", "ey"}}},
           {"joint", "rotational", "j3", {{"", "rodBody"}, {"", "slider"}, {"", "c"}, {"", "ey"}}},
           {"joint", "translational", "j4", {{"", "slider"}, {"", "base"}, {"", "c"}, {"", "slide"}}},
           {"sensor", "displacement", "tipX", {{"", "a"}, {"", "tip"}, {"", "ex"}}},
           {"sensor", "displacement", "tipZ", {{"", "a"}, {"", "tip"}, {"", "ez"}}},
           {"sensor", "displacement", "sliderX", {{"", "a"}, {"", "sliderPoint"}, {"", "ex"}}}},
          true);
  if (HasFatalFailure()) return;
  NewDynamics(3018, "RKF_AUTO5",
              {{"field100", "swing"}, {"field101", "2"}, {"field102", "0.001"}, {"field103", "1e-8"},
               {"field104", "0.01"}, {"field105", "1e-9"}, {"field106", "1e-9"}},
              true);
  if (HasFatalFailure()) return;
  NewSensorsTable("result", "slidercrank_result.tbl", "swing", {"time", "tipX", "tipZ", "sliderX"});
  if (HasFatalFailure()) return;

  const std::string saved = SaveAndReopenWithTheMenu(dir_ / "slider-crank.vlr");
  for (const char* text : {"set ground = base;", "joint j3=rotational( rodBody, slider, c, ey );",
                           "joint j4=translational( slider, base, c, slide );", "sensor sliderX=displacement( a, sliderPoint, ex );",
                           "command swing=autoRKF5( 2 [ s ], 0.001 [ s ], 1e-8 [ s ], 0.01 [ s ], 1e-9, 1e-9 );",
                           "command result=sensorsTable( \"slidercrank_result.tbl\", swing, list( time, tipX, tipZ, sliderX ) );",
                           "set dynamics = swing;"})
    EXPECT_NE(saved.find(text), std::string::npos) << text << "\n" << saved;
  ASSERT_NE(manager_, nullptr);
  // The project read again carries each point and ball on its body.
  mvkPassport* root = manager_->GetRoot();
  for (const auto& [body, held] : std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"crankBody", {"crankMiddle", "tip", "crankMass"}}, {"rodBody", {"rodMiddle", "rodMass"}},
           {"slider", {"sliderPoint", "sliderMass"}}})
    for (const char* name : held) {
      mvkPassport* object = root->FindChild(kvstring(name));
      ASSERT_NE(object, nullptr) << name;
      EXPECT_EQ(object->GetContainer(), root->FindChild(kvstring(body))) << name << " on " << body;
    }
  RunFromTheMenu("result", dir_ / "slidercrank_result.tbl");
  if (HasFatalFailure()) return;

  std::filesystem::create_directories(dir_ / "example");
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "slider-crank.vlr", dir_ / "example" / "slider-crank.vlr");
  ASSERT_TRUE(RunResult(dir_ / "example" / "slider-crank.vlr"));
  const auto rows = TableRows(velto::test::ReadFile(dir_ / "slidercrank_result.tbl"));
  const auto example = TableRows(velto::test::ReadFile(dir_ / "example" / "slidercrank_result.tbl"));
  ASSERT_GT(rows.size(), 150u) << saved;
  ASSERT_EQ(rows.size(), example.size());
  double apart = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u) << i;
    ASSERT_EQ(example[i].size(), 4u) << i;
    for (std::size_t j = 0; j < 4; ++j) apart = std::max(apart, std::fabs(rows[i][j] - example[i][j]));
  }
  EXPECT_LE(apart, 1e-9);

  const double r = 0.2, l = 0.6, pi = std::acos(-1.0);
  std::vector<double> times;
  for (const auto& row : rows) times.push_back(row[0]);
  const auto exact = CrankAngles(r, l, 9.80665, pi / 3, 1e-4, times);
  double closure = 0, angleOff = 0, turned = 0, previous = pi / 3;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double x = rows[i][1], z = rows[i][2], slider = rows[i][3];
    closure = std::max({closure, std::fabs(std::hypot(x, z) - r), std::fabs(slider - x - std::sqrt(l * l - z * z))});
    // The crank's angle carried on from the row before (it turns through more than half a turn).
    double q = std::atan2(z, x);
    q += 2 * pi * std::round((previous - q) / (2 * pi));
    previous = q;
    turned = std::max(turned, pi / 3 - q);
    // The table's six digits: a time read is off by up to half its last digit, the crank's angle then
    // by its rate times that, and by 1e-5 at most from the rounded coordinates.
    const double timeDigit = 0.5 * std::pow(10.0, std::floor(std::log10(std::max(times[i], 1e-3))) - 5);
    angleOff = std::max(angleOff, std::fabs(q - exact[i].first) - std::fabs(exact[i].second) * timeDigit);
  }
  // Its energy kept, the crank falls through the bottom and comes to rest at its starting height on the
  // other side, 120 degrees past the horizontal: five sixths of a turn from where it started.
  EXPECT_NEAR(turned, 5 * pi / 3, 1e-4);
  EXPECT_LT(closure, 5e-6);
  EXPECT_LT(angleOff, 1e-5);
}

// Every object of the example opened in the window, each of its cells retyped (a number or formula
// doubled, a name typed again) and the level cancelled with Escape; and an object made for a cell at a
// further level, confirmed there and cancelled below: the project saves byte for byte as before.
TEST_F(EditorWindow, CancellingAnyLevelAfterEditsSavesTheSameBytes) {
  manager_->Close(false);
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
  const std::string before = SaveAs("before.vlr");
  mvkPassport* root = manager_->GetRoot();
  int retyped = 0;
  for (const char* name : {"length", "period", "down", "hingeAxis", "g", "pivot", "centre", "ball", "hinge", "x", "swing",
                           "result"}) {
    SCOPED_TRACE(name);
    velto::editor::EditInDesktop(root->FindChild(kvstring(name)));
    PumpMessages();
    mvkDesktop* editor = mvkDesktop::Get();
    ASSERT_NE(editor, nullptr);
    for (int cell = 0; cell < editor->GetCellCount(); ++cell) {
      const std::string shown = editor->GetCellText(cell).str();
      if (shown.empty() || shown[0] == '[') continue;
      if (cell != editor->Current()->currentCell) ClickEditorCell(cell);
      const int kind = editor->GetCellKind(cell);
      const bool number = kind == velto::kinds::kScalarType || editor->Current()->definition;
      TypeInEditor(313, (number ? "(" + shown + ")*2" : shown).c_str());
      // Leaving the cell reads it: the edit is taken (the object is changed in the editor).
      ClickEditorCell(cell + 1 < editor->GetCellCount() ? cell + 1 : 0);
      ASSERT_EQ(mvkDesktop::Get(), editor);
      EXPECT_EQ(editor->GetLastMessage(), kvstring()) << shown;
      ++retyped;
    }
    PressInValueField(Qt::Key_Escape);
    ASSERT_EQ(mvkDesktop::Get(), nullptr);
  }
  EXPECT_GT(retyped, 20);

  // A new object made for a cell of an existing one, confirmed at its own level, the lower one cancelled.
  velto::editor::EditInDesktop(root->FindChild(kvstring("x")));
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  ClickEditorCell(2);
  mvkObjectStruct* cat = GetObjectStruct();
  const int vector = cat->FindType(kvstring("vector"));
  ChooseThroughPaletteHook(vector, cat->FindMethod(kvstring("vector"), vector));
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 2);
  Fill({"0", "0", "2"}, "");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1) << mvkDesktop::Get()->GetLastMessage().str();
  EXPECT_EQ(mvkDesktop::Get()->GetCellText(2), kvstring("[*]"));
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);

  EXPECT_FALSE(manager_->IsModified());
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

// A text that does not read, names nothing or has another dimension, typed into a cell and the next
// cell chosen: the cell stays chosen with the text for a correction, the character before the place the
// reader stopped at selected, the message says why, and the project saves as before.
TEST_F(EditorWindow, ABadTextStaysAtItsCellWithItsMessage) {
  ChooseThroughPaletteHook(GetObjectStruct()->FindType(kvstring("scalar")), 9);
  TypeInEditor(305, "mass");
  TypeInEditor(313, "2 [kg]");
  PressInValueField(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  const std::string before = SaveAs("before.vlr");
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const int count = manager_->GetProject()->GetCount();
  const struct {
    const char* text;
    const char* code;
    const char* selected;
  } cases[] = {{"1 +* 2", "E5129", "*"}, {"mass", "E5353", ""}, {"3 [kg]", "E5353", ""}, {"nosuch*2", "E5118", "*"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TypeInEditor(313, c.text);
    ClickEditorCell(1);
    EXPECT_EQ(editor->Current()->currentCell, 0);
    EXPECT_EQ(qobject_cast<QListWidget*>(EditorControl(312))->currentRow(), 0);
    auto* field = qobject_cast<QLineEdit*>(EditorControl(313));
    EXPECT_EQ(field->text(), QString(c.text));
    EXPECT_EQ(field->selectedText(), QString(c.selected));
    EXPECT_NE(editor->GetLastMessage().str().find(c.code), std::string::npos) << editor->GetLastMessage().str();
    EXPECT_EQ(editor->GetCellText(0), kvstring());
    EXPECT_EQ(manager_->GetProject()->GetCount(), count);
  }
  Picture("editor-bad-text.png");
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

// The value field's keys as the user presses them: Tab reads the text typed and goes to the next cell
// (Shift+Tab to the one before), wrapping at both ends (a way of one position stays) and keeping a bad
// text at its cell; Insert opens the creation palette of the cell's kind while creation is allowed;
// Escape cancels and Enter confirms.
TEST_F(EditorWindow, TabInsertEnterAndEscapeInTheValueField) {
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  const std::string before = SaveAs("before.vlr");
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const int last = editor->GetCellCount() - 1;
  ASSERT_GE(last, 2);
  auto* list = qobject_cast<QListWidget*>(EditorControl(312));

  TypeInEditor(313, "1");
  PressInValueField(Qt::Key_Tab);
  EXPECT_EQ(editor->Current()->currentCell, 1);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(editor->GetCellText(0), kvstring("1 [m]"));
  EXPECT_EQ(EditorControl(313)->window()->focusWidget(), EditorControl(313)) << "Tab stays in the value field";
  TypeInEditor(313, "2");
  PressInValueField(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(editor->Current()->currentCell, 0);
  EXPECT_EQ(editor->GetCellText(1), kvstring("2 [m]"));
  EXPECT_EQ(Shown(313), QString("1 [m]"));
  PressInValueField(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(editor->Current()->currentCell, last) << "Shift+Tab on the first cell goes to the last";
  PressInValueField(Qt::Key_Tab);
  EXPECT_EQ(editor->Current()->currentCell, 0) << "Tab on the last cell goes to the first";
  // A text that does not read keeps its cell, with its message.
  TypeInEditor(313, "1 +* 2");
  PressInValueField(Qt::Key_Tab);
  EXPECT_EQ(editor->Current()->currentCell, 0);
  EXPECT_EQ(Shown(313), QString("1 +* 2"));
  EXPECT_NE(editor->GetLastMessage().str().find("E5129"), std::string::npos) << editor->GetLastMessage().str();
  // F3 and the units button: the units menu puts the unit chosen at the caret.
  UnitsPopup::SetChooser([] { return kvstring("mm"); });
  TypeInEditor(313, "1 ");
  PressInValueField(Qt::Key_F3);
  EXPECT_EQ(Shown(313), QString("1 [ mm ]"));
  TypeInEditor(313, "2 ");
  Click(308);
  EXPECT_EQ(Shown(313), QString("2 [ mm ]"));
  UnitsPopup::SetChooser([] { return kvstring(); });
  TypeInEditor(313, "1");

  // Insert: the palette of the kind the cell takes.
  std::vector<int> shownKinds;
  GetMagicBoxServices().trackPalette = [&shownKinds](HMENU, int, int, HWND) {
    for (const auto& record : mvkMagicBox::Get()->GetRecords()) shownKinds.push_back(record.type);
    return -1;
  };
  PressInValueField(Qt::Key_Insert);
  EXPECT_NE(std::find(shownKinds.begin(), shownKinds.end(), editor->GetCellKind(0)), shownKinds.end());
  shownKinds.clear();
  PressInValueField(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_TRUE(shownKinds.empty()) << "Shift+Insert is the field's own";
  EXPECT_EQ(Shown(313), QString("1"));
  // While creation (419) is not allowed, Insert creates nothing.
  EnableWindow(GetDlgItem(editor->GetWindow(), 419), FALSE);
  PressInValueField(Qt::Key_Insert);
  EXPECT_TRUE(shownKinds.empty()) << "Insert with 419 disabled";
  EnableWindow(GetDlgItem(editor->GetWindow(), 419), TRUE);

  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(SaveAs("after.vlr"), before);

  // Enter confirms (the point made with its three coordinates).
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  TypeInEditor(305, "p");
  for (const char* text : {"1", "2", "3"}) {
    TypeInEditor(313, text);
    PressInValueField(Qt::Key_Tab);
  }
  PressInValueField(Qt::Key_Return);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_NE(SaveAs("made.vlr").find("point p=point( 1 [m], 2 [m], 3 [m] );"), std::string::npos);

  // A way of one position: Tab and Shift+Tab stay on it.
  const int sensor = cat->FindType(kvstring("sensor"));
  ChooseThroughPaletteHook(sensor, cat->FindMethod(kvstring("velocity"), sensor));
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->GetCellCount(), 1);
  PressInValueField(Qt::Key_Tab);
  EXPECT_EQ(editor->Current()->currentCell, 0);
  PressInValueField(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(editor->Current()->currentCell, 0);
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
}

// A list opened from its cell: the list buttons and the insertion radios show at its level only; an
// element moved right, one removed, one appended at the empty cell past the elements, both levels
// confirmed: the project saves the list in its new order. Opened again, a sensor made for the first
// element with "before" checked goes in front of it; cancelling both levels saves the same bytes.
TEST_F(EditorWindow, ListElementsAreMovedRemovedAppendedAndInserted) {
  mvkPassport* root = OpenExample();
  velto::editor::EditInDesktop(root->FindChild(kvstring("result")));
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(Visible(204));
  EXPECT_FALSE(Visible(218));
  ClickEditorCell(2);
  Click(414);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_EQ(editor->GetLevelCount(), 2);
  ASSERT_TRUE(editor->IsListLevel());
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"time", "x", "z", ""}));
  for (int id : {204, 215, 217, 218, 219, 220}) EXPECT_TRUE(Visible(id)) << id;
  EXPECT_EQ(SendMessage(GetDlgItem(editor->GetWindow(), 220), BM_GETCHECK, 0, 0), BST_CHECKED);

  ClickEditorCell(0);
  Click(217);
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"x", "time", "z", ""}));
  EXPECT_EQ(editor->Current()->currentCell, 1) << "the selection follows the element";
  Click(215);
  Click(215);
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"time", "x", "z", ""})) << "nothing left of the first";
  ClickEditorCell(2);
  Click(217);
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"time", "x", "z", ""})) << "nothing right of the last";
  ClickEditorCell(0);
  Click(204);
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"x", "z", ""}));
  ClickEditorCell(2);
  TypeInEditor(313, "time");
  PressInValueField(Qt::Key_Tab);
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"x", "z", "time", ""}));
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1) << mvkDesktop::Get()->GetLastMessage().str();
  EXPECT_FALSE(Visible(204));
  Click(416);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  const std::string saved = SaveAs("moved.vlr");
  EXPECT_NE(saved.find("sensorsTable( \"pendulum_result.tbl\", swing, list( x, z, time ) );"), std::string::npos) << saved;

  velto::editor::EditInDesktop(root->FindChild(kvstring("result")));
  PumpMessages();
  ClickEditorCell(2);
  Click(414);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 2);
  ClickEditorCell(0);
  Click(218);
  mvkObjectStruct* cat = GetObjectStruct();
  const int sensor = cat->FindType(kvstring("sensor"));
  ChooseThroughPaletteHook(sensor, cat->FindMethod(kvstring("displacement"), sensor));
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 3);
  Fill({"pivot", "centre", "ex"}, "");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 2) << mvkDesktop::Get()->GetLastMessage().str();
  EXPECT_EQ(CellTexts(), (std::vector<std::string>{"[*]", "x", "z", "time", ""}));
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1);
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(SaveAs("cancelled.vlr"), saved);

  // A list changed and confirmed at its level, the object below cancelled: the list is as it was.
  velto::editor::EditInDesktop(root->FindChild(kvstring("result")));
  PumpMessages();
  ClickEditorCell(2);
  Click(414);
  ClickEditorCell(0);
  Click(204);
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1);
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(SaveAs("cancelled2.vlr"), saved);
}

// Button 421 offers the values the cell held before (typed over in the editor, or the value of the
// object when it was opened); one chosen from its menu goes back into the cell.
TEST_F(EditorWindow, ValuesACellHeldBeforeAreChosenAgain) {
  mvkPassport* root = OpenExample();
  const std::string before = SaveAs("before.vlr");
  velto::editor::EditInDesktop(root->FindChild(kvstring("centre")));
  PumpMessages();
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  const kvstring first = editor->GetCellText(0);
  EXPECT_FALSE(Enabled(421)) << "nothing typed over yet";
  TypeInEditor(313, "0.25");
  PressInValueField(Qt::Key_Tab);
  PressInValueField(Qt::Key_Backtab, Qt::ShiftModifier);
  TypeInEditor(313, "0.5");
  PressInValueField(Qt::Key_Tab);
  PressInValueField(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(editor->GetCellText(0), kvstring("0.5 [m]"));
  EXPECT_TRUE(Enabled(421));
  EXPECT_EQ(editor->GetValueChoices(0).size(), 2u);
  if (platform::IsHeadless()) GTEST_SKIP() << "the menu needs a display";
  std::vector<QString> offered;
  QTimer::singleShot(0, [&offered] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) offered.push_back(a->text());
    menu->setActiveAction(menu->actions().back());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  Click(421);
  EXPECT_EQ(offered, (std::vector<QString>{"0.25 [m]", QString::fromStdString(first.str())}));
  EXPECT_EQ(editor->GetCellText(0), first);
  EXPECT_EQ(Shown(313), QString::fromStdString(first.str()));
  Click(416);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

// The right button on a cell opens the context menu of the cell's object, on a row the menu of the row's
// object (not of a new one); the menu is the editor's ("desktop": no pick command, no group settings).
TEST_F(EditorWindow, TheRightButtonOpensTheMenuOfTheCellsOrRowsObject) {
  mvkPassport* root = OpenExample();
  std::vector<mvkPassport*> shown;
  bool picks = true;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    shown.push_back(velto::objmenu::ObjectMenu::Object());
    picks = GetMenuState(menu, 10023, MF_BYCOMMAND) != static_cast<UINT>(-1);
    return 0;
  };
  velto::editor::EditInDesktop(root->FindChild(kvstring("x")));
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  RightClickRow(312, 1);
  RightClickRow(302, 0);
  EXPECT_EQ(shown, (std::vector<mvkPassport*>{root->FindChild(kvstring("centre")), root->FindChild(kvstring("x"))}));
  EXPECT_FALSE(picks);
  EXPECT_EQ(mvkDesktop::Get()->Current()->currentCell, 0) << "the right button does not choose the cell";
  PressInValueField(Qt::Key_Escape);
  // A new object's row has no menu; its empty cells neither.
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  shown.clear();
  RightClickRow(302, 0);
  RightClickRow(312, 0);
  EXPECT_TRUE(shown.empty());
  PressInValueField(Qt::Key_Escape);
  velto::objmenu::ObjectMenuTracker() = nullptr;
}

// An object picked in a view or list (6038) goes into the current cell when the cell takes its kind, and
// the next cell is chosen; a kind the cell does not take is passed over; an object defined after the
// edited one is refused (5400/8). While the editor is open the views know what it waits for.
TEST_F(EditorWindow, PickedObjectsFillTheCells) {
  mvkPassport* root = OpenExample();
  // A scalar made last, after every other object.
  ChooseThroughPaletteHook(GetObjectStruct()->FindType(kvstring("scalar")), 9);
  TypeInEditor(305, "late");
  TypeInEditor(313, "3 [m]");
  PressInValueField(Qt::Key_Return);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  const std::string before = SaveAs("before.vlr");
  EXPECT_FALSE(velto::ui::GetEditorLink().isAwaitingPick);
  velto::editor::EditInDesktop(root->FindChild(kvstring("x")));
  PumpMessages();
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(velto::ui::GetNextParameterKind(), editor->GetCellKind(0));
  EXPECT_TRUE(velto::ui::IsAwaitingPick());
  manager_->GetProject()->Renumber(true);
  EXPECT_EQ(velto::ui::GetPickNumberLimit(), root->FindChild(kvstring("x"))->GetNumber());
  auto pick = [](mvkPassport* obj) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(obj));
    PumpMessages();
  };
  pick(root->FindChild(kvstring("base")));
  EXPECT_EQ(editor->GetCellText(0), kvstring("pivot")) << "a body is no point";
  EXPECT_EQ(editor->Current()->currentCell, 0);
  pick(root->FindChild(kvstring("centre")));
  EXPECT_EQ(editor->GetCellText(0), kvstring("centre"));
  EXPECT_EQ(editor->Current()->currentCell, 1);
  PressInValueField(Qt::Key_Escape);
  // A scalar defined after the point edited.
  velto::editor::EditInDesktop(root->FindChild(kvstring("pivot")));
  PumpMessages();
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  pick(root->FindChild(kvstring("late")));
  EXPECT_NE(editor->GetLastMessage().str().find("5408"), std::string::npos) << editor->GetLastMessage().str();
  EXPECT_EQ(editor->GetCellText(0), kvstring("0 [m]"));
  pick(root->FindChild(kvstring("length")));
  EXPECT_EQ(editor->GetCellText(0), kvstring("length"));
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(velto::ui::GetEditorLink().isAwaitingPick);
  EXPECT_EQ(SaveAs("after.vlr"), before);
  // An editor without a level opens the object picked as its first level.
  velto::test::BoxRecorder boxes(IDOK);
  editor = mvkDesktop::Open();
  ASSERT_EQ(editor->GetLevelCount(), 0);
  pick(root->FindChild(kvstring("centre")));
  ASSERT_EQ(editor->GetLevelCount(), 1);
  EXPECT_EQ(editor->GetLastItemObject(), root->FindChild(kvstring("centre")));
  // A level of a program's own (read-only) object takes no pick (5400/1).
  mvkPassport::MarkSystem(root->FindChild(kvstring("centre")));
  pick(root->FindChild(kvstring("length")));
  EXPECT_NE(editor->GetLastMessage().str().find("5401"), std::string::npos) << editor->GetLastMessage().str();
  EXPECT_NE(editor->GetCellText(0), kvstring("length"));
  root->FindChild(kvstring("centre"))->ClearPassportFlag4();
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
}

// The window is no narrower than it first was and never another height; widened, its cell list takes
// whole cells only.
TEST_F(EditorWindow, TheWindowWidensByWholeCells) {
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  HWND window = mvkDesktop::Get()->GetWindow();
  RECT r{};
  GetWindowRect(window, &r);
  MINMAXINFO info{};
  SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_GT(info.ptMinTrackSize.x, 0);
  EXPECT_LE(info.ptMinTrackSize.x, r.right - r.left);
  EXPECT_EQ(info.ptMinTrackSize.y, info.ptMaxTrackSize.y) << "the height never changes";
  EXPECT_GE(info.ptMaxTrackSize.x, GetSystemMetrics(SM_CXSCREEN));
  for (int extra : {0, 100, 173, 260}) {
    SCOPED_TRACE(extra);
    SetWindowPos(window, nullptr, 0, 0, (r.right - r.left) + extra, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    RECT cells{};
    GetWindowRect(GetDlgItem(window, 312), &cells);
    const int cell = mvkDesktop::Get()->CellWidth();
    EXPECT_EQ((cells.right - cells.left) % cell, 0);
    RECT client{};
    GetClientRect(window, &client);
    POINT at{cells.left, cells.top};
    ScreenToClient(window, &at);
    EXPECT_LE(cells.right - cells.left, client.right - 2 * at.x);
    EXPECT_GT(cells.right - cells.left + cell, client.right - 2 * at.x);
  }
  PressInValueField(Qt::Key_Escape);
}

// Check box 317: a point of the project's root assembly is marked as standing for another object when
// its level is confirmed with the box checked (the saved text lists it as a parameter), and the mark goes
// again when the level is confirmed with the box cleared; a cancelled level leaves the mark as it was, also
// one given at a confirmed level above it. A new object made in a cell needs a name to be marked; a point
// hosted by a body cannot be marked, and a body is no kind that may be referred to.
TEST_F(EditorWindow, TheAssignBoxMarksTheObjectAsAParameterWhenItsLevelIsConfirmed) {
  mvkPassport* root = OpenExample();
  ASSERT_NE(root, nullptr);
  const std::string original = SaveAs("original.vlr");
  mvkPassport* pivot = root->FindChild(kvstring("pivot"));
  mvkPassport* hinge = root->FindChild(kvstring("hinge"));
  mvkPassport* centre = root->FindChild(kvstring("centre"));
  mvkPassport* bob = root->FindChild(kvstring("bob"));
  ASSERT_TRUE(pivot && hinge && centre && bob);
  ASSERT_FALSE(pivot->HasReferent());
  auto checked = [this] { return IsDlgButtonChecked(mvkDesktop::Get()->GetWindow(), 317) == BST_CHECKED; };

  velto::editor::EditInDesktop(pivot);
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_TRUE(Enabled(317));
  EXPECT_FALSE(checked());
  Click(317);
  EXPECT_TRUE(checked());
  EXPECT_FALSE(pivot->HasReferent()) << "the mark waits for the confirmation";
  Click(416);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_TRUE(pivot->HasReferent());
  const std::string marked = SaveAs("marked.vlr");
  EXPECT_NE(marked.find("set parameters = (pivot)"), std::string::npos) << marked;

  // Cleared and cancelled: the mark stays; cleared and confirmed: it goes, and the text is as before.
  velto::editor::EditInDesktop(pivot);
  PumpMessages();
  EXPECT_TRUE(checked());
  Click(317);
  EXPECT_FALSE(checked());
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_TRUE(pivot->HasReferent());
  velto::editor::EditInDesktop(pivot);
  PumpMessages();
  Click(317);
  Click(416);
  EXPECT_FALSE(pivot->HasReferent());
  EXPECT_EQ(SaveAs("cleared.vlr"), original);

  // The pivot opened from the hinge's cell, marked and confirmed; the hinge's level cancelled.
  velto::editor::EditInDesktop(hinge);
  PumpMessages();
  ClickEditorCell(2);
  ASSERT_EQ(Shown(313).toStdString(), "pivot");
  Click(414);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 2);
  ASSERT_EQ(mvkDesktop::Get()->GetLastItemObject(), pivot);
  Click(317);
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1);
  EXPECT_TRUE(pivot->HasReferent());
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_FALSE(pivot->HasReferent());
  EXPECT_EQ(SaveAs("cancelled.vlr"), original);

  // A new point made in the hinge's cell: marked without a name it is refused at the cell's level.
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  velto::editor::EditInDesktop(hinge);
  PumpMessages();
  ClickEditorCell(2);
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 2);
  Fill({"1", "2", "3"}, "");
  Click(317);
  ASSERT_TRUE(checked());
  Click(416);
  EXPECT_EQ(mvkDesktop::Get()->GetLevelCount(), 2);
  EXPECT_NE(mvkDesktop::Get()->GetLastMessage().ToUtf8().find("E2801"), std::string::npos)
      << mvkDesktop::Get()->GetLastMessage().ToUtf8();
  TypeInEditor(305, "hingePoint");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get()->GetLevelCount(), 1);
  mvkPassport* made = root->FindChild(kvstring("hingePoint"));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->HasReferent());
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(root->FindChild(kvstring("hingePoint")), nullptr);
  EXPECT_EQ(SaveAs("cancelled-new.vlr"), original);

  // The bob's centre lies in the body: refused, the box stays clear.
  velto::editor::EditInDesktop(centre);
  PumpMessages();
  EXPECT_TRUE(Enabled(317));
  Click(317);
  EXPECT_FALSE(checked());
  EXPECT_NE(mvkDesktop::Get()->GetLastMessage().ToUtf8().find("E2803"), std::string::npos)
      << mvkDesktop::Get()->GetLastMessage().ToUtf8();
  Click(416);
  EXPECT_FALSE(centre->HasReferent());
  velto::editor::EditInDesktop(bob);
  PumpMessages();
  EXPECT_FALSE(Enabled(317)) << "a body is no kind that may be referred to";
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(SaveAs("after.vlr"), original);
}

// The pointer over the cells: in their upper band the hint above the list's left edge shows the prompt
// of the position under the pointer; lower down, or once the pointer has left the list, no hint.
TEST_F(EditorWindow, ThePointerOverACellShowsThePromptOfItsPosition) {
  mvkPassport* root = OpenExample();
  ASSERT_NE(root, nullptr);
  velto::editor::EditInDesktop(root->FindChild(kvstring("hinge")));
  PumpMessages();
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  auto* list = qobject_cast<QListWidget*>(EditorControl(312));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->count(), 4);
  // The editor placed and made active by the window manager before the pointer goes over it: placed later,
  // it would move from under the pointer, and the hint would stand where the list was.
  ASSERT_TRUE(velto::test::ActivateAndWait(editor->GetWindow()));
  // The display's pointer, wherever the tests before left it, goes just above the list first: no hint.
  velto::test::PointerTo(list->mapToGlobal(QPoint(list->width() / 2, -8)));
  EXPECT_TRUE(velto::test::WaitFor([editor] { return editor->GetHintWindow() == nullptr; }, std::chrono::seconds(10)))
      << "a hint with the pointer off the list";
  auto move = [&](QPoint at) {
    // The display's own pointer goes there too (left elsewhere, it would tell the list it left), and the
    // window system has it there before the move is sent.
    velto::test::PointerTo(list->viewport()->mapToGlobal(at));
    QMouseEvent event(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
    PumpMessages();
  };
  auto text = [](HWND w) {
    char buffer[512] = {};
    GetWindowText(w, buffer, sizeof buffer);
    return kvstring(buffer).ToUtf8();
  };
  std::vector<std::string> shown;
  for (int cell : {0, 2, 3, 1}) {
    SCOPED_TRACE(cell);
    const QRect r = list->visualItemRect(list->item(cell));
    move(QPoint(r.center().x(), r.top() + 4));
    // A busy display may report the pointer's last place late, after the move sent here: what counts is
    // the hint once its reports are in.
    velto::test::WaitFor([&] {
      HWND hint = editor->GetHintWindow();
      return hint && text(hint) == editor->GetCellCaption(cell).ToUtf8();
    }, std::chrono::seconds(10));
    // Where the list is now: on a busy machine the window manager may place the editor after it opened.
    RECT box{};
    GetWindowRect(GetDlgItem(editor->GetWindow(), 312), &box);
    HWND hint = editor->GetHintWindow();
    ASSERT_NE(hint, nullptr);
    // A tip window of the system: a window manager neither frames nor moves it.
    ASSERT_NE(platform::internal::WidgetOf(hint), nullptr);
    EXPECT_EQ(platform::internal::WidgetOf(hint)->windowType(), Qt::ToolTip);
    EXPECT_EQ(text(hint), editor->GetCellCaption(cell).ToUtf8());
    shown.push_back(text(hint));
    RECT at{};
    GetWindowRect(hint, &at);
    EXPECT_EQ(at.left, box.left) << at.left << "," << at.top << "," << at.right << "," << at.bottom;
    EXPECT_EQ(at.bottom, box.top) << "above the list";
    EXPECT_GT(at.right - at.left, 8);
  }
  EXPECT_NE(shown[0], shown[1]) << "each position has its own prompt";
  // Below the band, and away from the list.
  const QRect first = list->visualItemRect(list->item(0));
  const QPoint low = list->viewport()->mapFrom(list, QPoint(0, 85));
  if (list->viewport()->rect().contains(QPoint(first.center().x(), low.y()))) {
    move(QPoint(first.center().x(), low.y()));
    EXPECT_TRUE(velto::test::WaitFor([editor] { return editor->GetHintWindow() == nullptr; }, std::chrono::seconds(10)))
        << "no hint below the band";
    move(QPoint(first.center().x(), first.top() + 4));
    EXPECT_TRUE(velto::test::WaitFor([editor] { return editor->GetHintWindow() != nullptr; }, std::chrono::seconds(10)))
        << "the hint again in the band";
  }
  // The display's pointer taken off the list first: a move of it that a busy display delivers late would
  // bring the hint back after the leave.
  QCursor::setPos(list->mapToGlobal(QPoint(-40, -40)));
  QApplication::processEvents();
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list->viewport(), &leave);
  PumpMessages();
  EXPECT_TRUE(velto::test::WaitFor([editor] { return editor->GetHintWindow() == nullptr; }, std::chrono::seconds(20)));
  PressInValueField(Qt::Key_Escape);
}

// The editor keeps the root assembly's name table, and above it that of an edited object's own assembly
// while its level is open. Closing the editor (its close box or 503) or a project opening with any other
// entry left is a fault the error routine reports; the editor stays.
TEST_F(EditorWindow, TheTableStackHoldsTheRootAndTheAssemblyOfAnOpenLevelAndAnUnbalancedOneStopsTheClose) {
  manager_->Close(false);
  velto::test::WriteFile(dir_ / "sub.vlr", "scalar s=1;\n");
  velto::test::WriteFile(dir_ / "main.vlr",
                         "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\n"
                         "assembly sub=assembly( \"sub.vlr\", n );\nscalar k=2;\n");
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "main.vlr").string()), true, false));
  PumpMessages();
  mvkPassport* root = manager_->GetRoot();
  mvkPassport* sub = root->FindChild(kvstring("sub"));
  ASSERT_NE(sub, nullptr);
  mvkPassport* inner = sub->FindChild(kvstring("s"));
  ASSERT_NE(inner, nullptr);
  std::vector<std::string> boxes;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { boxes.push_back(r.text.str()); });

  velto::editor::EditInDesktop(root->FindChild(kvstring("k")));
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(mvkDesktop::Get()->GetTableDepth(), 1);
  EXPECT_EQ(mvkDesktop::Get()->GetTopTable(), root);
  mvkDesktop::Get()->Cancel();
  PumpMessages();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);

  velto::editor::EditInDesktop(inner);
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(mvkDesktop::Get()->GetTableDepth(), 2);
  EXPECT_EQ(mvkDesktop::Get()->GetTopTable(), sub);
  EXPECT_TRUE(mvkDesktop::Get()->GetLevel(0)->tablePushed);
  PressInValueField(Qt::Key_Escape);
  EXPECT_EQ(mvkDesktop::Get(), nullptr) << "the cancel closed the editor, its stack given back";
  EXPECT_TRUE(boxes.empty());

  // An editor without rows: a project made current keeps it on the current root.
  mvkDesktop* editor = mvkDesktop::Open();
  PumpMessages();
  ASSERT_NE(editor->GetWindow(), nullptr);
  EXPECT_EQ(editor->GetTableDepth(), 1);
  kvShell->SendAll(velto::broadcast::kProjectOpened, 1, 0);
  PumpMessages();
  EXPECT_EQ(editor->GetTableDepth(), 1);
  EXPECT_EQ(editor->GetTopTable(), root);
  EXPECT_TRUE(boxes.empty());
  // An object of the sub-assembly picked into it opens as its first level, its assembly on the stack.
  kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(inner));
  PumpMessages();
  ASSERT_EQ(editor->GetLevelCount(), 1);
  EXPECT_EQ(editor->GetLevel(0)->object, inner);
  EXPECT_EQ(editor->GetTableDepth(), 2);
  EXPECT_EQ(editor->GetTopTable(), sub);
  editor->Cancel();
  PumpMessages();
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  editor = mvkDesktop::Open();
  PumpMessages();
  ASSERT_EQ(editor->GetTableDepth(), 1);

  // A table left on the stack: the close box and 503 are refused with the error (which ends the operation
  // by its exception), and so is a project opening.
  editor->PushTable(sub);
  EXPECT_THROW(SendMessage(editor->GetWindow(), WM_CLOSE, 0, 0), VeltoProgException);
  PumpMessages();
  ASSERT_EQ(mvkDesktop::Get(), editor);
  EXPECT_TRUE(IsWindowVisible(editor->GetWindow()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Stack of table not empty");
  editor->PushTable(sub);
  // 503 (close when empty) is the program's own request to the window: no item or button gives it.
  EXPECT_THROW(SendMessage(editor->GetWindow(), WM_COMMAND, 503, 0), VeltoProgException);
  PumpMessages();
  ASSERT_EQ(mvkDesktop::Get(), editor);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Stack of table not empty");
  editor->PushTable(sub);
  EXPECT_THROW(SendMessage(editor->GetWindow(), velto::broadcast::kProjectOpened, 1, 0), VeltoProgException);
  PumpMessages();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2], "desktop::OpenProject");
  EXPECT_EQ(editor->GetTopTable(), root) << "the stack keeps its entries";
  ASSERT_EQ(mvkDesktop::Get(), editor);
  editor->Abandon();
  PumpMessages();
  EXPECT_EQ(mvkDesktop::Get(), nullptr);
}

// Button 306 edits the object's remark, button 415 asks the help topic of its kind and way; the window
// menu sizes the window by its client width (777; the height stays) and places it in the frame's client
// area (888), both typed in the window-size dialog, and has no maximise item.
TEST_F(EditorWindow, RemarkHelpAndTheWindowMenusSizeAndPlacingOfTheWindow) {
  mvkPassport* root = OpenExample();
  ASSERT_NE(root, nullptr);
  mvkPassport* pivot = root->FindChild(kvstring("pivot"));
  ASSERT_NE(pivot, nullptr);
  velto::editor::EditInDesktop(pivot);
  PumpMessages();
  HWND window = mvkDesktop::Get()->GetWindow();

  std::string remarkShown = "none";
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    if (std::string(name) != "MVKEDITTEXT") return (void)EndDialog(dialog, IDCANCEL);
    char buffer[512] = {};
    GetDlgItemText(dialog, 110, buffer, sizeof buffer);
    remarkShown = buffer;
    SetDlgItemText(dialog, 110, "the hinge point");
    velto::test::PressControl(dialog, 506);
  });
  Click(306);
  platform::SetModalDialogHook(nullptr);
  EXPECT_EQ(remarkShown, "");
  EXPECT_EQ(pivot->GetComment().ToUtf8(), "the hinge point");

  std::vector<std::pair<int, int>> topics;
  GetMagicBoxServices().showParameterHelp = [&topics](int t, int s) { topics.emplace_back(t, s); };
  Click(415);
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0].first, pivot->GetType(false));
  EXPECT_EQ(topics[0].second, pivot->GetSubtype());

  HMENU system = GetSystemMenu(window, FALSE);
  ASSERT_NE(system, nullptr);
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(system); ++i) ids.push_back(GetMenuItemID(system, i));
  EXPECT_NE(std::find(ids.begin(), ids.end(), 777u), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 888u), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), static_cast<UINT>(SC_MAXIMIZE)), ids.end());

  if (platform::IsHeadless()) {
    PressInValueField(Qt::Key_Escape);
    GTEST_SKIP() << "the window menu needs a display";
  }
  // The editor is a window of its own, whose caption the window manager draws: its items are chosen in the
  // window menu Alt+Space brings up. The dialog answered with (first, second); what it showed is kept.
  POINT offered{};
  auto answer = [&offered](int first, int second) {
    platform::SetModalDialogHook([&offered, first, second](HWND dialog, const char* name) {
      EXPECT_STREQ(name, "CUSTOMWINSIZE");
      char buffer[32] = {};
      GetDlgItemText(dialog, 100, buffer, sizeof buffer);
      offered.x = std::atoi(buffer);
      GetDlgItemText(dialog, 101, buffer, sizeof buffer);
      offered.y = std::atoi(buffer);
      SetDlgItemText(dialog, 100, std::to_string(first).c_str());
      SetDlgItemText(dialog, 101, std::to_string(second).c_str());
      velto::test::PressControl(dialog, 200);
    });
  };
  answer(40, 30);
  EXPECT_TRUE(velto::test::ChooseFromWindowMenu(window, 888));
  answer(40, 30);
  EXPECT_TRUE(velto::test::ChooseFromWindowMenu(window, 888));
  EXPECT_EQ(offered.x, 40) << "the place is kept in the frame's client area";
  EXPECT_EQ(offered.y, 30);

  RECT before{}, client{};
  GetWindowRect(window, &before);
  GetClientRect(window, &client);
  answer(static_cast<int>(client.right) + 160, 10);
  EXPECT_TRUE(velto::test::ChooseFromWindowMenu(window, 777));
  EXPECT_EQ(offered.x, client.right);
  EXPECT_EQ(offered.y, client.bottom);
  RECT after{}, clientAfter{};
  GetWindowRect(window, &after);
  GetClientRect(window, &clientAfter);
  EXPECT_EQ(clientAfter.right, client.right + 160);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "the height stays";
  RECT cells{};
  GetWindowRect(GetDlgItem(window, 312), &cells);
  EXPECT_EQ((cells.right - cells.left) % mvkDesktop::Get()->CellWidth(), 0);
  // No narrower than the first width.
  answer(10, 10);
  EXPECT_TRUE(velto::test::ChooseFromWindowMenu(window, 777));
  MINMAXINFO info{};
  SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  GetWindowRect(window, &after);
  EXPECT_EQ(after.right - after.left, info.ptMinTrackSize.x);
  platform::SetModalDialogHook(nullptr);
  PressInValueField(Qt::Key_Escape);
}

// What a row shows: pixels (0xAARRGGBB) of a list, and where its row `row` starts among them.
struct ShownRows {
  std::vector<std::vector<unsigned>> pixels;
  COLORREF At(QPoint p) const {
    if (p.y() < 0 || p.y() >= static_cast<int>(pixels.size()) || p.x() < 0 ||
        p.x() >= static_cast<int>(pixels[static_cast<std::size_t>(p.y())].size()))
      return CLR_INVALID;
    const unsigned v = pixels[static_cast<std::size_t>(p.y())][static_cast<std::size_t>(p.x())];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};

// A picture drawn by `draw` into a w x h context over two grounds: the pixels it gives the same colour
// over both are its own (drawn), the rest are transparent.
std::vector<std::pair<QPoint, COLORREF>> DrawnPixels(int w, int h, const std::function<void(HDC, HBRUSH)>& draw) {
  std::vector<COLORREF> over[2];
  const COLORREF grounds[2] = {RGB(1, 2, 3), RGB(250, 251, 252)};
  for (int g = 0; g < 2; ++g) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(grounds[g]);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, brush);
    draw(dc, brush);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) over[g].push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(brush);
    DeleteDC(dc);
  }
  std::vector<std::pair<QPoint, COLORREF>> drawn;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      if (over[0][i] == over[1][i]) drawn.emplace_back(QPoint(x, y), over[0][i]);
    }
  return drawn;
}

// How many of the picture's own pixels the list shows at `at`.
int Matching(const ShownRows& shown, QPoint at, const std::vector<std::pair<QPoint, COLORREF>>& drawn) {
  int same = 0;
  for (const auto& [p, c] : drawn) {
    const COLORREF s = shown.At(at + p);
    same += s != CLR_INVALID && std::abs(GetRValue(s) - GetRValue(c)) <= 8 && std::abs(GetGValue(s) - GetGValue(c)) <= 8 &&
            std::abs(GetBValue(s) - GetBValue(c)) <= 8;
  }
  return same;
}

// What the list shows once `painted` holds for it (the display keeps what was last painted there, and a
// row is painted a little after it changed, seconds later on a busy machine); the last grab after twenty
// seconds. The program runs between the grabs.
ShownRows ShownOnce(HWND list, const std::function<bool(const ShownRows&)>& painted) {
  ShownRows shown{velto::test::ShownPixels(list)};
  QElapsedTimer wait;
  wait.start();
  while (!painted(shown) && wait.elapsed() < 20000) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PumpMessages();
    shown = ShownRows{velto::test::ShownPixels(list)};
  }
  return shown;
}

std::vector<std::pair<QPoint, COLORREF>> LargeIconPixels(int code) {
  HIMAGELIST large = AcquireLargeTypeIcons();
  auto drawn = DrawnPixels(32, 32, [&](HDC dc, HBRUSH) { ImageList_Draw(large, TypeIconIndex(code), dc, 0, 0, ILD_NORMAL); });
  ReleaseTypeIcons();
  return drawn;
}

// The rows are drawn: a level whose kind has no picture of its own shows its kind's 32 x 32 type icon at
// (left + (W - 32) / 2, top + (H - 32) * 3 / 10) of its picture box (W x H), a cell the icon of the kind it
// takes at the same place of its box; the chosen cell is filled with the highlight colour, the others with
// the face colour. A level of a list object shows the list picture at its corner, and a cell holding a
// colour the colour's swatch. The window holds the icon lists while it is open.
TEST_F(EditorWindow, TheRowsShowTheKindsPicturesAndTheChosenCell) {
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  const int users = GetTypeIconUsers();
  ChooseThroughPaletteHook(point, cat->FindMethod(kvstring("point"), point));
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(GetTypeIconUsers(), users + 1);
  TypeInEditor(305, "tip");
  TypeInEditor(313, "1");
  PumpMessages();
  Picture("editor-rows.png");
  HWND window = editor->GetWindow();
  auto origin = [&](int id, int row) {
    auto* list = qobject_cast<QListWidget*>(EditorControl(id));
    return list->viewport()->mapTo(list, list->visualItemRect(list->item(row)).topLeft());
  };

  const SIZE level = mvkDesktop::GetRowPictureSize(302);
  EXPECT_EQ(level.cx, 132);
  EXPECT_EQ(level.cy, 32);
  const auto pointIcon = LargeIconPixels(point);
  ASSERT_GT(pointIcon.size(), 100u);
  const QPoint levelIcon = origin(302, 0) + QPoint((level.cx - 32) / 2, (level.cy - 32) * 3 / 10);
  const ShownRows levels = ShownOnce(GetDlgItem(window, 302), [&](const ShownRows& shown) {
    return Matching(shown, levelIcon, pointIcon) >= static_cast<int>(pointIcon.size()) * 95 / 100;
  });
  EXPECT_GE(Matching(levels, levelIcon, pointIcon), static_cast<int>(pointIcon.size()) * 95 / 100);
  EXPECT_LT(Matching(levels, levelIcon + QPoint(6, 0), pointIcon), static_cast<int>(pointIcon.size()) * 80 / 100);

  // A cell without a picture of its own is as wide as its caption needs, at least the picture box.
  const SIZE cell{editor->CellWidth(), mvkDesktop::GetRowPictureSize(312).cy};
  EXPECT_GE(cell.cx, mvkDesktop::GetRowPictureSize(312).cx);
  const int kind = editor->GetCellKind(1);
  const auto kindIcon = LargeIconPixels(kind);
  ASSERT_GT(kindIcon.size(), 100u) << kind;
  const ShownRows cells = ShownOnce(GetDlgItem(window, 312), [&](const ShownRows& shown) {
    return shown.At(origin(312, 0) + QPoint(2, cell.cy + 3)) == GetSysColor(COLOR_HIGHLIGHT);
  });
  for (int i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    const QPoint at = origin(312, i);
    EXPECT_EQ(at.x() - origin(312, 0).x(), i * cell.cx) << "cells stand side by side, one cell wide";
    EXPECT_GE(Matching(cells, at + QPoint((cell.cx - 32) / 2, (cell.cy - 32) * 3 / 10), kindIcon),
              static_cast<int>(kindIcon.size()) * 95 / 100);
    // The text band under the box, left of the text.
    EXPECT_EQ(cells.At(at + QPoint(2, cell.cy + 3)), GetSysColor(i == 0 ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  }
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(GetTypeIconUsers(), users) << "the closed window gives the lists back";

  // A list level: the sensors of the example's table command.
  mvkPassport* root = OpenExample();
  velto::editor::EditInDesktop(root->FindChild(kvstring("result")));
  PumpMessages();
  ClickEditorCell(2);
  Click(414);
  editor = mvkDesktop::Get();
  ASSERT_EQ(editor->GetLevelCount(), 2);
  ASSERT_TRUE(editor->IsListLevel());
  PumpMessages();
  Picture("editor-list-level.png");
  HBITMAP listPicture = LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(5007));
  ASSERT_NE(listPicture, nullptr);
  BITMAP info{};
  GetObject(listPicture, sizeof info, &info);
  const auto listPixels = DrawnPixels(info.bmWidth, info.bmHeight, [&](HDC dc, HBRUSH brush) {
    DrawTransparentBitmap(dc, listPicture, 0, 0, 0, 0, 0, 0, brush, 0, RGB(192, 192, 192));
  });
  DeleteObject(listPicture);
  ASSERT_GT(listPixels.size(), 20u);
  // Rows: the command, the link row of its position, the list.
  ASSERT_EQ(editor->GetLevelRowCount(), 3);
  const ShownRows listLevels = ShownOnce(GetDlgItem(editor->GetWindow(), 302), [&](const ShownRows& shown) {
    return Matching(shown, origin(302, 2), listPixels) >= static_cast<int>(listPixels.size()) * 95 / 100;
  });
  EXPECT_GE(Matching(listLevels, origin(302, 2), listPixels), static_cast<int>(listPixels.size()) * 95 / 100);
  PressInValueField(Qt::Key_Escape);
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);

  // A colour in a cell shows its swatch, the ellipse (6, 6)-(51, 53) of the cell.
  manager_->Close(false);
  velto::test::WriteFile(dir_ / "coloured.vlr",
                         "color red=RGB( 255, 0, 0 );\n"
                         "point p=point( 0 [m], 0 [m], 0 [m], color = red );\n");
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "coloured.vlr").string()), true, false));
  PumpMessages();
  velto::editor::EditInDesktop(manager_->GetRoot()->FindChild(kvstring("p")));
  PumpMessages();
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  int colourCell = -1;
  for (int i = 0; i < editor->GetCellCount(); ++i)
    if (editor->GetCellKind(i) == 126) colourCell = i;
  ASSERT_GE(colourCell, 0);
  ASSERT_EQ(editor->GetCellText(colourCell), kvstring("red"));
  auto* cellList = qobject_cast<QListWidget*>(EditorControl(312));
  cellList->scrollToItem(cellList->item(colourCell));
  PumpMessages();
  Picture("editor-colour-cell.png");
  const QPoint swatch = origin(312, colourCell);
  const ShownRows coloured = ShownOnce(GetDlgItem(editor->GetWindow(), 312),
                                       [&](const ShownRows& shown) { return shown.At(swatch + QPoint(28, 29)) == RGB(255, 0, 0); });
  for (QPoint inside : {QPoint(28, 29), QPoint(14, 29), QPoint(28, 12), QPoint(43, 40)})
    EXPECT_EQ(coloured.At(swatch + inside), RGB(255, 0, 0)) << inside.x() << "," << inside.y();
  for (QPoint outside : {QPoint(3, 3), QPoint(55, 29), QPoint(28, 56)})
    EXPECT_NE(coloured.At(swatch + outside), RGB(255, 0, 0)) << outside.x() << "," << outside.y();
  PressInValueField(Qt::Key_Escape);
}

// Between two levels stands a link row showing the position of the lower object that the upper one
// fills: the kind's icon of that position at (left + (W - 32) / 2, top + (H - 32) * 3 / 10) of the row's
// box (no picture of its own is shipped), or the reference picture at the row's corner when the lower
// object was marked to stand for another (box 317). A level opened on a list has none.
TEST_F(EditorWindow, LinkRowsShowThePositionThatTheUpperLevelFills) {
  mvkPassport* root = OpenExample();
  mvkObjectStruct* cat = GetObjectStruct();
  const int point = cat->FindType(kvstring("point"));
  auto origin = [&](int row) {
    auto* list = qobject_cast<QListWidget*>(EditorControl(302));
    return list->viewport()->mapTo(list, list->visualItemRect(list->item(row)).topLeft());
  };
  const SIZE box = mvkDesktop::GetRowPictureSize(302);
  const QPoint iconAt((box.cx - 32) / 2, (box.cy - 32) * 3 / 10);
  const auto pointIcon = LargeIconPixels(point);
  ASSERT_GT(pointIcon.size(), 100u);

  // The hinge's pivot opened from its cell.
  velto::editor::EditInDesktop(root->FindChild(kvstring("hinge")));
  PumpMessages();
  ClickEditorCell(2);
  ASSERT_EQ(Shown(313).toStdString(), "pivot");
  Click(414);
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_EQ(editor->GetLevelCount(), 2);
  ASSERT_EQ(editor->GetLevelRowCount(), 3);
  EXPECT_EQ(editor->GetLevelRow(0), 0);
  EXPECT_EQ(editor->GetLevelRow(1), -2) << "the link row before the second level";
  EXPECT_EQ(editor->GetLevelRow(2), 1);
  Picture("editor-link-row.png");
  HWND levels = GetDlgItem(editor->GetWindow(), 302);
  const ShownRows shown = ShownOnce(levels, [&](const ShownRows& rows) {
    return Matching(rows, origin(1) + iconAt, pointIcon) >= static_cast<int>(pointIcon.size()) * 95 / 100;
  });
  EXPECT_GE(Matching(shown, origin(1) + iconAt, pointIcon), static_cast<int>(pointIcon.size()) * 95 / 100);
  EXPECT_GE(Matching(shown, origin(2) + iconAt, pointIcon), static_cast<int>(pointIcon.size()) * 95 / 100);
  // The link row is on the face colour and unframed; the current level is the selected one.
  EXPECT_EQ(shown.At(origin(1) + QPoint(1, 1)), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(static_cast<int>(SendMessage(levels, LB_GETCURSEL, 0, 0)), 2);
  // The link row has no object of its own: the right button on it shows no menu.
  std::vector<mvkPassport*> menus;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU) {
    menus.push_back(velto::objmenu::ObjectMenu::Object());
    return 0;
  };
  RightClickRow(302, 1);
  EXPECT_TRUE(menus.empty());
  RightClickRow(302, 0);
  EXPECT_EQ(menus, std::vector<mvkPassport*>{root->FindChild(kvstring("hinge"))});
  velto::objmenu::ObjectMenuTracker() = nullptr;
  // The pivot's cells hold values: read in their cells, never opened (414 grey).
  EXPECT_EQ(editor->GetCellText(0), kvstring("0 [m]"));
  EXPECT_FALSE(Enabled(414));
  EXPECT_FALSE(editor->ViewObject());
  EXPECT_EQ(editor->GetLevelCount(), 2);
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(editor->GetLevelRowCount(), 1) << "the link row goes with its level";
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);

  // A sensor marked to stand for another: the level opened from its cell is linked by the reference
  // picture.
  velto::editor::EditInDesktop(root->FindChild(kvstring("x")));
  PumpMessages();
  editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Enabled(317));
  Click(317);
  ASSERT_EQ(IsDlgButtonChecked(editor->GetWindow(), 317), static_cast<UINT>(BST_CHECKED));
  ClickEditorCell(0);
  ASSERT_EQ(Shown(313).toStdString(), "pivot");
  Click(414);
  ASSERT_EQ(editor->GetLevelRowCount(), 3);
  HBITMAP reference = LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(11013));
  ASSERT_NE(reference, nullptr);
  BITMAP info{};
  GetObject(reference, sizeof info, &info);
  const auto referencePixels = DrawnPixels(info.bmWidth, info.bmHeight, [&](HDC dc, HBRUSH brush) {
    DrawTransparentBitmap(dc, reference, 0, 0, 0, 0, 0, 0, brush, 0, RGB(192, 192, 192));
  });
  DeleteObject(reference);
  ASSERT_GT(referencePixels.size(), 20u);
  Picture("editor-reference-link.png");
  const ShownRows linked = ShownOnce(GetDlgItem(editor->GetWindow(), 302), [&](const ShownRows& rows) {
    return Matching(rows, origin(1), referencePixels) >= static_cast<int>(referencePixels.size()) * 95 / 100;
  });
  EXPECT_GE(Matching(linked, origin(1), referencePixels), static_cast<int>(referencePixels.size()) * 95 / 100);
  EXPECT_LT(Matching(linked, origin(1) + iconAt, pointIcon), static_cast<int>(pointIcon.size()) * 80 / 100);
  PressInValueField(Qt::Key_Escape);
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
}

// The cell under the pointer stands out with a raised frame (light left and top edges, dark right and
// bottom ones, one pixel in from the box's corner) and a frame round its text band; when the pointer
// leaves it, the cell is drawn flat again. The chosen cell stays sunken and highlighted.
TEST_F(EditorWindow, TheCellUnderThePointerIsRaised) {
  mvkPassport* root = OpenExample();
  velto::editor::EditInDesktop(root->FindChild(kvstring("hinge")));
  PumpMessages();
  mvkDesktop* editor = mvkDesktop::Get();
  ASSERT_NE(editor, nullptr);
  // The editor placed and made active by the window manager before the pointer goes over it: placed later,
  // it would move from under the pointer, and the cell the pointer left would be drawn flat again.
  ASSERT_TRUE(velto::test::ActivateAndWait(editor->GetWindow()));
  auto* list = qobject_cast<QListWidget*>(EditorControl(312));
  ASSERT_GE(list->count(), 4);
  auto origin = [&](int cell) { return list->viewport()->mapTo(list, list->visualItemRect(list->item(cell)).topLeft()); };
  auto move = [&](QPoint at) {
    velto::test::PointerTo(list->viewport()->mapToGlobal(at));
    QMouseEvent event(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
    PumpMessages();
  };
  const SIZE box{editor->CellWidth(), mvkDesktop::GetRowPictureSize(312).cy};
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_3DDKSHADOW),
                 face = GetSysColor(COLOR_BTNFACE);
  ASSERT_NE(light, face);
  ASSERT_NE(dark, face);
  // Edges: left (1, 10), top (40, 1), right (W - 1, 10); the text band's frame on its left edge.
  const QPoint left(1, 10), top(40, 1), right(box.cx - 1, 10), band(0, box.cy + 6);
  HWND cells = GetDlgItem(editor->GetWindow(), 312);

  const QRect third = list->visualItemRect(list->item(2));
  // The pointer really moves there too, and the window system's own report of the move may come after the
  // one sent here: what counts is the cell under the pointer once the reports are in.
  move(QPoint(third.center().x(), third.bottom() - 4));
  EXPECT_TRUE(velto::test::WaitFor([&] { return editor->GetHoverCell() == 2; }, std::chrono::seconds(10)))
      << editor->GetHoverCell();
  Picture("editor-raised-cell.png");
  const ShownRows raised = ShownOnce(cells, [&](const ShownRows& shown) { return shown.At(origin(2) + left) == light; });
  EXPECT_EQ(raised.At(origin(2) + left), light);
  EXPECT_EQ(raised.At(origin(2) + top), light);
  EXPECT_EQ(raised.At(origin(2) + right), dark);
  EXPECT_NE(raised.At(origin(2) + band), face) << "the text band is framed";
  for (int flat : {1, 3}) {
    SCOPED_TRACE(flat);
    EXPECT_EQ(raised.At(origin(flat) + left), face);
    EXPECT_EQ(raised.At(origin(flat) + top), face);
    EXPECT_EQ(raised.At(origin(flat) + band), face);
  }
  EXPECT_NE(raised.At(origin(0) + QPoint(2, box.cy + 3)), light) << "the chosen cell is not raised";
  EXPECT_EQ(raised.At(origin(0) + QPoint(2, box.cy + 3)), GetSysColor(COLOR_HIGHLIGHT));

  // To the next cell: the raised frame moves with the pointer.
  const QRect fourth = list->visualItemRect(list->item(3));
  move(QPoint(fourth.center().x(), fourth.bottom() - 4));
  EXPECT_TRUE(velto::test::WaitFor([&] { return editor->GetHoverCell() == 3; }, std::chrono::seconds(10)))
      << editor->GetHoverCell();
  const ShownRows moved = ShownOnce(cells, [&](const ShownRows& shown) {
    return shown.At(origin(3) + left) == light && shown.At(origin(2) + left) == face;
  });
  EXPECT_EQ(moved.At(origin(3) + left), light);
  EXPECT_EQ(moved.At(origin(2) + left), face);
  // Away from the list: flat. The pointer itself leaves it, above its top edge, so that no late report of
  // it standing over the last cell raises that cell again.
  velto::test::PointerTo(list->mapToGlobal(QPoint(list->width() / 2, -8)));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list->viewport(), &leave);
  PumpMessages();
  EXPECT_TRUE(velto::test::WaitFor([&] { return editor->GetHoverCell() == -1; }, std::chrono::seconds(10)))
      << editor->GetHoverCell();
  const ShownRows left3 = ShownOnce(cells, [&](const ShownRows& shown) { return shown.At(origin(3) + left) == face; });
  EXPECT_EQ(left3.At(origin(3) + left), face);
  PressInValueField(Qt::Key_Escape);
}

// An existing function written as a formula of its arguments, changed as a user changes it: the window
// shows its head and its formula, a formula typed and confirmed with OK is what the program saves, and
// one typed and cancelled leaves the saved bytes as they were.
TEST_F(EditorWindow, AFunctionsFormulaIsChangedInTheWindow) {
  manager_->Close(false);
  velto::test::WriteFile(dir_ / "functions.vlr", "scalar len=2 [m];\nfunction f(x [m])=2*#x*len;\n");
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "functions.vlr").string()), true, false));
  PumpMessages();
  mvkPassport* f = manager_->GetRoot()->FindChild(kvstring("f"));
  ASSERT_NE(f, nullptr);
  const std::string before = SaveAs("before.vlr");

  velto::editor::EditInDesktop(f);
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(Shown(305), QString("f(x [m])"));
  EXPECT_EQ(Shown(313), QString("2*#x*len"));
  TypeInEditor(313, "5*#x");
  PressInValueField(Qt::Key_Escape);
  ASSERT_EQ(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(SaveAs("cancelled.vlr"), before);

  velto::editor::EditInDesktop(f);
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  TypeInEditor(313, "3*#x*len");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
  const std::string saved = SaveAs("after.vlr");
  EXPECT_NE(saved.find("function f(x [m])=3*#x*len;"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("2*#x*len"), std::string::npos) << saved;
}

// A parameter of an assembly opened in the window: no cells, the value field names what it stands for; a
// text with ";" keeps the window with the message naming it, another name confirmed with OK is saved.
TEST_F(EditorWindow, AParameterIsBoundInTheWindowToTheObjectTyped) {
  manager_->Close(false);
  velto::test::WriteFile(dir_ / "sub.vlr", "scalar k=1;\nscalar w=k*3;\nset parameter = k;\n");
  velto::test::WriteFile(dir_ / "model.vlr", "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\n"
                                             "scalar kk=2;\nscalar kk2=5;\nassembly a=assembly( \"sub.vlr\", n, #k = kk );\n");
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "model.vlr").string()), true, false));
  PumpMessages();
  const std::string before = SaveAs("before.vlr");
  ASSERT_NE(before.find("#k = kk"), std::string::npos) << before;

  velto::editor::EditInDesktop(manager_->GetRoot()->FindChild(kvstring("a.k")));
  PumpMessages();
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_EQ(qobject_cast<QListWidget*>(EditorControl(312))->count(), 0);
  EXPECT_EQ(Shown(313), QString("kk"));
  TypeInEditor(313, "kk2;");
  Click(416);
  ASSERT_NE(mvkDesktop::Get(), nullptr);
  EXPECT_NE(mvkDesktop::Get()->GetLastMessage().str().find("E5406: kk2;"), std::string::npos)
      << mvkDesktop::Get()->GetLastMessage().str();
  TypeInEditor(313, "kk2");
  Click(416);
  ASSERT_EQ(mvkDesktop::Get(), nullptr) << mvkDesktop::Get()->GetLastMessage().str();
  const std::string saved = SaveAs("after.vlr");
  EXPECT_NE(saved.find("#k = kk2"), std::string::npos) << saved;
}

}  // namespace


namespace {

struct CorrectionByHand {
  bool editorSeen = false;
  bool reported = false;  // the status line showed the reading error while the editor was up
  bool applied = false;
};
CorrectionByHand g_byHand;

// In the text editor the reading error opened: the unknown name replaced with the keys and the Apply
// button clicked.
void TypeTheCorrectionAndApply(HWND, UINT, UINT_PTR id, DWORD) {
  HWND editor = kvNotepad::GetWindow();
  if (!editor || !IsWindowVisible(editor)) return;
  KillTimer(kvShell->GetFrame(), id);
  g_byHand.editorSeen = true;
  if (StatusLine* status = GetStatusLineObject()) g_byHand.reported = status->GetPersistentText().ToUtf8().find("E5118") == 0;
  QWidget* text = platform::internal::WidgetOf(kvNotepad::GetControl());
  if (!text) return;
  // The unknown name "zzq;" at the text's end taken back and "2;" typed in its place.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) QTest::keyClick(text, Qt::Key_Backspace);
  QTest::keyClicks(text, QStringLiteral("2;"));
  QTest::keyClick(text, Qt::Key_Return);
  PumpMessages();
  g_byHand.applied = velto::test::ClickToolbarButton(GetDlgItem(editor, 300), 406);
}

}  // namespace

// A project whose text names an unknown object, opened from the File menu: the reading error opens the
// text editor at the error; the text corrected by typing and Apply clicked, the corrected project is
// open and the failed reading's message stays neither on the status line nor in the message window.
TEST_F(EditorWindow, AReadingErrorCorrectedAndAppliedOpensTheProject) {
  using velto::test::ChooseFromFrameMenu;
  using velto::test::MenuChoice;
  using velto::test::PumpMessages;
  ASSERT_EQ(ChooseFromFrameMenu(1111), MenuChoice::kChosen) << "File > Close project";
  manager_ = nullptr;
  const auto file = dir_ / "broken.vlr";
  velto::test::WriteFile(file, "scalar a=1 [m];\nscalar b=a*zzq;\n");
  g_byHand = {};
  platform::SetFileDialogHook([&file](const platform::FileDialogRequest&) {
    platform::FileDialogAnswer a;
    a.chosen = true;
    a.name = file.string();
    return a;
  });
  SetTimer(kvShell->GetFrame(), 4712, 50, TypeTheCorrectionAndApply);
  ASSERT_EQ(ChooseFromFrameMenu(1101), MenuChoice::kChosen) << "File > Open project";
  platform::SetFileDialogHook(nullptr);
  KillTimer(kvShell->GetFrame(), 4712);
  PumpMessages();
  EXPECT_TRUE(g_byHand.editorSeen);
  EXPECT_TRUE(g_byHand.reported);
  EXPECT_TRUE(g_byHand.applied);
  manager_ = GetCurrentManager();
  ASSERT_NE(manager_, nullptr);
  ASSERT_NE(manager_->GetRoot(), nullptr);
  EXPECT_NE(manager_->GetRoot()->FindChild(kvstring("b")), nullptr);
  EXPECT_EQ(velto::test::ReadFile(file), "scalar a=1 [m];\nscalar b=a*2;\n");
  StatusLine* status = GetStatusLineObject();
  ASSERT_NE(status, nullptr);
  const std::string line = status->GetPersistentText().ToUtf8() + "|" + status->GetPartText(0).ToUtf8();
  EXPECT_EQ(line.find("E5118"), std::string::npos) << line;
  const std::string log = velto::test::OutputLog();
  EXPECT_EQ(log.find("E5118"), std::string::npos) << log;
}


// File > Save as in one session, again and again, the name typed in the real dialog each time: under a new
// name in another folder, once more under another name, after the project's folder has gone (the dialog
// then starts elsewhere), and a folder typed first, then the name in it. Each file holds the project, and the
// project goes on under the last name.
TEST_F(EditorWindow, EachSaveAsOfASessionTakesTheNameTypedInTheDialog) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the menus and the file dialog need a display";
  platform::SetFileDialogHook(nullptr);
  NewProjectFromTheMenu();
  if (HasFatalFailure()) return;
  MakeAll({{"point", "point", "p", {{"", "1"}, {"", "2"}, {"", "3"}}}}, true);
  if (HasFatalFailure()) return;
  const char* held = "point p=point( 1 [m], 2 [m], 3 [m] );";
  std::filesystem::create_directories(dir_ / "first");
  std::filesystem::create_directories(dir_ / "gone");
  std::filesystem::create_directories(dir_ / "last");
  struct Saving {
    std::vector<std::string> typed;
    std::filesystem::path file;
  };
  for (const Saving& s : std::vector<Saving>{{{(dir_ / "first" / "first.vlr").string()}, dir_ / "first" / "first.vlr"},
                                             {{(dir_ / "second.vlr").string()}, dir_ / "second.vlr"},
                                             {{(dir_ / "gone" / "third.vlr").string()}, dir_ / "gone" / "third.vlr"}}) {
    SCOPED_TRACE(s.file.string());
    ASSERT_TRUE(SaveAsWithTheMenu(s.typed));
    EXPECT_NE(velto::test::ReadFile(s.file).find(held), std::string::npos);
    EXPECT_EQ(manager_->GetFileName(), kvstring(s.file.string()));
  }
  // The folder of the last project goes; a new project is saved, by its whole name and then by a folder
  // and a name.
  CloseWithTheMenu();
  std::filesystem::remove_all(dir_ / "gone");
  ASSERT_EQ(ChooseFromFrameMenu(1102), MenuChoice::kChosen) << "File > New project";
  manager_ = GetCurrentManager();
  ASSERT_NE(manager_, nullptr);
  MakeAll({{"point", "point", "p", {{"", "1"}, {"", "2"}, {"", "3"}}}}, true);
  if (HasFatalFailure()) return;
  for (const Saving& s : std::vector<Saving>{{{(dir_ / "fourth.vlr").string()}, dir_ / "fourth.vlr"},
                                             {{(dir_ / "last").string(), "fifth"}, dir_ / "last" / "fifth.vlr"}}) {
    SCOPED_TRACE(s.file.string());
    ASSERT_TRUE(SaveAsWithTheMenu(s.typed));
    EXPECT_NE(velto::test::ReadFile(s.file).find(held), std::string::npos);
    EXPECT_EQ(manager_->GetFileName(), kvstring(s.file.string()));
  }
}

// File > Open project answered in its dialog (the one with the preview panel) as a person answers it: the
// file's whole name typed and Enter; its folder typed and Enter, then its name and Enter; a double click on
// the file in the list of the folder the dialog starts in (the last project's). Each time the project opens.
TEST_F(EditorWindow, TheOpenDialogOpensTheFileTypedOrDoubleClicked) {
  if (platform::IsHeadless()) GTEST_SKIP() << "the menus and the file dialog need a display";
  platform::SetFileDialogHook(nullptr);
  const std::filesystem::path folder = dir_ / "models";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "pendulum.vlr";
  std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", file);
  using Watch = std::unique_ptr<velto::test::ShownWidgetWatch>;
  const std::vector<std::pair<const char*, std::function<Watch(bool*)>>> answers = {
      {"the whole name typed", [&](bool* done) { return velto::test::TypeInNextFileDialog(file.string(), done); }},
      {"the folder typed, then the name",
       [&](bool* done) { return velto::test::TypeInNextFileDialog({folder.string(), "pendulum.vlr"}, done); }},
      {"a double click in the list", [](bool* done) { return velto::test::DoubleClickInNextFileDialog("pendulum.vlr", done); }},
      // The project files' type chosen with the arrow key on the type box and the preview switched on with
      // a click (the preview reads the file under the list's cursor into the dialog's own project); then
      // the whole name typed.
      {"the preview on, the whole name typed", [&](bool* done) {
         *done = false;
         return std::make_unique<velto::test::ShownWidgetWatch>(
             [] { return qobject_cast<QFileDialog*>(velto::test::ShownWidgetWatch::ActiveDialog()); },
             [&file, done](QWidget* w) {
               auto* dialog = static_cast<QFileDialog*>(w);
               auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
               HWND panel = velto::test::FileDialogPanel(platform::internal::WindowOf(dialog));
               if (!types || !panel || !velto::test::RunEventsUntil([dialog] { return dialog->isActiveWindow(); }))
                 return dialog->reject();
               QTest::keyClick(types, Qt::Key_Down);
               velto::test::RunEventsUntil([panel] { return IsWindowEnabled(GetDlgItem(panel, 102)) != FALSE; });
               velto::test::PressControl(panel, 102);
               if (IsDlgButtonChecked(panel, 102) != BST_CHECKED) return dialog->reject();
               auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
               if (!field || !velto::test::FocusFileNameField(dialog, field)) return dialog->reject();
               QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
               QTest::keyClicks(field, QString::fromStdString(file.string()));
               velto::test::RestInFileDialog(dialog, 500);
               QTest::keyClick(field, Qt::Key_Return);
               *done = velto::test::RunEventsUntil([dialog] { return !dialog->isVisible(); });
               if (!*done) dialog->reject();
             });
       }}};
  for (const auto& [how, answer] : answers) {
    SCOPED_TRACE(how);
    if (!kvShell->GetDocuments().empty()) CloseWithTheMenu();
    if (HasFatalFailure()) return;
    manager* opened = OpenWithTheMenu(answer);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetFileName(), kvstring(file.string()));
    ASSERT_NE(opened->GetRoot(), nullptr);
    EXPECT_NE(opened->GetRoot()->FindChild(kvstring("hinge")), nullptr);
  }
}
