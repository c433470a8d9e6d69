// The mass views as a user reaches them. The sum view, opened from its command on the slider-crank: the
// chosen bodies' sum against the closed forms of their spheres, a node chosen through the tree as
// reference system, the list taking an object once, the number format, and the report it writes (fresh,
// appended after one line break, an overwrite asked first: No asks for another name and leaves the file
// alone). The object view: the object of the opening, another selected, a node's frame.
#include "Interface/InterfaceMain.h"
#include "Interface/MassSumDialog.h"
#include "Interface/VeltoTree.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "platform/WinFileDialog.h"
#include "shell/DesktopKitLeast.h"
#include "shell/VeltoDoc.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The numbers of a report or of the fields, in the order they stand (mass, centre, tensor).
std::vector<double> MassNumbers(const std::string& text) {
  std::vector<double> out;
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    if ((*p == '-' || (*p >= '0' && *p <= '9')) && (p == text.c_str() || p[-1] == '\t' || p[-1] == ' ' || p[-1] == '=')) {
      const double v = std::strtod(p, &end);
      if (end && end != p && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n' || *end == 0) &&
          std::string(p, static_cast<const char*>(end)).find('e') != std::string::npos) {
        out.push_back(v);
        p = end;
        continue;
      }
    }
    ++p;
  }
  return out;
}

class MassSumView : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>();
    boxes_ = std::make_unique<velto::test::BoxRecorder>(IDNO);
    platform::SetFileDialogHook([this](const platform::FileDialogRequest& r) {
      asked_.push_back(r);
      platform::FileDialogAnswer a;
      if (!names_.empty()) {
        a.chosen = true;
        a.name = names_.front();
        names_.erase(names_.begin());
      }
      return a;
    });
    SetModalQtDialogHook([this](QDialog& dialog) {
      opened_.push_back(dialog.objectName().toStdString());
      if (auto* d = dynamic_cast<velto::iface::dlgMassSum*>(&dialog); d && onView_) onView_(*d);
      if (auto* f = dynamic_cast<velto::iface::dlgNumberFormat*>(&dialog); f && onFormat_) onFormat_(*f);
      if (auto* v = dynamic_cast<velto::iface::dlgMassObject*>(&dialog); v && onObject_) onObject_(*v);
      if (dialog.isVisible()) dialog.reject();
    });
    fs::copy_file(velto::test::SourceDir() / "examples" / "slider-crank.vlr", dir_ / "slider-crank.vlr");
    // A node at the crank's middle with world axes, for a reference system.
    std::ofstream(dir_ / "slider-crank.vlr", std::ios::app) << "node atCrank=node( crankMiddle, 0 [rad], 0 [rad], 0 [rad] );\n";
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->Open(kvstring((dir_ / "slider-crank.vlr").string().c_str()), true, false));
  }
  void TearDown() override {
    SetModalQtDialogHook(nullptr);
    platform::SetFileDialogHook(nullptr);
    if (m_) {
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    boxes_.reset();
    program_.reset();
  }
  // The view opened from its menu item, handed to `act`.
  void OpenView(std::function<void(velto::iface::dlgMassSum&)> act) {
    onView_ = std::move(act);
    EXPECT_EQ(velto::test::ChooseFromFrameMenu(1402), velto::test::MenuChoice::kChosen) << "the mass view's menu item";
    onView_ = nullptr;
  }
  mvkPassport* Object(const char* name) { return m_->GetRoot()->FindChild(name); }
  // Makes the object's item the tree's current (and only selected) item; false when it is not there.
  static bool SelectInTree(QTreeWidget* tree, mvkPassport* object) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      auto* item = dynamic_cast<QVeltoTreeItem*>(*it);
      if (item && item->Object() == object) {
        tree->setCurrentItem(item);
        return true;
      }
    }
    return false;
  }
  // The fields 103..112 as numbers.
  template <class View>
  static std::vector<double> Fields(const View& d) {
    std::string all;
    for (int id = 103; id <= 112; ++id) all += " " + d.FieldText(id).toStdString() + " ";
    return MassNumbers(all);
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  std::unique_ptr<velto::test::BoxRecorder> boxes_;
  std::vector<platform::FileDialogRequest> asked_;
  std::vector<std::string> names_;
  std::vector<std::string> opened_;
  std::function<void(velto::iface::dlgMassSum&)> onView_;
  std::function<void(velto::iface::dlgNumberFormat&)> onFormat_;
  std::function<void(velto::iface::dlgMassObject&)> onObject_;
  manager* m_ = nullptr;
};

// Closed forms: each link is a sphere of 1 kg and radius 0.02 m (J = 2/5·m·r² about each axis) at the
// link's middle; crank 0.2 m at 60°, rod 0.6 m, the slider on the x axis.
struct SliderCrankSpheres {
  double s = std::sqrt(3.0) / 2.0;
  double sliderX = 0.1 + std::sqrt(0.36 - 0.04 * s * s);
  double p[3][3] = {{0.05, 0, 0.1 * s}, {0.5 * (0.1 + sliderX), 0, 0.1 * s}, {sliderX, 0, 0}};
  double j = 0.4 * 0.02 * 0.02;
};

TEST_F(MassSumView, SumsTheChosenBodiesInWorldAxesAndInANodesFrame) {
  const SliderCrankSpheres sc;
  bool shown = false;
  OpenView([&](velto::iface::dlgMassSum& d) {
    shown = true;
    // Opened on the bodies, nothing listed yet, world axes.
    EXPECT_EQ(d.KindBox()->currentData().toInt(), 112);
    EXPECT_EQ(d.List()->count(), 0);
    EXPECT_TRUE(d.FieldText(103).isEmpty());
    for (const char* name : {"crankBody", "rodBody", "slider"}) EXPECT_TRUE(d.AddObject(Object(name))) << name;
    EXPECT_FALSE(d.AddObject(Object("slider"))) << "an object is listed once";
    EXPECT_FALSE(d.AddObject(Object("crankMass"))) << "a solid is not of the bodies' kind";
    ASSERT_EQ(d.List()->count(), 3);
    // Centre = mean of the three; J = 3·j·I + Σ (|d|²I − d·dᵀ) about it (5 digits shown).
    double c[3] = {};
    for (auto& q : sc.p)
      for (int k = 0; k < 3; ++k) c[k] += q[k] / 3.0;
    double J[3][3] = {};
    for (auto& q : sc.p) {
      const double dd[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
      const double d2 = dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2];
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) J[a][b] += (a == b ? d2 + sc.j : 0.0) - dd[a] * dd[b];
    }
    const double expected[10] = {3, c[0], c[1], c[2], J[0][0], J[0][1], J[0][2], J[1][1], J[1][2], J[2][2]};
    std::vector<double> shownValues = Fields(d);
    ASSERT_EQ(shownValues.size(), 10u) << d.FieldText(103).toStdString();
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(shownValues[i], expected[i], 1e-5 * std::abs(expected[i]) + 1e-12) << i;
    EXPECT_EQ(d.FieldText(103).toStdString().substr(0, 11), "3.00000e+00");

    // A node at the crank's middle with world axes as reference system: the centre moves, the tensor stays.
    d.NodeChoice()->setChecked(true);
    ASSERT_TRUE(SelectInTree(d.Tree(), Object("atCrank")));
    velto::test::ClickButton(d.AddButton());
    EXPECT_FALSE(d.NodeChoice()->isChecked());
    EXPECT_EQ(d.List()->count(), 3) << "a node is not listed";
    shownValues = Fields(d);
    ASSERT_EQ(shownValues.size(), 10u);
    EXPECT_NEAR(shownValues[1], c[0] - sc.p[0][0], 1e-5 * std::abs(c[0]));
    EXPECT_NEAR(shownValues[3], c[2] - sc.p[0][2], 1e-5 * std::abs(c[2]));
    EXPECT_NEAR(shownValues[4], J[0][0], 1e-5 * J[0][0]);
    EXPECT_EQ(d.SystemBox()->count(), 2);
    // Back to world axes; the node stays in the box.
    d.SystemBox()->setCurrentIndex(0);
    EXPECT_NEAR(Fields(d)[1], c[0], 1e-5 * c[0]);
    EXPECT_EQ(d.SystemBox()->count(), 2);

    // Removing every item shows the zero record; another kind empties the list.
    d.List()->selectAll();
    velto::test::ClickButton(d.RemoveButton());
    EXPECT_EQ(d.List()->count(), 0);
    EXPECT_EQ(Fields(d), std::vector<double>(10, 0.0));
    EXPECT_EQ(d.FieldText(103).toStdString(), "0.00000e+00 [ kg ]");
    d.AddObject(Object("rodBody"));
    d.KindBox()->setCurrentIndex(d.KindBox()->findData(105));
    EXPECT_EQ(d.List()->count(), 0);
    EXPECT_EQ(Fields(d), std::vector<double>(10, 0.0)) << "a new kind starts from the zero record";
    EXPECT_TRUE(d.AddObject(Object("crankMass")));
    const std::vector<double> one = Fields(d);
    ASSERT_EQ(one.size(), 10u);
    const double single[10] = {1, sc.p[0][0], 0, sc.p[0][2], sc.j, 0, 0, sc.j, 0, sc.j};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(one[i], single[i], 1e-5 * std::abs(single[i]) + 1e-12) << i;

    // The number format: Cancel keeps the shown texts; fixed form with 3 digits shows them so.
    const QString before = d.FieldText(104);
    onFormat_ = [](velto::iface::dlgNumberFormat& f) { f.Digits()->setValue(9); };
    velto::test::ClickButton(d.FormatButton());
    EXPECT_EQ(d.FieldText(104), before);
    onFormat_ = [](velto::iface::dlgNumberFormat& f) {
      f.Mode()->setCurrentIndex(f.Mode()->findData(0));
      f.Width()->setValue(8);
      f.Digits()->setValue(3);
      velto::test::ClickButton(f.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    };
    velto::test::ClickButton(d.FormatButton());
    onFormat_ = [](velto::iface::dlgNumberFormat& f) {
      EXPECT_EQ(f.Digits()->value(), 3) << "the format is kept";
      f.Mode()->setCurrentIndex(f.Mode()->findData(1));
      f.Width()->setValue(13);
      f.Digits()->setValue(5);
      velto::test::ClickButton(f.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    };
    EXPECT_EQ(d.FieldText(104).toStdString(), "0.050");
    EXPECT_EQ(d.FieldText(103).toStdString(), "1.000 [ kg ]");
    velto::test::ClickButton(d.FormatButton());
    onFormat_ = nullptr;
    EXPECT_EQ(d.FieldText(104), before);
  });
  EXPECT_TRUE(shown);
  ASSERT_FALSE(opened_.empty());
  EXPECT_EQ(opened_.front(), "ViewBodyMIC");
}

// The object view: the object of the opening, another one selected in the tree, a node chosen through the
// tree as reference system.
TEST_F(MassSumView, ObjectViewShowsTheSelectedObjectInTheChosenFrame) {
  const SliderCrankSpheres sc;
  auto select = &MassSumView::SelectInTree;
  bool shown = false;
  onObject_ = [&](velto::iface::dlgMassObject& v) {
    shown = true;
    EXPECT_EQ(v.NameField()->text().toStdString(), "rodBody");
    std::vector<double> f = Fields(v);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_NEAR(f[0], 1.0, 1e-12);
    EXPECT_NEAR(f[1], sc.p[1][0], 1e-5 * sc.p[1][0]);
    EXPECT_NEAR(f[3], sc.p[1][2], 1e-5 * sc.p[1][2]);
    EXPECT_NEAR(f[4], sc.j, 1e-5 * sc.j);
    // Another body selected in the tree.
    ASSERT_TRUE(select(v.Tree(), Object("crankBody")));
    EXPECT_EQ(v.NameField()->text().toStdString(), "crankBody");
    EXPECT_NEAR(Fields(v)[1], sc.p[0][0], 1e-5 * sc.p[0][0]);
    // The node at the crank's middle through the tree: the crank's centre is its origin.
    EXPECT_FALSE(v.SystemButton()->isEnabled());
    v.NodeChoice()->setChecked(true);
    EXPECT_TRUE(v.SystemButton()->isEnabled());
    ASSERT_TRUE(select(v.Tree(), Object("atCrank")));
    EXPECT_EQ(v.NameField()->text().toStdString(), "crankBody") << "choosing a node does not change the object";
    velto::test::ClickButton(v.SystemButton());
    EXPECT_FALSE(v.NodeChoice()->isChecked());
    EXPECT_EQ(v.SystemBox()->count(), 2);
    EXPECT_EQ(v.Shown(), Object("crankBody"));
    f = Fields(v);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_NEAR(f[1], 0.0, 1e-9);
    EXPECT_NEAR(f[3], 0.0, 1e-9);
    v.SystemBox()->setCurrentIndex(0);
    EXPECT_NEAR(Fields(v)[3], sc.p[0][2], 1e-5 * sc.p[0][2]);
  };
  OpenMassView(kvShell->GetFrame(), Object("rodBody"));
  EXPECT_TRUE(shown);
  // Without an object: the bodies offered, nothing shown.
  onObject_ = [&](velto::iface::dlgMassObject& v) {
    EXPECT_EQ(v.Shown(), nullptr);
    EXPECT_TRUE(v.FieldText(103).isEmpty());
    EXPECT_TRUE(select(v.Tree(), Object("slider")));
    EXPECT_NEAR(Fields(v)[1], sc.p[2][0], 1e-5 * sc.p[2][0]);
  };
  OpenMassView(kvShell->GetFrame(), nullptr);
  onObject_ = nullptr;
  EXPECT_EQ(opened_, (std::vector<std::string>{"ViewMIC", "ViewMIC"}));
}

TEST_F(MassSumView, WritesFreshAppendsAndAsksBeforeReplacing) {
  const fs::path report = dir_ / "mass.txt";
  std::string first;
  OpenView([&](velto::iface::dlgMassSum& d) {
    d.AddObject(Object("crankBody"));
    d.AppendBox()->setChecked(false);
    // Appending to a file that does not exist yet: no leading line break.
    d.AppendBox()->setChecked(true);
    d.Comments()->setPlainText(QStringLiteral("first run\nsecond line"));
    names_ = {report.string()};
    EXPECT_TRUE(d.SaveReport());
    first = ReadWhole(report);
    EXPECT_TRUE(d.Comments()->toPlainText().isEmpty()) << "comment lines are written once";
    // The report as the view shows it: comment lines, the names, the system, the fields, CR LF.
    const std::string expected = "first run\r\nsecond line\r\nObjects:\r\n\tcrankBody\r\nReference system : World\r\n"
                                 "Mass : " + d.FieldText(103).toStdString() + "\r\n";
    EXPECT_EQ(first.substr(0, expected.size()), expected);
    EXPECT_EQ(first.back(), '\n');
    EXPECT_NE(first.find("\tx=" + d.FieldText(104).toStdString()), std::string::npos);
    // Rows of the symmetric tensor: xx xy xz / xy yy yz / xz yz zz.
    const std::vector<double> n = MassNumbers(first);
    ASSERT_EQ(n.size(), 13u) << first;
    EXPECT_EQ(n[5], n[7]);
    EXPECT_EQ(n[6], n[10]);
    EXPECT_EQ(n[9], n[11]);

    // Appending to it: one line break, then the report.
    d.AddObject(Object("slider"));
    names_ = {report.string()};
    EXPECT_TRUE(d.SaveReport());
    const std::string both = ReadWhole(report);
    ASSERT_GT(both.size(), first.size() + 2);
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(both.substr(first.size(), 2 + 8), "\r\nObjects:");
    EXPECT_NE(both.find("\tcrankBody, slider\r\n"), std::string::npos);

    // Without appending onto the existing file: the question, No asks for another name (cancelled
    // here), and the file is untouched.
    d.AppendBox()->setChecked(false);
    names_ = {report.string()};
    const size_t askedBefore = asked_.size();
    EXPECT_FALSE(d.SaveReport());
    EXPECT_EQ(asked_.size(), askedBefore + 2);
    ASSERT_FALSE(boxes_->boxes.empty());
    EXPECT_NE(std::string(boxes_->boxes.back().text.c_str()).find("mass.txt"), std::string::npos);
    EXPECT_EQ(ReadWhole(report), both);
  });
  EXPECT_FALSE(first.empty());
}

}  // namespace
