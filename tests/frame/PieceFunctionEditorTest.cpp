// The editor of a function through a list of points as a user meets it: opened by the function's edit
// (the frame's edit-object message), its name, units, method and rows filled from the function; rows
// added, typed, deleted, duplicated and sorted. OK saves the project exactly as the same function written
// in the text form, and the function then gives the values of linear interpolation through its points;
// Cancel leaves it byte-identical; cells that do not read keep the dialog open with their message.
#include "Interface/PieceFunctionDialog.h"
#include "desk/Broadcasts.h"
#include "desk/VeltoError.h"
#include "model/catalogue/Factory.h"
#include "expressions/FunctionProducts.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <functional>
#include <utility>

namespace {

using velto::iface::dlgPieceFunction;

const std::string kPieceHead = "scalar k=4 [m];\n";
const char* kPieceStart = "function line=pieceLine( list( ( 0 [s], 1 [m] ), ( 2 [s], 5 [m] ) ) );";

std::string PieceProject(const std::string& line) { return kPieceHead + line + "\n"; }

class PieceFunctionEditor : public velto::test::StudyWindowsFixture {
 protected:
  std::string Saved(const std::string& text, const char* name) {
    Open(text, name);
    const std::string saved = SaveAs((std::string("saved-") + name).c_str());
    CloseAll();
    return saved;
  }
  // The function's edit as the frame starts it, with `act` on the open dialog.
  void Edit(const char* name, const std::function<void(dlgPieceFunction&)>& act) {
    mvkPassport* f = Object(name);
    ASSERT_NE(f, nullptr);
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* d = dynamic_cast<dlgPieceFunction*>(&dialog)) {
        acted = true;
        act(*d);
      }
    };
    SendMessage(kvShell->GetFrame(), velto::broadcast::kEditObject, 0, reinterpret_cast<LPARAM>(f));
    velto::test::PumpMessages();
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
  }
  static void Type(dlgPieceFunction& d, int row, int column, const char* text) {
    d.Table()->item(row, column)->setText(QString::fromUtf8(text));
  }
  static std::vector<std::pair<std::string, std::string>> Rows(const dlgPieceFunction& d) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int r = 0; r < d.Table()->rowCount(); ++r)
      out.emplace_back(d.Table()->item(r, 1)->text().toStdString(), d.Table()->item(r, 2)->text().toStdString());
    return out;
  }
  static void SelectRow(dlgPieceFunction& d, int row) {
    d.Table()->clearSelection();
    d.Table()->selectRow(row);
  }
};

// Edits confirmed with OK save what the text form of the edited function saves, and the function then
// interpolates linearly between its points; the same edits cancelled save the project unchanged.
TEST_F(PieceFunctionEditor, EditsSaveAsTheirTextForm) {
  struct Case {
    const char* what;
    std::function<void(dlgPieceFunction&)> edit;
    const char* to;
    // (x in s, the value in m that linear interpolation through the new points gives)
    std::vector<std::pair<double, double>> values;
  };
  const std::vector<Case> cases = {
      {"row added and typed",
       [](dlgPieceFunction& d) {
         velto::test::ClickButton(d.AddButton());
         Type(d, 2, 1, "4");
         Type(d, 2, 2, "1");
       },
       "function line=pieceLine( list( ( 0 [s], 1 [m] ), ( 2 [s], 5 [m] ), ( 4 [s], 1 [m] ) ) );",
       {{1.0, 3.0}, {3.0, 3.0}, {3.5, 2.0}}},
      {"millimetres converted to the column's metres",
       [](dlgPieceFunction& d) { Type(d, 1, 2, "500 [mm]"); },
       "function line=pieceLine( list( ( 0 [s], 1 [m] ), ( 2 [s], 500 [mm] ) ) );", {{1.0, 0.75}}},
      {"a scalar's name as a coordinate",
       [](dlgPieceFunction& d) { Type(d, 1, 2, "k"); },
       "function line=pieceLine( list( ( 0 [s], 1 [m] ), ( 2 [s], k ) ) );", {{1.0, 2.5}}},
      {"row deleted after one was duplicated",
       [](dlgPieceFunction& d) {
         SelectRow(d, 1);
         velto::test::ClickButton(d.DuplicateButton());
         Type(d, 2, 1, "6");
         SelectRow(d, 0);
         velto::test::ClickButton(d.DeleteButton());
       },
       "function line=pieceLine( list( ( 2 [s], 5 [m] ), ( 6 [s], 5 [m] ) ) );", {{4.0, 5.0}}},
      {"rows sorted",
       [](dlgPieceFunction& d) {
         velto::test::ClickButton(d.AddButton());
         Type(d, 2, 1, "1");
         Type(d, 2, 2, "2");
         EXPECT_TRUE(d.SortRows());
         EXPECT_EQ(Rows(d)[1].first, "1 [s]");
       },
       "function line=pieceLine( list( ( 0 [s], 1 [m] ), ( 1 [s], 2 [m] ), ( 2 [s], 5 [m] ) ) );",
       {{0.5, 1.5}, {1.5, 3.5}}},
      {"renamed, with a method",
       [](dlgPieceFunction& d) {
         d.NameEdit()->setText("curve");
         d.Smoothing()->setChecked(true);
         d.ChooseMethod(34);
       },
       "function curve=pieceLine( list( ( 0 [s], 1 [m] ), ( 2 [s], 5 [m] ) ), approximation = interpolateC0: );",
       {{1.0, 3.0}}},
      {"no edit", [](dlgPieceFunction&) {}, kPieceStart, {{0.5, 2.0}}},
  };
  const std::string unchanged = Saved(PieceProject(kPieceStart), "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string expected = Saved(PieceProject(c.to), "expected.vlr");
    EXPECT_EQ(expected == unchanged, std::string(c.to) == kPieceStart) << "the edit shows in the saved text";
    for (const bool ok : {true, false}) {
      Open(PieceProject(kPieceStart), "pieces.vlr");
      std::string name, argUnits, valueUnits, method;
      std::vector<std::pair<std::string, std::string>> rows;
      Edit("line", [&](dlgPieceFunction& d) {
        EXPECT_TRUE(d.IsEditable());
        name = d.NameEdit()->text().toStdString();
        argUnits = d.ArgUnitsEdit()->text().toStdString();
        valueUnits = d.ValueUnitsEdit()->text().toStdString();
        method = d.MethodWord()->text().toStdString();
        rows = Rows(d);
        c.edit(d);
        velto::test::ClickButton(ok ? d.OkButton() : d.CancelButton());
        EXPECT_FALSE(d.isVisible());
      });
      EXPECT_EQ(name, "line");
      EXPECT_EQ(argUnits, "[s]");
      EXPECT_EQ(valueUnits, "[m]");
      EXPECT_EQ(method, "[system]");
      EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"0 [s]", "1 [m]"}, {"2 [s]", "5 [m]"}}));
      EXPECT_EQ(SaveAs("edited.vlr"), ok ? expected : unchanged);
      if (ok) {
        auto* f = dynamic_cast<function*>(Object(std::string(c.to).find("curve") != std::string::npos ? "curve" : "line"));
        ASSERT_NE(f, nullptr);
        for (const auto& [x, y] : c.values) EXPECT_NEAR(f->Function(x, 0, 0, 0, 0), y, 1e-12) << "at " << x;
      }
      CloseAll();
    }
  }
}

// Cells that do not read keep the dialog open with their message in a box, and the rows as typed; sorting
// two equal x refuses and leaves the rows; Cancel afterwards leaves the project byte-identical.
TEST_F(PieceFunctionEditor, RefusedCellsKeepTheDialogOpen) {
  struct Case {
    const char* what;
    std::function<void(dlgPieceFunction&)> edit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"seconds in the metres column", [](dlgPieceFunction& d) { d.Table()->item(1, 2)->setData(Qt::EditRole, "2 [s]"); },
       "[m] и [s]"},
      {"empty cell", [](dlgPieceFunction& d) { velto::test::ClickButton(d.AddButton()); }, "Обязательное значение не задано"},
      {"no such name", [](dlgPieceFunction& d) { d.Table()->item(1, 2)->setData(Qt::EditRole, "nosuch"); }, "nosuch"},
      {"equal x", [](dlgPieceFunction& d) {
         velto::test::ClickButton(d.AddButton());
         d.Table()->item(2, 1)->setData(Qt::EditRole, "2");
         d.Table()->item(2, 2)->setData(Qt::EditRole, "7");
       },
       "line два соседних значения аргумента равны (2 и 2)"},
  };
  const std::string unchanged = Saved(PieceProject(kPieceStart), "start.vlr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(PieceProject(kPieceStart), "pieces.vlr");
    bool stayedOpen = false, sorted = true;
    std::vector<std::pair<std::string, std::string>> before, after;
    Edit("line", [&](dlgPieceFunction& d) {
      {
        // Typed in place, a cell that does not fit is put back at once; given directly it stays for OK.
        const QSignalBlocker quiet(d.Table());
        c.edit(d);
      }
      before = Rows(d);
      sorted = d.SortRows();
      after = Rows(d);
      velto::test::ClickButton(d.OkButton());
      stayedOpen = d.isVisible();
      velto::test::ClickButton(d.CancelButton());
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(sorted);
    EXPECT_EQ(after, before);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find(c.message), std::string::npos) << boxes.back();
    EXPECT_EQ(SaveAs("edited.vlr"), unchanged);
    CloseAll();
  }
}

// A cell typed in place: one that does not fit its column is put back at once; the first cell of a column
// without units gives the column the units written in it.
TEST_F(PieceFunctionEditor, CellsTypedInPlace) {
  Open(PieceProject(kPieceStart), "pieces.vlr");
  Edit("line", [&](dlgPieceFunction& d) {
    Type(d, 1, 2, "3 [s]");
    EXPECT_EQ(Rows(d)[1].second, "5 [m]");
    EXPECT_FALSE(TakeBoxes().empty());
    Type(d, 1, 2, "3");
    EXPECT_EQ(Rows(d)[1].second, "3 [m]");
    d.ArgUnitsEdit()->clear();
    d.ValueUnitsEdit()->clear();
    velto::test::ClickButton(d.AddButton());
    Type(d, 2, 1, "3000 [ms]");
    EXPECT_EQ(d.ArgUnitsEdit()->text().toStdString(), "[ms]");
    velto::test::ClickButton(d.CancelButton());
  });
}

// A new function cancelled in the editor is left without a point list (its maker then discards it); a
// function of another kind is a program error of the editor.
TEST_F(PieceFunctionEditor, NewFunctionCancelledAndOtherKinds) {
  Open(PieceProject(std::string(kPieceStart) + "\nfunction repeated=periodic( line, 0 [s], 2 [s] );"), "pieces.vlr");
  auto* made = dynamic_cast<function*>(MakeModelObject(120, 21));
  ASSERT_NE(made, nullptr);
  bool shown = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* d = dynamic_cast<dlgPieceFunction*>(&dialog);
    ASSERT_NE(d, nullptr);
    shown = true;
    EXPECT_EQ(d->Table()->rowCount(), 0);
    EXPECT_FALSE(d->NameEdit()->text().isEmpty()) << "a new name is offered";
    velto::test::ClickButton(d->AddButton());
    Type(*d, 0, 1, "1 [s]");
    velto::test::ClickButton(d->CancelButton());
  };
  EXPECT_FALSE(made->Edit());
  onDialog_ = nullptr;
  EXPECT_TRUE(shown);
  EXPECT_EQ(made->GetParameterRaw(0), nullptr);
  mvkPassport::DeleteObjectWithDependents(made, false, true);

  auto* other = dynamic_cast<function*>(Object("repeated"));
  ASSERT_NE(other, nullptr);
  try {
    velto::iface::EditPieceFunction(other);
    ADD_FAILURE() << "no program error";
  } catch (const VeltoProgException& e) {
    EXPECT_EQ(e.Text().str(), "mvkPieceFunEditor::RunEditor - error method");
  }
  TakeBoxes();
}

}  // namespace
