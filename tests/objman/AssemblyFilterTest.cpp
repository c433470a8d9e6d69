// Assembly filters in the running program (hidden): what the object trees are offered for a filter, on
// the slider-crank example and on a project with a sub-assembly read from its own file.
//
// The expected objects come from the saved text: each top-level statement "keyword name=..." declares
// an object of the kind its keyword names.
#include "Interface/AssemblyFilterDialog.h"
#include "Interface/InterfaceMain.h"
#include "objman/RelationTrees.h"

#include "model/catalogue/ObjectStruct.h"
#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "storage/ProjectBinFile.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/objman/SliderCrankFixture.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

struct Declared {
  std::string keyword;
  std::string name;
};

// The top-level declarations of a saved text, in text order (comments and "set" lines skipped).
std::vector<Declared> Declarations(const std::string& text) {
  std::vector<Declared> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("//", 0) == 0 || line.rfind("set ", 0) == 0) continue;
    const auto blank = line.find(' ');
    const auto eq = line.find('=');
    if (blank == std::string::npos || eq == std::string::npos || eq < blank) continue;
    const std::string name = line.substr(blank + 1, eq - blank - 1);
    if (name.find_first_of(" <(.") != std::string::npos) continue;
    out.push_back({line.substr(0, blank), name});
  }
  return out;
}

// The names the collection gives, without the system objects every root assembly holds (the text never
// declares them).
Names Collected(assembly* a, int kind, bool keepAssemblies) {
  saList<mvkPassport> list;
  CollectAssemblyObjects(a, kind, list, keepAssemblies);
  Names out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) {
    auto* o = static_cast<mvkPassport*>(n->item);
    if (!o->IsFlag4()) out.push_back(o->GetName().ToUtf8());
  }
  return out;
}

class AssemblyFilterTest : public velto::test::SliderCrankProject {
 protected:
  assembly* Root() { return manager_->GetProject()->GetRoot(); }
  // The declared names whose kind passes `keep`, in text order.
  template <class Keep>
  Names Expected(Keep keep) {
    Names out;
    for (const Declared& d : Declarations(Text())) {
      const int code = GetObjectStruct()->FindType(kvstring(d.keyword.c_str()));
      if (code >= 100 && code <= 140 && keep(code, d.name)) out.push_back(d.name);
    }
    return out;
  }
};

TEST_F(AssemblyFilterTest, TreesAreOfferedExactlyWhatTheRootFilterAdmits) {
  const int body = 112, joint = 113, sensor = 115, point = GetObjectStruct()->FindType(kvstring("point"));
  const std::set<int> standard{105, 108, 106, 107, 112, 113, 114, 115, 117, 119, 118, 103, 127};
  struct Case {
    const char* what;
    bool active;
    std::set<int> kinds;  // empty with `standard` set: the standard mask
    bool standardMask;
    Names listed;
    int kind;
    std::function<bool(int, const std::string&)> keep;
  };
  const Case cases[] = {
      {"inactive: every declared object", false, {}, false, {}, 0, [](int, const std::string&) { return true; }},
      {"bodies only", true, {body}, false, {}, 0, [&](int c, const std::string&) { return c == body; }},
      {"standard mask", true, {}, true, {}, 0, [&](int c, const std::string&) { return standard.count(c) > 0; }},
      {"no kinds, two objects listed", true, {}, false, {"j1", "tip"}, 0,
       [](int, const std::string& n) { return n == "tip" || n == "j1"; }},
      {"bodies and a listed point", true, {body}, false, {"a"}, 0,
       [&](int c, const std::string& n) { return c == body || n == "a"; }},
      {"inactive, sensors asked for", false, {}, false, {}, 16, [&](int c, const std::string&) { return c == sensor; }},
      {"joints and sensors, joints asked for", true, {joint, sensor}, false, {}, joint,
       [&](int c, const std::string&) { return c == joint; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AssemblyFilter f;
    f.lastFlag = c.active ? 1 : 0;
    for (int k : c.kinds) f.SetKindFlag(k);
    if (c.standardMask) f.SetStandardMask();
    for (const std::string& n : c.listed) f.AddObject(Object(n.c_str()));
    Root()->SetFilter(f);
    const Names expected = Expected(c.keep);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Collected(Root(), c.kind, true), expected);
    // Every object tree of the root's contents shows the same.
    Names shown;
    for (const auto& item : velto::objman::RelationBranch(Root(), velto::objman::kContents))
      if (item.object && !item.object->IsFlag4()) shown.push_back(item.object->GetName().ToUtf8());
    if (c.kind == 0) {
      EXPECT_EQ(shown, expected);
    }
  }
  // The standard mask hides points and keeps bodies; one flag below the kinds lasts only in a working copy.
  AssemblyFilter mask;
  mask.lastFlag = 1;
  mask.SetStandardMask();
  EXPECT_FALSE(mask.Admits(Object("tip")));
  EXPECT_TRUE(mask.Admits(Object("crankBody")));
  EXPECT_TRUE(mask.KindFlag(1));
  EXPECT_FALSE(mask.Kept().KindFlag(1));
  EXPECT_FALSE(mask.KindFlag(point));
}

// The record: the count of listed objects and their references, the count of kinds and the kinds in
// rising order, the switch byte, all little-endian; one that reads back as it was written.
TEST(AssemblyFilterRecord, WrittenAsCountsCodesAndTheSwitchAndReadBack) {
  velto::test::TempDir dir;
  const kvstring file((dir / "filter.bin").string());
  AssemblyFilter written;
  written.SetKindFlag(113);
  written.SetKindFlag(112);
  written.lastFlag = 1;
  {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(file, BinaryFile::kWrite, false));
    ASSERT_TRUE(written.Write(f));
    f.FlushStream();
    f.Close();
  }
  std::ifstream in((dir / "filter.bin").string(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The record follows the file's own head.
  ASSERT_GE(bytes.size(), 17u);
  EXPECT_EQ(bytes.substr(bytes.size() - 17), std::string("\0\0\0\0\x02\0\0\0\x70\0\0\0\x71\0\0\0\x01", 17));
  ProjectBinFile f;
  ASSERT_TRUE(f.Open(file, BinaryFile::kRead, false));
  AssemblyFilter read;
  ASSERT_TRUE(read.Read(f));
  EXPECT_EQ(read.types, (std::set<std::int32_t>{112, 113}));
  EXPECT_TRUE(read.objects.empty());
  EXPECT_EQ(read.lastFlag, 1);
}

// Restricting by another filter: an inactive one changes nothing; an active one keeps the kinds both
// admit, and switches the filter on.
TEST(AssemblyFilterRecord, RestrictKeepsWhatBothAdmit) {
  AssemblyFilter own;
  own.lastFlag = 1;
  own.SetKindFlag(112);
  own.SetKindFlag(113);
  AssemblyFilter other;
  other.SetKindFlag(113);
  other.SetKindFlag(115);
  AssemblyFilter kept = own;
  kept.Restrict(other);
  EXPECT_EQ(kept.types, own.types) << "an inactive filter restricts nothing";
  EXPECT_EQ(kept.lastFlag, 1);
  other.lastFlag = 1;
  kept.Restrict(other);
  EXPECT_EQ(kept.types, (std::set<std::int32_t>{113}));
  AssemblyFilter open;
  open.Restrict(other);
  EXPECT_TRUE(open.IsActive());
  EXPECT_EQ(open.types, (std::set<std::int32_t>{113, 115})) << "an inactive filter admitted every kind";
}

TEST(AssemblyFilterRecord, CodesOutsideTheKindsAreRefused) {
  velto::test::TempDir dir;
  // The object count first (negative or past the file's end is refused), then the codes.
  struct Case {
    std::vector<std::int32_t> codes;
    bool reads;
    std::int32_t objects = 0;
    std::int32_t count = -2;  // the kind count written; -2: the number of codes
  } cases[] = {{{112, 113}, true},
               {{112, 500}, false},
               {{-1}, false},
               {{140}, false},
               {{112}, false, -1},
               {{112}, false, 0x40000000},
               {{112}, false, 0, -5},
               {{112}, false, 0, 0x40000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codes.back() << " objects " << c.objects << " count " << c.count);
    const kvstring file((dir / "filter.bin").string());
    {
      ProjectBinFile f;
      ASSERT_TRUE(f.Open(file, BinaryFile::kWrite, false));
      f.WriteInt32(c.objects);
      f.WriteInt32(c.count == -2 ? static_cast<std::int32_t>(c.codes.size()) : c.count);
      for (std::int32_t code : c.codes) f.WriteInt32(code);
      f.WriteByte(1);
      f.FlushStream();
      f.Close();
    }
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(file, BinaryFile::kRead, false));
    AssemblyFilter read;
    EXPECT_EQ(read.Read(f), c.reads);
    const std::set<std::int32_t> expected = c.reads ? std::set<std::int32_t>{112, 113} : std::set<std::int32_t>{};
    EXPECT_EQ(read.types, expected) << "a refused record changes nothing";
  }
}

// The filter dialog, opened by its frame command and driven as the user does.
class AssemblyFilterDialogTest : public AssemblyFilterTest {
 protected:
  void TearDown() override {
    SetModalQtDialogHook(nullptr);
    AssemblyFilterTest::TearDown();
  }
  // Chooses frame command 1415 on the frame's menu with `drive` acting in the dialog; whether the dialog was shown.
  // `offered` is how the menu offers the item.
  bool Run(std::function<void(velto::iface::dlgAssemblyFilter&)> drive,
           velto::test::MenuChoice offered = velto::test::MenuChoice::kChosen) {
    bool shown = false;
    SetModalQtDialogHook([&](QDialog& d) {
      shown = true;
      auto* dialog = dynamic_cast<velto::iface::dlgAssemblyFilter*>(&d);
      ASSERT_NE(dialog, nullptr);
      EXPECT_TRUE(IsAssemblyFilterBypassed()) << "the dialog's tree offers every object";
      drive(*dialog);
    });
    EXPECT_EQ(velto::test::ChooseFromFrameMenus(1415), offered);
    EXPECT_FALSE(IsAssemblyFilterBypassed());
    return shown;
  }
  static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  QTreeWidgetItem* TreeItem(velto::iface::dlgAssemblyFilter& d, const char* name) {
    const auto found = d.Tree()->findItems(QString::fromLatin1(name), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
};

TEST_F(AssemblyFilterDialogTest, OkReplacesTheFilterAndCancelLeavesTheProject) {
  const std::string before = Text();
  // Cancel after changes: the project is as it was.
  ASSERT_TRUE(Run([&](velto::iface::dlgAssemblyFilter& d) {
    Click(d.Button("standard"));
    EXPECT_TRUE(d.Active()->isChecked());
    EXPECT_TRUE(d.KindBox(112)->isChecked());
    EXPECT_FALSE(d.KindBox(111)->isChecked());
    Click(d.Button("cancel"));
  }));
  EXPECT_FALSE(Root()->GetFilter().IsActive());
  EXPECT_FALSE(manager_->IsModified());
  EXPECT_EQ(Text(), before);

  // Only the filter switched on: the project is modified; the kinds stay as they were.
  Run([&](velto::iface::dlgAssemblyFilter& d) {
    Click(d.Button("closeAll"));
    d.Active()->setChecked(true);
    Click(d.Button("ok"));
  });
  EXPECT_TRUE(Root()->GetFilter().IsActive());
  EXPECT_TRUE(manager_->IsModified());
  EXPECT_EQ(Collected(Root(), 0, true), Names{}) << "no kind is open and nothing is listed";

  // Bodies ticked, a point added from the tree: the trees offer the bodies and that point.
  Run([&](velto::iface::dlgAssemblyFilter& d) {
    EXPECT_FALSE(d.KindBox(112)->isChecked());
    d.KindBox(112)->setChecked(true);
    QTreeWidgetItem* tip = TreeItem(d, "tip");
    ASSERT_NE(tip, nullptr) << "the dialog's tree shows objects the filter hides";
    d.Tree()->setCurrentItem(tip);
    Click(d.Button("add"));
    ASSERT_EQ(d.ListedObjects(), (std::vector<mvkPassport*>{Object("tip")}));
    Click(d.Button("ok"));
  });
  EXPECT_EQ(Collected(Root(), 0, true), Expected([](int c, const std::string& n) { return c == 112 || n == "tip"; }));

  // The saved text says so and reads back to the same trees.
  const std::string saved = Text();
  EXPECT_NE(saved.find("set publicObjects = (tip)"), std::string::npos) << saved;
  // Clearing the list and opening everything again.
  Run([&](velto::iface::dlgAssemblyFilter& d) {
    EXPECT_EQ(d.Listed()->count(), 1);
    Click(d.Button("clear"));
    Click(d.Button("openAll"));
    Click(d.Button("ok"));
  });
  EXPECT_TRUE(Root()->GetFilter().objects.empty());
  EXPECT_EQ(Collected(Root(), 0, true), Expected([](int, const std::string&) { return true; }));
}

// Texts that do not fit their widgets, by their text.
std::vector<std::string> ClippedTexts(QWidget& dialog) {
  std::vector<std::string> clipped;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    else continue;
    if (w->width() < w->sizeHint().width() || w->height() < w->sizeHint().height()) clipped.push_back(text.toStdString());
  }
  return clipped;
}

TEST_F(AssemblyFilterDialogTest, TextsFitInEitherLanguageAtItsLeastAndALargerSize) {
  for (const char* language : {"ru", "en"}) {
    SCOPED_TRACE(language);
    ASSERT_TRUE(platform::SetResourceLanguage(language));
    Run([&](velto::iface::dlgAssemblyFilter& d) {
      EXPECT_EQ(d.windowTitle().toStdString(),
                std::string(language) == "ru" ? "Управление доступом к объектам" : "Access to objects");
      for (const QSize size : {d.minimumSizeHint(), d.minimumSizeHint() * 2}) {
        d.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(ClippedTexts(d), std::vector<std::string>{}) << size.width() << "x" << size.height();
        if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
          d.grab().save(QStringLiteral("%1/assembly-filter-%2-%3.png").arg(shots).arg(language).arg(size.width()));
      }
      Click(d.Button("cancel"));
    });
  }
  ASSERT_TRUE(platform::SetResourceLanguage("ru"));
}

TEST_F(AssemblyFilterDialogTest, SystemObjectsAreNotListedAndAFixedFilterIsNotOpened) {
  mvkPassport* pi = Object("PI");
  ASSERT_NE(pi, nullptr);
  ASSERT_TRUE(pi->IsFlag4());
  int boxes = 0;
  platform::SetMessageBoxHook([&](HWND, const char*, const char*, UINT) {
    ++boxes;
    return IDOK;
  });
  Run([&](velto::iface::dlgAssemblyFilter& d) {
    QTreeWidgetItem* item = TreeItem(d, "PI");
    ASSERT_NE(item, nullptr);
    d.Tree()->setCurrentItem(item);
    Click(d.Button("add"));
    EXPECT_EQ(d.Listed()->count(), 0);
    Click(d.Button("ok"));
  });
  platform::SetMessageBoxHook(nullptr);
  EXPECT_EQ(boxes, 1) << "the refusal is shown";
  Root()->SetFlags(assembly::kFilterMark, true);
  EXPECT_FALSE(Run([](velto::iface::dlgAssemblyFilter&) {}, velto::test::MenuChoice::kGreyed)) << "a filtered assembly's item is greyed";
  Root()->SetFlags(assembly::kFilterMark, false);
}

// A project with a sub-assembly read from "part.vlr"; the part makes its bodies public and lists a point.
class SubAssemblyFilterTest : public velto::test::SliderCrankProject {
 protected:
  void SetUp() override {
    SliderCrankProject::SetUp();
    std::ofstream(dir_ / "part.vlr") << "point pp=point( 0 [m], 0 [m], 1 [m] );\n"
                                        "point hidden=point( 1 [m], 0 [m], 1 [m] );\n"
                                        "body pb=body(  );\n"
                                        "set privateType = ALL;\n"
                                        "set publicType = body;\n"
                                        "set publicObjects = (pp);\n";
    std::ofstream(dir_ / "model.vlr") << "point p0=point( 0 [m], 0 [m], 0 [m] );\n"
                                         "node n=nodePoint( p0 );\n"
                                         "body rb=body(  );\n"
                                         "assembly part=assembly( \"part.vlr\", n );\n";
    manager_->Close(false);
    ASSERT_TRUE(manager_->Open(kvstring((dir_ / "model.vlr").string()), true, false));
    root_ = manager_->GetProject()->GetRoot();
    part_ = dynamic_cast<assembly*>(Object("part"));
    ASSERT_NE(part_, nullptr);
  }
  mvkPassport* InPart(const char* name) { return part_->FindChild(kvstring(name)); }
  assembly* root_ = nullptr;
  assembly* part_ = nullptr;
};

TEST_F(SubAssemblyFilterTest, FiltersCombineFromTheRootDown) {
  ASSERT_TRUE(part_->GetFilter().IsActive()) << "a read assembly offers only what it makes public";
  struct Case {
    const char* what;
    bool rootActive;
    std::set<int> rootKinds;
    bool keep;
    Names expected;
  } cases[] = {
      {"inactive root, sub-assembly as a node", false, {}, true, {"p0", "n", "rb", "part"}},
      {"inactive root, flat", false, {}, false, {"p0", "n", "rb", "pp", "pb"}},
      {"inactive root with only bodies ticked hides nothing", false, {112}, false, {"p0", "n", "rb", "pp", "pb"}},
      {"root admits bodies only: the part's listed point is not offered", true, {112}, false, {"rb", "pb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AssemblyFilter f;
    f.lastFlag = c.rootActive ? 1 : 0;
    for (int k : c.rootKinds) f.SetKindFlag(k);
    root_->SetFilter(f);
    EXPECT_EQ(Collected(root_, 0, c.keep), c.expected);
    EXPECT_FALSE(IsObjectAdmitted(InPart("hidden")));
    EXPECT_EQ(IsObjectAdmitted(InPart("pp")), !c.rootActive);
  }
  // While the filter dialog is open everything is offered.
  root_->SetFilter(AssemblyFilter{});
  SetAssemblyFilterBypass(true);
  EXPECT_EQ(Collected(part_, 0, false), (Names{"pp", "hidden", "pb"}));
  SetAssemblyFilterBypass(false);
  EXPECT_EQ(Collected(part_, 0, false), (Names{"pp", "pb"}));
}

// A part whose file says nothing of its kinds (as the text form writes a part whose kinds are all public)
// offers all its objects, though its filter is on.
TEST_F(SubAssemblyFilterTest, AFileThatSaysNothingOfItsKindsOffersEverything) {
  std::ofstream(dir_ / "part.vlr", std::ios::trunc) << "point pp=point( 0 [m], 0 [m], 1 [m] );\n"
                                                       "point hidden=point( 1 [m], 0 [m], 1 [m] );\n"
                                                       "body pb=body(  );\n";
  manager_->Close(false);
  ASSERT_TRUE(manager_->Open(kvstring((dir_ / "model.vlr").string()), true, false));
  root_ = manager_->GetProject()->GetRoot();
  part_ = dynamic_cast<assembly*>(Object("part"));
  ASSERT_NE(part_, nullptr);
  ASSERT_TRUE(part_->GetFilter().IsActive());
  EXPECT_EQ(Collected(root_, 0, false), (Names{"p0", "n", "rb", "pp", "hidden", "pb"}));
  EXPECT_TRUE(IsObjectAdmitted(InPart("hidden")));
}

}  // namespace
