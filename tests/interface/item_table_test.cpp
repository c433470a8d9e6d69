// The settings table on a real project: an object cell takes a typed name (its linked units cell then
// shows the object's units and accepts only that dimension), makes a scalar from a typed value, refuses
// what neither names nor makes; units and name cells check their texts; rows are deleted only through
// their first column; the "..." button of an object cell; a refused cell on a hidden tab brings the tab
// forward; and the table's program errors.
#include "Interface/InterfaceMain.h"
#include "Interface/ItemTable.h"
#include "desk/VeltoError.h"
#include "files/TextForm.h"
#include "model/ModelBridge.h"
#include "model/Units.h"
#include "tests/sensors/SensorRunFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace velto::test {
namespace {

const std::string kTableModel =
    "vector up = vector(0, 0, 1);\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0 [m], 0 [m], 1 [m]);\n"
    "sensor height = displacement(o, c, up);\n"
    "scalar k = 2;\n";

class ItemTableTest : public SensorRunFixture {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
    velto::model::InstallBridgeCallbacks();
  }
  void SetUp() override {
    SensorRunFixture::SetUp();
    InstallTextObjectReader();
    WriteFile(dir / "table.vlr", kTableModel);
    m = Open("table.vlr");
    ASSERT_NE(m, nullptr);
    table = std::make_unique<mvkTableQt>(2);
    table->container = m->GetRoot();
    table->editableColumns = {true, true};
    table->SetTitles({"Имя", "Единицы измерения"});
  }
  void TearDown() override {
    table.reset();
    SensorRunFixture::TearDown();
  }
  // An object cell and its linked units cell as one new row.
  std::pair<mvkListItemQt*, mvkListItemQt*> AddObjectRow() {
    auto* object = new mvkListItemQt(mvkListItem::kObject);
    auto* units = new mvkListItemQt(mvkListItem::kUnits);
    units->setText(QStringLiteral("[ ]"));
    object->linked.push_back(units);
    table->AddRow({object, units});
    return {object, units};
  }
  // What the user does: the cell's text replaced.
  static void Type(QTableWidgetItem* cell, const char* text) { cell->setText(QString::fromUtf8(text)); }

  manager* m = nullptr;
  std::unique_ptr<mvkTableQt> table;
};

TEST_F(ItemTableTest, AnObjectCellTakesANameAndItsUnitsCellFollowsTheObject) {
  auto [object, units] = AddObjectRow();
  Type(object, "height");
  mvkPassport* height = m->GetRoot()->FindChild("height");
  EXPECT_EQ(object->Object(), height);
  EXPECT_EQ(object->QTableWidgetItem::text().toStdString(), "height");
  EXPECT_FALSE(object->icon().isNull());
  EXPECT_FALSE(units->freeUnits);
  EXPECT_EQ(units->QTableWidgetItem::text().toStdString(), " [ m ]");  // the unit system's text
  EXPECT_FALSE(IsItemInvalid(units));
  // Bound to a length, the units cell takes millimetres and refuses seconds.
  Type(units, "[mm]");
  EXPECT_FALSE(IsItemInvalid(units));
  Type(units, "[s]");
  EXPECT_TRUE(IsItemInvalid(units));
  EXPECT_EQ(units->background().color(), QColor(255, 0, 0));
  Type(units, "[km]");
  EXPECT_FALSE(IsItemInvalid(units));

  // A value makes a new scalar; a text that is neither a name nor a value is refused and loses the object.
  Type(object, "3 [m]");
  ASSERT_NE(object->Object(), nullptr);
  EXPECT_NE(object->Object(), height);
  EXPECT_EQ(object->Object()->GetType(false) == 121 || object->Object()->GetType(false) == 7, true);
  Type(object, "1 +* ");
  EXPECT_EQ(object->Object(), nullptr);
  EXPECT_TRUE(IsItemInvalid(object));
  EXPECT_TRUE(object->icon().isNull());
}

TEST_F(ItemTableTest, UnitsAndNameCellsCheckTheirTexts) {
  auto* name = new mvkListItemQt(mvkListItem::kName);
  auto* units = new mvkListItemQt(mvkListItem::kUnits);
  table->AddRow({name, units});
  struct Case {
    QTableWidgetItem* cell;
    const char* text;
    bool red;
  };
  const Case cases[] = {
      {units, "[N]", false},  {units, "N", true}, {units, "[foo]", true}, {units, "", false},
      {name, "out1", false},  {name, "", false}, {name, "1out", true},   {name, "k", false},
  };
  for (const Case& c : cases) {
    Type(c.cell, c.text);
    EXPECT_EQ(IsItemInvalid(c.cell), c.red) << c.text;
  }
  // A free units cell keeps the units it read as its own.
  Type(units, "[kN]");
  ASSERT_NE(units->Units(), nullptr);
  EXPECT_DOUBLE_EQ(units->Units()->factor, 1000.0);
  saUnits* newton = nullptr;
  ASSERT_TRUE(velto::model::ParseUnitsText("[N]", &newton));
  EXPECT_TRUE(units->Units()->IsSameDimension(*newton));
  delete newton;
}

TEST_F(ItemTableTest, RowsAreDeletedThroughTheirFirstColumnOnly) {
  AddObjectRow();
  AddObjectRow();
  AddObjectRow();
  table->item(0, 1)->setSelected(true);
  table->item(2, 1)->setSelected(true);
  table->DeleteSelectedRows();
  EXPECT_EQ(table->GetRowCount(), 3);
  table->clearSelection();
  table->item(0, 0)->setSelected(true);
  table->item(2, 0)->setSelected(true);
  std::list<mvkListItem*> rows;
  table->GetSelectedRows(rows);
  EXPECT_EQ(rows.size(), 4u);
  table->DeleteSelectedRows();
  EXPECT_EQ(table->GetRowCount(), 1);
  std::list<mvkListItem*> all;
  table->GetAllItems(all);
  EXPECT_EQ(all.size(), 2u);
  table->DeleteAllRows();
  EXPECT_EQ(table->GetRowCount(), 0);
}

TEST_F(ItemTableTest, AClickOnAnObjectCellShowsTheSelectionButtonUntilTheHeaderIsClicked) {
  auto [object, units] = AddObjectRow();
  table->resize(400, 200);
  table->show();
  const QRect cellRect = table->visualItemRect(units);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
  EXPECT_EQ(table->SelectionButton(), nullptr);  // not an object cell
  const QRect rect = table->visualItemRect(object);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  QPushButton* button = table->SelectionButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "...");
  EXPECT_EQ(button->width(), std::max(20, rect.width() / 10));
  EXPECT_EQ(button->geometry().right(), rect.right());
  EXPECT_EQ(button->height(), rect.height());
  emit table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(table->SelectionButton(), nullptr);
}

TEST_F(ItemTableTest, ARefusedCellOnAHiddenTabBringsItsTabForward) {
  QWidget window;
  auto* tabs = new QTabWidget(&window);
  auto* first = new QWidget;
  auto* second = new QWidget;
  tabs->addTab(first, QStringLiteral("one"));
  tabs->addTab(second, QStringLiteral("two"));
  (new QVBoxLayout(second))->addWidget(table.get());
  window.show();
  ASSERT_EQ(tabs->currentIndex(), 0);
  auto [object, units] = AddObjectRow();
  Type(units, "bad");
  EXPECT_TRUE(IsItemInvalid(units));
  EXPECT_EQ(tabs->currentIndex(), 1);
  (void)object;
  table.release();  // the window owns it now
}

TEST_F(ItemTableTest, ProgramErrorsOfTheTable) {
  struct Case {
    std::function<void()> call;
    const char* text;
  };
  const Case cases[] = {
      {[] { mvkTableQt t(0); }, "scol>0"},
      {[this] { table->SetTitles({"one"}); }, "title.size() == size_col"},
      {[this] {
         table->AddRow({new mvkListItemQt(1), new mvkListItemQt(2), new mvkListItemQt(3)});
       },
       "col < size_col"},
  };
  for (const Case& c : cases) {
    std::string text;
    try {
      c.call();
    } catch (const VeltoProgException& e) {
      text = e.Text().ToUtf8();
    }
    EXPECT_NE(text.find(c.text), std::string::npos) << c.text;
  }
}

}  // namespace
}  // namespace velto::test
