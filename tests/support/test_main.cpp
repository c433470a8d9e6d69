// Entry point of every test suite: settings go to a private folder, windows to Qt's offscreen
// platform unless the run asks otherwise.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velto::test {

std::filesystem::path SourceDir() {
  if (const char* s = std::getenv("VELTO_SOURCE_DIR"); s && *s) return s;
  // The build names the source folder by its full path: tests change the working folder (opening a
  // project makes its folder the working one), so a relative name would not hold.
  return VELTO_TEST_SOURCE_DIR;
}

std::filesystem::path DataPath(const std::string& name) { return SourceDir() / "tests" / "data" / name; }

std::filesystem::path ProgramPath() {
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path().parent_path() / "bin" /
         "VeltoW";
}

TempDir::TempDir() {
  static std::mt19937_64 rng(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto candidate = base / ("velto-test-" + std::to_string(getpid()) + "-" + std::to_string(rng() % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Every test starts in the working folder the program started in: opening a project makes its folder
// the working one, and a test's temporary folder is gone once the test ends.
class WorkingFolderKeeper : public ::testing::EmptyTestEventListener {
 public:
  WorkingFolderKeeper() : start_(std::filesystem::current_path()) {}
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    std::filesystem::current_path(start_, ec);
  }

 private:
  std::filesystem::path start_;
};

}  // namespace velto::test

// LeakSanitizer: what Qt's platform plugin, Qt's screen objects and the font library keep until the
// process ends is not a leak of the program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libQt5Gui.so\n";
}

namespace {

// The program writes its settings and projects durably (each write waits until the disk has it): on a
// disk that builds beside the tests keep busy, those waits took more than half of the wall time of many
// suites (the offscreen frame commands: 47 s, 11 s of it on the processor). Unless the run names its own
// temporary folder, the tests' folders go to the machine's memory file system when it has room for them.
void PreferMemoryTempFolder() {
  if (const char* chosen = std::getenv("TMPDIR"); chosen && *chosen) return;
  constexpr const char* kMemoryFolder = "/dev/shm";
  struct statvfs fs {};
  if (::statvfs(kMemoryFolder, &fs) != 0 || ::access(kMemoryFolder, W_OK | X_OK) != 0) return;
  constexpr unsigned long long kRoom = 2ULL << 30;
  if (static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kRoom) return;
  setenv("TMPDIR", kMemoryFolder, 1);
}

}  // namespace

int main(int argc, char** argv) {
  PreferMemoryTempFolder();
  // Settings of a test run never touch the user's own.
  static velto::test::TempDir config;
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  // Nor the user's caches.
  static velto::test::TempDir cache;
  setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new velto::test::WorkingFolderKeeper);
  return RUN_ALL_TESTS();
}
