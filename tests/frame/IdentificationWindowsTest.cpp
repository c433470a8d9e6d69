// The identification command's editor in the running program: it shows the command as it stands,
// proposes scales, keeps one row per quantity and one argument; OK without an argument is refused with a
// message (the program goes on) and Cancel then leaves the saved project byte for byte as it was; an
// accepted edit saves exactly as the same edit made in the text. Its run window, started from the
// calculation menu, follows the identification row by row to the stiffness of the closed form and ends
// as the batch line ends; Stop and a close before the start end it with the parameter untouched. The
// picture of its diagram is saved or copied from the menu of a right click on it. The editor's remark
// button edits the command's remark; Cancel of the editor gives the remark back.
#include "Interface/IdentificationDialog.h"
#include "Interface/StudyDialogText.h"
#include "Interface/StudyPlot.h"
#include "expressions/Table.h"
#include "kernel/RunThread.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/internal/QtBridge.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/ShownWidgetWatch.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

using velto::iface::IdentificationDialog;

const char* kIdSwingProject =
    "scalar k=760 [N/m];\n"
    "scalar kScale=100 [N/m];\n"
    "scalar w=0.001 [m];\n"
    "scalar t0=0.015625 [s];\n"
    "scalar t1=0.390625 [s];\n"
    "scalar points=25;\n"
    "scalar iterations=30;\n"
    "scalar absErr=1e-6;\n"
    "scalar relErr=1e-8;\n"
    "scalar dStep=1e-2;\n"
    "scalar large=2000 [N/m];\n"
    "body g=body(  );\n"
    "body b=body(  );\n"
    "point a=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "point o2=point( 0.1 [m], 0 [m], 0 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "body b < ( c, ball );\n"
    "set ground = g;\n"
    "joint slide=translational( g, b, c, ax );\n"
    "force s=spring( g, a, b, c, k, s0 = 0.4 [m] );\n"
    "sensor x=displacement( a, c, ax );\n"
    "sensor y=displacement( o2, c, ax );\n"
    "function meas(t [s])=0.4 [m] + 0.1 [m]*cos(20*#t/(1 [s]));\n"
    "command swing=constRK4( 0.5 [s], 0.0009765625 [s] );\n"
    "set dynamics = swing;\n"
    "command ident=identification( list( k ), list( kScale ), list( x ), list( meas ), list( w ), time, t0, t1, "
    "points, iterations, absErr, relErr, dStep );\n";

class IdentificationWindows : public velto::test::StudyWindowsFixture {
 protected:
  IdentifyParam* Ident() {
    manager* m = GetCurrentManager();
    return m ? dynamic_cast<IdentifyParam*>(m->GetRoot()->FindChild(kvstring("ident"))) : nullptr;
  }
  bool Edit(const std::function<void(IdentificationDialog&)>& act) { return EditWith(Ident(), act); }
  // Runs the command from the calculation menu with `act` on its run window.
  void RunWindow(const std::function<void(velto::iface::IdentificationRunWindow&)>& act) {
    const UINT id = MenuCommand("ident");
    ASSERT_NE(id, 0u);
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      if (auto* w = dynamic_cast<velto::iface::IdentificationRunWindow*>(&dialog)) {
        acted = true;
        act(*w);
      }
    };
    Command(id);
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
  }
  double K() {
    double k = 0;
    EXPECT_TRUE(dynamic_cast<mvkBaseVariable*>(Object("k"))->GetCachedValue(&k));
    return k;
  }
  // The tags of the analysis tasks' messages (E5257, W52…) in a text, in order.
  static std::vector<std::string> Tags(const std::string& text) {
    std::vector<std::string> tags;
    std::istringstream words(text);
    for (std::string w; words >> w;)
      if (w.size() == 6 && (w[0] == 'E' || w[0] == 'W' || w[0] == 'I') && w.compare(1, 2, "52") == 0 && w[5] == ':')
        tags.push_back(w.substr(0, 5));
    return tags;
  }
};

TEST_F(IdentificationWindows, EditorRefusesAnEditWithoutArgumentAndCancelChangesNothing) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  ASSERT_NE(Ident(), nullptr);
  const std::string before = SaveAs("before.vlr");
  const bool accepted = Edit([&](IdentificationDialog& d) {
    EXPECT_EQ(d.NameField()->text().toStdString(), "ident");
    EXPECT_EQ(d.Field(0)->text().toStdString(), "absErr");
    ASSERT_EQ(d.Parameters()->topLevelItemCount(), 1);
    EXPECT_EQ(d.Parameters()->topLevelItem(0)->text(1).toStdString(), "kScale");
    ASSERT_TRUE(d.SelectInTree(Object("large")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.Parameters()->topLevelItemCount(), 2);
    EXPECT_EQ(d.Parameters()->topLevelItem(1)->text(1).toStdString().substr(0, 14), "  2.000000e+03");
    d.SetMode(IdentificationDialog::Mode::Quantities);
    ASSERT_TRUE(d.SelectInTree(Object("x")));
    EXPECT_TRUE(d.AddSelected());
    EXPECT_EQ(d.Quantities()->topLevelItemCount(), 1) << "the same quantity twice gives one row";
    d.SetMode(IdentificationDialog::Mode::Argument);
    ASSERT_TRUE(d.SelectInTree(Object("y")));
    EXPECT_TRUE(d.AddSelected());
    ASSERT_EQ(d.Argument()->topLevelItemCount(), 1) << "a second argument replaces the first";
    EXPECT_EQ(d.Argument()->topLevelItem(0)->text(0).toStdString(), "y");
    d.Argument()->clear();
    d.PressOK();
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(d.Warnings().size(), 1u);
    EXPECT_NE(d.Warnings()[0].find("E3083"), std::string::npos) << d.Warnings()[0];
    d.reject();
  });
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(GetCurrentManager()->IsModified());
  EXPECT_EQ(SaveAs("after-cancel.vlr"), before);
}

TEST_F(IdentificationWindows, AnAcceptedEditSavesAsTheSameEditInTheText) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  EXPECT_TRUE(Edit([](IdentificationDialog& d) { d.PressOK(); }));
  EXPECT_FALSE(GetCurrentManager()->IsModified()) << "OK without a change changes nothing";
  const bool accepted = Edit([](IdentificationDialog& d) {
    d.Field(1)->setText("1e-7");
    d.PressOK();
    EXPECT_TRUE(d.Warnings().empty()) << d.Warnings().front();
  });
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string edited = SaveAs("edited.vlr");
  CloseAll();
  std::string text = kIdSwingProject;
  text.replace(text.find("absErr, relErr, dStep"), 21, "absErr, 1e-7, dStep");
  ASSERT_NE(Open(text, "same.vlr"), nullptr);
  EXPECT_EQ(SaveAs("same-saved.vlr"), edited);
}

// The measured curve is the closed form of the block on the spring, x(t) = 0.4 m + 0.1 m·cos(√(k/m)·t)
// with m = 2 kg and ω = 20 1/s: k = m·ω² = 800 N/m. From 760 N/m the run window shows row 0 before the
// first iteration, then one row per iteration with the criterion falling, and ends at 800 N/m to the
// precision of the integration; the batch line on a copy ends with the same messages (none) and code 0.
TEST_F(IdentificationWindows, RunWindowIdentifiesTheClosedFormStiffnessAsTheBatchLineDoes) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  Command(1201);  // research
  ASSERT_TRUE(GetCurrentManager()->GetProject()->IsFixed());
  bool ran = false;
  RunWindow([&](velto::iface::IdentificationRunWindow& w) {
    ASSERT_EQ(w.List(0)->topLevelItemCount(), 1);
    ASSERT_EQ(w.List(1)->topLevelItemCount(), 1);
    EXPECT_EQ(w.List(0)->topLevelItem(0)->text(0).toStdString(), "k");
    EXPECT_EQ(w.List(0)->topLevelItem(0)->text(1), velto::iface::study::ValueText(Object("k"), 760.0));
    EXPECT_FALSE(w.StopButton()->isEnabled());
    // The criterion alone: N and the criterion; nothing checked: no diagram and no table.
    ASSERT_NE(w.Diagram(), nullptr);
    EXPECT_EQ(w.Diagram()->GetNColumns(), 2);
    w.CriterionBox()->setChecked(false);
    EXPECT_EQ(w.Diagram(), nullptr);
    EXPECT_FALSE(w.TableButton()->isEnabled());
    w.CriterionBox()->setChecked(true);
    w.List(0)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    ASSERT_NE(w.Diagram(), nullptr);
    EXPECT_EQ(w.Diagram()->GetNColumns(), 3);
    int rows = 0;
    w.SetRowWatch([&] {
      if (rows == 0) {
        EXPECT_EQ(w.IterationField()->text().toStdString(), "0") << "row 0 before the first iteration";
        EXPECT_TRUE(w.StopButton()->isEnabled());
        EXPECT_FALSE(w.StartButton()->isEnabled());
      }
      EXPECT_NE(GetCurrentRunThread(), nullptr) << "the identification runs on a run thread, the window stays live";
      ++rows;
    });
    w.Start();
    ran = true;
    EXPECT_TRUE(w.Result());
    EXPECT_FALSE(w.StartButton()->isEnabled()) << "one window identifies once";
    EXPECT_FALSE(w.StopButton()->isEnabled());
    Table& d = *w.Diagram();
    ASSERT_GE(d.GetRowCount(), 2);
    EXPECT_EQ(d.GetRowCount(), rows);
    EXPECT_NEAR(*d(2, 0), 760.0, 1e-9);
    EXPECT_LT(*d(1, d.GetRowCount() - 1), *d(1, 0)) << "the criterion falls";
    const double k = *d(2, d.GetRowCount() - 1);
    EXPECT_NEAR(k, 800.0, 1e-3);
    EXPECT_EQ(w.IterationField()->text().toStdString(), std::to_string(rows - 1));
    EXPECT_EQ(w.List(0)->topLevelItem(0)->text(1), velto::iface::study::ValueText(Object("k"), k));
    // A quantity checked afterwards: its RMS curve from every row, falling towards 0.
    w.List(1)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    ASSERT_NE(w.Diagram(), nullptr);
    ASSERT_EQ(w.Diagram()->GetRowCount(), rows);
    EXPECT_LT(*(*w.Diagram())(3, rows - 1), 1e-5);
    EXPECT_GT(*(*w.Diagram())(3, 0), 1e-3);
    w.close();
  });
  ASSERT_TRUE(ran);
  EXPECT_NEAR(K(), 800.0, 1e-3) << "the identified value stays as the study value";
  const std::vector<std::string> windowTags = Tags(OutputText());
  CloseAll();

  velto::test::TempDir batch;
  velto::test::WriteFile(batch.path() / "study.vlr", kIdSwingProject);
  const std::string out = (batch.path() / "out.txt").string();
  const std::string line = "\"" + velto::test::ProgramPath().string() + "\" \"[hide]\" \"" +
                           (batch.path() / "study.vlr").string() + "@ident@1\" >\"" + out + "\" 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << velto::test::ReadFile(out);
  EXPECT_EQ(Tags(velto::test::ReadFile(out)), windowTags) << velto::test::ReadFile(out);
}

// A close before the start ends the command with false and the project as it was; Stop during the
// identification ends it as unsuccessful (the run not made, then the identification failed), the
// parameter back at its own value.
TEST_F(IdentificationWindows, CloseBeforeTheStartAndStopEndTheIdentification) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  const std::string before = SaveAs("before.vlr");
  Command(1201);  // research
  IdentifyParam* ident = Ident();
  ASSERT_NE(ident, nullptr);
  onDialog_ = [](QDialog& dialog) {
    if (auto* w = dynamic_cast<velto::iface::IdentificationRunWindow*>(&dialog)) w->close();
  };
  EXPECT_FALSE(ident->Execute(true));
  EXPECT_EQ(K(), 760.0);
  EXPECT_EQ(OutputText().find("E52"), std::string::npos) << OutputText();

  bool acted = false;
  onDialog_ = [&](QDialog& dialog) {
    auto* w = dynamic_cast<velto::iface::IdentificationRunWindow*>(&dialog);
    if (!w) return;
    acted = true;
    w->SetRowWatch([w] { w->Stop(); });
    w->Start();
    EXPECT_FALSE(w->Result());
    ASSERT_NE(w->Diagram(), nullptr);
    EXPECT_EQ(w->Diagram()->GetRowCount(), 1) << "the identification ends after its start row";
    EXPECT_FALSE(w->StopButton()->isEnabled());
    w->close();
  };
  EXPECT_FALSE(ident->Execute(true));
  onDialog_ = nullptr;
  EXPECT_TRUE(acted);
  const std::string output = OutputText();
  const std::size_t notMade = output.find("E5259"), failed = output.find("E5257");
  ASSERT_NE(notMade, std::string::npos) << output;
  ASSERT_NE(failed, std::string::npos) << output;
  EXPECT_LT(notMade, failed);
  EXPECT_EQ(K(), 760.0);
  GetCurrentManager()->EndResearch(false);
  EXPECT_EQ(SaveAs("after.vlr"), before);
}

// The diagram's picture, the user's way: the start button clicked, then a right click on the diagram
// opens the picture menu; its first item asks for the file (and the picture's options) and writes the
// diagram at the area's size, its second puts it on the clipboard, as a double click does. The criterion
// curve (the first colour, red) runs from the first row at the top left of the plotting area (40, 10 from
// the corner) to the last, smallest one at its bottom right (10, 24 from the other corner).
TEST_F(IdentificationWindows, ARightClickOnTheDiagramSavesOrCopiesItsPicture) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  Command(1201);  // research
  const std::string file = (dir_.path() / "criterion.png").string();
  const auto red = [](const QImage& image, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (image.valid(x + dx, y + dy) && (image.pixel(x + dx, y + dy) & 0xFFFFFF) == 0xFF0000) return true;
    return false;
  };
  const auto ends = [&](const QImage& image, QSize size) {
    EXPECT_EQ(image.size(), size);
    EXPECT_TRUE(red(image, 40, 10)) << "the first row";
    EXPECT_TRUE(red(image, size.width() - 10, size.height() - 24)) << "the last row";
    EXPECT_EQ(image.pixel(size.width() / 2, 3) & 0xFFFFFF, 0xFFFFFFu) << "the background";
  };
  RunWindow([&](velto::iface::IdentificationRunWindow& w) {
    velto::iface::study::TablePlot* plot = nullptr;
    for (QWidget* child : w.findChildren<QWidget*>())
      if (!plot) plot = dynamic_cast<velto::iface::study::TablePlot*>(child);
    ASSERT_NE(plot, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.StartButton(), Qt::LeftButton);
    ASSERT_GE(w.Diagram()->GetRowCount(), 3);
    const QPoint at = plot->mapTo(&w, plot->rect().center());
    const auto choose = [&](int item) {
      std::vector<std::string> offered;
      const auto watch = velto::test::WhenMenuShown([&](QMenu* menu) {
        for (QAction* a : menu->actions()) offered.push_back(a->text().toStdString());
        menu->setActiveAction(menu->actions().at(item));
        QTest::keyClick(menu, Qt::Key_Return);
      });
      QTest::mousePress(w.windowHandle(), Qt::RightButton, {}, at);
      QTest::mouseRelease(w.windowHandle(), Qt::RightButton, {}, at);
      EXPECT_TRUE(watch->Acted());
      EXPECT_EQ(offered.size(), 2u);
    };
    names_ = {file};
    choose(0);
    ends(QImage(QString::fromStdString(file)), plot->size());
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      QImage(QString::fromStdString(file)).save(QString::fromUtf8(shots) + "/identification-criterion.png");
    QGuiApplication::clipboard()->clear();
    choose(1);
    ends(QGuiApplication::clipboard()->image(), plot->size());
    QGuiApplication::clipboard()->clear();
    QTest::mouseDClick(plot, Qt::LeftButton, {}, plot->rect().center());
    ends(QGuiApplication::clipboard()->image(), plot->size());
    w.close();
  });
  platform::SetModalDialogHook(nullptr);
}

// The editor's "R" button opens the remark editor on the command's remark. A remark typed there and
// confirmed stays when the editor is confirmed and is saved with the project; when the editor is
// cancelled the remark and the project are as they were (saved byte for byte as before).
TEST_F(IdentificationWindows, TheEditorsRemarkButtonEditsTheRemarkThatCancelGivesBack) {
  ASSERT_NE(Open(kIdSwingProject), nullptr);
  const std::string before = SaveAs("before.vlr");
  std::string shown;
  const auto typeRemark = [&](const char* typed) {
    platform::SetModalDialogHook([&, typed](HWND dialog, const char* name) {
      if (std::string(name) != "MVKEDITTEXT") return;
      QWidget* field = platform::internal::WidgetOf(GetDlgItem(dialog, 110));
      ASSERT_NE(field, nullptr);
      field->setFocus();
      QTest::keyClicks(field, typed);
      char text[256] = {};
      GetDlgItemText(dialog, 110, text, sizeof text);
      shown = text;
      QTest::mouseClick(platform::internal::WidgetOf(GetDlgItem(dialog, 506)), Qt::LeftButton);
    });
  };
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "editor confirmed" : "editor cancelled");
    typeRemark("swing fit");
    const bool accepted = Edit([&](IdentificationDialog& d) {
      auto* remark = d.findChild<QPushButton*>(QStringLiteral("remark"));
      ASSERT_NE(remark, nullptr);
      EXPECT_EQ(remark->text().toStdString(), "R");
      QTest::mouseClick(remark, Qt::LeftButton);
      EXPECT_EQ(Ident()->GetComment().ToUtf8(), "swing fit");
      if (confirm) d.PressOK();
      else d.reject();
    });
    platform::SetModalDialogHook(nullptr);
    EXPECT_EQ(shown, "swing fit");
    EXPECT_EQ(accepted, confirm);
    EXPECT_EQ(Ident()->GetComment().ToUtf8(), confirm ? "swing fit" : "");
    EXPECT_EQ(GetCurrentManager()->IsModified(), confirm);
    const std::string saved = SaveAs(confirm ? "remarked.vlr" : "after-cancel.vlr");
    if (confirm) EXPECT_NE(saved.find("swing fit"), std::string::npos) << saved;
    else EXPECT_EQ(saved, before);
  }
}

}  // namespace
