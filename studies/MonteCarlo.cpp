#include "model/TypeCodes.h"
#include "studies/MonteCarlo.h"
#include "studies/StudyValues.h"

#include "studies/RandomValues.h"
#include "studies/StudyRuns.h"

#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "kernel/KernelShell.h"
#include "kernel/KernelState.h"
#include "model/AssemblyLeast.h"
#include "model/Globals.h"
#include "model/ModelBridge.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "platform/WinFiles.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

namespace kl = velto::kernel_link;

using velto::studies::ClearStudy;
using velto::studies::LeaveResearch;
using velto::studies::Right;
using velto::studies::Number;
using velto::studies::DimensionOf;

namespace {

using velto::kinds::kValueType;
using velto::kinds::kCommandType;

std::string& BatchSeries() {
  static std::string text = "1-100";
  return text;
}

kvstring SeparatedName(mvkPassport* obj, char separator) {
  kvstring name;
  if (obj) obj->GetFullName(name, separator);
  return name;
}

std::vector<RandomValue*> RandomValues(mvkPassport* list) {
  std::vector<RandomValue*> out;
  for (mvkPassport* item : ListedObjects(list))
    if (auto* r = dynamic_cast<RandomValue*>(item)) out.push_back(r);
  return out;
}

// The file-name part of a path (after the last '/').
std::size_t NameStart(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The title of a column of the report: the full name with '/', the unit text, the mark.
std::string ColumnTitle(mvkPassport* obj, const char* mark) {
  return SeparatedName(obj, '/').str() + DimensionOf(obj).GetUnitsText().str() + mark;
}

bool Warn(MonteCarlo::RangeWarning* w, int text, std::string argument = {}) {
  if (w) *w = {text, std::move(argument)};
  return false;
}

}  // namespace

namespace velto::studies {
void SetMonteCarloBatchSeries(const std::string& realisations) { BatchSeries() = realisations; }
const std::string& GetMonteCarloBatchSeries() { return BatchSeries(); }
}  // namespace velto::studies

namespace {

velto::studies::MonteCarloWindow& EditorWindow() {
  static velto::studies::MonteCarloWindow window;
  return window;
}
velto::studies::MonteCarloWindow& RunWindow() {
  static velto::studies::MonteCarloWindow window;
  return window;
}

std::string TrimmedText(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

// The text a spread is shown with: its name, or the defining text of an unnamed value.
std::string SpreadText(mvkPassport* spread) {
  if (!spread) return {};
  if (spread->GetNameIndex() != -1) return FullName(spread).ToUtf8();
  if (auto* value = dynamic_cast<mvkBaseVariable*>(spread)) return value->GetText().ToUtf8();
  return {};
}

double ValueOf(mvkPassport* obj) {
  double x = 0.0;
  auto* v = dynamic_cast<mvkBaseVariable*>(obj);
  return v && v->GetCachedValue(&x) ? x : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

namespace velto::studies {
void SetMonteCarloEditor(MonteCarloWindow editor) { EditorWindow() = std::move(editor); }
void SetMonteCarloRunWindow(MonteCarloWindow window) { RunWindow() = std::move(window); }
}  // namespace velto::studies

MonteCarlo::MonteCarlo() : mvkCommand(247, 4, 300) {}
MonteCarlo::~MonteCarlo() = default;

bool MonteCarlo::Build() {
  InfoDesk* desk = GetInfoDesk();
  const std::vector<RandomValue*> values = RandomValues(GetParam(0));
  if (values.empty()) {
    desk->Add(3000, 37, FullName(this));
    return false;
  }
  for (RandomValue* value : values) {
    if (!value->Verify()) return false;
    mvkPassport* scalar = value->GetParameterRaw(0);
    if (!scalar) return false;
    if (scalar->IsFlag4()) {
      desk->Add(3000, 6, FullName(scalar));
      return false;
    }
    mvkPassport* definition = scalar->GetParameterRaw(0);
    if ((definition && definition->GetType(false) != kValueType) || scalar->GetDependLevel(false) != 0) {
      desk->Add(3000, 8, FullName(scalar));
      return false;
    }
  }
  if (ListedObjects(GetParam(1)).empty()) {
    desk->Add(3000, 5, FullName(this));
    return false;
  }
  auto* file = dynamic_cast<mvkString*>(GetParam(2));
  std::string name = file ? file->GetString().str() : std::string();
  if (NameStart(name) >= name.size()) {
    desk->Add(3000, 4, FullName(this), "mcr"_kv);
    return false;
  }
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot < NameStart(name)) {
    file->SetString(kvstring(name + ".mcr"));
  } else if (name.substr(dot + 1) != "mcr") {
    desk->Add(3000, 4, FullName(this), "mcr"_kv);
    return false;
  }
  auto* command = dynamic_cast<mvkCommand*>(GetParam(3));
  if (!command) {
    desk->Add(5400, 3, FullName(this));
    return false;
  }
  if (!command->CanRunInSequence()) {
    desk->Add(3000, 21, FullName(this), FullName(command));
    return false;
  }
  if (GetOwner() && !AssemblyContains(GetOwner(), command, true)) {
    desk->Add(5400, 37, FullName(this));
    return false;
  }
  return true;
}

kvstring MonteCarlo::ReportPath() {
  auto* file = dynamic_cast<mvkString*>(GetParam(2));
  return file ? ProjectRelativeFileName(file->GetString()) : kvstring();
}

bool MonteCarlo::CreateRealizationRange(const std::string& text, std::vector<int>& list, RangeWarning* warning) {
  list.clear();
  std::vector<int> chosen;
  // Tokens: numbers and ranges separated by blanks and commas; blanks around a range's dash are allowed.
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  const auto readNumber = [&](long* out) -> int {  // 1 read, 0 none, -1 refused
    std::string digits;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
    if (digits.empty()) return 0;
    if (digits.size() > 9) {
      Warn(warning, 256, digits);
      return -1;
    }
    *out = std::stol(digits);
    return 1;
  };
  while (true) {
    while (i < text.size() && (blank(text[i]) || text[i] == ',')) ++i;
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == '-') return Warn(warning, 258, std::string(1, c));
    long r = 0;
    const int got = readNumber(&r);
    if (got < 0) return false;
    if (got == 0) return Warn(warning, 258, std::string(1, c));
    std::size_t j = i;
    while (j < text.size() && blank(text[j])) ++j;
    if (j < text.size() && text[j] == '-') {
      i = j + 1;
      while (i < text.size() && blank(text[i])) ++i;
      long q = 0;
      const int second = readNumber(&q);
      if (second < 0) return false;
      if (second == 0) {
        if (i < text.size() && text[i] != ',' && !blank(text[i])) return Warn(warning, 258, std::string(1, text[i]));
        return Warn(warning, 259);
      }
      if (r >= q) return Warn(warning, 259);
      for (long k = r; k <= q; ++k) chosen.push_back(static_cast<int>(k));
    } else {
      chosen.push_back(static_cast<int>(r));
    }
    if (i < text.size() && !blank(text[i]) && text[i] != ',') return Warn(warning, 258, std::string(1, text[i]));
  }
  if (chosen.empty()) return Warn(warning, 259);
  for (std::size_t k = 1; k < chosen.size(); ++k)
    if (chosen[k] <= chosen[k - 1]) return Warn(warning, 257);
  // Realisations are numbered from 1.
  if (chosen.front() < 1) return Warn(warning, 256, "0");
  const int m = chosen.back();
  list.resize(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) list[static_cast<std::size_t>(j)] = -(j + 1);
  for (int v : chosen) list[static_cast<std::size_t>(v - 1)] = v;
  return true;
}

std::vector<int> MonteCarlo::StartCountRange(int start, int count) {
  std::vector<int> list;
  if (count < 1 || start < 0) return list;
  if (start == 0) {
    for (int k = 0; k < count; ++k) list.push_back(k);
    return list;
  }
  for (int k = 1; k < start; ++k) list.push_back(-k);
  for (int k = 0; k < count; ++k) list.push_back(start + k);
  return list;
}

bool MonteCarlo::RunSeries(const Series& series, Report* report) {
  Report local;
  Report& out = report ? *report : local;
  out = Report();
  progress_ = 0;
  const std::vector<RandomValue*> values = RandomValues(GetParam(0));
  velto::studies::StudyFunction function;
  function.command = dynamic_cast<mvkCommand*>(GetParam(3));
  for (RandomValue* v : values) function.inputs.push_back(v->VariedScalar());
  function.outputs = ListedObjects(GetParam(1));
  const kvstring path = ReportPath();
  if (path.IsEmpty() || series.realisations.empty()) return false;

  // Every draw is centred on the scalar's own value: the study values of an earlier realisation go first.
  LeaveResearch(GetCurrentProject());
  for (mvkPassport* scalar : function.inputs) ClearStudy(dynamic_cast<mvkBaseVariable*>(scalar));
  velto::studies::DrawStream draws(series.fixedSeed ? velto::studies::kMonteCarloSeed
                                                    : (series.seed ? series.seed : static_cast<std::uint32_t>(std::time(nullptr))));
  std::vector<int> numbers;
  std::vector<std::vector<double>> points;
  for (int n : series.realisations) {
    if (n < 0) {
      if (series.fixedSeed)
        for (RandomValue* v : values) v->Generate(draws);
      continue;
    }
    std::vector<double> point;
    for (RandomValue* v : values) point.push_back(v->Generate(draws));
    numbers.push_back(n);
    points.push_back(std::move(point));
  }

  // The report file: rewritten (a series from 1, when the answer allows), created, or extended.
  const std::string native = platform::NativePath(path.ToUtf8());
  bool exists = false;
  if (std::FILE* probe = std::fopen(native.c_str(), "rt")) {
    exists = true;
    std::fclose(probe);
  }
  bool rewrite = !exists;
  if (exists && series.realisations.front() == 1) {
    const ExistingFile answer = series.askExisting ? series.askExisting(path) : ExistingFile::Rewrite;
    if (answer == ExistingFile::Cancel) return false;
    rewrite = answer == ExistingFile::Rewrite;
  }
  std::FILE* f = std::fopen(native.c_str(), rewrite ? "wb" : "ab");
  if (!f) {
    GetInfoDesk()->Add(5300, 90, path);
    return false;
  }
  kvstring statusTitle;
  LoadResString(statusTitle, 224);
  std::vector<std::string> titles = {"\xB9", statusTitle.str()};
  std::vector<std::size_t> widths = {6, statusTitle.str().size()};
  for (mvkPassport* scalar : function.inputs) titles.push_back(ColumnTitle(scalar, "(i)"));
  for (mvkPassport* output : function.outputs) titles.push_back(ColumnTitle(output, "(o)"));
  for (std::size_t c = 2; c < titles.size(); ++c) widths.push_back(std::max<std::size_t>(15, titles[c].size()));
  std::string text;
  if (rewrite)
    for (std::size_t c = 0; c < titles.size(); ++c) text += Right(titles[c], widths[c]) + "; ";

  // The runs, in any order; the rows in the order of the series.
  std::atomic<bool>* stopFlag = series.stop;
  bool stopped = false;
  int started = 0;
  const int total = static_cast<int>(points.size());
  const auto stop = [&]() {
    if (series.progress) {
      series.progress(started, total, started < total ? numbers[static_cast<std::size_t>(started)] : 0);
      progress_ = started;
    }
    ++started;
    if (IsStopRequested(true) || (stopFlag && stopFlag->load())) stopped = true;
    return stopped;
  };
  std::vector<velto::studies::StudyOutcome> outcomes;
  {
    RunningTaskScope running(this);
    outcomes = velto::studies::GetStudyRunner().Run(function, points, stop);
  }
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const velto::studies::StudyOutcome& o = outcomes[k];
    const std::size_t nIn = function.inputs.size();
    text += "\n" + Right(std::to_string(numbers[k]), widths[0]) + "; " + Right(o.ok ? "okay" : "error", widths[1]) + "; ";
    for (std::size_t c = 0; c < nIn; ++c)
      text += Right(Number(ToCurrentUnits(DimensionOf(function.inputs[c]), points[k][c])), widths[2 + c]) + "; ";
    for (std::size_t c = 0; c < function.outputs.size(); ++c) {
      const std::string cell =
          o.ok && c < o.outputs.size() ? Number(ToCurrentUnits(DimensionOf(function.outputs[c]), o.outputs[c])) : "**********";
      text += Right(cell, widths[2 + nIn + c]) + "; ";
    }
    ++out.computed;
    if (!o.ok) {
      ++out.failed;
      out.failures.emplace_back(numbers[k], o.message);
    }
    progress_ = out.computed;
  }
  out.stopped = stopped || outcomes.size() < points.size();
  if (series.progress) series.progress(out.computed, total, 0);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  out.written = written && closed;
  if (!out.written) GetInfoDesk()->Add(5300, 90, path);
  if (out.stopped) GetInfoDesk()->Add(5200, 34, FullName(this));
  return out.written;
}

bool MonteCarlo::Execute(bool interactive) {
  if (interactive && RunWindow()) {
    if (!Build()) return true;
    RunWindow()(this);
    return true;
  }
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  if (!Build()) return true;
  Series series;
  RangeWarning warning;
  if (!CreateRealizationRange(velto::studies::GetMonteCarloBatchSeries(), series.realisations, &warning)) {
    kvstring text;
    const kvstring arg(warning.argument);
    LoadResString(text, warning.text, &arg);
    desk->Add(5200, 37, FullName(this), text);
    return true;
  }
  if (m) m->DisableCommands(true);
  Report report;
  RunSeries(series, &report);
  if (m) m->EnableCommands(true);
  for (const auto& [number, message] : report.failures)
    desk->Add(5200, 36, kvstring(std::to_string(number)), kvstring::FromUtf8(message));
  if (report.failed > 0)
    desk->Add(5200, 35, FullName(this), kvstring(std::to_string(report.failed)), kvstring(std::to_string(report.computed)));
  // The varied scalars show their own values again.
  LeaveResearch(p);
  for (RandomValue* v : RandomValues(GetParam(0))) ClearStudy(v->VariedScalar());
  if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
  return true;
}

bool MonteCarlo::Edit() {
  if (!EditorWindow()) return mvkCommand::Edit();
  return EditorWindow()(this);
}

MonteCarlo::EditRecord MonteCarlo::ReadEdit() {
  EditRecord r;
  if (GetNameIndex() != -1) {
    r.name = GetName().ToUtf8();
  } else if (project* p = GetCurrentProject(); p && p->GetRoot()) {
    kvstring generated;
    p->GenerateName(generated, p->GetRoot()->GetTableObject(), kCommandType);
    r.name = generated.ToUtf8();
  }
  if (auto* file = dynamic_cast<mvkString*>(GetParam(2))) r.file = file->GetString().ToUtf8();
  if (mvkPassport* command = GetParam(3)) r.command = FullName(command).ToUtf8();
  for (RandomValue* v : RandomValues(GetParam(0)))
    r.rows.push_back({v->GetParam(0), v->GetSubtype() == 254, SpreadText(v->GetParam(1))});
  r.outputs = ListedObjects(GetParam(1));
  return r;
}

std::string MonteCarlo::NewSpreadText(mvkPassport* scalar) {
  return "0.0 " + TrimmedText(DimensionOf(scalar).GetUnitsText().ToUtf8());
}

int MonteCarlo::CheckRandomParameter(mvkPassport* obj) {
  if (!obj || !velto::model::IsCompatibleType(121, obj)) return -1;
  InfoDesk* desk = GetInfoDesk();
  if (obj->IsFlag4()) {
    desk->Add(3000, 6, FullName(obj));
    return 0;
  }
  if (obj->HasReferent() && obj->GetSemantic(false) && obj->GetSemantic(false) != obj) {
    desk->Add(3000, 7, FullName(obj));
    return 0;
  }
  mvkPassport* definition = obj->GetParameterCount() > 0 ? obj->GetParameterRaw(0) : nullptr;
  if (!definition || definition->GetType(false) != kValueType || obj->GetDependLevel(false) != 0) {
    desk->Add(3000, 8, FullName(obj));
    return 0;
  }
  return 1;
}

bool MonteCarlo::CheckPickedCommand(mvkPassport* command) {
  project* p = GetCurrentProject();
  if (!p || !command) return false;
  p->Renumber(true);
  if (command->GetNumber() >= GetNumber()) {
    GetInfoDesk()->AddMessage(5400, 8);
    return false;
  }
  auto* c = dynamic_cast<mvkCommand*>(command);
  if (!c || !c->CanRunInSequence()) {
    GetInfoDesk()->Add(3000, 21, FullName(this), FullName(command));
    return false;
  }
  return true;
}

bool MonteCarlo::ApplyEdit(const EditRecord& edit, bool* changed) {
  if (changed) *changed = false;
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  if (!p || !p->GetRoot()) return false;
  mvkPassport* root = p->GetRoot();
  p->Renumber(true);
  const int own = GetNumber();

  // The checks that need no new object, in the order the user meets them.
  const kvstring newName = kvstring::FromUtf8(TrimmedText(edit.name));
  const bool renamed = GetNameIndex() == -1 || !(newName == GetName());
  if (renamed && newName.IsEmpty()) {
    desk->AddMessage(5400, 4);
    return false;
  }
  if (renamed && !IsIdentifier(newName)) {
    desk->Add(5400, 52, newName);
    return false;
  }
  if (renamed && !velto::model::ValidateName(newName.ToUtf8().c_str(), this)) return false;
  const std::string fileText = TrimmedText(edit.file);
  if (fileText.empty()) {
    desk->AddMessage(5400, 4);
    return false;
  }
  mvkPassport* command = TrimmedText(edit.command).empty() ? nullptr : root->FindChild(kvstring::FromUtf8(TrimmedText(edit.command)));
  if (!command || command->GetType(false) != kCommandType) {
    desk->Add(5400, 3, newName);
    return false;
  }
  if (command->GetNumber() >= own) {
    desk->AddMessage(5400, 8);
    return false;
  }
  if (edit.rows.empty()) {
    desk->Add(3000, 37, newName);
    return false;
  }
  if (edit.outputs.empty()) {
    desk->Add(3000, 5, newName);
    return false;
  }

  // The random values: one of the previous list is kept for the same scalar and distribution (its
  // name stays), others are made. Everything made here goes again when the edit is refused further on.
  const std::vector<RandomValue*> previous = RandomValues(GetParam(0));
  std::vector<mvkPassport*> made;
  std::vector<std::pair<RandomValue*, mvkPassport*>> respread;  // kept values and their previous spread
  std::vector<RandomValue*> values;
  const auto adopt = [&](mvkPassport* obj, mvkPassport* before) {
    mvkPassport::MarkAnonymous(obj, false);
    if (!obj->GetOwner()) root->SetChild(obj, false);
    p->InsertBefore(before, obj);
    made.push_back(obj);
  };
  const auto rollback = [&]() {
    for (auto it = respread.rbegin(); it != respread.rend(); ++it) it->first->SetParameter(1, it->second, false);
    for (auto it = made.rbegin(); it != made.rend(); ++it) p->Remove(*it);
    p->Renumber(true);
    return false;
  };
  mvkPassport* firstPlace = this;
  for (const EditRow& row : edit.rows) {
    const int before = desk->GetCount();
    const std::string spreadText = TrimmedText(row.spread);
    mvkPassport* named = spreadText.empty() ? nullptr : root->FindChild(kvstring::FromUtf8(spreadText));
    mvkPassport* spread = named ? named : velto::model::FindOrMakeScalar(spreadText, root);
    desk->SetTop(before);
    // A value read from the text (a scalar over its number) is new: it stands before its user, as the
    // text reader places it, and goes again when the edit is refused.
    std::vector<mvkPassport*> fresh;
    if (spread && !named) {
      if (mvkPassport* number = spread->GetParameterCount() > 0 ? spread->GetParameterRaw(0) : nullptr;
          number && number->IsIndirect() && number->HasUsers() <= 1)
        fresh.push_back(number);
      fresh.push_back(spread);
      made.insert(made.end(), fresh.begin(), fresh.end());
    }
    if (!spread || !velto::model::IsCompatibleType(121, spread)) {
      desk->AddMessage(5400, 7);
      return rollback();
    }
    RandomValue* value = nullptr;
    for (RandomValue* v : previous)
      if (v->GetParam(0) == row.scalar && (v->GetSubtype() == 254) == row.normal &&
          std::find(values.begin(), values.end(), v) == values.end())
        value = v;
    mvkPassport* user = value ? static_cast<mvkPassport*>(value) : firstPlace;
    for (mvkPassport* obj : fresh) p->InsertBefore(user, obj);
    if (value) {
      if (value->GetParam(1) != spread) {
        respread.emplace_back(value, value->GetParameterRaw(1));
        value->SetParameter(1, spread, false);
      }
    } else {
      value = row.normal ? static_cast<RandomValue*>(new NormalValue()) : new EvenValue();
      value->SetParameter(0, row.scalar, false);
      value->SetParameter(1, spread, false);
      adopt(value, firstPlace);
    }
    if (!value->Build()) return rollback();
    values.push_back(value);
  }
  auto* randomList = new mvkList(static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) randomList->SetParameter(static_cast<std::int16_t>(i), values[i], false);
  adopt(randomList, this);
  auto* outputList = new mvkList(static_cast<int>(edit.outputs.size()));
  for (std::size_t i = 0; i < edit.outputs.size(); ++i)
    outputList->SetParameter(static_cast<std::int16_t>(i), edit.outputs[i], false);
  adopt(outputList, this);

  // The command takes the new parameters; a refused Build puts the previous ones back.
  mvkPassport* before[4] = {GetParameterRaw(0), GetParameterRaw(1), GetParameterRaw(2), GetParameterRaw(3)};
  auto* file = dynamic_cast<mvkString*>(GetParam(2));
  const kvstring previousFile = file ? file->GetString() : kvstring();
  if (!file) {
    auto* text = new mvkStringDef(-1, nullptr);
    adopt(text, this);
    file = text;
  }
  file->SetString(kvstring::FromUtf8(fileText));
  SetParameter(0, randomList, false);
  SetParameter(1, outputList, false);
  SetParameter(2, file, false);
  SetParameter(3, command, false);
  if (!Build()) {
    for (int i = 0; i < 4; ++i) SetParameter(static_cast<std::int16_t>(i), before[i], false);
    if (file == before[2]) file->SetString(previousFile);
    return rollback();
  }

  // Accepted: what changed, then the previous lists and the values no longer used go.
  bool differs = renamed || !(previousFile == file->GetString()) || before[3] != command ||
                 previous.size() != values.size();
  for (std::size_t i = 0; !differs && i < previous.size(); ++i) {
    const RandomValue* now = values[i];
    differs = now != previous[i] && (now->GetParam(0) != previous[i]->GetParam(0) || now->GetSubtype() != previous[i]->GetSubtype());
    const double a = ValueOf(now->GetParam(1)), b = ValueOf(previous[i]->GetParam(1));
    if (!differs) differs = !(DimensionOf(now->GetParam(1)).IsSameDimension(DimensionOf(previous[i]->GetParam(1))) && velto::model::IsZeroValue(a - b));
    if (!differs) differs = SpreadText(now->GetParam(1)) != SpreadText(previous[i]->GetParam(1));
  }
  const std::vector<mvkPassport*> previousOutputs = ListedObjects(before[1]);
  if (!differs) differs = previousOutputs != edit.outputs;
  std::vector<mvkPassport*> spreads;
  for (RandomValue* v : previous) spreads.push_back(v->GetParameterRaw(1));
  for (const auto& [value, spread] : respread) spreads.push_back(spread);
  for (mvkPassport* list : {before[0], before[1]})
    if (list && list->IsIndirect() && !list->HasUsers()) p->Remove(list);
  for (RandomValue* v : previous)
    if (std::find(values.begin(), values.end(), v) == values.end() && !v->HasUsers()) {
      p->Remove(v);
    }
  for (mvkPassport* spread : spreads)
    if (mvkPassport::IsLiveObject(spread) && spread->IsIndirect() && !spread->HasUsers()) p->Remove(spread);
  if (renamed) {
    bool nameChanged = false;
    ReadObjectNameText(newName, this, &nameChanged);
  }
  if (GetOwner()) GetOwner()->RegisterWorker(this);
  if (changed) *changed = differs;
  if (differs) {
    if (manager* m = GetCurrentManager()) m->SetModified(true);
    velto::model::SendAll(6036, 0, 0);
  }
  return true;
}

bool MonteCarlo::RunInteractive(const Series& series, Report* report) {
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  InfoDesk* desk = GetInfoDesk();
  Report local;
  Report& out = report ? *report : local;
  if (m) m->DisableCommands(true);
  const bool ok = RunSeries(series, &out);
  if (m) m->EnableCommands(true);
  for (const auto& [number, message] : out.failures)
    desk->Add(5200, 36, kvstring(std::to_string(number)), kvstring::FromUtf8(message));
  if (out.failed > 0)
    desk->Add(5200, 35, FullName(this), kvstring(std::to_string(out.failed)), kvstring(std::to_string(out.computed)));
  LeaveResearch(p);
  for (RandomValue* v : RandomValues(GetParam(0))) ClearStudy(v->VariedScalar());
  if (p && p->Fixation(true, true)) velto::kernel::KernelSendAll(6027, 0, 0);
  return ok;
}
