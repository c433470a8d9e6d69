// The resource store: numbered texts in code page 1251 with the buffer size honoured, menus,
// accelerators, dialog templates with control ids, bitmaps, and missing entries reported as missing.
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kvcore/kvstring.h"
#include "platform/Resources.h"
#include "platform/WinControls.h"
#include "platform/WinFiles.h"
#include "platform/WinGdi.h"
#include "platform/WinLibrary.h"
#include "platform/internal/ResourceWidgets.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using velto::test::DataPath;
using velto::test::TempDir;
using velto::test::WriteFile;

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetResourceFolder(DataPath("resources").c_str());
    ASSERT_TRUE(platform::SetResourceLanguage("ru"));
  }
  void TearDown() override {
    platform::SetResourceFolder(nullptr);
    platform::SetResourceLanguage("ru");
  }
};

TEST_F(ResourcesTest, StringsComeInCodePage1251WithinTheBuffer) {
  HINSTANCE ru = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
  HINSTANCE en = platform::LoadResourceLibrary(platform::ResourceSet::Language, "en");
  ASSERT_NE(ru, nullptr);
  ASSERT_NE(en, nullptr);
  EXPECT_NE(ru, en);
  EXPECT_EQ(platform::LoadResourceLibrary(platform::ResourceSet::Language), ru) << "the current language";

  struct Case {
    HINSTANCE module;
    UINT id;
    kvstring expected;
  };
  const std::vector<Case> cases = {
      {ru, 44, "Сообщение"_kv},
      {en, 44, "Message"_kv},
      {ru, 46, "Первая часть, вторая часть"_kv},  // continued on a second line
      {ru, 47, "Строка\tс табуляцией и \"кавычками\"\nи переводом строки"_kv},
      {ru, 48, " [ m/ s2 ]"_kv},  // leading blank kept
      {ru, 9999, ""_kv},
      {en, 46, ""_kv},  // no fallback to the other language
  };
  for (const auto& c : cases) {
    char buffer[2000];
    std::memset(buffer, '#', sizeof buffer);
    const int n = LoadString(c.module, c.id, buffer, sizeof buffer);
    EXPECT_EQ(n, c.expected.Length()) << c.id;
    EXPECT_EQ(std::string(buffer), c.expected.str()) << c.id;
  }

  // The buffer size is honoured: at most size - 1 characters and the zero.
  char small[6];
  std::memset(small, '#', sizeof small);
  EXPECT_EQ(LoadString(ru, 44, small, 5), 4);
  EXPECT_EQ(std::string(small, 5), "Сообщение"_kv.str().substr(0, 4) + '\0');
  EXPECT_EQ(small[5], '#');
  EXPECT_EQ(LoadString(ru, 44, small, 1), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(LoadString(ru, 44, small, 0), 0);

  // The program's own module holds no texts.
  char buffer[16] = "x";
  EXPECT_EQ(LoadString(nullptr, 44, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(FreeLibrary(ru)) << "a resource library needs no freeing, and FreeLibrary accepts it";
}

TEST_F(ResourcesTest, MessageTextsKeepTheirPlaceholders) {
  std::string text;
  ASSERT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, 5482, text));
  EXPECT_EQ(text, "E: Команда @1 не является командой @2"_kv.str());
  ASSERT_TRUE(platform::FindResourceText(platform::ResourceSet::Messages, 5482, text, "en"));
  EXPECT_EQ(text, "E: @1 is not a @2 command");
  EXPECT_FALSE(platform::FindResourceText(platform::ResourceSet::Messages, 5608, text, "en"));
  EXPECT_EQ(text, "");
  ASSERT_TRUE(platform::FindResourceText(platform::ResourceSet::Prompts, 100, text));
  EXPECT_EQ(text, "Тело"_kv.str());

  HINSTANCE messages = platform::LoadResourceLibrary(platform::ResourceSet::Messages, "ru");
  char buffer[2000];
  EXPECT_GT(LoadString(messages, 5608, buffer, sizeof buffer), 0);
  platform::ResourceSet set{};
  std::string language;
  ASSERT_TRUE(platform::GetResourceLibraryInfo(messages, &set, &language));
  EXPECT_EQ(set, platform::ResourceSet::Messages);
  EXPECT_EQ(language, "ru");
  char path[MAX_PATH];
  const DWORD n = GetModuleFileName(messages, path, sizeof path);
  EXPECT_EQ(fs::path(std::string(path, n)), DataPath("resources") / "ru");
}

TEST_F(ResourcesTest, LanguagesAreCheckedAgainstTheStore) {
  EXPECT_TRUE(platform::SetResourceLanguage("en"));
  EXPECT_EQ(platform::ResourceLanguage(), "en");
  for (const char* bad : {"de", "../ru", "RU", "", "r"}) {
    EXPECT_FALSE(platform::SetResourceLanguage(bad)) << bad;
    EXPECT_EQ(platform::ResourceLanguage(), "en");
  }
  EXPECT_FALSE(platform::SetResourceLanguage(nullptr));
  EXPECT_EQ(platform::LoadResourceLibrary(platform::ResourceSet::Language, "de"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // With no store at all nothing is found and nothing fails hard.
  TempDir empty;
  platform::SetResourceFolder(empty.path().c_str());
  std::string text;
  EXPECT_FALSE(platform::FindResourceText(platform::ResourceSet::Language, 44, text));
  EXPECT_EQ(platform::LoadResourceLibrary(platform::ResourceSet::Language), nullptr);
  std::vector<platform::MenuResourceItem> menu;
  EXPECT_FALSE(platform::FindMenuResource(1000, menu));
}

TEST_F(ResourcesTest, MenusAreTreesOfItems) {
  std::vector<platform::MenuResourceItem> bar;
  ASSERT_TRUE(platform::FindMenuResource(1000, bar));
  ASSERT_EQ(bar.size(), 2u);
  const auto& file = bar[0];
  EXPECT_EQ(file.text, "&Файл"_kv.str());
  EXPECT_EQ(file.flags, platform::kMenuPopup);
  ASSERT_EQ(file.items.size(), 4u);
  EXPECT_EQ(file.items[0].text, "&Открыть...\tCtrl+O"_kv.str());
  EXPECT_EQ(file.items[0].id, 1101u);
  EXPECT_EQ(file.items[0].flags, 0u);
  EXPECT_EQ(file.items[1].flags, platform::kMenuSeparator);
  EXPECT_EQ(file.items[2].flags, platform::kMenuPopup);
  ASSERT_EQ(file.items[2].items.size(), 1u);
  EXPECT_EQ(file.items[2].items[0].id, 1150u);
  EXPECT_EQ(file.items[2].items[0].flags, platform::kMenuGrayed);
  EXPECT_EQ(file.items[3].id, 1199u);
  EXPECT_EQ(bar[1].items[0].flags, platform::kMenuChecked);
  EXPECT_EQ(bar[1].items[1].flags, platform::kMenuBreak | platform::kMenuDisabled);

  ASSERT_TRUE(platform::FindMenuResource(1001, bar));
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].id, 1u);
  EXPECT_FALSE(platform::FindMenuResource(1010, bar));
  EXPECT_TRUE(bar.empty());
  EXPECT_FALSE(platform::FindMenuResource(1000, bar, "en"));
}

TEST_F(ResourcesTest, AcceleratorsAreVirtualKeysWithModifiers) {
  std::vector<platform::AcceleratorResource> table;
  ASSERT_TRUE(platform::FindAcceleratorResource(99, table));
  using platform::kAccelAlt;
  using platform::kAccelControl;
  using platform::kAccelShift;
  using platform::kAccelVirtKey;
  struct Expected {
    BYTE flags;
    WORD key;
    WORD command;
  };
  const std::vector<Expected> expected = {
      {kAccelVirtKey | kAccelControl, 'O', 1101},
      {kAccelVirtKey | kAccelShift, 0x74, 1301},  // F5
      {kAccelVirtKey | kAccelAlt, 0x0D, 1302},    // Enter
      {kAccelVirtKey, 0x2E, 1203},                // Delete
      {kAccelVirtKey | kAccelControl | kAccelShift, 'Z', 1204},
  };
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].flags, expected[i].flags) << i;
    EXPECT_EQ(table[i].key, expected[i].key) << i;
    EXPECT_EQ(table[i].command, expected[i].command) << i;
  }
  EXPECT_FALSE(platform::FindAcceleratorResource(98, table));
}

// Files written by hand: bad lines are reported with their place and skipped; the good ones stay; an
// edited file is read again.
TEST_F(ResourcesTest, BadLinesAreReportedAndEditsAreSeen) {
  TempDir store;
  fs::create_directories(store / "ru");
  WriteFile(store / "ru" / "strings.txt",
            "1 \"one\"\n"
            "two \"not a number\"\n"
            "3 \"unterminated\n"
            "4 \"four\" extra\n"
            "1 \"duplicate\"\n"
            "5 \"bad \\q escape\"\n"
            "6 \"six\"\n");
  WriteFile(store / "ru" / "menus.txt",
            "menu 7\n"
            "  item \"ok\" 1\n"
            "  item \"no id\"\n"
            "  bogus\n"
            "end\n"
            "menu 8\n"
            "  popup \"never closed\"\n");
  WriteFile(store / "ru" / "accelerators.txt", "accelerators 1\n  \"Ctrl+Hyper+X\" 5\n  \"F25\" 6\n  \"F2\" 7\nend\n");
  platform::SetResourceFolder(store.path().c_str());

  ::testing::internal::CaptureStderr();
  std::string text;
  EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Language, 1, text));
  EXPECT_EQ(text, "one") << "the first definition counts";
  EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Language, 6, text));
  for (UINT id : {3u, 4u, 5u}) EXPECT_FALSE(platform::FindResourceText(platform::ResourceSet::Language, id, text));
  std::vector<platform::MenuResourceItem> menu;
  ASSERT_TRUE(platform::FindMenuResource(7, menu));
  EXPECT_EQ(menu.size(), 1u);
  EXPECT_FALSE(platform::FindMenuResource(8, menu));
  std::vector<platform::AcceleratorResource> accels;
  ASSERT_TRUE(platform::FindAcceleratorResource(1, accels));
  ASSERT_EQ(accels.size(), 1u);
  EXPECT_EQ(accels[0].key, 0x71);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char* place : {"strings.txt, line 2", "strings.txt, line 3", "strings.txt, line 4", "strings.txt, line 5",
                            "strings.txt, line 6", "menus.txt, line 3", "menus.txt, line 4", "menus.txt, line 6",
                            "accelerators.txt, line 2", "accelerators.txt, line 3"}) {
    EXPECT_NE(err.find(place), std::string::npos) << place << "\n" << err;
  }

  // Looking again reports nothing new; an edit is picked up.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Language, 1, text));
  WriteFile(store / "ru" / "strings.txt", "1 \"edited, longer than before\"\n");
  EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Language, 1, text));
  EXPECT_EQ(text, "edited, longer than before");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(ResourcesTest, TheStoreIsFoundThroughTheEnvironment) {
  TempDir store;
  fs::create_directories(store / "en");
  WriteFile(store / "en" / "strings.txt", "1 \"from the environment\"\n");
  platform::SetResourceFolder(nullptr);
  const char* old = std::getenv("VELTO_RESOURCES");
  const std::string saved = old ? old : "";
  setenv("VELTO_RESOURCES", store.path().c_str(), 1);
  EXPECT_EQ(platform::ResourceFolder(), store.path().string());
  std::string text;
  EXPECT_TRUE(platform::FindResourceText(platform::ResourceSet::Language, 1, text, "en"));
  EXPECT_EQ(text, "from the environment");
  if (old) setenv("VELTO_RESOURCES", saved.c_str(), 1); else unsetenv("VELTO_RESOURCES");
}

// An application object for the test's lifetime, unless one exists already.
class AppScope {
 public:
  AppScope() {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }

 private:
  int argc_ = 1;
  char name_[16] = "test_platform";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

TEST_F(ResourcesTest, DialogTemplatesFindTheirControlsById) {
  AppScope app;
  std::unique_ptr<QWidget> dialog(platform::LoadDialogWidget("TESTDLG", nullptr));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Проверка"));
  auto* edit = qobject_cast<QLineEdit*>(platform::FindControlById(dialog.get(), 1041));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->objectName(), "nameEdit");
  auto* flag = qobject_cast<QCheckBox*>(platform::FindControlById(dialog.get(), 1042));
  ASSERT_NE(flag, nullptr) << "a control inside a group box is found as well";
  EXPECT_EQ(flag->text(), QString::fromUtf8("Флаг"));
  EXPECT_NE(platform::FindControlById(dialog.get(), 1), nullptr);
  EXPECT_EQ(platform::FindControlById(dialog.get(), 9999), nullptr);
  EXPECT_EQ(platform::FindControlById(nullptr, 1), nullptr);

  ASSERT_TRUE(platform::SetResourceLanguage("en"));
  std::unique_ptr<QWidget> english(platform::LoadDialogWidget("TESTDLG", nullptr));
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->windowTitle(), "Check");

  // Missing templates, and names that try to leave the dialogs folder, give nothing.
  for (const char* name : {"NOSUCH", "testdlg", "../ru/dialogs/TESTDLG", "", "..\\TESTDLG"}) {
    EXPECT_EQ(platform::LoadDialogWidget(name, nullptr), nullptr) << name;
  }
  EXPECT_EQ(platform::LoadDialogWidget(nullptr, nullptr), nullptr);
}

TEST_F(ResourcesTest, BitmapsAndIconsByNumber) {
  // Bitmap 7 has a Russian variant; English falls back to the shared one.
  const QImage ru = platform::LoadBitmapResource(7);
  ASSERT_FALSE(ru.isNull());
  EXPECT_EQ(ru.size(), QSize(3, 1));
  const QImage shared = platform::LoadBitmapResource(7, "en");
  ASSERT_FALSE(shared.isNull());
  EXPECT_EQ(shared.size(), QSize(2, 2));
  EXPECT_EQ(shared.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(platform::LoadBitmapResource(8).size(), QSize(4, 4));
  EXPECT_TRUE(platform::LoadBitmapResource(9).isNull());
  EXPECT_EQ(platform::FindBitmapFile(9), "");
  EXPECT_NE(platform::FindIconFile(101), "");
  EXPECT_TRUE(platform::FindIconFile(102).empty());
}

// A bitmap loaded again after the one before was drawn on, and after its file was written anew (another
// colour, another size): each load has what its file holds now.
TEST_F(ResourcesTest, ABitmapLoadedAgainHasWhatItsFileHoldsNow) {
  TempDir dir;
  fs::create_directories(dir / "bitmaps");
  fs::create_directories(dir / "ru");
  fs::copy_file(DataPath("resources") / "ru" / "strings.txt", dir / "ru" / "strings.txt");
  const auto write = [&](Qt::GlobalColor colour, int width) {
    QImage image(width, 2, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(QString::fromStdString((dir / "bitmaps" / "8.png").string()));
  };
  ASSERT_TRUE(write(Qt::red, 2));
  platform::SetResourceFolder(dir.path().c_str());
  HINSTANCE library = platform::LoadResourceLibrary(platform::ResourceSet::Language, "ru");
  ASSERT_NE(library, nullptr);
  struct Seen {
    COLORREF corner;
    int width;
  };
  // The bitmap's corner pixel and width; with `paint`, the bitmap is then filled with blue.
  const auto load = [&](bool paint) {
    HBITMAP bitmap = LoadBitmap(library, MAKEINTRESOURCE(8));
    if (!bitmap) return Seen{0, -1};
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const Seen seen{GetPixel(dc, 0, 0), static_cast<int>(info.bmWidth)};
    if (paint) {
      const RECT whole{0, 0, info.bmWidth, info.bmHeight};
      HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
      FillRect(dc, &whole, blue);
      DeleteObject(blue);
      EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255)) << "the bitmap is drawn on";
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return seen;
  };
  Seen seen = load(true);
  EXPECT_EQ(seen.corner, RGB(255, 0, 0));
  EXPECT_EQ(seen.width, 2);
  seen = load(false);
  EXPECT_EQ(seen.corner, RGB(255, 0, 0)) << "drawing on the bitmap before left the file's pixels alone";
  ASSERT_TRUE(write(Qt::green, 5));
  seen = load(false);
  EXPECT_EQ(seen.corner, RGB(0, 255, 0)) << "the file written anew";
  EXPECT_EQ(seen.width, 5);
}

}  // namespace

// Every line of the texts the program ships is read: a line the reader skips (an unescaped quote, a bad
// id) would silently lose a message.
TEST(ShippedResources, EveryTextLineIsRead) {
  platform::SetResourceFolder((DataPath("..") / ".." / "resources").lexically_normal().c_str());
  for (const char* lang : {"ru", "en"}) {
    for (auto set : {platform::ResourceSet::Language, platform::ResourceSet::Messages,
                     platform::ResourceSet::Prompts}) {
      testing::internal::CaptureStderr();
      std::string text;
      platform::FindResourceText(set, 1, text, lang);
      const std::string warnings = testing::internal::GetCapturedStderr();
      EXPECT_EQ(warnings, "") << lang;
    }
  }
  platform::SetResourceFolder(nullptr);
}
