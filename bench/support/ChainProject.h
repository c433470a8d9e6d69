// The generated chain project of the benchmarks that open and run projects the way the program does:
// N links of 1 kg and 0.1 m hinged end to end about the y axis (the first to the ground), each a body
// holding a sphere at its middle, written in the text form; and the program's own start-up (hidden, on
// Qt's offscreen platform) with its project manager's open, research, command run and close.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinUser.h"
#include "shell/Startup.h"
#include "shell/StartupProject.h"
#include "desk/WindowShell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace velto::bench {

// The text of a chain of n links. The command "run" is a dynamics command `method` of `duration`
// seconds with one output step at its end (initial step 1e-3 s, tolerances 1e-6); "result" writes the
// time and the last link's x offset from the first hinge into "chain_result.tbl" at each output step.
inline std::string ChainText(int n, const std::string& method = "autoNEWMARK", double duration = 0.01) {
  std::string text =
      "// generated chain\n"
      "vector down=vector( 0, 0, -1 );\n"
      "vector ex=vector( 1, 0, 0 );\n"
      "vector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
      "gravity g=parallel( down );\n"
      "body base=body(  );\n"
      "set ground = base;\n";
  char line[160];
  std::string previous = "base";
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    const double x0 = 0.1 * (i - 1);
    text += "body b" + k + "=body(  );\n";
    std::snprintf(line, sizeof line, "point h%d=point( %.6g [m], 0 [m], 0 [m] );\n", i, x0);
    text += line;
    std::snprintf(line, sizeof line, "point c%d=point( %.6g [m], 0 [m], 0 [m] );\n", i, x0 + 0.05);
    text += line;
    text += "solid m" + k + "=sphere( c" + k + ", 0.01 [m], mass = 1 [kg] );\n";
    text += "body b" + k + " < ( c" + k + ", m" + k + " );\n";
    text += "joint j" + k + "=rotational( " + previous + ", b" + k + ", h" + k + ", ey );\n";
    previous = "b" + k;
  }
  std::snprintf(line, sizeof line, "%.9g", duration);
  const std::string d = line;
  text += "sensor tip=displacement( h1, c" + std::to_string(n) + ", ex );\n";
  text += "command run=" + method + "( " + d + " [s], 0.001 [s], 1e-8 [s], " + d + " [s], 1e-6, 1e-6 );\n";
  text += "command result=sensorsTable( \"chain_result.tbl\", run, list( time, tip ) );\n";
  text += "set dynamics = run;\n";
  return text;
}

// Writes the text into a fresh folder of its own; returns the project's path.
inline std::filesystem::path WriteChainProject(const std::string& text, const std::string& tag) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("velto-bench-chain-" + tag);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "chain.vlr";
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// The program's start-up, once per process, as a hidden start makes it.
inline void StartHiddenProgram() {
  static bool started = false;
  if (started) return;
  started = true;
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef VELTO_BENCH_SOURCE_DIR
  setenv("VELTO_SOURCE_DIR", VELTO_BENCH_SOURCE_DIR, 0);
#endif
  SetKernelEnvironment();
  static int argc = 1;
  static char name[] = "VeltoW";
  static char* argv[] = {name, nullptr};
  platform::InitApplication(argc, argv);
  InitVelto(nullptr, SW_HIDE);
}

// A project opened through the project manager; null (after its messages) when it did not open.
inline manager* OpenWithManager(const std::filesystem::path& file) {
  manager* m = velto::startup::NewProjectManager();
  if (m && velto::startup::OpenProject(m, kvstring(file.string()), false)) return m;
  if (m) {
    if (kvShell) kvShell->RemoveDocument(m);
    velto::startup::DeleteManager(m);
  }
  return nullptr;
}

// Closes a project opened by OpenWithManager without questions and destroys its manager.
inline void CloseWithManager(manager* m) {
  velto::startup::CloseProject(m, false);
  if (kvShell) kvShell->RemoveDocument(m);
  velto::startup::DeleteManager(m);
}

// A project opened by OpenWithManager and put in research, with its root command `name`; null (the
// project closed again) when it did not open, has no such command or cannot begin its research.
inline manager* OpenForCommand(const std::filesystem::path& file, const char* name, mvkPassport** command) {
  manager* m = OpenWithManager(file);
  *command = m ? velto::startup::FindRootChild(m, name) : nullptr;
  if (*command && velto::startup::BeginResearch(m)) return m;
  if (m) CloseWithManager(m);
  return nullptr;
}

}  // namespace velto::bench
