// Object tree windows on the slider-crank example, driven with key events as a user drives them: lazily
// filled branches, renaming an object by editing its item's label, a refused name reopening the label
// editor with the typed text, and read-only labels in the dependent-objects view.
#include "Interface/ObjectTreeWindow.h"
#include "objman/RelationTrees.h"

#include "tests/objman/SliderCrankFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

class ObjectTreeWindows : public velto::test::SliderCrankProject {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<ObjectTreeWindow*>(w)) delete w;
    SliderCrankProject::TearDown();
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      velto::test::PumpMessages();
    }
  }
  // The tree's window made the active one (asked for and waited on) and the tree given the keys.
  static void Activate(ObjectTreeWindow* tree) {
    tree->window()->activateWindow();
    ASSERT_TRUE(velto::test::WaitFor([tree] { return QApplication::activeWindow() == tree->window(); }))
        << "the tree's window became the active one";
    tree->setFocus();
    Pump();
  }
  static QTreeWidgetItem* Child(QTreeWidgetItem* item, const char* text) {
    for (int i = 0; item && i < item->childCount(); ++i)
      if (item->child(i)->text(0) == QLatin1String(text)) return item->child(i);
    return nullptr;
  }
  // Edits the current item's label with F2 and the typed text, ended by Enter.
  static void EditLabel(ObjectTreeWindow* tree, const char* text) {
    // Keys go to the window the user is in: under a window manager it becomes active some time after it
    // is asked to, on a busy machine many seconds after.
    Activate(tree);
    QTest::keyClick(tree, Qt::Key_F2);
    Pump();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "no label editor";
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromLatin1(text));
    QTest::keyClick(editor, Qt::Key_Return);
    Pump();
  }
};

TEST_F(ObjectTreeWindows, UsedObjectsOpenLazilyAndAnItemRenamesItsObjectEverywhere) {
  ObjectTreeWindow* other = OpenObjectTreeWindow(Object("tip"), velto::objman::kUsedObjects);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(Child(other->topLevelItem(0), "crank*sin(angle0)"), nullptr);
  ObjectTreeWindow* tree = OpenObjectTreeWindow(Object("b"), velto::objman::kUsedObjects);
  ASSERT_NE(tree, nullptr);
  Activate(tree);
  EXPECT_EQ(tree->windowTitle(), QStringLiteral("b(used objects)"));
  QTreeWidgetItem* top = tree->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0), QStringLiteral("b"));
  QTreeWidgetItem* formula = Child(top, "crank*cos(angle0)");
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->childCount(), 0) << "a branch is filled only when it is opened";
  EXPECT_EQ(formula->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  formula->setExpanded(true);
  Pump();
  QTreeWidgetItem* crank = Child(formula, "crank");
  ASSERT_NE(crank, nullptr);
  ASSERT_NE(Child(formula, "angle0"), nullptr);
  formula->setExpanded(false);
  Pump();
  EXPECT_EQ(formula->childCount(), 0) << "a closed branch is emptied";
  formula->setExpanded(true);
  Pump();
  crank = Child(formula, "crank");
  ASSERT_NE(crank, nullptr);

  tree->setCurrentItem(crank);
  EditLabel(tree, "1abc");
  auto* reopened = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(reopened, nullptr) << "a refused name opens the label editor again";
  EXPECT_EQ(reopened->text(), QStringLiteral("1abc"));
  EXPECT_EQ(Object("crank")->GetName(), kvstring("crank"));
  QTest::keyClick(reopened, Qt::Key_Escape);
  Pump();

  tree->setCurrentItem(crank);
  EditLabel(tree, "crankArm");
  EXPECT_EQ(crank->text(0), QStringLiteral("crankArm"));
  EXPECT_EQ(formula->text(0), QStringLiteral("crankArm*cos(angle0)")) << "formulas naming it are shown rewritten";
  EXPECT_NE(Child(other->topLevelItem(0), "crankArm*sin(angle0)"), nullptr) << "another open tree follows";
  EXPECT_EQ(Object("crank"), nullptr);
  ASSERT_NE(Object("crankArm"), nullptr);
  const std::string text = Text();
  EXPECT_NE(text.find("point b=point( crankArm*cos(angle0), 0 [m], crankArm*sin(angle0) );"), std::string::npos) << text;
}

TEST_F(ObjectTreeWindows, AValueWrittenInPlaceIsReplacedByTheTypedValue) {
  ObjectTreeWindow* tree = OpenObjectTreeWindow(Object("b"), velto::objman::kUsedObjects);
  ASSERT_NE(tree, nullptr);
  Activate(tree);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  QTreeWidgetItem* zero = Child(top, "0 [m]");
  ASSERT_NE(zero, nullptr);
  const std::string before = Text();

  tree->setCurrentItem(zero);
  EditLabel(tree, "0.05 [kg]");  // a mass where a length stands: the point does not build
  auto* reopened = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(reopened, nullptr) << "a refused value opens the label editor again";
  EXPECT_EQ(reopened->text(), QStringLiteral("0.05 [kg]"));
  QTest::keyClick(reopened, Qt::Key_Escape);
  Pump();
  EXPECT_EQ(Text(), before) << "a refused value changes nothing";

  tree->setCurrentItem(zero);
  EditLabel(tree, "0.05 [m]");
  EXPECT_EQ(zero->text(0), QStringLiteral("0.05 [m]"));
  const std::string text = Text();
  EXPECT_NE(text.find("point b=point( crank*cos(angle0), 0.05 [m], crank*sin(angle0) );"), std::string::npos) << text;
  EXPECT_NE(text.find("point tip=point( crank*cos(angle0), 0 [m], crank*sin(angle0) );"), std::string::npos)
      << "the other users of the old value keep it";
}

TEST_F(ObjectTreeWindows, DependentObjectsAreShownWithReadOnlyLabels) {
  ObjectTreeWindow* tree = OpenObjectTreeWindow(Object("a"), velto::objman::kDependentObjects);
  ASSERT_NE(tree, nullptr);
  Activate(tree);
  QTreeWidgetItem* top = tree->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  QStringList shown;
  for (int i = 0; i < top->childCount(); ++i) shown << top->child(i)->text(0);
  shown.sort();
  EXPECT_EQ(shown, (QStringList{"j1", "sliderX", "tipX", "tipZ"}));
  tree->setCurrentItem(Child(top, "j1"));
  QTest::keyClick(tree, Qt::Key_F2);
  Pump();
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
  const QImage picture = tree->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  // Item text is drawn in the window: some pixel of the first rows differs from the background.
  const QRect row = tree->visualItemRect(top);
  const QRgb background = picture.pixel(picture.width() - 2, picture.height() - 2);
  bool drawn = false;
  for (int x = row.left(); x < row.right() && !drawn; ++x)
    for (int y = row.top(); y < row.bottom() && !drawn; ++y) drawn = picture.pixel(x, y) != background;
  EXPECT_TRUE(drawn);
}

}  // namespace
