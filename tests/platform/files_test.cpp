// Files of the platform layer: 64-bit positions, dispositions and errors, the read-only attribute,
// mapping, copy/move/replace without partial results, times and the program's own path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WinFiles.h"
#include "platform/internal/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using velto::test::TempDir;

std::string Contents(const fs::path& p) { return velto::test::ReadFile(p); }
void Store(const fs::path& p, const std::string& bytes) { velto::test::WriteFile(p, bytes); }

HANDLE Open(const fs::path& p, DWORD access, DWORD creation) {
  return CreateFile(p.c_str(), access, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FilesPaths, BackslashesBecomeTheSystemSeparator) {
  EXPECT_EQ(platform::NativePath("dir\\sub\\File.vlr"), "dir/sub/File.vlr");
  EXPECT_EQ(platform::NativePath("/abs/mixed\\path"), "/abs/mixed/path");
  EXPECT_EQ(platform::NativePath(""), "");

  TempDir dir;
  Store(dir / "Model.vlr", "x");
  const std::string windowsStyle = dir.path().string() + "\\Model.vlr";
  EXPECT_EQ(GetFileAttributes(windowsStyle.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributes((dir.path().string() + "\\model.vlr").c_str()), INVALID_FILE_ATTRIBUTES)
      << "letter case is significant";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, PositionsBeyondFourGigabytes) {
  TempDir dir;
  const fs::path p = dir / "big.bin";
  HANDLE h = Open(p, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const long long far = 5LL * 1024 * 1024 * 1024 + 3;  // past 2^32, where a 32-bit position wraps
  LARGE_INTEGER to{};
  to.QuadPart = far;
  LARGE_INTEGER now{};
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, far);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(h, "tail", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, far + 4);
  DWORD high = 0;
  EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>((far + 4) & 0xFFFFFFFF));
  EXPECT_EQ(high, static_cast<DWORD>((far + 4) >> 32));

  to.QuadPart = -4;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_END));
  EXPECT_EQ(now.QuadPart, far);
  char buf[8] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadFile(h, buf, sizeof buf, &read, nullptr));
  EXPECT_EQ(read, 4u) << "a read at the end returns what is there";
  EXPECT_EQ(std::string(buf, 4), "tail");
  ASSERT_TRUE(::ReadFile(h, buf, sizeof buf, &read, nullptr));
  EXPECT_EQ(read, 0u);

  // Relative moves, the 32-bit form with a high part, and a move before the start.
  to.QuadPart = -(far + 4);
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, 0);
  LONG hi = 1;
  EXPECT_EQ(SetFilePointer(h, 3, &hi, FILE_BEGIN), 3u);
  EXPECT_EQ(hi, 1);
  to.QuadPart = -1;
  EXPECT_FALSE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  to.QuadPart = 0;
  ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, (1LL << 32) + 3) << "a refused move leaves the position";

  // Cutting the file at the position.
  to.QuadPart = 10;
  ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 10);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(platform::CloseFile(h));
}

TEST(Files, CreationDispositionsAndTheirErrors) {
  TempDir dir;
  const fs::path existing = dir / "existing.txt";
  Store(existing, "old contents");
  fs::create_directory(dir / "folder");
  struct Case {
    const char* what;
    fs::path path;
    DWORD access;
    DWORD creation;
    bool opens;
    DWORD error;  // GetLastError afterwards
  };
  const std::vector<Case> cases = {
      {"new file", dir / "new1", GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS},
      {"new over existing", existing, GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"open missing", dir / "missing", GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"missing folder", dir / "nofolder" / "x", GENERIC_READ, OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND},
      {"create in missing folder", dir / "nofolder" / "x", GENERIC_WRITE, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"open always, new", dir / "new2", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS},
      {"open always, existing", existing, GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"a folder", dir / "folder", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
      {"truncate without write", existing, GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER},
      {"bad disposition", existing, GENERIC_READ, 99, false, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(12345);
    HANDLE h = Open(c.path, c.access, c.creation);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    if (h != INVALID_HANDLE_VALUE) platform::CloseFile(h);
  }
  EXPECT_EQ(Contents(existing), "old contents");

  HANDLE h = Open(existing, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  platform::CloseFile(h);
  EXPECT_EQ(Contents(existing), "") << "CREATE_ALWAYS empties the file";
}

TEST(Files, HandlesAreCheckedAndKeepTheirAccess) {
  TempDir dir;
  Store(dir / "a", "abc");
  HANDLE reader = Open(dir / "a", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::internal::IsFileObject(reader));
  DWORD n = 0;
  EXPECT_FALSE(::WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_FALSE(platform::WriteFileAt(reader, "x", 1, 0, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  HANDLE writer = Open(dir / "a", GENERIC_WRITE, OPEN_EXISTING);
  // A write in place leaves the file pointer where it was: the next plain write goes there.
  ASSERT_TRUE(platform::WriteFileAt(writer, "XY", 2, 1, &n));
  EXPECT_EQ(n, 2u);
  ASSERT_TRUE(::WriteFile(writer, "z", 1, &n, nullptr));
  EXPECT_FALSE(platform::WriteFileAt(writer, "x", 1, -1, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  char buf[4];
  EXPECT_FALSE(::ReadFile(writer, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_TRUE(platform::CloseFile(reader));
  EXPECT_TRUE(platform::CloseFile(writer));
  EXPECT_EQ(Contents(dir / "a"), "zXY");
  EXPECT_FALSE(platform::internal::IsFileObject(reader));
  // A closed handle, a foreign pointer and INVALID_HANDLE_VALUE are refused, not followed.
  int notAHandle = 0;
  for (HANDLE bad : {reader, static_cast<HANDLE>(&notAHandle), INVALID_HANDLE_VALUE, HANDLE{}}) {
    EXPECT_FALSE(::ReadFile(bad, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(platform::CloseFile(bad));
  }
}

TEST(Files, TheReadOnlyAttributeHoldsForEveryUser) {
  TempDir dir;
  const fs::path p = dir / "project.vbp";
  Store(p, "saved");
  ASSERT_TRUE(SetFileAttributes(p.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes(p.c_str()), FILE_ATTRIBUTE_READONLY);

  // Whoever runs the program (the super-user too), a read-only file is not changed.
  for (DWORD creation : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING, OPEN_ALWAYS}) {
    EXPECT_EQ(Open(p, GENERIC_READ | GENERIC_WRITE, creation), INVALID_HANDLE_VALUE) << creation;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_FALSE(DeleteFile(p.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Store(dir / "other", "other");
  EXPECT_FALSE(CopyFile((dir / "other").c_str(), p.c_str(), FALSE));
  EXPECT_FALSE(MoveFileEx((dir / "other").c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(platform::ReplaceFileAtomically(p.string(), "new"));
  EXPECT_EQ(Contents(p), "saved");

  HANDLE h = Open(p, GENERIC_READ, OPEN_EXISTING);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "reading is allowed";
  platform::CloseFile(h);

  ASSERT_TRUE(SetFileAttributes(p.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(p.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_TRUE(DeleteFile(p.c_str()));
  EXPECT_FALSE(DeleteFile(p.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(GetFileAttributes(dir.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(DeleteFile(dir.path().c_str())) << "DeleteFile does not remove folders";
}

TEST(Files, MappedViewsWithSixtyFourBitOffsets) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  ASSERT_EQ(info.dwAllocationGranularity, 65536u);
  ASSERT_EQ(info.dwAllocationGranularity % info.dwPageSize, 0u);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);

  TempDir dir;
  const fs::path p = dir / "lines.txt";
  std::string contents(3 * 65536 + 100, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
  Store(p, contents);

  HANDLE file = Open(p, GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The mapping outlives the file handle, and a view outlives the mapping.
  EXPECT_TRUE(platform::CloseFile(file));
  auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * 65536, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(platform::CloseFile(mapping));
  EXPECT_EQ(std::string(view, 65536 + 100), contents.substr(2 * 65536));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

  file = Open(p, GENERIC_READ, OPEN_EXISTING);
  mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 16), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 3 * 65536), nullptr) << "past the end of the mapping";
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr) << "file opened for reading";
  EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READONLY, 1, 0, nullptr), nullptr)
      << "a read-only mapping cannot reach past the end of the file";
  platform::CloseFile(mapping);
  platform::CloseFile(file);

  Store(dir / "empty", "");
  file = Open(dir / "empty", GENERIC_READ, OPEN_EXISTING);
  EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  platform::CloseFile(file);
}

// Small reads are served from a block read ahead; whatever changes the file through another handle, a
// cut or a mapped view must be seen by the next read, exactly as without the block.
TEST(Files, ReadAheadNeverServesStaleBytes) {
  TempDir dir;
  const fs::path p = dir / "records.bin";
  std::string contents(200000, '\0');
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 26);
  Store(p, contents);
  auto readAt = [](HANDLE h, long long at, DWORD n) {
    LARGE_INTEGER d{};
    d.QuadPart = at;
    EXPECT_TRUE(SetFilePointerEx(h, d, nullptr, FILE_BEGIN));
    std::string out(n, '\0');
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, out.data(), n, &got, nullptr));
    out.resize(got);
    return out;
  };

  HANDLE reader = Open(p, GENERIC_READ, OPEN_EXISTING);
  HANDLE writer = CreateFile(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);

  // Field by field across block borders, with positions that follow every read.
  std::string joined;
  LARGE_INTEGER start{};
  start.QuadPart = 65530;
  ASSERT_TRUE(SetFilePointerEx(reader, start, nullptr, FILE_BEGIN));
  for (int i = 0; i < 5; ++i) {
    char field[4];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader, field, 4, &got, nullptr));
    joined.append(field, got);
  }
  EXPECT_EQ(joined, contents.substr(65530, 20));
  LARGE_INTEGER now{};
  ASSERT_TRUE(SetFilePointerEx(reader, LARGE_INTEGER{}, &now, FILE_CURRENT));
  EXPECT_EQ(now.QuadPart, 65550);

  // Another handle writes inside the block the reader holds.
  EXPECT_EQ(readAt(reader, 100, 4), contents.substr(100, 4));
  LARGE_INTEGER at{};
  at.QuadPart = 102;
  ASSERT_TRUE(SetFilePointerEx(writer, at, nullptr, FILE_BEGIN));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "XY", 2, &written, nullptr));
  EXPECT_EQ(readAt(reader, 100, 6), contents.substr(100, 2) + "XY" + contents.substr(104, 2));
  // The writer reads back through its own position, then the reader again.
  EXPECT_EQ(readAt(writer, 101, 3), contents.substr(101, 1) + "XY");
  // So are writes at an offset, and writes past the page cache through a second handle of the file
  // (where the file system takes them).
  EXPECT_EQ(readAt(reader, 200, 4), contents.substr(200, 4));
  ASSERT_TRUE(platform::WriteFileAt(writer, "PQ", 2, 202, &written));
  EXPECT_EQ(readAt(reader, 200, 4), contents.substr(200, 2) + "PQ");
  std::size_t align = 0;
  if (HANDLE direct = platform::OpenDirectWrites(writer, &align)) {
    EXPECT_EQ(readAt(reader, static_cast<long long>(align) + 10, 4), contents.substr(align + 10, 4));
    EXPECT_EQ(readAt(reader, static_cast<long long>(align), 2 * align).size(), 2 * align);
    auto* page = static_cast<char*>(std::aligned_alloc(align, align));
    std::memset(page, 'D', align);
    ASSERT_TRUE(platform::WriteFileAt(direct, page, static_cast<DWORD>(align), static_cast<std::int64_t>(align), &written));
    std::free(page);
    EXPECT_EQ(readAt(reader, static_cast<long long>(align) + 10, 4), "DDDD");
    EXPECT_TRUE(readAt(reader, static_cast<long long>(align), 2 * align) == std::string(align, 'D') + contents.substr(2 * align, align));
    platform::CloseFile(direct);
  }

  // A cut through the other handle ends the reader's file there.
  EXPECT_EQ(readAt(reader, 150000, 8), contents.substr(150000, 8));
  at.QuadPart = 150004;
  ASSERT_TRUE(SetFilePointerEx(writer, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(writer));
  EXPECT_EQ(readAt(reader, 150000, 8), contents.substr(150000, 4));

  // Bytes written through a mapped view are seen at once.
  HANDLE mapping = CreateFileMapping(writer, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(readAt(reader, 0, 3), "abc");
  view[1] = '#';
  EXPECT_EQ(readAt(reader, 0, 3), "a#c");
  EXPECT_TRUE(UnmapViewOfFile(view));
  platform::CloseFile(mapping);

  // A read larger than the block goes straight to the file.
  EXPECT_EQ(readAt(reader, 0, 150004).size(), 150004u);
  platform::CloseFile(writer);
  platform::CloseFile(reader);
}

// Writes of several pieces in one call, and the handle for direct writes: refused on a read-only handle
// and where the file system does not take them; where it does, its writes are the file's.
TEST(Files, GatheredAndDirectWrites) {
  TempDir dir;
  const fs::path p = dir / "direct.bin";
  Store(p, "");
  HANDLE reader = Open(p, GENERIC_READ, OPEN_EXISTING);
  HANDLE writer = Open(p, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const platform::FilePiece pieces[] = {{"ab", 2}, {"", 0}, {"cde", 3}};
  std::size_t n = 0;
  ASSERT_TRUE(platform::WriteFileGatherAt(writer, pieces, 3, 5, &n));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(Contents(p), std::string(5, '\0') + "abcde");
  EXPECT_FALSE(platform::WriteFileGatherAt(reader, pieces, 3, 0, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  std::size_t align = 0;
  EXPECT_EQ(platform::OpenDirectWrites(reader, &align), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  platform::internal::RefuseDirectWrites(true);
  EXPECT_EQ(platform::OpenDirectWrites(writer, &align), nullptr);
  platform::internal::RefuseDirectWrites(false);
  if (HANDLE direct = platform::OpenDirectWrites(writer, &align)) {
    ASSERT_GE(align, 512u);
    auto* pages = static_cast<char*>(std::aligned_alloc(align, 2 * align));
    std::memset(pages, 'x', align);
    std::memset(pages + align, 'y', align);
    const platform::FilePiece two[] = {{pages + align, align}, {pages, align}};
    ASSERT_TRUE(platform::WriteFileGatherAt(direct, two, 2, static_cast<std::int64_t>(align), &n));
    std::free(pages);
    EXPECT_EQ(n, 2 * align);
    EXPECT_EQ(Contents(p), std::string(5, '\0') + "abcde" + std::string(align - 10, '\0') + std::string(align, 'y') +
                               std::string(align, 'x'));
    platform::CloseFile(direct);
  }
  platform::CloseFile(writer);
  platform::CloseFile(reader);
}

TEST(Files, AWritableMappingGrowsTheFileAndProtectsItsViews) {
  TempDir dir;
  const fs::path p = dir / "data.bin";
  Store(p, "0123456789");
  HANDLE file = Open(p, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 2 * 65536, nullptr);
  ASSERT_NE(mapping, nullptr);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 2 * 65536);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 65536, 0));
  ASSERT_NE(view, nullptr);
  std::memcpy(view + 10, "mapped", 6);
  EXPECT_TRUE(FlushViewOfFile(view, 0));

  // Cutting the file under a live view would make the view fault; it is refused.
  LARGE_INTEGER at{};
  at.QuadPart = 100;
  ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
  EXPECT_FALSE(SetEndOfFile(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
  EXPECT_EQ(Open(p, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);

  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(platform::CloseFile(mapping));
  EXPECT_TRUE(platform::CloseFile(file));
  const std::string after = Contents(p);
  ASSERT_EQ(after.size(), 2u * 65536);
  EXPECT_EQ(after.substr(0, 10), "0123456789");
  EXPECT_EQ(after.substr(65536 + 10, 6), "mapped");
}

TEST(Files, CopyIsCompleteOrAbsent) {
  TempDir dir;
  const fs::path source = dir / "journal.vpp";
  const fs::path target = dir / "copy.vpp";
  std::string big(3 << 20, 'x');  // more than one copy buffer
  big[12345] = 'y';
  Store(source, big);
  fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(48));

  ASSERT_TRUE(CopyFile(source.c_str(), target.c_str(), TRUE));
  EXPECT_EQ(Contents(target), big);
  EXPECT_EQ(fs::status(target).permissions(), fs::status(source).permissions());
  EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));

  Store(dir / "other", "other");
  EXPECT_FALSE(CopyFile((dir / "other").c_str(), target.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Contents(target), big);
  EXPECT_TRUE(CopyFile((dir / "other").c_str(), target.c_str(), FALSE));
  EXPECT_EQ(Contents(target), "other");
  EXPECT_TRUE(CopyFile(target.c_str(), target.c_str(), FALSE)) << "a file copied onto itself stays as it is";
  EXPECT_EQ(Contents(target), "other");

  EXPECT_FALSE(CopyFile((dir / "missing").c_str(), target.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFile(source.c_str(), (dir / "nofolder" / "x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"copy.vpp", "journal.vpp", "other"}))
      << "no temporary file is left behind";
}

TEST(Files, MoveAndDelete) {
  TempDir dir;
  Store(dir / "a", "A");
  Store(dir / "b", "B");
  EXPECT_FALSE(MoveFile((dir / "a").c_str(), (dir / "b").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Contents(dir / "a"), "A");
  EXPECT_EQ(Contents(dir / "b"), "B");

  EXPECT_TRUE(MoveFileEx((dir / "a").c_str(), (dir / "b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(Contents(dir / "b"), "A");
  EXPECT_TRUE(MoveFile((dir / "b").c_str(), (dir / "c").c_str()));
  EXPECT_EQ(Contents(dir / "c"), "A");
  EXPECT_FALSE(MoveFile((dir / "missing").c_str(), (dir / "d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFile((dir.path().string() + "\\c").c_str()));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Files, ReplaceAtomicallyKeepsTheOldFileOnFailure) {
  TempDir dir;
  const fs::path p = dir / "project.vlr";
  ASSERT_TRUE(platform::ReplaceFileAtomically(p.string(), "first"));
  EXPECT_EQ(Contents(p), "first");
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_TRUE(platform::ReplaceFileAtomically(p.string(), "second, longer"));
  EXPECT_EQ(Contents(p), "second, longer");
  EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The disk fills up half way: the old contents stay and nothing else is left in the folder.
  platform::internal::FailNextAtomicWrite(3);
  EXPECT_FALSE(platform::ReplaceFileAtomically(p.string(), "third, which does not fit"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Contents(p), "second, longer");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"project.vlr"});

  EXPECT_FALSE(platform::ReplaceFileAtomically((dir / "nofolder" / "x").string(), "x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, TimesAreFileTimesOf1601) {
  TempDir dir;
  const fs::path p = dir / "t";
  Store(p, "12345");
  HANDLE h = Open(p, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  // 2020-01-01 00:00:00 UTC is 1577836800 s after 1970, and 1970 is 11644473600 s after 1601.
  const unsigned long long ticks = (1577836800ULL + 11644473600ULL) * 10000000ULL + 1234500;
  const FILETIME when{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
  FILETIME write{}, access{};
  ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
  EXPECT_EQ(CompareFileTime(&write, &when), 0);
  platform::CloseFile(h);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1577836800);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123450000);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesEx(p.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &when), 0);
  const FILETIME later{when.dwLowDateTime, when.dwHighDateTime + 1};
  EXPECT_EQ(CompareFileTime(&when, &later), -1);
  EXPECT_EQ(CompareFileTime(&later, &when), 1);
  EXPECT_FALSE(GetFileAttributesEx((dir / "missing").c_str(), GetFileExInfoStandard, &data));
}

TEST(Files, TemporaryFolderAndProgramPath) {
  TempDir dir;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  char buf[MAX_PATH];
  const DWORD n = GetTempPath(sizeof buf, buf);
  EXPECT_EQ(std::string(buf, n), dir.path().string() + "/");
  char tiny[4];
  EXPECT_EQ(GetTempPath(sizeof tiny, tiny), n + 1) << "the size needed, with the zero";
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const DWORD len = GetModuleFileName(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, len), self);
  // A buffer too small gets the truncated, terminated path; the caller doubles it and tries again.
  char small[6];
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), self.substr(0, 5));
}

}  // namespace
