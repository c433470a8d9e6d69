// The Monte Carlo command ("MonteCarlo", 301/247): how the results of another command scatter when some
// scalars of the model are random.
//
// Parameters: 0 a list of random values (drawn and reported in list order), 1 a list of output
// variables, 2 the report file name (a string; Build gives it the extension "mcr"), 3 the command every
// realisation runs.
//
// Realisations are numbered from 1. A series is a list of entries: a number to compute (0 or more) or a
// negative entry for a place that is skipped, so that in fixed-seed mode (seed 250159) realisation k gets
// the same draws however the series is split: a skipped place draws its values and discards them. Every
// draw is centred on the varied scalar's own value (its study value is cleared before the series), and
// every value of the series is drawn before the runs are handed to the study runner, which may compute
// them in any order.
//
// The report file (*.mcr, CP1251): a title line without line end, then one row per computed realisation
// beginning with a line end: its number (width 6), "okay" or "error" (the width of the column's title),
// the drawn values and the outputs in current units, right-aligned in scientific notation with 7 digits,
// each column at least 15 wide and followed by "; ". A failed realisation writes "**********" in every
// output column; the series goes on. A series starting at realisation 1 rewrites an existing file (when
// the answer to 5400/77 is yes), any other series extends it without a title.
#pragma once

#include "experiments/Command.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class MonteCarlo : public mvkCommand {
 public:
  MonteCarlo();
  ~MonteCarlo() override;
  bool Build() override;
  // Runs the series of the program-wide batch settings (MonteCarloBatchSeries) without any window, puts
  // the varied scalars back to their own values and prepares the project again. Always true.
  bool Execute(bool interactive) override;
  bool CanRunInSequence() override { return false; }
  bool ShowsProgressBar() override { return true; }
  int GetProgress() override { return progress_.load(); }
  bool ShowsRunWindow() override { return false; }
  // The editor of the program's interface when one is installed (SetMonteCarloEditor), else the object
  // editor.
  bool Edit() override;

  // ===== Editing (the editor's model side) =====
  // What the editor shows and changes: the name, the report file text, the name of the command to run,
  // the random parameters (varied scalar, distribution, spread text) and the output variables.
  struct EditRow {
    mvkPassport* scalar = nullptr;
    bool normal = true;
    std::string spread;
  };
  struct EditRecord {
    std::string name;
    std::string file;
    std::string command;
    std::vector<EditRow> rows;
    std::vector<mvkPassport*> outputs;
  };
  EditRecord ReadEdit();
  // The spread text of a new row: "0.0 " and the scalar's unit text.
  static std::string NewSpreadText(mvkPassport* scalar);
  // Whether a picked object may become a random parameter: 1 yes; 0 refused with a desk message naming
  // it (3000/6 read-only, 3000/7 a referent, 3000/8 defined by an expression or depending on others);
  // -1 refused silently (not a scalar).
  static int CheckRandomParameter(mvkPassport* obj);
  // Whether a picked command may be the command to run: false with 5400/8 (not before this command in
  // the project's order) or 3000/21 (it cannot run in a sequence).
  bool CheckPickedCommand(mvkPassport* command);
  // Applies an edit as the editor's OK does. A refusal leaves its message on the desk and the project as
  // it was (the objects made for the attempt are removed again). *changed tells whether the command
  // differs from what it was (then the project is marked modified).
  bool ApplyEdit(const EditRecord& edit, bool* changed);

  // The realisation list of numbers and ranges ("1,5-10,12"): entries 1..m for the largest chosen number
  // m, j for a chosen realisation j and −j for a skipped one. A refused text gives false and the language
  // text of the warning (256 unreadable number, 257 not ascending, 258 a character that does not belong,
  // 259 an empty or reversed range) with its argument.
  struct RangeWarning {
    int text = 0;
    std::string argument;
  };
  static bool CreateRealizationRange(const std::string& text, std::vector<int>& list, RangeWarning* warning);
  // The list of a start and a count: −1 … −(s−1), then s … s+n−1; a start of 0 gives 0 … n−1.
  static std::vector<int> StartCountRange(int start, int count);

  // The answer to the question whether an existing report file is rewritten (series starting at 1).
  enum class ExistingFile { Rewrite, Extend, Cancel };
  struct Series {
    std::vector<int> realisations;
    // Told before each run is started and once at the end: how many runs are done, of how many; the
    // number of the realisation that comes next (0 at the end).
    std::function<void(int done, int total, int next)> progress;
    bool fixedSeed = true;
    std::uint32_t seed = 0;  // used without the fixed seed; 0: the calendar time
    std::function<ExistingFile(const kvstring& file)> askExisting;
    std::atomic<bool>* stop = nullptr;
  };
  struct Report {
    int computed = 0;
    int failed = 0;
    bool stopped = false;
    bool written = false;
    // The messages of the failed realisations, by number.
    std::vector<std::pair<int, std::string>> failures;
  };
  // One series (the run routine): draws, runs, writes the report file. False when the file could not be
  // written or the question was cancelled.
  bool RunSeries(const Series& series, Report* report);

  // The report file this command writes (parameter 2 in the project's folder).
  kvstring ReportPath();

  // A series computed for the run window: the desk then holds a message per failed realisation and one
  // with how many failed; the scalars show their own values again afterwards.
  bool RunInteractive(const Series& series, Report* report);

 private:
  std::atomic<int> progress_{0};
};

namespace velto::studies {
constexpr std::uint32_t kMonteCarloSeed = 250159;
// The series that Execute runs: the realisation text ("1-100" by default), fixed seed.
void SetMonteCarloBatchSeries(const std::string& realisations);
const std::string& GetMonteCarloBatchSeries();
// The windows of the program's interface: the editor (true: the user accepted an edit) and the run
// window (Execute waits until it is gone). Null removes them.
using MonteCarloWindow = std::function<bool(MonteCarlo*)>;
void SetMonteCarloEditor(MonteCarloWindow editor);
void SetMonteCarloRunWindow(MonteCarloWindow window);
}  // namespace velto::studies
