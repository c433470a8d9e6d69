// Forming an assembly from objects of the project, as a user meets it: the creation of an assembly of that
// kind opens the dialog, picked objects move into the new assembly with everything they need, objects go
// back, and on confirmation the assembly is written into its own file and stays in the project reading that
// file. The project then saves, reads again and runs to the same results as before; refusals name their
// reason, and a cancelled dialog leaves the saved project byte-identical.
#include "Interface/AssemblyFormDialog.h"
#include "Interface/StudyDialogText.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "shell/StartupProject.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/frame/StudyWindowsFixture.h"
#include "tests/support/DialogClicks.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

using velto::iface::dlgAssemblyForm;
namespace fs = std::filesystem;

// A small model: a value used by another, an expression of the built-in time, and a sub-assembly read from
// its own file with a value outside that uses one of its objects.
const char* kAfSubFile = "scalar s=1;\n";
const char* kAfModel =
    "scalar k=2;\n"
    "scalar v=k*3;\n"
    "scalar t2=time*2;\n"
    "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
    "node n=nodePoint( p0 );\n"
    "assembly sub=assembly( \"sub.vlr\", n );\n"
    "scalar w=sub.s*2;\n";

class AssemblyFormWindow : public velto::test::StudyWindowsFixture {
 protected:
  void SetUp() override {
    StudyWindowsFixture::SetUp();
    velto::test::WriteFile(dir_.path() / "sub.vlr", kAfSubFile);
  }
  // Creates an assembly of the kind "formed from objects of the project" with `act` on the open dialog;
  // the assembly formed (null when cancelled).
  mvkPassport* Form(const std::function<void(dlgAssemblyForm&)>& act) {
    bool acted = false;
    onDialog_ = [&](QDialog& dialog) {
      auto* d = dynamic_cast<dlgAssemblyForm*>(&dialog);
      if (!d) return;
      acted = true;
      EXPECT_TRUE(IsAssemblyFormOpen());
      act(*d);
    };
    mvkPassport* formed = project::NewObject(102, 5);
    onDialog_ = nullptr;
    EXPECT_TRUE(acted);
    EXPECT_FALSE(IsAssemblyFormOpen());
    return formed;
  }
  static void Pick(mvkPassport* object) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
    velto::test::PumpMessages();
  }
  // The user's objects the tree shows (the assembly's own system objects aside).
  static std::set<std::string> TreeNames(dlgAssemblyForm& d) {
    std::set<std::string> names;
    for (QTreeWidgetItemIterator it(d.Tree()); *it; ++it) {
      mvkPassport* o = velto::iface::study::ObjectOf(*it);
      if (o && !o->IsFlag4()) names.insert((*it)->text(0).toStdString());
    }
    return names;
  }
  // The named system objects an object refers to through its anonymous parameter objects, at any depth.
  static void SystemReferences(mvkPassport* o, std::vector<mvkPassport*>& out, int depth = 0) {
    for (int i = 0; o && depth < 8 && i < o->GetParameterCount(); ++i) {
      mvkPassport* p = o->GetParameterRaw(i);
      if (!p) continue;
      if (p->IsFlag4() && !p->IsIndirect())
        out.push_back(p);
      else if (p->IsIndirect())
        SystemReferences(p, out, depth + 1);
    }
  }
  // The rows of a table file, its heading lines aside.
  static std::string Rows(const std::string& table) {
    std::istringstream in(table);
    std::string line, rows;
    for (int i = 0; std::getline(in, line); ++i)
      if (i >= 4) rows += line + "\n";
    return rows;
  }
  static std::vector<mvkPassport*> ProjectObjects() { return velto::iface::ListedObjects(*GetCurrentProject()); }
  // Runs the command of the open project and gives the table it wrote.
  std::string RunTable(const char* command, const char* table) {
    manager* m = GetCurrentManager();
    std::error_code ec;
    fs::remove(dir_.path() / table, ec);
    EXPECT_TRUE(velto::startup::BeginResearch(m));
    EXPECT_TRUE(velto::startup::ExecuteCommand(Object(command), false)) << OutputText();
    m->EndResearch(true);
    return velto::test::ReadFile(dir_.path() / table);
  }
  std::string Boxes() {
    std::string all;
    for (const std::string& b : TakeBoxes()) all += b + "\n";
    return all;
  }
  std::string Output() {
    const std::string text = OutputText();
    return text;
  }
};

// The spring-mass-damper with its displacement sensor cut out into an assembly: the sensor moves with the
// points, the direction and the lengths it is defined by, the assembly's file reads back on its own, and the
// project saved and opened again runs to the very table it gave before, which is the damped oscillation's
// closed form x(t) = 0.4 + 0.1·e^(−2t)·(cos ωd·t + (2/ωd)·sin ωd·t), ωd = √396 rad/s.
TEST_F(AssemblyFormWindow, TheFormedAssemblyIsWrittenReadBackAndRunsAsBefore) {
  const std::string source = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "spring-mass-damper.vlr");
  Open(source, "smd.vlr");
  const std::string before = RunTable("result", "smd_result.tbl");
  ASSERT_GT(before.size(), 100u);
  // A run begins where the last one ended: the assembly is formed in the project as it was opened.
  CloseAll();
  Open(source, "smd.vlr");

  names_ = {(dir_.path() / "part.vlr").string()};
  mvkPassport* formed = Form([&](dlgAssemblyForm& d) {
    assembly* forming = d.Forming();
    ASSERT_NE(forming, nullptr);
    Pick(Object("x"));
    for (const char* moved : {"x", "anchor", "centre", "ex", "freeLength", "stretch"}) {
      EXPECT_EQ(forming->FindChild(moved) != nullptr, true) << moved;
      EXPECT_EQ(Object(moved), nullptr) << moved << " left the project's own assembly";
      EXPECT_EQ(TreeNames(d).count(moved), 1u) << moved;
    }
    for (const char* stays : {"block", "base", "ball", "spring1", "mass"}) EXPECT_NE(Object(stays), nullptr) << stays;
    d.NameEdit()->setText("part");
    velto::test::ClickButton(d.ConfirmButton());
    EXPECT_TRUE(d.IsFinished()) << Boxes() << Output();
  });
  ASSERT_NE(formed, nullptr) << Output();
  EXPECT_EQ(formed, Object("part"));
  EXPECT_EQ(formed->GetOwner(), GetCurrentManager()->GetRoot());
  const std::string part = velto::test::ReadFile(dir_.path() / "part.vlr");
  for (const char* declared : {"scalar freeLength=", "scalar stretch=", "point anchor=", "point centre=", "sensor x="})
    EXPECT_NE(part.find(declared), std::string::npos) << declared << "\n" << part;
  EXPECT_EQ(part.find("spring1"), std::string::npos) << part;
  EXPECT_TRUE(GetCurrentManager()->IsModified());
  const std::string inMemory = RunTable("result", "smd_result.tbl");
  EXPECT_TRUE(Rows(inMemory) == Rows(before)) << "the formed project as it stands";

  // The run left the project in calculation mode, where it is not saved: back to editing first.
  ASSERT_TRUE(GetCurrentManager()->GetProject()->IsFixed());
  Command(1210);
  ASSERT_FALSE(GetCurrentManager()->GetProject()->IsFixed());
  const std::string saved = SaveAs("formed.vlr");
  EXPECT_NE(saved.find("part.vlr"), std::string::npos) << saved;
  EXPECT_NE(saved.find("list( time, part.x )"), std::string::npos) << "the table command names the moved sensor\n"
                                                                  << saved;
  EXPECT_EQ(saved.find("point anchor="), std::string::npos) << "the assembly's objects live in its file\n" << saved;
  CloseAll();

  Open(saved, "formed.vlr");
  ASSERT_NE(Object("part.x"), nullptr) << Output();
  EXPECT_EQ(Object("x"), nullptr);
  const std::string after = RunTable("result", "smd_result.tbl");
  EXPECT_NE(after.find("part.x [ m ]"), std::string::npos) << after.substr(0, 80);
  EXPECT_TRUE(Rows(after) == Rows(before)) << "the same rows as before forming";

  std::istringstream rows(Rows(after));
  const double wd = std::sqrt(396.0);
  int count = 0;
  for (double t = 0, x = 0; rows >> t >> x; ++count)
    EXPECT_NEAR(x, 0.4 + 0.1 * std::exp(-2 * t) * (std::cos(wd * t) + 2 / wd * std::sin(wd * t)), 1e-5) << t;
  EXPECT_GT(count, 100);
}

// Picking moves an object's parameter closure, and a reference to a system object of the project's own
// assembly ("time") is re-pointed to the new assembly's own; going back is refused while an object of the
// new assembly uses the object, and allowed once it does not; cancelling puts every object back, removes
// the new assembly with its six auxiliary objects and leaves the saved project byte-identical.
TEST_F(AssemblyFormWindow, ObjectsMoveInAndBackAndCancelRestoresTheProject) {
  Open(kAfModel, "model.vlr");
  const std::string original = SaveAs("original.vlr");
  const std::vector<mvkPassport*> objects = ProjectObjects();
  assembly* root = GetCurrentManager()->GetRoot();

  mvkPassport* formed = Form([&](dlgAssemblyForm& d) {
    assembly* forming = d.Forming();
    ASSERT_NE(forming, nullptr);
    // The assembly with its own system objects, its file name, node, point and three values stand in the
    // project.
    EXPECT_GE(ProjectObjects().size(), objects.size() + 7);
    EXPECT_EQ(d.NameEdit()->text().isEmpty(), false);

    mvkPassport* v = Object("v");
    mvkPassport* k = Object("k");
    Pick(v);
    EXPECT_EQ(v->GetOwner(), forming);
    EXPECT_EQ(k->GetOwner(), forming);
    EXPECT_EQ(TreeNames(d), (std::set<std::string>{"k", "v"}));

    mvkPassport* t2 = Object("t2");
    Pick(t2);
    EXPECT_EQ(t2->GetOwner(), forming);
    std::vector<mvkPassport*> references;
    SystemReferences(t2, references);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0]->GetName().str(), "time");
    EXPECT_EQ(references[0]->GetOwner(), forming) << "the new assembly's own time";

    // k is used by v, which stays in the new assembly.
    ASSERT_TRUE(d.SelectObject(k));
    velto::test::ClickButton(d.ReturnButton());
    EXPECT_EQ(k->GetOwner(), forming);
    EXPECT_NE(Output().find("E5475"), std::string::npos) << Output();
    ASSERT_TRUE(d.SelectObject(v));
    velto::test::ClickButton(d.ReturnButton());
    EXPECT_EQ(v->GetOwner(), root);
    ASSERT_TRUE(d.SelectObject(k));
    velto::test::ClickButton(d.ReturnButton());
    EXPECT_EQ(k->GetOwner(), root);
    EXPECT_EQ(TreeNames(d), (std::set<std::string>{"t2"}));

    Pick(v);
    velto::test::ClickButton(d.ReturnAllButton());
    EXPECT_EQ(v->GetOwner(), root);
    EXPECT_EQ(t2->GetOwner(), root);
    references.clear();
    SystemReferences(t2, references);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0], root->FindChild("time")) << "the project's time again";
    Pick(v);
    velto::test::ClickButton(d.CancelButton());
  });
  EXPECT_EQ(formed, nullptr);
  EXPECT_EQ(ProjectObjects(), objects);
  EXPECT_EQ(Object("v")->GetOwner(), root);
  EXPECT_EQ(SaveAs("cancelled.vlr"), original);
}

// The preview shows the forming assembly as the project's view would: a picked ball drawn as a wire frame,
// shaded in its colour once "Реальное изображение" is checked, and gone once the ball went back.
TEST_F(AssemblyFormWindow, ThePreviewShowsTheFormingAssembly) {
  if (!velto::test::OnGlDisplay()) GTEST_SKIP() << "no display with OpenGL";
  Open("color blue=RGB( 0, 0, 255 );\n"
       "point b=point( 0 [m], 0 [m], 0 [m] );\n"
       "solid sb=sphere( b, 0.2 [m], mass = 1 [kg], color = blue );\n",
       "ball.vlr");
  // The preview's pixels of a kind: the dark lines of a wire frame, the ball's blue.
  const auto count = [](const dlgAssemblyForm& d, bool (*kind)(QRgb)) {
    const QPixmap picture = d.Preview()->pixmap(Qt::ReturnByValue);
    if (picture.isNull()) return -1;
    const QImage image = picture.toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += kind(image.pixel(x, y));
    return n;
  };
  const auto dark = [](QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; };
  const auto blue = [](QRgb c) { return qBlue(c) > 2 * qRed(c) + 20 && qBlue(c) > 2 * qGreen(c) + 20; };
  Form([&](dlgAssemblyForm& d) {
    const int empty = count(d, dark);
    ASSERT_GE(empty, 0);
    mvkPassport* ball = Object("sb");
    Pick(ball);
    ASSERT_EQ(ball->GetOwner(), d.Forming());
    EXPECT_GT(count(d, dark), empty + 200) << "the ball's wire frame";
    EXPECT_EQ(count(d, blue), 0);
    if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
      d.Preview()->pixmap(Qt::ReturnByValue).save(QString::fromUtf8(shots) + "/assembly-form-preview.png");
    velto::test::ClickButton(d.RealImage());
    velto::test::PumpMessages();
    EXPECT_GT(count(d, blue), 1000) << "the ball shaded in its colour";
    ASSERT_TRUE(d.SelectObject(ball));
    velto::test::ClickButton(d.ReturnButton());
    EXPECT_EQ(ball->GetOwner(), GetCurrentManager()->GetRoot());
    EXPECT_EQ(count(d, blue), 0);
    velto::test::ClickButton(d.CancelButton());
  });
}

// What cannot move is refused with its reason, and nothing moves: an assembly, a system object, an object
// of a sub-assembly, and an object that needs one of a sub-assembly.
TEST_F(AssemblyFormWindow, RefusedPicksNameTheirReason) {
  struct Case {
    const char* picked;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"sub", "E5469"}, {"time", "E5472"}, {"sub.s", "E5468"}, {"w", "E5470"},
  };
  Open(kAfModel, "model.vlr");
  const std::string original = SaveAs("original.vlr");
  Form([&](dlgAssemblyForm& d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.picked);
      mvkPassport* picked = Object(c.picked);
      ASSERT_NE(picked, nullptr);
      mvkPassport* owner = picked->GetOwner();
      const std::size_t before = Output().size();
      EXPECT_FALSE(d.OnPicked(picked));
      EXPECT_NE(Output().find(c.message, before), std::string::npos) << Output();
      EXPECT_EQ(picked->GetOwner(), owner);
      EXPECT_TRUE(TreeNames(d).empty());
    }
    velto::test::ClickButton(d.CancelButton());
  });
  EXPECT_EQ(SaveAs("cancelled.vlr"), original);
}

// Confirming checks the name and the file: an empty, an invalid and a taken name are refused and the dialog stays; a
// file with another extension is refused with a box and asked again, so is the project's own file however it
// is spelt; a file that cannot be written gives the box naming its folder, and the dialog stays with nothing
// registered, so that the next confirmation under the same name writes it.
TEST_F(AssemblyFormWindow, ConfirmingChecksTheNameAndTheFile) {
  Open(kAfModel, "model.vlr");
  const std::string original = SaveAs("model.vlr");
  mvkPassport* formed = Form([&](dlgAssemblyForm& d) {
    Pick(Object("v"));
    d.NameEdit()->setText("");
    EXPECT_FALSE(d.Confirm());
    EXPECT_NE(Output().find("E5404"), std::string::npos) << Output();
    d.NameEdit()->setText("1part");
    EXPECT_FALSE(d.Confirm());
    EXPECT_NE(Output().find("E5452"), std::string::npos) << Output();
    EXPECT_FALSE(d.IsFinished());
    // A name the project's own assembly already has: refused after the file was chosen, nothing written.
    d.NameEdit()->setText("sub");
    names_ = {(dir_.path() / "taken.vlr").string()};
    EXPECT_FALSE(d.Confirm());
    EXPECT_NE(Output().find("E5405"), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(dir_.path() / "taken.vlr"));
    EXPECT_FALSE(d.IsFinished());

    d.NameEdit()->setText("part");
    names_ = {(dir_.path() / "part.txt").string(), (dir_.path() / "." / "model.vlr").string(),
              "/proc/velto-part.vlr"};
    TakeBoxes();
    EXPECT_FALSE(d.Confirm());
    EXPECT_TRUE(names_.empty()) << "every refused name was asked again";
    const std::vector<std::string> boxes = TakeBoxes();
    auto shown = [&](const char* what) {
      return std::any_of(boxes.begin(), boxes.end(), [&](const std::string& b) { return b.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(shown(".vlr.")) << "the wrong extension";
    EXPECT_TRUE(shown("/proc.")) << "the folder that cannot be written";
    EXPECT_NE(Output().find("W5467"), std::string::npos) << Output();
    EXPECT_EQ(velto::test::ReadFile(dir_.path() / "model.vlr"), original) << "the project's file is untouched";
    EXPECT_FALSE(d.IsFinished());

    names_ = {(dir_.path() / "part.vlr").string()};
    EXPECT_TRUE(d.Confirm()) << Output();
  });
  ASSERT_NE(formed, nullptr);
  EXPECT_EQ(formed, Object("part"));
  mvkPassport* v = Object("part.v");
  EXPECT_NE(v, nullptr);
  EXPECT_TRUE(fs::exists(dir_.path() / "part.vlr"));
  // The assembly counts as read from the file it was written to, not from one a refused confirmation chose:
  // building it keeps its objects.
  EXPECT_TRUE(formed->Build()) << Output();
  EXPECT_EQ(Object("part.v"), v);
}

}  // namespace
