// The settings store behind the registry functions: values survive a restart, the file is never half
// written, a damaged file is set aside, and sizes are checked on every read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kvcore/kvstring.h"
#include "platform/WinFiles.h"
#include "platform/WinRegistry.h"
#include "platform/internal/FileSystem.h"
#include "platform/internal/Settings.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

constexpr const char* kRoot = "Software\\Tarnwell\\Velto";

// Each test gets its own configuration folder and starts with nothing in memory.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    platform::internal::ReloadSettings();
  }
  void TearDown() override {
    setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    platform::internal::ReloadSettings();
  }

  fs::path File() const { return config_.path() / "velto" / "settings.conf"; }

  HKEY Create(const char* sub, HKEY root = HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyEx(root, sub, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             &disposition),
              ERROR_SUCCESS);
    return key;
  }

  static std::string Query(HKEY key, const char* name, DWORD* type = nullptr, LSTATUS* rc = nullptr) {
    DWORD size = 0;
    LSTATUS r = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
    std::string data(size, '\0');
    if (r == ERROR_SUCCESS) {
      r = RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
      data.resize(size);
    }
    if (rc) *rc = r;
    return r == ERROR_SUCCESS ? data : std::string();
  }

  static LSTATUS Set(HKEY key, const char* name, DWORD type, const std::string& data) {
    return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size()));
  }

  static std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

  TempDir config_;
  std::string oldConfig_;
};

TEST_F(SettingsTest, ValuesOfEveryTypeSurviveARestart) {
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  const std::string cyrillic = "C:\\Проекты\\маятник.vlr"_kv.str() + std::string(1, '\0');
  const std::string withNewline = std::string("two\nlines\ttab\r", 14);
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"max", REG_DWORD, Dword(1)},
      {"Net", REG_DWORD, Dword(0xFFFFFFFFu)},
      {"Font", REG_SZ, "Arial"},  // written without its terminating zero
      {"Last project", REG_SZ, cyrillic},
      {"lines", REG_SZ, withNewline},
      {"AutoSelect", REG_BINARY, Dword(1)},
      {"all bytes", REG_BINARY, allBytes},
      {"empty", REG_BINARY, ""},
      {"", REG_SZ, std::string("default", 8)},  // the key's default value
      {"Имя = \"значение\"", REG_SZ, "x"},
      {"wide", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
  };
  HKEY key = Create((std::string(kRoot) + "\\Frame").c_str());
  for (const auto& c : cases) ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // A restart: nothing held in memory, everything comes from the file.
  platform::internal::ReloadSettings();
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\TARNWELL\\velto\\frame", 0, KEY_READ, &again), ERROR_SUCCESS);
  for (const auto& c : cases) {
    DWORD type = 0;
    LSTATUS rc = 0;
    EXPECT_EQ(Query(again, c.name, &type, &rc), c.data) << c.name;
    EXPECT_EQ(rc, ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  RegCloseKey(again);

  // The file is meant to be read by a person.
  const std::string text = ReadFile(File());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Frame]"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Font\" = sz \"Arial\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"max\" = dword 0x00000001"), std::string::npos) << text;
  EXPECT_NE(text.find("\"AutoSelect\" = binary 01000000"), std::string::npos) << text;
  EXPECT_NE(text.find("маятник"), std::string::npos) << "Cyrillic is written as UTF-8";
}

TEST_F(SettingsTest, KeysOfBothRootsAreKeptApartInTheSameFile) {
  HKEY user = Create(kRoot);
  HKEY machine = Create((std::string(kRoot) + "\\ErrorVideo").c_str(), HKEY_LOCAL_MACHINE);
  ASSERT_EQ(Set(user, "language", REG_SZ, "english"), ERROR_SUCCESS);
  RegCloseKey(user);
  RegCloseKey(machine);
  platform::internal::ReloadSettings();

  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, (std::string(kRoot) + "\\ErrorVideo").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS)
      << "an empty key persists";
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kRoot) + "\\ErrorVideo").c_str(), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_READ, &key), ERROR_SUCCESS);
  LSTATUS rc = 0;
  Query(key, "language", nullptr, &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(SettingsTest, ReadsCheckTheCallersBufferSize) {
  HKEY key = Create(kRoot);
  ASSERT_EQ(Set(key, "Font", REG_SZ, "Arial"), ERROR_SUCCESS);  // no terminating zero
  ASSERT_EQ(Set(key, "Color", REG_DWORD, Dword(0x004CCC)), ERROR_SUCCESS);

  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(type, REG_SZ);

  char small[8];
  std::memset(small, '#', sizeof small);
  size = 3;
  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u) << "the size needed";
  EXPECT_EQ(std::string(small, sizeof small), std::string(8, '#')) << "nothing is written into a short buffer";

  size = 5;  // exactly the stored bytes: no room for a zero, and none is written
  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(small, 6), "Arial#");

  size = sizeof small;  // room to spare: the text is terminated for the caller
  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(small, "Arial");

  // A field of the wrong size: 2 bytes asked for a 4-byte value.
  WORD field = 0;
  size = sizeof field;
  EXPECT_EQ(RegQueryValueEx(key, "Color", nullptr, nullptr, reinterpret_cast<BYTE*>(&field), &size), ERROR_MORE_DATA);
  EXPECT_EQ(field, 0);
  EXPECT_EQ(size, 4u);

  EXPECT_EQ(RegQueryValueEx(key, "Font", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(SettingsTest, KeysHandlesAndAccessRights) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);

  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Tarnwell\\Velto\\Color\\Window", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\tarnwell\\Velto\\color", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY) << "names are compared without regard to case";

  // Enumeration keeps the case the key was created with.
  char name[16];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Window");
  EXPECT_EQ(length, 6u);
  length = 3;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(length, 7u);
  length = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tarnwell\\Velto\\Color"), ERROR_ACCESS_DENIED)
      << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKey(key, "Window"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(key, "Window"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tarnwell\\Velto\\Color"), ERROR_SUCCESS);
  // The handle outlives its key: it answers, it does not crash.
  EXPECT_EQ(Set(key, "x", REG_DWORD, Dword(1)), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Set(key, "x", REG_DWORD, Dword(1)), ERROR_INVALID_HANDLE);

  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(Set(readOnly, "x", REG_DWORD, Dword(1)), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(readOnly, "x"), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);

  HKEY writable = Create(kRoot);
  ASSERT_EQ(Set(writable, "x", REG_DWORD, Dword(7)), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(writable, "X"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(writable, "x"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(writable);
}

TEST_F(SettingsTest, ValuesAreEnumeratedInNameOrderWithSizeChecks) {
  HKEY key = Create(kRoot);
  ASSERT_EQ(Set(key, "b", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, "A", REG_SZ, "text"), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[8];
    DWORD length = sizeof name;
    BYTE data[8];
    DWORD size = sizeof data;
    DWORD type = 0;
    const LSTATUS rc = RegEnumValue(key, i, name, &length, nullptr, &type, data, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.emplace_back(name, length);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "b"}));
  char name[8];
  DWORD length = sizeof name;
  BYTE data[2];
  DWORD size = sizeof data;
  EXPECT_EQ(RegEnumValue(key, 0, name, &length, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
}

TEST_F(SettingsTest, ADamagedFileIsReportedOnceSetAsideAndReplaced) {
  const std::vector<std::string> damaged = {
      "this is not a settings file\n",
      "[HKEY_CURRENT_USER\\Software]\n\"x\" = dword 12abc\n",
      "[HKEY_CURRENT_USER\\Software]\n\"x\" = sz \"open\n",
      "[HKEY_CURRENT_USER\\Software]\n\"x\" = sz \"bad \\q escape\"\n",
      "[HKEY_CURRENT_USER\\Software]\n\"x\" = binary 0a0\n",
      "[HKEY_CURRENT_USER\\Software]\n\"x\" = dword 0x100000000\n",
      "[HKEY_SOMEWHERE\\Software]\n",
      "\"x\" = dword 1\n",
      std::string("[HKEY_CURRENT_USER\\Software]\n\"x\" = sz \"a\0b\"\n", 42),
      "[HKEY_CURRENT_USER\\Software]\n\"x\" = sz \"\xff\xfe\"\n",
  };
  for (const auto& bytes : damaged) {
    SCOPED_TRACE(bytes);
    fs::create_directories(File().parent_path());
    fs::remove(fs::path(File().string() + ".damaged"));
    WriteFile(File(), bytes);
    platform::internal::ReloadSettings();

    ::testing::internal::CaptureStderr();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
    EXPECT_EQ(err.find("is damaged"), err.rfind("is damaged")) << "reported once: " << err;

    EXPECT_EQ(ReadFile(fs::path(File().string() + ".damaged")), bytes) << "the damaged file is kept aside";
    ASSERT_TRUE(fs::exists(File())) << "an empty store replaces it";

    // The store works again, and the replaced file reads back without complaint.
    HKEY created = Create(kRoot);
    EXPECT_EQ(Set(created, "ok", REG_DWORD, Dword(5)), ERROR_SUCCESS);
    RegCloseKey(created);
    platform::internal::ReloadSettings();
    ::testing::internal::CaptureStderr();
    HKEY reopened = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kRoot, 0, KEY_READ, &reopened), ERROR_SUCCESS);
    EXPECT_EQ(Query(reopened, "ok"), Dword(5));
    RegCloseKey(reopened);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    fs::remove(File());
  }
}

TEST_F(SettingsTest, AFailedWriteLeavesTheOldFileAndTheOldValues) {
  HKEY key = Create(kRoot);
  ASSERT_EQ(Set(key, "Font", REG_SZ, "Arial"), ERROR_SUCCESS);
  const std::string before = ReadFile(File());

  // The disk fills up after a few bytes of the new file.
  platform::internal::FailNextAtomicWrite(10);
  EXPECT_EQ(Set(key, "Font", REG_SZ, "Courier New"), ERROR_DISK_FULL);
  EXPECT_EQ(ReadFile(File()), before);
  EXPECT_EQ(Query(key, "Font"), "Arial") << "a refused change is not half made in memory either";
  for (const auto& entry : fs::directory_iterator(File().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings.conf") << "no temporary file is left behind";
  }
  platform::internal::FailNextAtomicWrite(0);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyEx(key, "Frame", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_DISK_FULL);
  EXPECT_EQ(RegOpenKeyEx(key, "Frame", 0, KEY_READ, &sub), ERROR_FILE_NOT_FOUND);

  // The next write goes through.
  EXPECT_EQ(Set(key, "Font", REG_SZ, "Courier New"), ERROR_SUCCESS);
  platform::internal::ReloadSettings();
  EXPECT_EQ(Query(key, "Font"), "Courier New");
  RegCloseKey(key);
}

TEST_F(SettingsTest, AFileChangedByAnotherProcessIsReadAgainAndKept) {
  HKEY key = Create(kRoot);
  ASSERT_EQ(Set(key, "mine", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  // Another instance of the program writes its own change (a hand-edited form of the file).
  WriteFile(File(),
            "# edited\r\n"
            "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\r\n"
            "  \"mine\" = dword 1\r\n"
            "\"theirs\" = dword 42   \r\n"
            "; a comment\n"
            "\"bytes\" = binary 01 02 ff\n"
            "\"text\" = sz \"a\\tb\\x41\"\n"
            "[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto\\Text Editor]\n");
  EXPECT_EQ(Query(key, "theirs"), Dword(42));
  EXPECT_EQ(Query(key, "bytes"), std::string("\x01\x02\xff", 3));
  EXPECT_EQ(Query(key, "text"), "a\tbA");
  ASSERT_EQ(Set(key, "later", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  platform::internal::ReloadSettings();
  EXPECT_EQ(Query(key, "theirs"), Dword(42)) << "our write did not drop the other change";
  EXPECT_EQ(Query(key, "later"), Dword(2));
  HKEY editor = nullptr;
  EXPECT_EQ(RegOpenKeyEx(key, "Text Editor", 0, KEY_READ, &editor), ERROR_SUCCESS);
  RegCloseKey(editor);
  RegCloseKey(key);
}

TEST_F(SettingsTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = nullptr;
      DWORD disposition = 0;
      const std::string sub = std::string(kRoot) + "\\T" + std::to_string(t % 2);
      if (RegCreateKeyEx(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                         &disposition) != ERROR_SUCCESS) {
        return;
      }
      for (int i = 0; i < kEach; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        const DWORD v = static_cast<DWORD>(t * 1000 + i);
        RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
      }
      RegCloseKey(key);
    });
  }
  for (auto& th : threads) th.join();
  platform::internal::ReloadSettings();
  for (int t = 0; t < kThreads; ++t) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (std::string(kRoot) + "\\T" + std::to_string(t % 2)).c_str(), 0,
                           KEY_READ, &key),
              ERROR_SUCCESS);
    for (int i = 0; i < kEach; ++i) {
      EXPECT_EQ(Query(key, (std::to_string(t) + "-" + std::to_string(i)).c_str()),
                Dword(static_cast<DWORD>(t * 1000 + i)));
    }
    RegCloseKey(key);
  }
}

}  // namespace
