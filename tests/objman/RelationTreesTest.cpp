// Relation trees and renaming in trees on the slider-crank example, in the running program (hidden).
//
// What the trees show is checked against a plain word scan of the project's saved text, written here
// without the program's reader: each statement "keyword name=definition" uses the declared names that
// occur as words in its definition, and each "keyword host < ( a, b )" attaches a and b to host.
#include "objman/RelationTrees.h"
#include "Interface/DependentsDialog.h"
#include "objman/ObjectDeletion.h"
#include "objman/TreeRename.h"

#include "tests/objman/SavedTextScan.h"
#include "tests/objman/SliderCrankFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velto::objman::RelationBranch;
using velto::objman::RelationItem;
using velto::test::DefinitionWords;
using velto::test::NameSet;
using velto::test::Scan;
using velto::test::ScannedProject;

// ---- what the trees show ----

// The named objects a relation tree shows below `object`, looking through unnamed intermediate objects
// (a formula inside a point, the object list of a formula) as the user does by expanding their items.
// Objects the program makes itself (system objects such as the time) are not declared in the text and
// are left out.
void NamedBelow(mvkPassport* object, int mode, NameSet& out, int depth = 0) {
  ASSERT_LT(depth, 20) << "a relation tree without end";
  for (const RelationItem& item : RelationBranch(object, mode)) {
    if (!item.object) continue;
    if (item.object->IsIndirect()) {
      EXPECT_EQ(item.hasChildren, !RelationBranch(item.object, mode).empty());
      NamedBelow(item.object, mode, out, depth + 1);
    } else if (!item.object->IsFlag4()) {
      out.insert(item.object->GetName().str());
    }
  }
}

class ObjectTrees : public velto::test::SliderCrankProject {
 protected:
  // Runs the project file's command "result" through the program's batch line in its own folder; the
  // table it writes, or "" when the run failed.
  static std::string RunResult(const fs::path& project) {
    velto::test::TempDir config;
    const std::string command = "cd '" + project.parent_path().string() + "' && QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" +
                                config.path().string() + "' '" + velto::test::ProgramPath().string() +
                                "' '[hide]' '" + project.string() + "@result@1' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return velto::test::ReadFile(project.parent_path() / "slidercrank_result.tbl");
  }
};

TEST_F(ObjectTrees, UsersUsedAndAttachedObjectsAreThoseTheSavedTextNames) {
  const ScannedProject scanned = Scan(Text());
  ASSERT_GT(scanned.uses.size(), 30u);
  std::map<std::string, NameSet> users;
  for (const auto& [name, used] : scanned.uses)
    for (const std::string& u : used) users[u].insert(name);
  int relations = 0;
  for (const auto& [name, used] : scanned.uses) {
    mvkPassport* obj = Object(name.c_str());
    ASSERT_NE(obj, nullptr) << name;
    NameSet shownUsed, shownUsers, shownAttached;
    NamedBelow(obj, velto::objman::kUsedObjects, shownUsed);
    NamedBelow(obj, velto::objman::kDependentObjects, shownUsers);
    NamedBelow(obj, velto::objman::kAttachedObjects, shownAttached);
    EXPECT_EQ(shownUsed, used) << "used objects of " << name;
    EXPECT_EQ(shownUsers, users[name]) << "dependent objects of " << name;
    const auto it = scanned.attached.find(name);
    EXPECT_EQ(shownAttached, it == scanned.attached.end() ? NameSet() : it->second) << "attached objects of " << name;
    relations += static_cast<int>(used.size() + users[name].size() + shownAttached.size());
  }
  EXPECT_GT(relations, 80);
}

// A joint whose second body is not given shows a bold placeholder of the body's kind, without an
// object, and showing it adds nothing to the project.
TEST_F(ObjectTrees, AnEmptyPositionShowsABoldPlaceholderOfItsKind) {
  mvkPassport* j1 = Object("j1");
  ASSERT_NE(j1, nullptr);
  mvkPassport* joint = project::MakeObject(j1->GetType(false), j1->GetSubtype());
  ASSERT_NE(joint, nullptr);
  for (int i = 0; i < j1->GetParameterCount() && i < joint->GetParameterCount(); ++i)
    if (i != 1) joint->SetParameter(static_cast<std::int16_t>(i), j1->GetParameterRaw(i), false);
  const int before = manager_->GetProject()->GetCount();
  const std::vector<RelationItem> items = RelationBranch(joint, velto::objman::kUsedObjects);
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0].object, Object("base"));
  EXPECT_EQ(items[1].object, nullptr);
  EXPECT_EQ(items[1].text, kvstring("[system]"));
  EXPECT_TRUE(items[1].bold);
  EXPECT_EQ(items[1].typeCode, Object("slider")->GetType(false)) << "the placeholder shows the body's kind";
  EXPECT_EQ(items[2].object, Object("a"));
  EXPECT_EQ(manager_->GetProject()->GetCount(), before);
  delete joint;
}

// The crank's length is named in the formulas of six points: renamed through its tree label, every
// formula names it by the new name, and the saved project, opened again and run, writes the same table
// byte for byte.
TEST_F(ObjectTrees, RenamingInATreeReachesEveryFormulaAndTheRunIsUnchanged) {
  const std::string before = Text();
  const auto words = [](const std::string& text, const std::string& w) {
    std::string code;  // the text without its comments
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "//") == 0) i = std::min(text.find('\n', i), text.size());
      if (i < text.size()) code += text[i];
    }
    int n = 0;
    for (const std::string& x : DefinitionWords(code)) n += x == w;
    return n;
  };
  const int uses = words(before, "crank");
  ASSERT_GE(uses, 15);  // "scalar crank" itself and the formulas of b, c, tip, the middles and the slider point

  const velto::objman::LabelEditOutcome out = velto::objman::ApplyObjectLabel(Object("crank"), kvstring("crankArm"));
  ASSERT_EQ(out.kind, velto::objman::LabelEditOutcome::kApplied);
  EXPECT_EQ(out.label, kvstring("crankArm"));
  EXPECT_TRUE(manager_->IsModified());
  const std::string after = Text();
  EXPECT_EQ(words(after, "crank"), 0) << after;
  EXPECT_EQ(words(after, "crankArm"), uses);
  EXPECT_NE(after.find("scalar crankArm=0.2 [m];"), std::string::npos);
  // Names that merely contain the old one are left alone.
  EXPECT_EQ(words(after, "crankBody"), words(before, "crankBody"));
  EXPECT_EQ(words(after, "crankMiddle"), words(before, "crankMiddle"));

  const fs::path renamed = dir_ / "renamed" / "slider-crank.vlr";
  fs::create_directories(renamed.parent_path());
  manager_->SetFileName(kvstring(renamed.string()));
  ASSERT_TRUE(manager_->Save());
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring(renamed.string()), true, false));
  EXPECT_EQ(Text(), after) << "the renamed project reads back as it was saved";

  const fs::path original = dir_ / "original" / "slider-crank.vlr";
  fs::create_directories(original.parent_path());
  fs::copy_file(velto::test::SourceDir() / "examples/slider-crank.vlr", original);
  const std::string expected = RunResult(original);
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(RunResult(renamed), expected);
}

// Each refused text names its fault in the output window and leaves the project as it was.
TEST_F(ObjectTrees, RefusedLabelsChangeNothing) {
  const std::string before = Text();
  std::vector<std::string> lines;
  const velto::DeskServices saved = velto::GetDeskServices();
  velto::DeskServices recording = saved;
  recording.hasOutputWindow = [] { return true; };
  recording.addOutputLine = [&lines](const kvstring& line) { lines.push_back(line.str()); };
  velto::SetDeskServices(recording);
  const struct {
    const char* text;
    const char* code;  // the message's code at the start of its line
  } cases[] = {{"1abc", "E5452:"}, {"rod", "E5405:"}, {"a b", "E5452:"}};
  for (const auto& c : cases) {
    lines.clear();
    const auto out = velto::objman::ApplyObjectLabel(Object("crank"), kvstring(c.text));
    EXPECT_EQ(out.kind, velto::objman::LabelEditOutcome::kRefused) << c.text;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const std::string& l) { return l.rfind(c.code, 0) == 0; }))
        << c.text << ": " << (lines.empty() ? std::string("no line") : lines.back());
    EXPECT_EQ(Text(), before) << c.text;
  }
  velto::SetDeskServices(saved);
  EXPECT_EQ(Object("crank")->GetName(), kvstring("crank"));
}

TEST(NameReplacement, OnlyReferencesToTheObjectChange) {
  const struct {
    const char* text;
    const char* path;
    const char* expected;
  } cases[] = {
      {"crank*cos(angle0)+crank", "", "arm*cos(angle0)+arm"},
      {"crankBody+xcrank+crank_2+b.crank", "", "crankBody+xcrank+crank_2+b.crank"},
      {"f(#crank)+\"crank\"+2 [crank]", "", "f(#crank)+\"crank\"+2 [crank]"},
      {"sphere(p, 0.1, crank = crank, crank==1)", "", "sphere(p, 0.1, crank = arm, arm==1)"},
      {"s.crank+crank+t.s.crank", "s", "s.arm+crank+t.s.crank"},
      {"1e5*crank", "", "1e5*arm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velto::objman::ReplaceNameInText(kvstring(c.text), kvstring(c.path), kvstring("crank"), kvstring("arm")),
              kvstring(c.expected))
        << c.text;
}

// A model with an assembly read from a file of its own: the assembly's formal parameter k stands for the
// model's kk; its v is used by w inside it and by "outside" in the model.
class AssemblyTrees : public ObjectTrees {
 protected:
  void SetUp() override {
    ObjectTrees::SetUp();
    if (HasFatalFailure()) return;
    velto::test::WriteFile(dir_ / "part.vlr", "scalar k=1;\nscalar v=k*3;\nscalar w=v+1;\nset parameter = k;\n");
    velto::test::WriteFile(dir_ / "model.vlr",
                           "point p0=point( 0 [m], 0 [m], 0 [m] );\nnode n=nodePoint( p0 );\nscalar kk=2;\nscalar kk2=5;\n"
                           "assembly a=assembly( \"part.vlr\", n, #k = kk );\nscalar outside=a.v*2;\n");
    ASSERT_TRUE(manager_->Close(false));
    ASSERT_TRUE(manager_->Open(kvstring((dir_ / "model.vlr").string()), true, false)) << "the model reads";
    part_ = Object("a");
    ASSERT_NE(part_, nullptr);
  }
  mvkPassport* part_ = nullptr;
};

// Edited as a subproject, the assembly's trees show only the users under its root.
TEST_F(AssemblyTrees, InASubprojectOnlyUsersUnderItsRootAreShown) {
  NameSet users;
  NamedBelow(part_->FindChild(kvstring("v")), 1, users);
  EXPECT_EQ(users, (NameSet{"w", "outside"}));
  ASSERT_TRUE(manager_->StartSubproject(dynamic_cast<assembly*>(part_)));
  ASSERT_NE(manager_->GetCurrentSubproject(), nullptr);
  mvkPassport* v = GetCurrentProject()->GetRoot()->FindChild(kvstring("v"));
  ASSERT_NE(v, nullptr);
  users.clear();
  NamedBelow(v, 1, users);
  EXPECT_EQ(users, NameSet{"w"});
  ASSERT_TRUE(manager_->EndSubproject(true, true));
  users.clear();
  NamedBelow(part_->FindChild(kvstring("v")), 1, users);
  EXPECT_EQ(users, (NameSet{"w", "outside"})) << "the model's users again";
}

// The formal parameter that stands for kk goes with kk and stands for it: the references run in a
// circle, and the deletion is refused with (5500, 66) naming both, without the dependents dialog and
// without a change.
TEST_F(AssemblyTrees, AParameterStandingForTheObjectRefusesItsDeletion) {
  mvkPassport* kk = Object("kk");
  mvkPassport* formal = part_->FindChild(kvstring("k"));
  ASSERT_TRUE(kk && formal);
  ASSERT_EQ(formal->GetSemantic(false), kk);
  EXPECT_EQ(velto::objman::ListDependents(kk).cyclic, formal);
  const std::string before = Text();
  velto::test::BoxRecorder boxes;
  EXPECT_FALSE(velto::iface::RunDeleteDependentDialog(kk, true));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  kvstring expected;
  InfoDesk::Compose(expected, 5500, 66, kvstring("kk"), kvstring("a.k"));
  // The box shows the message without its number ("E5566:").
  const std::string message = expected.str();
  EXPECT_EQ(boxes.boxes[0].text.str(), message.substr(message.find(':') + 1));
  EXPECT_EQ(Object("kk"), kk);
  EXPECT_EQ(Text(), before);
}

// The assembly's formal parameter is pointed at another object of the model by typing "name=target":
// only at an object of a fitting kind defined before it; refusals name their fault and change nothing,
// and an accepted reference is saved and reads back. While the model cannot be changed nothing is
// renamed and the user is told so.
TEST_F(AssemblyTrees, AParameterIsPointedOnlyAtAnEarlierObjectOfItsKind) {
  mvkPassport* formal = part_->FindChild(kvstring("k"));
  ASSERT_NE(formal, nullptr);
  const std::string before = Text();
  std::vector<std::string> lines;
  const velto::DeskServices saved = velto::GetDeskServices();
  velto::DeskServices recording = saved;
  recording.hasOutputWindow = [] { return true; };
  recording.addOutputLine = [&lines](const kvstring& line) { lines.push_back(line.str()); };
  velto::SetDeskServices(recording);
  const struct {
    const char* text;
    const char* code;
  } cases[] = {{"k=outside", "E2808:"}, {"k=p0", "E2807:"}, {"k=nosuch", "E5452:"}};
  for (const auto& c : cases) {
    lines.clear();
    const auto out = velto::objman::ApplyObjectLabel(formal, kvstring(c.text));
    EXPECT_EQ(out.kind, velto::objman::LabelEditOutcome::kRefused) << c.text;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const std::string& l) { return l.rfind(c.code, 0) == 0; }))
        << c.text << ": " << (lines.empty() ? std::string("no line") : lines.back());
    EXPECT_EQ(Text(), before) << c.text;
  }
  velto::SetDeskServices(saved);

  const auto out = velto::objman::ApplyObjectLabel(formal, kvstring("k=kk2"));
  ASSERT_EQ(out.kind, velto::objman::LabelEditOutcome::kApplied);
  EXPECT_EQ(out.label, kvstring("k=kk2"));
  EXPECT_EQ(formal->GetSemantic(false), Object("kk2"));
  const std::string after = Text();
  EXPECT_NE(after.find("#k = kk2"), std::string::npos) << after;
  ASSERT_TRUE(manager_->Save());
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "model.vlr").string()), true, false));
  EXPECT_EQ(Text(), after) << "the reference reads back";

  // The project's text edited elsewhere: the model cannot be changed.
  auto& probes = velto::model::GetModelBusyProbes();
  const auto probe = probes.textEditorModified;
  probes.textEditorModified = [] { return true; };
  velto::test::BoxRecorder boxes;
  const auto held = velto::objman::ApplyObjectLabel(Object("outside"), kvstring("inside"));
  probes.textEditorModified = probe;
  EXPECT_NE(held.kind, velto::objman::LabelEditOutcome::kApplied);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  kvstring expected;
  InfoDesk::Compose(expected, 5300, 64);
  const std::string message = expected.str();
  EXPECT_EQ(boxes.boxes[0].text.str(), message.substr(message.find(':') + 1));
  EXPECT_NE(Object("outside"), nullptr);
  EXPECT_EQ(Text(), after);
}

// Each relation mode asks its own relation: dependents reach through a list to the object holding it,
// used objects need a filled position, attached objects a linked one, formal parameters an assembly
// that has them. The item shows the parameter with the object it stands for.
TEST_F(AssemblyTrees, EachRelationModeAsksItsOwnRelation) {
  velto::test::WriteFile(dir_ / "plain.vlr", "scalar q=1;\n");
  velto::test::WriteFile(dir_ / "modes.vlr",
                         "vector up=vector( 0, 0, 1 );\nbody base=body(  );\nbody bob=body(  );\n"
                         "point pivot=point( 0 [m], 0 [m], 0 [m] );\npoint centre=point( 1 [m], 0 [m], 0 [m] );\n"
                         "solid ball=sphere( centre, 0.01 [m], mass = 1 [kg] );\nbody bob < ( centre, ball );\n"
                         "sensor z=displacement( pivot, centre, up );\n"
                         "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n"
                         "command result=sensorsTable( \"r.tbl\", swing, list( time, z ) );\n"
                         "node n=nodePoint( pivot );\nscalar kk=2;\n"
                         "assembly a=assembly( \"part.vlr\", n, #k = kk );\nassembly b=assembly( \"plain.vlr\", n );\n");
  ASSERT_TRUE(manager_->Close(false));
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "modes.vlr").string()), true, false));
  const auto has = [](const char* name, mvkPassport* o, int mode) {
    EXPECT_NE(o, nullptr) << name;
    return o && velto::objman::HasRelations(o, mode);
  };
  const struct {
    const char* object;
    int mode;
    bool has;
  } cases[] = {
      {"z", velto::objman::kDependentObjects, true},  // through the list that "result" holds
      {"result", velto::objman::kDependentObjects, false},
      {"result", velto::objman::kUsedObjects, true},
      {"base", velto::objman::kUsedObjects, false},   // no position given
      {"bob", velto::objman::kAttachedObjects, true},
      {"kk", velto::objman::kAttachedObjects, false},
      {"a", velto::objman::kFormalParameters, true},
      {"b", velto::objman::kFormalParameters, false},  // an assembly without formal parameters
      {"kk", velto::objman::kFormalParameters, false},  // not an assembly
      {"a", 5, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has(c.object, Object(c.object), c.mode), c.has) << c.object << " in mode " << c.mode;
  EXPECT_FALSE(velto::objman::HasRelations(manager_->GetProject()->GetRoot(), velto::objman::kFormalParameters));

  NameSet users;
  NamedBelow(Object("z"), velto::objman::kDependentObjects, users);
  EXPECT_EQ(users, NameSet{"result"});
  NameSet attached;
  NamedBelow(Object("bob"), velto::objman::kAttachedObjects, attached);
  EXPECT_EQ(attached, (NameSet{"centre", "ball"}));
  const std::vector<RelationItem> formal = RelationBranch(Object("a"), velto::objman::kFormalParameters);
  ASSERT_EQ(formal.size(), 1u);
  EXPECT_EQ(formal[0].object, Object("a")->FindChild(kvstring("k")));
  EXPECT_EQ(formal[0].text, kvstring("k=kk"));
  EXPECT_FALSE(formal[0].hasChildren);
}

}  // namespace
