// Helpers shared by the test suites.
#pragma once

#include <filesystem>
#include <string>

namespace velto::test {

// The source tree (for fixtures under tests/data and examples/).
std::filesystem::path SourceDir();
// A fixture file under tests/data.
std::filesystem::path DataPath(const std::string& name);
// The program beside the test programs' folder (build/bin/VeltoW for build/tests/test_shell).
std::filesystem::path ProgramPath();

// A fresh folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, replacing it.
void WriteFile(const std::filesystem::path& p, const std::string& bytes);
// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& p);

}  // namespace velto::test
