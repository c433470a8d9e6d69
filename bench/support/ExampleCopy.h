// A copy of the spring–mass–damper example in a scratch folder of this process, its command running
// `seconds` of model time instead of the example's own `duration` (the text "autoRKF5( <duration> [s]").
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace velto::bench {

inline std::string SpringMassDamperLasting(const std::string& duration, int seconds, const std::string& folderTag,
                                           const std::string& fileName) {
  std::ifstream in(std::string(VELTO_BENCH_SOURCE_DIR) + "/examples/spring-mass-damper.vlr");
  std::ostringstream text;
  text << in.rdbuf();
  std::string project = text.str();
  const std::string from = "autoRKF5( " + duration + " [s]";
  const auto at = project.find(from);
  if (at != std::string::npos) project.replace(at, from.size(), "autoRKF5( " + std::to_string(seconds) + " [s]");
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (folderTag + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / fileName;
  std::ofstream(file) << project;
  return file.string();
}

}  // namespace velto::bench
