#include "model/TypeCodes.h"
#include "shell/SeriesRun.h"

#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "expressions/Table.h"
#include "experiments/Command.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/saFile.h"
#include "runner/Mpi.h"
#include "runner/Worker.h"
#include "shell/CommandLine.h"
#include "shell/Startup.h"
#include "shell/StartupProject.h"
#include "studies/IdentifyParam.h"
#include "studies/StudyRuns.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace velto::series {

namespace {

using velto::kinds::kScalarType;
using velto::kinds::kSensorType;
using velto::kinds::kCommandType;

std::string Utf8(const kvstring& text) { return text.ToUtf8(); }

// The one "sensor" of a run that gives an identification's samples (no name of the project begins so).
const char* const kSamplesOutput = "#samples";

kvstring NumberText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return kvstring(text);
}

kvstring Compose(int number, const kvstring& a1 = {}, const kvstring& a2 = {}) {
  kvstring text;
  InfoDesk::Compose(text, 5700, number, a1, a2);
  if (text.IsEmpty()) text = kvstring("E") + kvstring(5700 + number) + ": " + a1 + " " + a2;
  return text;
}

// The messages the desk holds now, one per line, and the desk emptied.
std::string TakeDeskMessages() {
  InfoDesk* desk = GetInfoDesk();
  std::string text;
  if (!desk) return text;
  for (int i = 0; i < desk->count(); ++i) {
    const InfoDesk::Pending p = desk->GetPending(i);
    kvstring line;
    InfoDesk::Compose(line, p.group, p.number, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4]);
    if (line.IsEmpty()) line = kvstring("message ") + kvstring(p.group) + ":" + kvstring(p.number);
    if (!text.empty()) text += '\n';
    text += line.ToUtf8();
  }
  desk->SetTop(0);
  return text;
}

void DropManager(manager* m) {
  if (!m) return;
  if (kvShell) kvShell->RemoveDocument(m);
  velto::startup::DeleteManager(m);
}

std::string NameWithoutExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

std::string Padded(std::size_t number, std::size_t width) {
  std::string text = std::to_string(number);
  while (text.size() < width) text.insert(text.begin(), '0');
  return text;
}

// Writes the run's files into its folder of the results; false when one could not be written.
bool WriteRunFiles(const std::string& folder, const runner::RunResult& result) {
  ::mkdir(folder.c_str(), 0755);
  bool ok = true;
  for (const runner::OutputFile& f : result.files) {
    std::ofstream out(folder + "/" + f.name, std::ios::binary | std::ios::trunc);
    out << f.content;
    ok = ok && static_cast<bool>(out.flush());
  }
  return ok;
}

// The first column of the table that names a scalar of the project's root assembly whose dimension is
// not the column's; -1 when there is none (or the project does not open: each run says so).
int ColumnOfOtherDimension(const Table& table, const kvstring& file) {
  manager* m = velto::startup::NewProjectManager();
  if (!m || !velto::startup::OpenProject(m, file, false)) {
    DropManager(m);
    GetInfoDesk()->SetTop(0);
    return -1;
  }
  int found = -1;
  const saUnits none;
  for (int column = 0; column < table.GetNColumns() && found < 0; ++column) {
    mvkPassport* object = velto::startup::FindRootChild(m, table.GetName(column));
    if (!object || object->GetType(false) != kScalarType) continue;
    const saUnits* own = object->GetUnits();
    const saUnits* given = table.GetColumnUnits(column);
    if (!(own ? *own : none).IsSameDimension(given ? *given : none)) found = column;
  }
  velto::startup::CloseProject(m, false);
  DropManager(m);
  GetInfoDesk()->SetTop(0);
  return found;
}

}  // namespace

bool IsWorkerStart(const kvstring& option) { return HasOptionFlag(option, "worker"); }

bool IsSeriesStart(const kvstring& option) {
  kvstring value;
  return GetOptionSetting(option, "series", &value) || HasOptionFlag(option, "mpi");
}

int GetWorkersSetting() {
  DWORD value = 0;
  SettingsKey key;
  if (key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Properties")) key.ReadDword("Workers", &value);
  return static_cast<int>(value);
}

void SetWorkersSetting(int workers) {
  SettingsKey key;
  if (key.OpenWrite(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Properties"))
    key.WriteDword("Workers", static_cast<DWORD>(workers < 0 ? 0 : workers));
}

runner::PoolOptions WorkerPoolOptions(const kvstring& option) {
  runner::PoolOptions o;
  o.workerArgs = {runner::ThisProgram(), "[hide worker " + option.ToUtf8() + "]"};
  kvstring value;
  o.workers = GetWorkersSetting();
  if (GetOptionSetting(option, "workers", &value)) o.workers = std::atoi(value.ToUtf8().c_str());
  if (GetOptionSetting(option, "runLimit", &value))
    o.runLimit = std::chrono::milliseconds(static_cast<long long>(std::atof(value.ToUtf8().c_str()) * 1000.0));
  return o;
}

runner::RunResult RunInThisProgram(const runner::RunSpec& spec, const std::string& projectCopy) {
  runner::RunResult result;
  GetInfoDesk()->SetTop(0);
  // The run records no research journal: what it gives are the sensors' values and the files its command
  // writes, and the journal would go with the project unread (writing it costs the run a sixth of its time).
  struct NoJournal {
    bool kept = GetProgramProperties().writeCache;
    NoJournal() { GetProgramProperties().writeCache = false; }
    ~NoJournal() { GetProgramProperties().writeCache = kept; }
  } noJournal;
  const kvstring file = kvstring::FromUtf8(projectCopy);
  manager* m = velto::startup::NewProjectManager();
  auto fail = [&](int code, const kvstring& text) {
    result.code = code;
    std::string messages = TakeDeskMessages();
    if (!text.IsEmpty()) messages += (messages.empty() ? "" : "\n") + text.ToUtf8();
    result.message = messages;
    if (m) {
      velto::startup::CloseProject(m, false);
      DropManager(m);
    }
    GetInfoDesk()->SetTop(0);
    return result;
  };
  if (!m) return fail(runner::kRunOpenFailed, Compose(7, file));
  if (!velto::startup::OpenProject(m, file, false)) return fail(runner::kRunOpenFailed, Compose(1, file));
  // The run's values, each checked by its scalar, with everything that depends on it.
  for (const auto& [name, value] : spec.values) {
    mvkPassport* object = velto::startup::FindRootChild(m, kvstring::FromUtf8(name));
    auto* scalar = dynamic_cast<mvkBaseVariable*>(object);
    if (!object || !scalar || object->GetType(false) != kScalarType)
      return fail(runner::kRunObjectMissing, Compose(33, file, kvstring::FromUtf8(name)));
    scalar->SetStudyValue(value);
    if (!object->Verify() || !object->Propagate(false, false))
      return fail(runner::kRunValueRefused, Compose(34, kvstring::FromUtf8(name), NumberText(value)));
  }
  const kvstring commandName = kvstring::FromUtf8(spec.command);
  mvkPassport* command = velto::startup::FindRootChild(m, commandName);
  if (!command) return fail(runner::kRunObjectMissing, Compose(3, file, commandName));
  if (velto::startup::ObjectType(command) != kCommandType) return fail(runner::kRunNotCommand, Compose(4, commandName));
  if (!velto::startup::BeginResearch(m)) return fail(runner::kRunResearchFailed, Compose(5, file));
  if (spec.sensors.size() == 1 && spec.sensors[0] == kSamplesOutput) {
    // A point of an identification: its sampling run, whose samples are the outputs.
    auto* identification = dynamic_cast<IdentifyParam*>(command);
    if (!identification || !identification->SampledRun(nullptr, &result.outputs))
      return fail(runner::kRunFailed, Compose(6, commandName));
    velto::startup::CloseProject(m, false);
    DropManager(m);
    GetInfoDesk()->SetTop(0);
    result.code = runner::kRunOk;
    return result;
  }
  if (!velto::startup::ExecuteCommand(command, false)) return fail(runner::kRunFailed, Compose(6, commandName));
  for (const std::string& name : spec.sensors) {
    mvkPassport* object = velto::startup::FindRootChild(m, kvstring::FromUtf8(name));
    auto* sensor = dynamic_cast<mvkBaseVariable*>(object);
    double v = 0.0;
    bool has = false;
    try {
      has = sensor && object->GetType(false) == kSensorType && sensor->GetCachedValue(&v);
    } catch (const VeltoException&) {
      has = false;
    }
    if (!has) return fail(runner::kRunFailed, Compose(35, kvstring::FromUtf8(name)));
    result.outputs.push_back(v);
  }
  velto::startup::CloseProject(m, false);
  DropManager(m);
  GetInfoDesk()->SetTop(0);
  result.code = runner::kRunOk;
  return result;
}

namespace {
kvstring g_startOption;
}  // namespace

void RememberStartOption(const kvstring& option) { g_startOption = option; }

runner::LocalPool& ProgramPool() {
  static runner::LocalPool pool(WorkerPoolOptions(g_startOption));
  return pool;
}

std::vector<runner::RunSpec> PointRuns(const std::string& project, const std::string& command,
                                       const std::vector<std::string>& scalars,
                                       const std::vector<std::vector<double>>& points,
                                       const std::vector<std::string>& sensors) {
  std::vector<runner::RunSpec> runs(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    runner::RunSpec& spec = runs[i];
    spec.project = project;
    spec.command = command;
    spec.sensors = sensors;
    for (std::size_t j = 0; j < scalars.size() && j < points[i].size(); ++j)
      spec.values.emplace_back(scalars[j], points[i][j]);
  }
  return runs;
}

namespace {

// The name under which a worker finds the object: its own name when it is a named object of the root.
bool RootName(manager* m, mvkPassport* object, std::string* name) {
  assembly* root = m ? m->GetRoot() : nullptr;
  if (!object || !root || object->GetOwner() != static_cast<mvkPassport*>(root)) return false;
  const kvstring own = object->GetName();
  if (own.IsEmpty() || root->FindChild(own) != object) return false;
  *name = own.ToUtf8();
  return true;
}

class PoolStudyRunner : public velto::studies::StudyRunner {
 public:
  std::vector<velto::studies::StudyOutcome> Run(const velto::studies::StudyFunction& function,
                                                const std::vector<std::vector<double>>& points,
                                                const std::function<bool()>& stop) override {
    manager* m = GetCurrentManager();
    std::string command;
    std::vector<std::string> scalars, sensors;
    bool named = m && !m->IsModified() && !m->GetFileName().IsEmpty() && RootName(m, function.command, &command);
    for (mvkPassport* s : function.inputs) named = named && RootName(m, s, &scalars.emplace_back());
    for (mvkPassport* s : function.outputs) named = named && RootName(m, s, &sensors.emplace_back());
    if (function.samples) sensors = {kSamplesOutput};
    if (!named) return velto::studies::SerialStudyRunner().Run(function, points, stop);
    std::vector<velto::studies::StudyOutcome> outcomes;
    if (stop && stop()) return outcomes;
    const std::vector<runner::RunResult> results =
        ProgramPool().Run(PointRuns(Utf8(m->GetFileName()), command, scalars, points, sensors));
    for (const runner::RunResult& r : results) {
      velto::studies::StudyOutcome& o = outcomes.emplace_back();
      o.ok = r.ok() && (function.samples || r.outputs.size() == sensors.size());
      if (o.ok) o.outputs = r.outputs;
      else o.message = FailureText(r).ToUtf8();
    }
    return outcomes;
  }
};

}  // namespace

void InstallStudyPool(const kvstring& option) {
  kvstring value;
  if (!GetOptionSetting(option, "workers", &value) || IsSeriesStart(option) || IsWorkerStart(option)) return;
  static PoolStudyRunner pool;
  velto::studies::SetStudyRunner(&pool);
}

void StartStudyWorkers() {
  if (!velto::studies::RunsInThisProcess()) ProgramPool().StartWorkers();
}

int ServeAsWorker() { return runner::ServeRuns(0, 3, RunInThisProgram); }

kvstring FailureText(const runner::RunResult& result) {
  const kvstring message = kvstring::FromUtf8(result.message);
  // A lost or stopped worker: the runner's first line words in its own language what the program's
  // message says; only what the run itself wrote (the lines after it) goes along.
  const std::size_t lineEnd = result.message.find('\n');
  const kvstring written =
      kvstring::FromUtf8(lineEnd == std::string::npos ? std::string() : result.message.substr(lineEnd + 1));
  switch (result.code) {
    case runner::kRunWorkerLost:
      return Compose(36, kvstring(result.signal), written);
    case runner::kRunTimedOut:
      return Compose(37, written);
    case runner::kRunNotStarted:
      return Compose(38, message);
    default:
      return message;
  }
}

int RunSeries(const kvstring& option, const kvstring& file, const kvstring& object) {
  const bool mpi = HasOptionFlag(option, "mpi");
  const runner::PoolOptions pool = WorkerPoolOptions(option);
  int rank = 0;
  if (mpi) {
    std::string why;
    rank = runner::MpiBegin(&why);
    if (rank < 0) {
      std::fprintf(stderr, "VeltoW: %s\n", Compose(32, kvstring::FromUtf8(why)).ToUtf8().c_str());
      return kStartupFailed;
    }
    if (rank > 0) {
      runner::MpiServe(pool);
      runner::MpiEnd();
      return 0;
    }
  }
  struct EndJob {
    bool on;
    ~EndJob() {
      if (on) runner::MpiEnd();
    }
  } endJob{mpi};

  // The series: one run per row of the table.
  kvstring tableName;
  GetOptionSetting(option, "series", &tableName);
  tableName = AbsoluteFromStart(tableName);
  Table table;
  bool read = false;
  if (!tableName.IsEmpty()) {
    saFFile in(tableName, "r");
    try {
      read = table.Read(&in);
    } catch (const VeltoException&) {
      read = false;
    }
  }
  if (!read || table.GetRowCount() < 1) {
    std::fprintf(stderr, "VeltoW: %s\n", Compose(30, tableName).ToUtf8().c_str());
    // The other ranks of the job are told that there is nothing to do.
    if (mpi) runner::MpiCoordinate({}, pool, {});
    return kBatchOpenFailed;
  }
  // A column in units of another dimension than its scalar's would hand the scalar numbers in the wrong
  // units: the series is refused before it begins.
  if (const int column = ColumnOfOtherDimension(table, file); column >= 0) {
    std::fprintf(stderr, "VeltoW: %s\n", Compose(42, tableName, table.GetName(column)).ToUtf8().c_str());
    if (mpi) runner::MpiCoordinate({}, pool, {});
    return kBatchOpenFailed;
  }
  const velto::CommandObject named = velto::SplitCommandObject(object);
  std::vector<runner::RunSpec> runs(static_cast<std::size_t>(table.GetRowCount()));
  for (int row = 0; row < table.GetRowCount(); ++row) {
    runner::RunSpec& spec = runs[static_cast<std::size_t>(row)];
    spec.project = Utf8(file);
    spec.command = Utf8(named.name);
    for (int column = 0; column < table.GetNColumns(); ++column)
      spec.values.emplace_back(Utf8(table.GetName(column)), table.GetCElement(column, row));
  }

  const std::string results = NameWithoutExtension(Utf8(tableName)) + "_runs";
  ::mkdir(results.c_str(), 0755);
  const std::size_t width = std::max<std::size_t>(4, std::to_string(runs.size()).size());
  int failures = 0;
  auto progress = [&](std::size_t index, runner::RunResult& r, std::size_t done, std::size_t total) {
    const std::string folder = results + "/" + Padded(index + 1, width);
    // A failed run that wrote nothing leaves no folder.
    const bool written = (!r.ok() && r.files.empty()) || WriteRunFiles(folder, r);
    // Written: the series does not keep them.
    std::vector<runner::OutputFile>().swap(r.files);
    std::fprintf(stdout, "run %zu (%zu of %zu): %s\n", index + 1, done, total, r.ok() && written ? "ok" : "failed");
    std::fflush(stdout);
    if (!r.ok() || !written) {
      ++failures;
      kvstring text = r.ok() ? Compose(39, kvstring::FromUtf8(folder)) : FailureText(r);
      std::fprintf(stderr, "VeltoW: %s\n",
                   Compose(31, kvstring(static_cast<int>(index + 1)), text).ToUtf8().c_str());
      std::fflush(stderr);
    }
  };
  if (mpi)
    runner::MpiCoordinate(runs, pool, progress);
  else
    runner::RunLocally(runs, pool, progress);
  return failures == 0 ? 0 : kBatchRunFailed;
}

}  // namespace velto::series
