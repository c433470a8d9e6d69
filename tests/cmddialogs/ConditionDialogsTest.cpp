// The editors of the condition-change and position-trace commands on the slider-crank (crank r = 0.2 m,
// rod l = 0.6 m; conditions on the crank tip's x, the slider then at x + √(l² − r² + x²)), driven by
// mouse and key events on the real dialogs: an edit saves exactly as the same edit made in the text
// form, Cancel and every refusal leave the project file as it was, and the edited commands run (through
// the program's batch line) to the positions the crank's geometry gives.
#include "cmddialogs/ConditionDialogs.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/ObjectTrees.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinTreeView.h"
#include "platform/internal/QtBridge.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TreeItemClicks.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velto::test::BoxRecorder;
using velto::test::RunningProgram;

// The list of conditions of the open dialog.
QTreeWidget* ConditionList() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible())
      if (auto* tree = w->findChild<QTreeWidget*>(QStringLiteral("conditions"))) return tree;
  return nullptr;
}

QTreeWidgetItem* RowNamed(QTreeWidget* tree, const char* name) {
  for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == QString::fromUtf8(name)) return tree->topLevelItem(i);
  return nullptr;
}

void ClickCell(QTreeWidget* tree, QTreeWidgetItem* item, int column) {
  const QRect row = tree->visualItemRect(item);
  const QPoint at(tree->header()->sectionViewportPosition(column) + 6, row.center().y());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A value typed into the cell's editor and confirmed with Enter.
void TypeValue(QTreeWidget* tree, QTreeWidgetItem* item, const char* text) {
  ClickCell(tree, item, 2);
  auto* editor = tree->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "a click on the value opens its editor";
  editor->selectAll();
  QTest::keyClicks(editor, QString::fromUtf8(text));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

// The row's change chosen in the menu that a click on column 1 opens (0: final value, 1: increment).
void ChooseMode(QTreeWidget* tree, QTreeWidgetItem* item, int choice) {
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    shown = true;
    menu->setActiveAction(menu->actions().at(choice));
    QTest::keyClick(menu, Qt::Key_Return);
  });
  ClickCell(tree, item, 1);
  EXPECT_TRUE(shown);
}

std::vector<std::string> Cells(QTreeWidgetItem* item) {
  return {item->text(1).toStdString(), item->text(2).toStdString(),
          item->checkState(0) == Qt::Checked ? "ticked" : "not ticked"};
}

bool CondDialogOpen(HWND d) { return IsWindow(d) && (static_cast<DWORD>(GetWindowLong(d, GWL_STYLE)) & WS_VISIBLE) != 0; }

// The rows of a sensor table the program wrote (after the column count, the column names and comments).
std::vector<std::vector<double>> TableRows(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::vector<double>> rows;
  std::string line;
  int columns = 0;
  in >> columns;
  std::getline(in, line);
  for (int i = 0; i < columns && std::getline(in, line); ++i) {
  }
  while (std::getline(in, line)) {
    if (line.rfind("//", 0) == 0 || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream cells(line);
    std::vector<double> row;
    for (double x; cells >> x;) row.push_back(x);
    rows.push_back(row);
  }
  return rows;
}

class ConditionDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    dir_ = temp_.path();
    source_ = velto::test::ReadFile(velto::test::DataPath("experiments/slider_crank_conditions.vlr"));
    platform::SetModalDialogHook([this](HWND dialog, const char* name) {
      names_.push_back(name ? name : "");
      if (drive_) drive_(dialog);
      if (CondDialogOpen(dialog)) velto::test::TypeInDialog(dialog, Qt::Key_Escape);
    });
  }
  void TearDown() override {
    platform::SetModalDialogHook(nullptr);
    CloseAll();
    program_.reset();
  }
  void CloseAll() {
    for (manager* m : opened_) {
      m->Close(false);
      DestroyProjectManager(m);
    }
    opened_.clear();
  }
  manager* Open(const std::string& name, const std::string& text) {
    velto::test::WriteFile(dir_ / name, text);
    manager* m = CreateProjectManager();
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_TRUE(m->Open(kvstring((dir_ / name).string()), true, false));
    opened_.push_back(m);
    return m;
  }
  // What the program saves for a text edited by hand (the reference of a dialog's edit).
  std::string SavedFromText(const std::string& name, const std::string& text) {
    manager* m = Open(name, text);
    m->SetModified(true);
    EXPECT_TRUE(m->Save());
    CloseAll();
    return velto::test::ReadFile(dir_ / name);
  }
  std::string SaveAndClose(manager* m, const std::string& name) {
    m->SetModified(true);
    EXPECT_TRUE(m->Save());
    CloseAll();
    return velto::test::ReadFile(dir_ / name);
  }
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
  static mvkPassport* Object(manager* m, const char* name) { return m->GetProject()->GetRoot()->FindChild(kvstring(name)); }
  // Runs the project's command through the program's batch line in a folder of its own; the rows of the
  // table it writes.
  std::vector<std::vector<double>> RunBatch(const std::string& file, const char* command, const char* table) {
    const fs::path run = dir_ / ("run-" + file);
    fs::create_directories(run);
    fs::copy_file(dir_ / file, run / "model.vlr", fs::copy_options::overwrite_existing);
    const std::string line = "cd '" + run.string() + "' && '" + velto::test::ProgramPath().string() +
                             "' '[hide tableFormat=%.15e]' 'model.vlr@" + command + "@1' >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    return TableRows(run / table);
  }

  std::unique_ptr<RunningProgram> program_;
  velto::test::TempDir temp_;
  fs::path dir_;
  std::string source_;
  std::vector<manager*> opened_;
  std::vector<std::string> names_;
  std::function<void(HWND)> drive_;
};

TEST_F(ConditionDialogs, AConditionChangeEditedInItsDialogSavesAndRunsAsTheTextEdit) {
  const std::string unchanged = SavedFromText("unchanged.vlr", source_);
  manager* m = Open("by-dialog.vlr", source_);
  mvkPassport* command = Object(m, "toUpright");
  ASSERT_NE(command, nullptr);

  // Refused: a value of other units (the cell keeps its text), an empty list; then cancelled.
  std::vector<std::string> shown, afterWrongUnits;
  bool openAfterRefusal = false;
  drive_ = [&](HWND d) {
    QTreeWidget* tree = ConditionList();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* tip = RowNamed(tree, "tipAt");
    ASSERT_NE(tip, nullptr);
    shown = Cells(tip);
    TypeValue(tree, tip, "2 [kg]");
    afterWrongUnits = Cells(tip);
    ClickCell(tree, tip, 0);  // untick: nothing left to change
    velto::test::PressControl(d, 416);
    openAfterRefusal = CondDialogOpen(d);
    velto::test::PressControl(d, 417);
  };
  EXPECT_FALSE(command->Edit());
  EXPECT_EQ(names_, std::vector<std::string>{"ConditionEdit"});
  EXPECT_EQ(shown, (std::vector<std::string>{"finalValue:", "0.00000e+00 [ m ]", "ticked"}));
  EXPECT_EQ(afterWrongUnits, shown) << "a value of other units is refused";
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(SaveAndClose(m, "by-dialog.vlr"), unchanged);

  // A typed number with units and the change made an increment: the element holds that number (the
  // typed value object goes), the same file as the text edit and the same run.
  const std::string expected = SavedFromText(
      "by-text.vlr", Replace(source_, "command toUpright=condChange( list( upright ) );",
                             "command toUpright=condChange( list( ( tipAt, -1.5000000e-01 [ m ], "
                             "dataType = totalIncrement: ) ) );"));
  m = Open("by-dialog.vlr", source_);
  drive_ = [&](HWND d) {
    QTreeWidget* tree = ConditionList();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* tip = RowNamed(tree, "tipAt");
    TypeValue(tree, tip, "-0.15 [m]");
    ChooseMode(tree, tip, 1);
    shown = Cells(tip);
    velto::test::PressControl(d, 416);
  };
  EXPECT_TRUE(Object(m, "toUpright")->Edit());
  EXPECT_EQ(shown, (std::vector<std::string>{"totalIncrement:", "-0.15 [m]", "ticked"}));
  EXPECT_TRUE(m->IsModified());
  EXPECT_EQ(SaveAndClose(m, "by-dialog.vlr"), expected);

  // Run: the tip moved from 0.1 m by −0.15 m, the slider where the crank's geometry puts it.
  const auto byDialog = RunBatch("by-dialog.vlr", "uprightTable", "upright.tbl");
  EXPECT_EQ(byDialog, RunBatch("by-text.vlr", "uprightTable", "upright.tbl"));
  const auto before = RunBatch("unchanged.vlr", "uprightTable", "upright.tbl");
  ASSERT_EQ(byDialog.size(), 1u);
  ASSERT_EQ(byDialog[0].size(), 3u);
  EXPECT_NEAR(byDialog[0][0], -0.05, 1e-9);
  EXPECT_NEAR(byDialog[0][1], -0.05 + std::sqrt(0.32 + 0.0025), 1e-9);
  ASSERT_EQ(before.size(), 1u);
  EXPECT_NEAR(before[0][1], std::sqrt(0.32), 1e-9) << "the command as it was";
}

}  // namespace

namespace {

std::string TraceField(HWND d, int id) {
  char buffer[128] = {};
  GetDlgItemText(d, id, buffer, sizeof buffer);
  return buffer;
}

TEST_F(ConditionDialogs, APositionTraceEditedInItsDialogSavesAsTheTextEditAndRunsAlongTheCrank) {
  const std::string unchanged = SavedFromText("unchanged.vlr", source_);
  manager* m = Open("by-dialog.vlr", source_);
  mvkPassport* sweep = Object(m, "sweep");
  ASSERT_NE(sweep, nullptr);
  // Refused: fewer than two points, a time increment that is no time; then cancelled.
  std::vector<std::string> fields;
  std::vector<bool> openAfter;
  drive_ = [&](HWND d) {
    fields = {TraceField(d, 200), TraceField(d, 204), TraceField(d, 205)};
    fields.push_back(IsDlgButtonChecked(d, 303) == BST_CHECKED ? "all points" : "last point");
    SetDlgItemText(d, 204, "1.5");
    velto::test::PressControl(d, 416);
    openAfter.push_back(CondDialogOpen(d));
    SetDlgItemText(d, 204, "11");
    SetDlgItemText(d, 205, "1 [m]");
    velto::test::PressControl(d, 416);
    openAfter.push_back(CondDialogOpen(d));
    velto::test::PressControl(d, 417);
  };
  {
    BoxRecorder boxes;
    EXPECT_FALSE(sweep->Edit());
  }
  EXPECT_EQ(names_, std::vector<std::string>{"ConditionTrace"});
  EXPECT_EQ(fields, (std::vector<std::string>{"sweep", "21", "0.0[s]", "all points"}));
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true}));
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(SaveAndClose(m, "by-dialog.vlr"), unchanged);

  // 11 points to a final tip x of −0.15 m, no time increment (0).
  const std::string expected = SavedFromText(
      "by-text.vlr", Replace(source_, "command sweep=posTrace( 21, list( across ) );",
                             "command sweep=posTrace( 11, list( ( tipAt, -1.5000000e-01 [ m ] ) ) );"));
  m = Open("by-dialog.vlr", source_);
  drive_ = [&](HWND d) {
    QTreeWidget* tree = ConditionList();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* tip = RowNamed(tree, "tipAt");
    ASSERT_NE(tip, nullptr);
    TypeValue(tree, tip, "-0.15 [m]");
    SetDlgItemText(d, 204, "11");
    SetDlgItemText(d, 205, "0 [s]");
    velto::test::PressControl(d, 416);
  };
  EXPECT_TRUE(Object(m, "sweep")->Edit());
  EXPECT_TRUE(m->IsModified());
  EXPECT_EQ(SaveAndClose(m, "by-dialog.vlr"), expected);

  // All points output again where only the last was: the flag goes, the time increment stays.
  const std::string allPoints = SavedFromText(
      "all-by-text.vlr",
      Replace(source_, "command lastOnly=posTrace( 2.9, list( across ), time1step = 0.5 [s], traceResult = finalPosition: );",
              "command lastOnly=posTrace( 2.9, list( ( tipAt, -1.0000000e-01 [ m ] ) ), time1step = 0.5 [s] );"));
  m = Open("all-by-dialog.vlr", source_);
  fields.clear();
  drive_ = [&](HWND d) {
    fields = {TraceField(d, 204), TraceField(d, 205), IsDlgButtonChecked(d, 304) == BST_CHECKED ? "last point" : "all points"};
    velto::test::PressControl(d, 303);
    velto::test::PressControl(d, 416);
  };
  EXPECT_TRUE(Object(m, "lastOnly")->Edit());
  EXPECT_EQ(fields, (std::vector<std::string>{"2.9", "0.5 [s]", "last point"}));
  EXPECT_EQ(SaveAndClose(m, "all-by-dialog.vlr"), allPoints);

  // Run: the tip steps by (−0.15 − 0.1) / 10 m; the slider stands at x + √(l² − r² + x²) at every point.
  const auto rows = RunBatch("by-dialog.vlr", "sweepTable", "sweep.tbl");
  ASSERT_EQ(rows.size(), 11u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double x = 0.1 - 0.025 * static_cast<double>(k);
    ASSERT_EQ(rows[k].size(), 2u);
    EXPECT_NEAR(rows[k][0], x, 1e-9) << k;
    EXPECT_NEAR(rows[k][1], x + std::sqrt(0.32 + x * x), 1e-9) << k;
  }
}

// A user's click on the object's item in a picking dialog's tree (the branches on the way opened).
void ClickObjectItem(HWND tree, mvkPassport* object) {
  HTREEITEM item = TreeView::FindObjectItem(tree, object, true);
  ASSERT_NE(item, nullptr);
  velto::test::ClickTreeItem(tree, item);
}

// The "..." buttons beside the number of points and the time increment offer the project's functions as
// seen from the command (one defined after it is not offered) and write the call of the one clicked into
// their own field; the choice made, the trace dialog goes on.
TEST_F(ConditionDialogs, TheTraceFieldsButtonsWriteAFunctionDefinedBeforeTheCommand) {
  const std::string text = Replace(source_, "command sweep=posTrace( 21, list( across ) );",
                                   "function steps() = 11;\ncommand sweep=posTrace( 21, list( across ) );") +
                           "function later() = 3;\n";
  manager* m = Open("choose.vlr", text);
  ASSERT_NE(Object(m, "steps"), nullptr);
  ASSERT_NE(Object(m, "later"), nullptr);
  std::vector<std::string> written, offered;
  bool traceOpenAfter = false;
  drive_ = [&](HWND d) {
    if (names_.back() == "SELECT_OBJECT") {
      HWND tree = GetDlgItem(d, 100);
      for (const char* name : {"steps", "later"})
        if (TreeView::FindObjectItem(tree, Object(m, name), true)) offered.push_back(name);
      ClickObjectItem(tree, Object(m, "steps"));
      return;
    }
    if (names_.back() != "ConditionTrace") return;
    for (const auto& [button, field] : {std::pair{301, 204}, std::pair{302, 205}}) {
      SetDlgItemText(d, field, "");
      velto::test::PressControl(d, button);
      written.push_back(TraceField(d, field));
    }
    traceOpenAfter = CondDialogOpen(d);
    velto::test::PressControl(d, 417);
  };
  EXPECT_FALSE(Object(m, "sweep")->Edit());
  EXPECT_EQ(names_, (std::vector<std::string>{"ConditionTrace", "SELECT_OBJECT", "SELECT_OBJECT"}));
  EXPECT_EQ(offered, (std::vector<std::string>{"steps", "steps"}));
  EXPECT_EQ(written, (std::vector<std::string>{"steps( )", "steps( )"}));
  EXPECT_TRUE(traceOpenAfter);
  EXPECT_FALSE(m->IsModified());
}

TEST_F(ConditionDialogs, ANewPositionTraceFromTheMenuBecomesTheMainOneOrLeavesNoTrace) {
  const std::string unchanged = SavedFromText("unchanged.vlr", source_);
  const std::string expected = SavedFromText(
      "by-text.vlr", source_ +
                         "command fromMenu=posTrace( 20, list( ( tipAt, crank ) ), traceResult = finalPosition: );\n"
                         "set positionTrace = fromMenu;\n");
  manager* m = Open("new.vlr", source_);
  drive_ = [&](HWND d) { velto::test::PressControl(d, 417); };
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(3002), velto::test::MenuChoice::kChosen);
  EXPECT_EQ(names_, std::vector<std::string>{"ConditionTrace"});
  EXPECT_FALSE(m->IsModified());
  EXPECT_EQ(SaveAndClose(m, "new.vlr"), unchanged);

  m = Open("new.vlr", source_);
  std::vector<std::string> offered, fields;
  drive_ = [&](HWND d) {
    QTreeWidget* tree = ConditionList();
    ASSERT_NE(tree, nullptr);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) offered.push_back(tree->topLevelItem(i)->text(0).toStdString());
    QTreeWidgetItem* tip = RowNamed(tree, "tipAt");
    ASSERT_NE(tip, nullptr);
    ClickCell(tree, tip, 0);
    TypeValue(tree, tip, "crank");  // a named scalar stays the value object, shown by its name
    fields = {TraceField(d, 204)};
    for (const std::string& cell : Cells(tip)) fields.push_back(cell);
    SetDlgItemText(d, 200, "fromMenu");
    velto::test::PressControl(d, 304);
    velto::test::TickByClick(d, 202, true);
    velto::test::PressControl(d, 416);
  };
  EXPECT_EQ(velto::test::ChooseFromFrameMenus(3002), velto::test::MenuChoice::kChosen);
  EXPECT_EQ(offered, std::vector<std::string>{"tipAt"});
  EXPECT_EQ(fields, (std::vector<std::string>{"20", "finalValue:", "crank", "ticked"}));
  ASSERT_NE(GetActivePosTraceCommand(), nullptr);
  EXPECT_EQ(GetActivePosTraceCommand()->GetName(), kvstring("fromMenu"));
  EXPECT_TRUE(m->IsModified());
  EXPECT_EQ(SaveAndClose(m, "new.vlr"), expected);
}

}  // namespace

namespace {

double CondSensor(manager* m, const char* name) {
  auto* v = dynamic_cast<mvkBaseVariable*>(m->GetProject()->GetRoot()->FindChild(kvstring(name)));
  if (!v) return NAN;
  velto::kernel_link::ComputingScope computing;
  v->Invalidate();
  double x = NAN;
  v->GetCachedValue(&x);
  return x;
}

TEST_F(ConditionDialogs, TheBuiltInConditionChangeAsksForItsConditionsAtEveryRun) {
  // A condition made after every command: the built-in command offers it too.
  manager* m = Open("built-in.vlr", source_ + "condition late=sensorValue( sliderX, 0.5 [m], work = off: );\n");
  ASSERT_TRUE(m->BeginResearch());
  ASSERT_TRUE(m->GetProject()->MakeModel());
  mvkPassport* builtIn = Object(m, "comConditionChange");
  ASSERT_NE(builtIn, nullptr);
  const double state = velto::kernel_link::GetStateNumber();

  // Cancelled: the run answers true and nothing moves.
  std::vector<std::string> offered;
  drive_ = [&](HWND d) {
    QTreeWidget* tree = ConditionList();
    ASSERT_NE(tree, nullptr);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) offered.push_back(tree->topLevelItem(i)->text(0).toStdString());
    velto::test::PressControl(d, 417);
  };
  // The run of the condition change has no item on the frame's menus: given as its callers give it.
  SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1401, 0), 0);
  EXPECT_EQ(names_, std::vector<std::string>{"ConditionEdit"});
  EXPECT_EQ(offered, (std::vector<std::string>{"tipAt", "late"}));
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), state);
  EXPECT_NEAR(CondSensor(m, "tipX"), 0.1, 1e-9);

  // The tip brought to 0: the crank upright, the slider at √(l² − r²), one state more; the command
  // keeps no list afterwards.
  drive_ = [&](HWND d) {
    QTreeWidget* tree = ConditionList();
    ASSERT_NE(tree, nullptr);
    TypeValue(tree, RowNamed(tree, "tipAt"), "0 [m]");
    velto::test::PressControl(d, 416);
  };
  // As above: the run of the condition change has no item on the frame's menus.
  SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1401, 0), 0);
  EXPECT_EQ(velto::kernel_link::GetStateNumber(), state + 1.0);
  EXPECT_NEAR(CondSensor(m, "tipX"), 0.0, 1e-9);
  EXPECT_NEAR(CondSensor(m, "sliderX"), std::sqrt(0.32), 1e-9);
  EXPECT_EQ(builtIn->GetParameterRaw(0), nullptr);
}

}  // namespace

namespace {

// With lengths counted in millimetres a bare target of a change is in millimetres until the command is
// checked: the dialog shows it so, and a confirmation without a change keeps it (the elements are made
// anew from the values the rows show).
TEST_F(ConditionDialogs, InMillimetresABareTargetIsShownAndKeptInMillimetres) {
  struct Case {
    const char* element;
    std::vector<std::string> shown;
    double metres;
  };
  const Case cases[] = {
      {"( tipAt, 50 )", {"finalValue:", "5.00000e+01 [ mm ]", "ticked"}, 0.05},
      {"( tipAt, 0.05 [m] )", {"finalValue:", "5.00000e+01 [ mm ]", "ticked"}, 0.05},
      {"( tipAt, -20, dataType = totalIncrement: )", {"totalIncrement:", "-2.00000e+01 [ mm ]", "ticked"}, -0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    manager* m = Open("mm.vlr", "set length = mm;\n" + Replace(source_, "qqqqq upright=( tipAt, 0 [m] );",
                                                                std::string("qqqqq upright=") + c.element + ";"));
    ASSERT_NE(m, nullptr);
    std::vector<std::string> shown;
    drive_ = [&](HWND d) {
      QTreeWidget* tree = ConditionList();
      ASSERT_NE(tree, nullptr);
      QTreeWidgetItem* tip = RowNamed(tree, "tipAt");
      ASSERT_NE(tip, nullptr);
      shown = Cells(tip);
      velto::test::PressControl(d, 416);
    };
    EXPECT_TRUE(Object(m, "toUpright")->Edit());
    EXPECT_EQ(shown, c.shown);
    mvkPassport* list = Object(m, "toUpright")->GetParameterRaw(0);
    mvkPassport* element = list ? list->GetParameterRaw(0) : nullptr;
    auto* value = dynamic_cast<mvkBaseVariable*>(element ? element->GetParameterRaw(1) : nullptr);
    ASSERT_NE(value, nullptr);
    double x = 0.0;
    ASSERT_TRUE(value->GetCachedValue(&x));
    EXPECT_NEAR(x, c.metres, 1e-12);
    CloseAll();
  }
}

}  // namespace
