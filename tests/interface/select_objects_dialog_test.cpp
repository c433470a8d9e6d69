// The object selection dialog on a real project: the tree offers only the objects of the required kind
// (and the number limit), selected items of another kind are dropped, several chosen objects come back in
// selection order, and a double click on an item of another kind or closing the window chooses nothing.
#include "Interface/InterfaceMain.h"
#include "Interface/SelectObjectsDialog.h"
#include "Interface/VeltoTree.h"
#include "model/ModelBridge.h"
#include "model/Units.h"
#include "tests/sensors/SensorRunFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>
#include <set>

namespace velto::test {
namespace {

using velto::iface::dlgSelectObjects;
using velto::iface::SelectionFilter;

const std::string kSelectModel =
    "vector up = vector(0, 0, 1);\n"
    "body base = body();\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0 [m], 0 [m], 1 [m]);\n"
    "scalar k = 2;\n"
    "scalar dt = 0.001 [s];\n"
    "sensor height = displacement(o, c, up);\n"
    "sensor s = sin(time/(1 [s]));\n"
    "sensor late = sensorDelay(s, 0.5 [s]);\n";

class SelectObjectsDialogTest : public SensorRunFixture {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
    velto::model::InstallBridgeCallbacks();
  }
  manager* OpenModel() {
    WriteFile(dir / "select.vlr", kSelectModel);
    return Open("select.vlr");
  }
  // The texts of the items under the top item.
  static std::vector<std::string> Offered(QTreeWidget* tree) {
    std::vector<std::string> names;
    QTreeWidgetItem* top = tree->topLevelItem(0);
    for (int i = 0; top && i < top->childCount(); ++i) names.push_back(top->child(i)->text(0).toStdString());
    return names;
  }
  static std::list<mvkPassport*> Listed(mvkPassport* root, int type, int highest) {
    std::list<mvkPassport*> out;
    velto::model::ListObjects(out, root, 0, type, highest, nullptr, 0);
    return out;
  }
  static QTreeWidgetItem* Item(QTreeWidget* tree, const char* name) {
    const auto found = tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
};

TEST_F(SelectObjectsDialogTest, TheTreeOffersOnlyObjectsOfTheRequiredKind) {
  manager* m = OpenModel();
  ASSERT_NE(m, nullptr);
  mvkPassport* root = m->GetRoot();
  m->GetProject()->Renumber(true);
  const int heightNumber = root->FindChild("height")->GetNumber();
  struct Case {
    int type;
    int highest;
    std::set<std::string> offered, withheld;
  };
  const Case cases[] = {
      {115, -1, {"height", "s", "late"}, {"o", "c", "base", "up"}},
      {111, -1, {"o", "c"}, {"height", "s", "k", "up"}},
      {112, -1, {"base"}, {"o", "height", "k", "up"}},
      {110, -1, {"up"}, {"height", "k", "base"}},
      {115, heightNumber, {"height"}, {"s", "late"}},  // nothing numbered after the limit
  };
  for (const Case& c : cases) {
    SelectionFilter filter;
    filter.highest = c.highest;
    std::list<mvkPassport*> result;
    dlgSelectObjects dialog(root, &result, false, nullptr, c.type, &filter);
    const std::vector<std::string> list = Offered(dialog.Tree());
    const std::set<std::string> offered(list.begin(), list.end());
    for (const std::string& name : c.offered) EXPECT_TRUE(offered.count(name)) << c.type << ": " << name;
    for (const std::string& name : c.withheld) EXPECT_FALSE(offered.count(name)) << c.type << ": " << name;
    for (mvkPassport* o : Listed(root, c.type, c.highest)) EXPECT_NE(o->GetNumber() > c.highest && c.highest != -1, true);
    EXPECT_EQ(dialog.Tree()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(dialog.Tree()->iconSize(), QSize(24, 24));
  }
  // Scope 2 lists nothing.
  std::list<mvkPassport*> none;
  velto::model::ListObjects(none, root, 2, 0, -1, nullptr, 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(SelectObjectsDialogTest, ChosenObjectsComeBackInSelectionOrderAndOthersAreDropped) {
  manager* m = OpenModel();
  ASSERT_NE(m, nullptr);
  mvkPassport* root = m->GetRoot();
  std::list<mvkPassport*> result;
  dlgSelectObjects dialog(root, &result, true, nullptr, 115, nullptr);
  dialog.show();
  QTreeWidget* tree = dialog.Tree();
  EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
  for (const char* name : {"late", "height", "s"}) {
    ASSERT_NE(Item(tree, name), nullptr) << name;
    Item(tree, name)->setSelected(true);
  }
  tree->topLevelItem(0)->setSelected(true);  // the root assembly: no sensor
  QTest::mouseClick(dialog.SelectButton(), Qt::LeftButton);
  std::vector<std::string> names;
  for (mvkPassport* o : result) names.push_back(o->GetName().ToUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{"late", "height", "s"}));
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SelectObjectsDialogTest, DoubleClickOnAnotherKindOrClosingChoosesNothing) {
  manager* m = OpenModel();
  ASSERT_NE(m, nullptr);
  mvkPassport* root = m->GetRoot();
  {
    std::list<mvkPassport*> result;
    dlgSelectObjects dialog(root, &result, false, nullptr, 121, nullptr);
    dialog.show();
    QTreeWidget* tree = dialog.Tree();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    QCoreApplication::processEvents();
    const QRect r = tree->visualItemRect(top);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_TRUE(result.empty());
    EXPECT_FALSE(dialog.isVisible());
  }
  {
    std::list<mvkPassport*> result;
    dlgSelectObjects dialog(root, &result, false, nullptr, 121, nullptr);
    dialog.show();
    Item(dialog.Tree(), "k")->setSelected(true);
    dialog.close();  // the title bar's close button
    EXPECT_TRUE(result.empty());
  }
  {
    // A double click on a scalar chooses it; the plain interface gives the same tree.
    std::list<mvkPassport*> result;
    dlgSelectObjects dialog(root, &result, false, nullptr, 121, nullptr);
    dialog.show();
    QTreeWidget* tree = dialog.Tree();
    QTreeWidgetItem* k = Item(tree, "k");
    QCoreApplication::processEvents();
    tree->scrollToItem(k);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(k).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(k).center());
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front(), root->FindChild("k"));
  }
  std::unique_ptr<mvkVeltoTree> plain(NewVeltoTree());
  plain->root = root;
  plain->Build(121, -1, nullptr, 0);
  auto* widget = dynamic_cast<QTreeWidget*>(plain.get());
  ASSERT_NE(widget, nullptr);
  const std::vector<std::string> offered = Offered(widget);
  for (const char* name : {"k", "dt"}) EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end());
  for (const char* name : {"o", "base", "up"}) EXPECT_EQ(std::find(offered.begin(), offered.end(), name), offered.end());
}

// A units filter switched on offers only the objects whose units have its dimension (any factor): for
// scalars of time, "dt" and "pause" but neither the dimensionless "k" nor the length "len"; for sensors
// of length only "height". Switched off, or on a kind without units (bodies), it changes nothing. A
// double click chooses an offered object.
TEST_F(SelectObjectsDialogTest, AUnitsFilterOffersOnlyObjectsOfItsDimension) {
  WriteFile(dir / "units.vlr", kSelectModel + "scalar pause = 20 [ms];\nscalar len = 3 [m];\n");
  manager* m = Open("units.vlr");
  ASSERT_NE(m, nullptr);
  mvkPassport* root = m->GetRoot();
  const saUnits seconds(1.0, 0, 0, 1, 0, 0, 0, 0), metres(1.0, 0, 1, 0, 0, 0, 0, 0);
  struct Case {
    int type;
    const saUnits* units;
    bool on;
    std::set<std::string> offered, withheld;
  };
  const Case cases[] = {
      {121, &seconds, true, {"dt", "pause"}, {"k", "len"}},
      {121, &seconds, false, {"dt", "pause", "k", "len"}, {}},
      {115, &metres, true, {"height"}, {"s", "late"}},
      {112, &seconds, true, {"base"}, {}},
  };
  for (const Case& c : cases) {
    UnitsFilter units;
    units.units = c.units;
    units.on = c.on;
    EXPECT_EQ(units.IsUnitsFilterOn(), c.on);
    SelectionFilter filter;
    filter.units = &units;
    std::list<mvkPassport*> result;
    dlgSelectObjects dialog(root, &result, false, nullptr, c.type, &filter);
    const std::vector<std::string> list = Offered(dialog.Tree());
    const std::set<std::string> offered(list.begin(), list.end());
    for (const std::string& name : c.offered) EXPECT_TRUE(offered.count(name)) << c.type << " " << c.on << ": " << name;
    for (const std::string& name : c.withheld) EXPECT_FALSE(offered.count(name)) << c.type << " " << c.on << ": " << name;
  }
  UnitsFilter time;
  time.units = &seconds;
  time.on = true;
  SelectionFilter filter;
  filter.units = &time;
  std::list<mvkPassport*> result;
  dlgSelectObjects dialog(root, &result, false, nullptr, 121, &filter);
  dialog.show();
  QTreeWidget* tree = dialog.Tree();
  QTreeWidgetItem* pause = Item(tree, "pause");
  ASSERT_NE(pause, nullptr);
  QCoreApplication::processEvents();
  tree->scrollToItem(pause);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(pause).center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(pause).center());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.front(), root->FindChild("pause"));
}

}  // namespace
}  // namespace velto::test
