// The program's entry point.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::fprintf(stdout, "Velto 8.00.82 BETA\n");
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() >= 2 && a.front() == '[') continue;
    file = a;
  }
  if (!file.empty()) {
    std::string path = file.substr(0, file.find('@'));
    if (!std::filesystem::exists(path)) {
      std::fprintf(stderr, "VeltoW: cannot open project file %s\n", path.c_str());
      return 2;
    }
    std::fprintf(stdout, "Project: %s\n", path.c_str());
  }
  return 0;
}
