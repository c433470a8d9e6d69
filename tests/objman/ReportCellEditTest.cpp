// In-place editing of report list cells with key events, on a list of the slider-crank's point and
// vector coordinates whose owner writes each typed value into the model: the column kinds, one edit at a
// time, Escape, refusals that keep the edit open, and a hundred values typed in and then undone.
#include "Interface/ReportCellEdit.h"
#include "objman/ReportCells.h"

#include "model/EditArchive.h"
#include "model/Variables.h"
#include "tests/objman/SliderCrankFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>

#include <memory>
#include <vector>

namespace {

class ReportListEditing : public velto::test::SliderCrankProject {
 protected:
  void SetUp() override {
    SliderCrankProject::SetUp();
    table_ = std::make_unique<QTableWidget>(0, 3);
    for (const char* name : {"a", "b", "c", "crankMiddle", "rodMiddle", "tip", "sliderPoint", "ex", "ey", "ez", "slide"})
      for (int position = 0; position < 3; ++position) {
        mvkPassport* o = Object(name);
        ASSERT_NE(o, nullptr);
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(name) + QStringLiteral("[%1]").arg(position + 1)));
        table_->setItem(row, 1, new QTableWidgetItem(Shown(o->GetParameterRaw(position))));
        table_->setItem(row, 2, new QTableWidgetItem(QStringLiteral("m")));
        rows_.push_back({o, position});
      }
    table_->setColumnWidth(1, 60);
    table_->resize(400, 300);
    table_->show();
    table_->activateWindow();
    QApplication::processEvents();
  }
  void TearDown() override {
    ReportCellEdit::End();
    table_.reset();
    QApplication::processEvents();
    SliderCrankProject::TearDown();
  }
  static QString Shown(mvkPassport* value) {
    mvkBaseVariable* v = value ? AsVariable(value) : nullptr;
    return v ? QString::fromLatin1(v->GetText().c_str()) : QString();
  }
  // The owner writes the value into its object's parameter and shows the value's own text.
  bool Owner(int row, int column, QString& text) {
    ++asked_;
    if (column != 1) return true;
    const auto [object, position] = rows_[static_cast<std::size_t>(row)];
    if (!velto::objman::CommitParameterCell(object, position, kvstring(text.toLatin1().constData()))) return false;
    text = Shown(object->GetParameterRaw(position));
    return true;
  }
  int Begin(int row, int column) {
    const QRect cell = table_->visualItemRect(table_->item(row, column));
    return ReportCellEdit::Begin(table_.get(), {0, 7, 8},
                                 [this](int r, int c, QString& t) { return Owner(r, c, t); }, cell.center());
  }
  static void Type(const QString& text, Qt::Key end = Qt::Key_Return) {
    QLineEdit* editor = ReportCellEdit::Editor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, end);
    QApplication::processEvents();
  }

  std::unique_ptr<QTableWidget> table_;
  std::vector<std::pair<mvkPassport*, int>> rows_;
  int asked_ = 0;
};

TEST_F(ReportListEditing, KindsSingleEditEscapeAndRefusals) {
  velto::test::BoxRecorder boxes;
  EXPECT_EQ(Begin(0, 0), 0) << "a column of kind 0 opens nothing";
  EXPECT_EQ(ReportCellEdit::Editor(), nullptr);
  EXPECT_EQ(ReportCellEdit::Begin(table_.get(), {0, 7, 8}, {}, QPoint(5, table_->viewport()->height() - 2)),
            table_->columnAt(5))
      << "below the last row nothing opens";

  ASSERT_EQ(Begin(0, 1), 1);
  QLineEdit* editor = ReportCellEdit::Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_GE(editor->width(), 100) << "a narrow column gets a 100-pixel edit";
  EXPECT_EQ(editor->text(), table_->item(0, 1)->text());
  EXPECT_EQ(Begin(1, 1), -1) << "one edit at a time";
  const QString before = table_->item(0, 1)->text();
  Type(QStringLiteral("0.25"), Qt::Key_Escape);
  EXPECT_EQ(ReportCellEdit::Editor(), nullptr);
  EXPECT_EQ(table_->item(0, 1)->text(), before) << "Escape leaves the cell";
  EXPECT_EQ(asked_, 0);

  const std::string text = Text();
  ASSERT_EQ(Begin(0, 1), 1);
  Type(QStringLiteral("2*("));
  ASSERT_NE(ReportCellEdit::Editor(), nullptr) << "a value that does not read keeps the edit open";
  EXPECT_EQ(ReportCellEdit::Editor()->selectedText(), QStringLiteral("2*("));
  EXPECT_FALSE(boxes.boxes.empty()) << "the reader's message is shown";
  EXPECT_EQ(Text(), text);
  Type(QStringLiteral("0.25"));
  EXPECT_EQ(ReportCellEdit::Editor(), nullptr);
  EXPECT_EQ(table_->item(0, 1)->text(), QStringLiteral("0.25 [ m ]"));
  EXPECT_NE(Text().find("point a=point( 0.25 [ m ], 0 [m], 0 [m] );"), std::string::npos) << Text();

  ASSERT_EQ(Begin(2, 2), 2);
  EXPECT_TRUE(ReportCellEdit::Editor()->isReadOnly());
  Type(QStringLiteral("x"));
  EXPECT_EQ(table_->item(2, 2)->text(), QStringLiteral("m")) << "a read-only cell is never written";
  ASSERT_EQ(Begin(3, 1), 1);
  const int asked = asked_;
  Type(QString());
  EXPECT_EQ(table_->item(3, 1)->text(), QString()) << "an emptied cell is written";
  EXPECT_EQ(asked_, asked) << "without asking the owner";
}

// A hundred values typed over the coordinates, then a hundred undos: the saved project is the one saved
// before the edits, byte for byte.
TEST_F(ReportListEditing, AHundredValuesTypedAndUndoneGiveBackTheSavedProject) {
  const auto first = dir_ / "listed-before.vlr";
  manager_->SetFileName(kvstring(first.string()));
  ASSERT_TRUE(manager_->Save());
  const std::string saved = velto::test::ReadFile(first);
  ASSERT_FALSE(saved.empty());
  for (int k = 0; k < 100; ++k) {
    const int row = (k * 7) % table_->rowCount();
    ASSERT_EQ(Begin(row, 1), 1) << k;
    Type(QString::number(0.5 + 0.001 * k, 'f', 3));
    ASSERT_EQ(ReportCellEdit::Editor(), nullptr) << k;
    EXPECT_EQ(table_->item(row, 1)->text(), QString::number(0.5 + 0.001 * k, 'f', 3) + QStringLiteral(" [ m ]"));
  }
  EXPECT_EQ(asked_, 100);
  EditArchive* archive = EditArchive::Find(manager_->GetProject());
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetUndoCount(), 100);
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(archive->Undo()) << k;
  const auto second = dir_ / "listed-after.vlr";
  manager_->SetFileName(kvstring(second.string()));
  ASSERT_TRUE(manager_->Save());
  EXPECT_EQ(velto::test::ReadFile(second), saved);
}

}  // namespace
