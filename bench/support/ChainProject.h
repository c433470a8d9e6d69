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

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace velto::bench {

// The order of the chain's link statements in its text; in every order a statement comes after those of
// the objects it names. Interleaved: each link's six statements together (body, points, solid,
// contents, joint). Grouped: by kind, as the examples write a project (all bodies, then all points,
// solids, contents and joints). Reversed: the links last to first, each with its body, points, solid and
// contents, then the joints last to first. Shuffled: an order drawn from a fixed seed among all the
// orders that keep every statement after those it names.
enum class ChainOrder { kInterleaved, kGrouped, kReversed, kShuffled };

inline const char* ChainOrderName(ChainOrder order) {
  switch (order) {
    case ChainOrder::kGrouped: return "grouped";
    case ChainOrder::kReversed: return "reversed";
    case ChainOrder::kShuffled: return "shuffled";
    default: return "interleaved";
  }
}

// The text of a chain of n links. The command "run" is a dynamics command `method` of `duration`
// seconds (an automatic method: initial step 1e-3 s, largest step the whole run, tolerances 1e-6; a
// constant-step method, "const…": step 1e-3 s); "result" writes the time and the last link's x offset
// from the first hinge into "chain_result.tbl" at each output step.
inline std::string ChainText(int n, const std::string& method = "autoNEWMARK", double duration = 0.01,
                             ChainOrder order = ChainOrder::kInterleaved) {
  std::string text =
      "// generated chain\n"
      "vector down=vector( 0, 0, -1 );\n"
      "vector ex=vector( 1, 0, 0 );\n"
      "vector ey=vector( 0 [m], 1 [m], 0 [m] );\n"
      "gravity g=parallel( down );\n"
      "body base=body(  );\n"
      "set ground = base;\n";
  char line[160];
  constexpr int kKinds = 6;
  std::vector<std::string> statements(static_cast<std::size_t>(kKinds) * n);
  std::string previous = "base";
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    const double x0 = 0.1 * (i - 1);
    std::string* at = &statements[static_cast<std::size_t>(kKinds) * (i - 1)];
    at[0] = "body b" + k + "=body(  );\n";
    std::snprintf(line, sizeof line, "point h%d=point( %.6g [m], 0 [m], 0 [m] );\n", i, x0);
    at[1] = line;
    std::snprintf(line, sizeof line, "point c%d=point( %.6g [m], 0 [m], 0 [m] );\n", i, x0 + 0.05);
    at[2] = line;
    at[3] = "solid m" + k + "=sphere( c" + k + ", 0.01 [m], mass = 1 [kg] );\n";
    at[4] = "body b" + k + " < ( c" + k + ", m" + k + " );\n";
    at[5] = "joint j" + k + "=rotational( " + previous + ", b" + k + ", h" + k + ", ey );\n";
    previous = "b" + k;
  }
  switch (order) {
    case ChainOrder::kInterleaved:
      for (const std::string& s : statements) text += s;
      break;
    case ChainOrder::kGrouped:
      for (int kind = 0; kind < kKinds; ++kind)
        for (int i = 0; i < n; ++i) text += statements[static_cast<std::size_t>(kKinds) * i + kind];
      break;
    case ChainOrder::kReversed:
      for (int i = n - 1; i >= 0; --i)
        for (int kind = 0; kind < kKinds - 1; ++kind) text += statements[static_cast<std::size_t>(kKinds) * i + kind];
      for (int i = n - 1; i >= 0; --i) text += statements[static_cast<std::size_t>(kKinds) * i + kKinds - 1];
      break;
    case ChainOrder::kShuffled: {
      // What each statement of link i names among the link statements (the solid its centre, the
      // contents the body, centre and solid, the joint both bodies and its hinge point), and a draw
      // among the statements whose names are all written.
      auto named = [](int s) {
        const int i = s / kKinds, b = kKinds * i;
        switch (s % kKinds) {
          case 3: return std::vector<int>{b + 2};
          case 4: return std::vector<int>{b, b + 2, b + 3};
          case 5: return i > 0 ? std::vector<int>{b, b + 1, b - kKinds} : std::vector<int>{b, b + 1};
          default: return std::vector<int>{};
        }
      };
      const int count = kKinds * n;
      std::vector<int> waiting(static_cast<std::size_t>(count));
      std::vector<std::vector<int>> namedBy(static_cast<std::size_t>(count));
      std::vector<int> ready;
      for (int s = 0; s < count; ++s) {
        const std::vector<int> names = named(s);
        waiting[static_cast<std::size_t>(s)] = static_cast<int>(names.size());
        for (int x : names) namedBy[static_cast<std::size_t>(x)].push_back(s);
        if (names.empty()) ready.push_back(s);
      }
      std::mt19937 draw(20261217u);
      while (!ready.empty()) {
        const std::size_t k = std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(draw);
        const int s = ready[k];
        ready[k] = ready.back();
        ready.pop_back();
        text += statements[static_cast<std::size_t>(s)];
        for (int u : namedBy[static_cast<std::size_t>(s)])
          if (--waiting[static_cast<std::size_t>(u)] == 0) ready.push_back(u);
      }
      break;
    }
  }
  std::snprintf(line, sizeof line, "%.9g", duration);
  const std::string d = line;
  text += "sensor tip=displacement( h1, c" + std::to_string(n) + ", ex );\n";
  if (method.rfind("const", 0) == 0)
    text += "command run=" + method + "( " + d + " [s], 0.001 [s] );\n";
  else
    text += "command run=" + method + "( " + d + " [s], 0.001 [s], 1e-8 [s], " + d + " [s], 1e-6, 1e-6 );\n";
  text += "command result=sensorsTable( \"chain_result.tbl\", run, list( time, tip ) );\n";
  text += "set dynamics = run;\n";
  return text;
}

// Writes the text into a fresh folder of its own (of this process: the project file is locked while open);
// returns the project's path.
inline std::filesystem::path WriteChainProject(const std::string& text, const std::string& tag) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velto-bench-chain-" + tag + "-" + std::to_string(::getpid()));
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
