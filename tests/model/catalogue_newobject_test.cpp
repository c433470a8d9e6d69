// Creation of objects on the user's command: the factory's refusal told to the user, the file-name string
// and the assembly-forming dialog, the first edit and its cancellation, and the place of the new object
// in the root assembly.
#include "PassportTestSupport.h"

#include "model/FlagString.h"
#include "model/PassportInternal.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/UserCreation.h"

#include <string>
#include <vector>

namespace {

using velto::model::GetModelLinks;
using velto::model::detail::Items;
using velto::test::Utf8;

// A colour index whose edit dialog answers as told.
class EditProbe : public mvkPassport {
 public:
  EditProbe() : mvkPassport(126, 2, 1, -1, nullptr, false) {}
  bool Edit() override {
    ++edits;
    return accept;
  }
  static inline bool accept = true;
  static inline int edits = 0;
};
mvkPassport* MakeEditProbe(int, int, int) { return new EditProbe; }

class NewObjectTest : public velto::test::PassportTest {
 public:
  void SetUp() override {
    PassportTest::SetUp();
    GetObjectStruct()->Clear();
    BuildTypeCatalogue();
    velto::model::InstallFlagStringMakers();
    savedMaker = velto::model::GetClassMaker("mvkColorIndex");
    velto::model::SetClassMaker("mvkColorIndex", &MakeEditProbe);
    EditProbe::accept = true;
    EditProbe::edits = 0;

    velto::DeskServices services;
    services.resourceText = [](int id, kvstring& text) {
      text = kvstring("text ") + kvstring(id);
      return true;
    };
    services.messageText = [](int id, kvstring& text) {
      text = kvstring("message ") + kvstring(id) + " @1";
      return true;
    };
    services.hasOutputWindow = [] { return true; };
    services.addOutputLine = [this](const kvstring& line) { output.push_back(line.ToUtf8()); };
    velto::SetDeskServices(services);

    a = Obj(121, root, "a");
    b = Obj(121, root, "b");
  }
  void TearDown() override {
    velto::model::SetClassMaker("mvkColorIndex", savedMaker);
    velto::SetDeskServices({});
    PassportTest::TearDown();
  }

  std::vector<mvkPassport*> Children() { return Items(root->GetChildren()); }
  void OpenEditor(mvkPassport* lastRow) {
    velto::SetObjectEditorWindowProbe([] { return reinterpret_cast<HWND>(1); });
    GetModelLinks().editorLastRowObject = [lastRow] { return lastRow; };
  }

  velto::model::ObjectMaker savedMaker = nullptr;
  std::vector<std::string> output;
  mvkPassport* a = nullptr;
  mvkPassport* b = nullptr;
};

TEST_F(NewObjectTest, AKindTheFactoryCannotMakeIsToldToTheUser) {
  const int before = prj->GetCount();
  EXPECT_EQ(project::NewObject(132, 2), nullptr);  // "importedConstraint": nothing is made
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0], "message 5451 importedConstraint");
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
  // Assemblies and strings give null without a word.
  EXPECT_EQ(project::NewObject(122, 999), nullptr);
  EXPECT_EQ(project::NewObject(102, 999), nullptr);
  EXPECT_EQ(output.size(), 1u);
  EXPECT_EQ(prj->GetCount(), before);
}

TEST_F(NewObjectTest, NewObjectJoinsTheRootAssemblyAndTheProject) {
  mvkPassport* s = project::NewObject(122, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetOwner(), root);
  EXPECT_EQ(Children().back(), s);
  EXPECT_EQ(Items(*prj).back(), s);
}

TEST_F(NewObjectTest, FileNameStringComesFromTheOpenDialog) {
  std::vector<velto::model::ModelLinks::FileOpenRequest> requests;
  kvstring answer;
  GetModelLinks().chooseFileToOpen = [&](const velto::model::ModelLinks::FileOpenRequest& r) {
    requests.push_back(r);
    return answer;
  };
  // Never through the factory: a cancelled dialog gives null, without a message.
  EXPECT_EQ(project::NewObject(122, 3), nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(output.empty());
  const auto& r = requests[0];
  EXPECT_EQ(Utf8(r.title), "text 25");
  EXPECT_EQ(Utf8(r.defaultExtension), "vlr");
  EXPECT_EQ(r.filterIndex, 1);
  EXPECT_STREQ(r.templateName, "ASSEMBLYPREVIEW");
  const char kFilter[] = "text 426\0*.*\0text 11\0*.vlr\0text 431\0*.vbp\0text 432\0*.vpp\0text 26\0*.tbl\0"
                         "text 167\0*.tb2\0text 420\0*.vbg\0text 427\0*.dll\0";
  EXPECT_EQ(r.filter, std::string(kFilter, sizeof kFilter - 1));
  EXPECT_EQ(r.filter.c_str()[r.filter.size()], '\0');  // the list's closing zero

  answer = "/data/model.vlr";
  auto* s = dynamic_cast<mvkStringDef*>(project::NewObject(122, 3));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Utf8(s->GetString()), "/data/model.vlr");
  EXPECT_EQ(s->GetOwner(), root);
}

TEST_F(NewObjectTest, FormedAssemblyIsPlacedWithoutAnEdit) {
  EXPECT_EQ(project::NewObject(102, 5), nullptr);  // no dialog, nothing formed
  auto* formed = new EditProbe;  // a kind that would ask for an edit
  GetModelLinks().runAssemblyForm = [&] { return formed; };
  EXPECT_EQ(project::NewObject(102, 5), formed);
  EXPECT_EQ(EditProbe::edits, 0);
  EXPECT_EQ(Children().back(), formed);
}

TEST_F(NewObjectTest, CancelledFirstEditTakesTheObjectAway) {
  mvkPassport* kept = project::NewObject(126, 2);  // "index": edited when created
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(EditProbe::edits, 1);
  EXPECT_TRUE(kept->IsIndirect());

  EditProbe::accept = false;
  const int before = prj->GetCount();
  const std::size_t children = Children().size();
  EXPECT_EQ(project::NewObject(126, 2), nullptr);
  EXPECT_EQ(EditProbe::edits, 2);
  EXPECT_EQ(prj->GetCount(), before);
  EXPECT_EQ(Children().size(), children);
}

TEST_F(NewObjectTest, PlaceFollowsTheEditorOrTheInsertionPoint) {
  // Editor open, its last row a child of the root: directly before it, in the children and the project.
  OpenEditor(b);
  auto* x = new mvkPassport(121, 2, 0, -1, nullptr, false);
  project::PlaceNewObject(x);
  EXPECT_EQ(Children(), (std::vector<mvkPassport*>{a, x, b}));
  std::vector<mvkPassport*> all = Items(*prj);
  EXPECT_TRUE(std::find(all.begin(), all.end(), x) != all.end());
  // A second call changes nothing.
  project::PlaceNewObject(x);
  EXPECT_EQ(Children(), (std::vector<mvkPassport*>{a, x, b}));

  // A last row outside the root's children: appended.
  mvkPassport* inner = Obj(121, a, "inner");
  OpenEditor(inner);
  auto* y = new mvkPassport(121, 2, 0, -1, nullptr, false);
  project::PlaceNewObject(y);
  EXPECT_EQ(Children().back(), y);

  // No editor: before the insertion point, in the children and in the project.
  velto::SetObjectEditorWindowProbe({});
  prj->SetInsertionPoint(a);
  auto* z = new mvkPassport(121, 2, 0, -1, nullptr, false);
  project::PlaceNewObject(z);
  EXPECT_EQ(Children().front(), z);
  all = Items(*prj);
  auto at = std::find(all.begin(), all.end(), z);
  ASSERT_NE(at, all.end());
  EXPECT_EQ(*(at + 1), a);
  project::PlaceNewObject(nullptr);
}

}  // namespace
