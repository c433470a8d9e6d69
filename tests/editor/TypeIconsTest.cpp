// The object-type icon lists in the running program: their layout and life, and the pictures of objects of
// the example pendulum in their states, made as a user makes them (switched off and locked from the object
// menu, hidden, given a comment), read back from the lists' pixels against the icon files themselves.
#include "kit/TypeIcons.h"

#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinGdi.h"
#include "platform/WinImageList.h"
#include "platform/WinUser.h"
#include "shell/ObjectMenu.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using velto::test::PumpMessages;

// An object that stands for another one, as a reference does: what it reaches is the other object.
class IconAlias : public mvkPassport {
 public:
  explicit IconAlias(mvkPassport* to) : mvkPassport(to->GetType(false), to->GetSubtype()), to_(to) {}
  mvkPassport* Dereference() override { return to_; }

 private:
  mvkPassport* to_;
};

QRgb IconFilePixel(int id, int x, int y) {
  const QImage file(QString::fromStdString((velto::test::SourceDir() / "resources" / "icons" / (std::to_string(id) + ".png")).string()));
  return file.isNull() ? 0 : file.pixel(x, y);
}

COLORREF RgbOf(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

class TypeIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"russian\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    manager_ = CreateProjectManager();
    ASSERT_NE(manager_, nullptr);
    std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
    ASSERT_TRUE(manager_->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
    PumpMessages();
    root_ = manager_->GetRoot();
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override {
    while (GetTypeIconUsers() > 0) ReleaseTypeIcons();
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      m->Close(false);
      DestroyProjectManager(m);
    }
    program_.reset();
  }
  // The colour of pixel (x, y) of picture i of the list, drawn over white.
  static COLORREF PixelOf(HIMAGELIST list, int i, int x, int y) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, cx, cy);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, cx, cy};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    ImageList_Draw(list, i, dc, 0, 0, ILD_NORMAL);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(white);
    DeleteDC(dc);
    return c;
  }
  mvkPassport* Child(const char* name) { return root_->FindChild(kvstring(name)); }

  velto::test::BoxRecorder boxes_{IDCANCEL};
  std::unique_ptr<velto::test::RunningProgram> program_;
  manager* manager_ = nullptr;
  mvkPassport* root_ = nullptr;
  velto::test::TempDir dir_;
};

TEST_F(TypeIcons, TheListsHoldTheFixedIconsThenOneIconPerKindAndLiveWhileTheyHaveUsers) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  int kinds = 0;
  for (int code = 101; code <= 399; ++code) kinds += code != 140 && (code == 101 || catalogue->HasIcon(code));
  HIMAGELIST small = AcquireTypeIcons();
  HIMAGELIST large = AcquireLargeTypeIcons();
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(GetTypeIconUsers(), 2);
  EXPECT_EQ(ImageList_GetImageCount(small), 6 + kinds);
  EXPECT_EQ(ImageList_GetImageCount(large), 6 + kinds);
  int cx = 0;
  ImageList_GetIconSize(small, &cx, nullptr);
  EXPECT_EQ(cx, 16);
  ImageList_GetIconSize(large, &cx, nullptr);
  EXPECT_EQ(cx, 32);
  for (auto [code, index] : {std::pair{101, 6}, {139, 44}, {301, 45}, {302, 46}}) EXPECT_EQ(TypeIconIndex(code), index) << code;
  // The pictures are the icon files: index 0 icon 101, 3 the ground icon 129, a kind its own icon.
  for (auto [index, icon] : {std::pair{0, 101}, {3, 129}, {TypeIconIndex(101), 6007}, {TypeIconIndex(112), 7112},
                             {TypeIconIndex(301), 7301}}) {
    SCOPED_TRACE(icon);
    EXPECT_EQ(PixelOf(large, index, 16, 16), RgbOf(IconFilePixel(icon, 16, 16)));
    EXPECT_EQ(PixelOf(small, index, 8, 8), RgbOf(IconFilePixel(icon, 16, 16)));
    EXPECT_EQ(PixelOf(large, index, 1, 1), RGB(255, 255, 255)) << "a clear ground";
  }
  // A third user adds nothing; the lists go with the last user, and come back without their variants.
  EXPECT_EQ(AcquireTypeIcons(), small);
  EXPECT_EQ(ImageList_GetImageCount(small), 6 + kinds);
  mvkPassport* bob = Child("bob");
  bob->SetComment(kvstring("heavy"));
  EXPECT_EQ(GetObjectIconIndex(bob), 6 + kinds);
  for (int i = 0; i < 3; ++i) ReleaseTypeIcons();
  EXPECT_EQ(GetTypeIconUsers(), 0);
  EXPECT_EQ(ImageList_GetImageCount(small), 0) << "destroyed";
  EXPECT_EQ(ImageList_GetImageCount(large), 0) << "destroyed";
  EXPECT_EQ(GetObjectIconIndex(bob), -1) << "no lists, no picture";
  HIMAGELIST again = AcquireTypeIcons();
  EXPECT_EQ(ImageList_GetImageCount(again), 6 + kinds);
  EXPECT_EQ(GetObjectIconIndex(bob), 6 + kinds) << "the variant is made afresh";
  EXPECT_EQ(ImageList_GetImageCount(again), 7 + kinds);
}

TEST_F(TypeIcons, AnObjectsPictureCarriesTheMarksOfItsStateOnceMadeAndKept) {
  HIMAGELIST large = AcquireLargeTypeIcons();
  HIMAGELIST small = AcquireTypeIcons();
  auto count = [&] { return ImageList_GetImageCount(small); };
  auto at = [&](int index, int x, int y) { return PixelOf(large, index, x, y); };
  const COLORREF red = RGB(220, 0, 0), green = RGB(0, 170, 0), yellow = RGB(255, 220, 0), blue = RGB(0, 80, 255);
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF bodyColour = RgbOf(IconFilePixel(7112, 16, 16));
  const COLORREF jointColour = RgbOf(IconFilePixel(7113, 16, 16));

  // A body without marks: its kind's picture, nothing added.
  mvkPassport* bob = Child("bob");
  mvkPassport* base = Child("base");
  ASSERT_NE(bob, nullptr);
  ASSERT_NE(base, nullptr);
  const int before = count();
  EXPECT_EQ(GetObjectIconIndex(bob), TypeIconIndex(112));
  EXPECT_EQ(count(), before);

  // With a comment: the note over it, made once.
  bob->SetComment(kvstring("the bob"));
  const int commented = GetObjectIconIndex(bob);
  EXPECT_EQ(commented, before);
  EXPECT_EQ(count(), before + 1);
  EXPECT_EQ(at(commented, 27, 27), yellow);
  EXPECT_EQ(at(commented, 16, 16), bodyColour);
  EXPECT_EQ(GetObjectIconIndex(bob), commented) << "asked again";
  EXPECT_EQ(count(), before + 1);

  // The ground body: the ground picture; with a comment the note over it.
  EXPECT_EQ(GetObjectIconIndex(base), 3);
  base->SetComment(kvstring("the frame"));
  const int groundNoted = GetObjectIconIndex(base);
  EXPECT_GT(groundNoted, 3);
  EXPECT_EQ(at(groundNoted, 16, 16), RgbOf(IconFilePixel(129, 16, 16)));
  EXPECT_EQ(at(groundNoted, 27, 27), yellow);

  // Hidden, with a comment, reached through a reference: the veil, the note and the arrow, in that order
  // (the arrow and the note lie on the veil). The states are set as the object menu's items set them
  // (without a display no popup menu comes up): the pictures are what is checked.
  ASSERT_TRUE(velto::objmenu::RunObjectCommand(10020, bob));
  PumpMessages();
  IconAlias alias(bob);
  const int marked = GetObjectIconIndex(&alias);
  EXPECT_EQ(at(marked, 27, 27), yellow);
  EXPECT_EQ(at(marked, 4, 28), blue);
  EXPECT_NE(at(marked, 16, 16), bodyColour) << "veiled";
  EXPECT_NE(at(marked, 16, 2), white) << "the veil covers the ground too";
  const int madeMarked = count();
  EXPECT_EQ(GetObjectIconIndex(&alias), marked);
  EXPECT_EQ(count(), madeMarked);

  // A joint switched off from its menu: the cross over it; locked as well: its picture over the flag's
  // green ground, then the cross.
  mvkPassport* hinge = Child("hinge");
  ASSERT_NE(hinge, nullptr);
  ASSERT_TRUE(velto::objmenu::RunObjectCommand(10010, hinge));
  const int off = GetObjectIconIndex(hinge);
  EXPECT_EQ(at(off, 16, 16), red);
  EXPECT_EQ(at(off, 16, 9), jointColour);
  EXPECT_EQ(at(off, 16, 2), white);
  ASSERT_TRUE(velto::objmenu::RunObjectCommand(10011, hinge));
  const int offAndLocked = GetObjectIconIndex(hinge);
  EXPECT_NE(offAndLocked, off);
  EXPECT_EQ(at(offAndLocked, 16, 16), red) << "the cross on top";
  EXPECT_EQ(at(offAndLocked, 16, 9), jointColour) << "the joint over the ground";
  EXPECT_EQ(at(offAndLocked, 16, 2), green) << "the flag's ground under it";

  // A value that stands for a scalar: picture 1; reached through a reference, the arrow over it.
  mvkPassport* value = nullptr;
  for (int i = 0; i < Child("length")->GetParameterCount() && !value; ++i) value = Child("length")->GetParam(i);
  ASSERT_NE(value, nullptr);
  ASSERT_LT(value->GetType(false), 101);
  EXPECT_EQ(GetObjectIconIndex(value), 1);
  IconAlias valueAlias(value);
  const int reachedValue = GetObjectIconIndex(&valueAlias);
  EXPECT_GT(reachedValue, 5);
  EXPECT_EQ(at(reachedValue, 16, 16), RgbOf(IconFilePixel(128, 16, 16)));
  EXPECT_EQ(at(reachedValue, 4, 28), blue);
  // The root assembly of a modified project: the orange patch over the assembly's picture.
  manager_->SetModified(false);
  EXPECT_EQ(GetObjectIconIndex(root_), TypeIconIndex(102));
  manager_->SetModified(true);
  const int modified = GetObjectIconIndex(root_);
  EXPECT_EQ(at(modified, 4, 4), RGB(255, 140, 0));
  EXPECT_EQ(at(modified, 16, 16), RgbOf(IconFilePixel(7102, 16, 16)));
  // Both lists grew in step.
  EXPECT_EQ(ImageList_GetImageCount(large), count());
  ReleaseTypeIcons();
  ReleaseTypeIcons();
}

}  // namespace
