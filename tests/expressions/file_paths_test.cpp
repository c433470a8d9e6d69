// The shared path and file routines: the parts of a path, network paths, read-only files (by their mode
// bits or marked open by a running program) and noticing that a data file changed on disk.
#include "expressions/Table.h"
#include "model/FileServices.h"
#include "model/Manager.h"
#include "platform/FileLocks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(FilePaths, FolderAndFileNamePartsAndNetworkPaths) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
    bool network;
  };
  const Case cases[] = {
      {"C:\\a.txt", "C:\\", "a.txt", false},      // a file on a drive: the drive keeps its backslash
      {"C:\\d\\a.txt", "C:\\d", "a.txt", false},  // a file in a folder: no trailing backslash
      {"a.txt", "", "a.txt", false},
      {"/home/u/run.vlr", "/home/u", "run.vlr", false},
      {"dir/sub\\m.tbl", "dir/sub", "m.tbl", false},
      {"\\\\srv\\x", "\\\\srv", "x", true},
      {"a\\\\b", "a\\", "b", true},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFolderOfPath(c.path), kvstring(c.folder));
    EXPECT_EQ(GetFileNameOfPath(c.path), kvstring(c.file));
    EXPECT_EQ(HasDoubleBackslash(c.path), c.network);
  }
}

TEST(FilePaths, ReadOnlyFollowsTheModeBitsAndTheOpenMark) {
  velto::test::TempDir dir;
  const fs::path p = dir / "m.vlr";
  const kvstring name(p.string().c_str());
  EXPECT_FALSE(IsFileReadOnly(name)) << "a missing file";
  velto::test::WriteFile(p, "x");
  EXPECT_FALSE(IsFileReadOnly(name));
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(IsFileReadOnly(name));
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(IsFileReadOnly(name));
  ASSERT_TRUE(platform::MarkFileOpen(p.string()));
  EXPECT_TRUE(IsFileReadOnly(name)) << "held open by a running program";
  platform::UnmarkFileOpen(p.string());
  EXPECT_FALSE(IsFileReadOnly(name));
  EXPECT_FALSE(IsFileReadOnly(kvstring(dir.path().string().c_str()))) << "a folder is not a read-only file";
}

// A path spelled in another case takes the names its folders store, part by part; a path already
// spelled as stored, one that names nothing and one whose part matches two entries in case alone stay
// as given.
TEST(FilePaths, TheTruePathNameIsTheOneTheFoldersStore) {
  velto::test::TempDir dir;
  fs::create_directories(dir / "Models" / "sub");
  velto::test::WriteFile(dir / "Models" / "sub" / "Crank.vlr", "x");
  velto::test::WriteFile(dir / "twin.vlr", "a");
  velto::test::WriteFile(dir / "TWIN.vlr", "b");
  const std::string root = dir.path().string();
  const std::string stored = root + "/Models/sub/Crank.vlr";
  struct Case {
    std::string given, want;
  };
  const Case cases[] = {
      {root + "/models/SUB/crank.VLR", stored},
      {root + "\\MODELS\\sub\\crank.vlr", stored},
      {stored, stored},
      {root + "/models/sub/missing.vlr", root + "/models/sub/missing.vlr"},
      {root + "/Twin.vlr", root + "/Twin.vlr"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(GetTruePathName(kvstring(c.given.c_str())).ToUtf8(), c.want);
  }
}

// Without a project open no attribute is changed and no document is found.
TEST(FilePaths, TheReadOnlyAttributeStaysWithoutAProject) {
  velto::test::TempDir dir;
  const fs::path p = dir / "m.vlr";
  velto::test::WriteFile(p, "x");
  const kvstring name(p.string().c_str());
  SetReadOnlyIfAllowed(name);
  EXPECT_FALSE(IsFileReadOnly(name));
  fs::permissions(p, fs::perms::owner_read);
  EXPECT_FALSE(ClearReadOnlyIfAllowed(name));
  EXPECT_TRUE(IsFileReadOnly(name));
  EXPECT_EQ(FindDocumentByFileName(name), nullptr);
}

TEST(FilePaths, AChangedFileIsNoticedOnceAndAMissingOneNever) {
  velto::test::TempDir dir;
  const fs::path p = dir / "data.tbl";
  const kvstring name(p.string().c_str());
  std::int64_t seen = 0;
  EXPECT_FALSE(HasFileChanged(name, &seen)) << "a missing file";
  EXPECT_EQ(seen, 0);

  velto::test::WriteFile(p, "1 2\n");
  const auto t0 = fs::last_write_time(p);
  EXPECT_TRUE(HasFileChanged(name, &seen));
  EXPECT_FALSE(HasFileChanged(name, &seen)) << "the next call";

  fs::last_write_time(p, t0 + std::chrono::seconds(2));  // touched
  EXPECT_TRUE(HasFileChanged(name, &seen));
  EXPECT_FALSE(HasFileChanged(name, &seen));

  const std::int64_t before = seen;
  fs::remove(p);
  EXPECT_FALSE(HasFileChanged(name, &seen)) << "a file gone keeps what was read from it";
  EXPECT_EQ(seen, before);
  velto::test::WriteFile(p, "3 4\n");
  fs::last_write_time(p, t0 + std::chrono::seconds(5));
  EXPECT_TRUE(HasFileChanged(name, &seen)) << "the file back again";
}

}  // namespace
