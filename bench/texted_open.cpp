// The text editor's control filled with a large project text and read back (what opening the editor
// and applying its text cost besides writing and reading the project): 100,000 lines of declarations.
// Opening such a text must stay well under a second; measured here, not in a timed test (a shared
// machine's load swings a wall time by half a second). BM_OpenProjectText times the whole opening of a
// read project of 100,000 declarations: its text written from the model and put into the control.
// Run: build/bench/bench_texted_open
#include "bench/support/GeneratedProject.h"
#include "files/TextForm.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"
#include "texted/FormulaEdit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void Start() {
  static bool started = false;
  if (started) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_texted_open";
  static char* argv[] = {name, nullptr};
  platform::InitApplication(argc, argv);
  InitCommonControls();
  platform::RegisterRichEditClass();
  started = true;
}

std::string ProjectLikeText(int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 48);
  for (int i = 0; i < lines; ++i) {
    text += "point p" + std::to_string(i) + "=point( " + std::to_string(i % 97) + " [m], 0 [m], 0.5 [m] );\n";
  }
  return text;
}

void BM_FillEditorControl(benchmark::State& state) {
  Start();
  const std::string text = ProjectLikeText(static_cast<int>(state.range(0)));
  HWND top = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE, 0,
                                0, 800, 600, top, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(control, EM_SETSEL, 0, 0);
    SendMessage(control, EM_SCROLLCARET, 0, 0);
    benchmark::DoNotOptimize(SendMessage(control, EM_GETLINECOUNT, 0, 0));
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
  DestroyWindow(top);
}
BENCHMARK(BM_FillEditorControl)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadEditorText(benchmark::State& state) {
  Start();
  const std::string text = ProjectLikeText(static_cast<int>(state.range(0)));
  HWND top = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 800, 600, top,
                                nullptr, nullptr, nullptr);
  SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  for (auto _ : state) benchmark::DoNotOptimize(GetEditText(control));
  DestroyWindow(top);
}
BENCHMARK(BM_ReadEditorText)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenProjectText(benchmark::State& state) {
  velto::bench::SetUpProgram();
  Start();
  const int statements = static_cast<int>(state.range(0));
  velto::bench::GeneratedProject generated(statements, "texted");
  if (!generated.read) state.SkipWithError("the generated text did not read");
  HWND top = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE, 0,
                                0, 800, 600, top, nullptr, nullptr, nullptr);
  LRESULT lines = 0;
  for (auto _ : state) {
    // As the editor opens: the project's text, without carriage returns, into the control, the caret at
    // the start.
    const std::string text = WriteProjectTextToString(generated.p);
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
      if (c != '\r') clean.push_back(c);
    SendMessage(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(clean.c_str()));
    SendMessage(control, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessage(control, EM_SETSEL, 0, 0);
    SendMessage(control, EM_SCROLLCARET, 0, 0);
    lines = SendMessage(control, EM_GETLINECOUNT, 0, 0);
  }
  if (lines < statements) state.SkipWithError("the editor does not hold every declaration");
  state.counters["lines"] = static_cast<double>(lines);
  DestroyWindow(top);
}
BENCHMARK(BM_OpenProjectText)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
