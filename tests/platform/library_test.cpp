// Dynamic libraries: names resolve against a folder and never through the loader's search path; loads
// are counted; failures say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Resources.h"
#include "platform/WinFiles.h"
#include "platform/WinLibrary.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using velto::test::TempDir;
using velto::test::WriteFile;

const fs::path kPlugin = VELTO_TEST_PLUGIN;

using AddFn = int (*)(int, int);
using NextFn = int (*)();

TEST(Libraries, LoadFromAFolderCallAndUnload) {
  ASSERT_TRUE(fs::exists(kPlugin)) << kPlugin;
  // The folder may be written either way; the name is looked up only there.
  const std::string folder = kPlugin.parent_path().string();
  std::string windowsFolder = folder;
  for (char& c : windowsFolder) c = c == '/' ? '\\' : c;
  HMODULE lib = platform::LoadLibraryFrom(windowsFolder.c_str(), kPlugin.filename().c_str());
  ASSERT_NE(lib, nullptr) << platform::LastLibraryError();

  auto add = reinterpret_cast<AddFn>(GetProcAddress(lib, "velto_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);
  auto next = reinterpret_cast<NextFn>(GetProcAddress(lib, "velto_test_next"));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next(), 1);

  char path[MAX_PATH];
  const DWORD n = GetModuleFileName(lib, path, sizeof path);
  EXPECT_EQ(fs::path(std::string(path, n)), kPlugin);

  // A second load shares the library; it stays until the last FreeLibrary.
  HMODULE same = platform::LoadLibraryFrom(nullptr, kPlugin.c_str());  // an absolute name ignores the folder
  ASSERT_EQ(same, lib);
  EXPECT_EQ(next(), 2);
  EXPECT_TRUE(FreeLibrary(same));
  EXPECT_EQ(next(), 3) << "still loaded after one of two frees";
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_FALSE(FreeLibrary(lib));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(lib, "velto_test_add"), nullptr) << "a freed handle is refused";

  HMODULE fresh = platform::LoadLibraryFrom(folder.c_str(), kPlugin.filename().c_str());
  ASSERT_NE(fresh, nullptr);
  next = reinterpret_cast<NextFn>(GetProcAddress(fresh, "velto_test_next"));
  EXPECT_EQ(next(), 1) << "the library was unloaded in between";
  EXPECT_TRUE(FreeLibrary(fresh));
}

TEST(Libraries, FailuresNameTheirCause) {
  TempDir dir;
  // libm is on the loader's search path, but not in this folder: it must not be found.
  EXPECT_EQ(platform::LoadLibraryFrom(dir.path().c_str(), "libm.so.6"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibrary("libm.so.6"), nullptr) << "a bare name means the program's folder";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  WriteFile(dir / "model.so", "not a library");
  EXPECT_EQ(platform::LoadLibraryFrom(dir.path().c_str(), "model.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_FALSE(platform::LastLibraryError().empty());
  EXPECT_EQ(platform::LoadLibraryFrom(dir.path().c_str(), ""), nullptr);

  HMODULE lib = LoadLibraryEx(kPlugin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(GetProcAddress(lib, "no_such_function"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_NE(platform::LastLibraryError().find("no_such_function"), std::string::npos);
  EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(1))), nullptr) << "ordinal";
  EXPECT_TRUE(FreeLibrary(lib));

  int notAModule = 0;
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&notAModule)));
  EXPECT_EQ(GetProcAddress(nullptr, "velto_test_add"), nullptr);
}

}  // namespace
