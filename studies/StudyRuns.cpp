#include "studies/StudyRuns.h"

#include "desk/InfoDesk.h"
#include "experiments/Command.h"
#include "experiments/ExportFunction.h"
#include "studies/IdentifyParam.h"

namespace velto::studies {

namespace {

StudyRunner* g_runner = nullptr;

// The texts of the desk messages from position `level` on, one per line.
std::string PendingTexts(InfoDesk* desk, int level) {
  std::string text;
  for (int i = level; i < desk->GetCount(); ++i) {
    const InfoDesk::Pending p = desk->GetPending(i);
    kvstring line;
    InfoDesk::Compose(line, p.group, p.number, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4]);
    if (line.IsEmpty()) {
      // Without the message texts: the message's number and arguments.
      line = kvstring(std::to_string(p.group) + "/" + std::to_string(p.number));
      for (const kvstring& a : p.args)
        if (!a.IsEmpty()) line = line + " " + a;
    }
    if (!text.empty()) text += '\n';
    text += line.ToUtf8();
  }
  return text;
}

}  // namespace

StudyOutcome SerialStudyRunner::Evaluate(const StudyFunction& function, const std::vector<double>& point) {
  StudyOutcome outcome;
  if (function.samples) {
    // An identification's sampling run.
    InfoDesk* desk = GetInfoDesk();
    if (desk) desk->Flush();
    const int level = desk ? desk->GetCount() : 0;
    auto* identification = dynamic_cast<IdentifyParam*>(function.command);
    outcome.ok = identification && identification->SampledRun(&point, &outcome.outputs);
    if (desk) {
      if (!outcome.ok) outcome.message = PendingTexts(desk, level);
      desk->SetTop(level);
    }
    return outcome;
  }
  ExportFunction call(false, 0);
  call.SetCommand(function.command);
  call.SetInputs(function.inputs);
  call.SetOutputs(function.outputs);
  std::vector<double> in = point;
  outcome.outputs.assign(function.outputs.size(), 0.0);
  InfoDesk* desk = GetInfoDesk();
  // What is pending from before is shown first (a prepared project shows it anyway), so that the
  // messages of this run are the ones above the level.
  if (desk) desk->Flush();
  const int level = desk ? desk->GetCount() : 0;
  ExportFunction* outer = ExportFunction::GetCurrent();
  ExportFunction::SetCurrent(&call);
  int result = 1;
  try {
    result = ExportFunction::Analysis(1, static_cast<int>(in.size()), in.data(), static_cast<int>(outcome.outputs.size()),
                                      outcome.outputs.data());
  } catch (...) {
    ExportFunction::SetCurrent(outer);
    throw;
  }
  ExportFunction::SetCurrent(outer);
  outcome.ok = result == 0;
  if (desk) {
    if (!outcome.ok) outcome.message = PendingTexts(desk, level);
    desk->SetTop(level);
  }
  if (!outcome.ok) outcome.outputs.clear();
  return outcome;
}

std::vector<StudyOutcome> SerialStudyRunner::Run(const StudyFunction& function,
                                                 const std::vector<std::vector<double>>& points,
                                                 const std::function<bool()>& stop) {
  std::vector<StudyOutcome> outcomes;
  outcomes.reserve(points.size());
  for (const std::vector<double>& point : points) {
    if (stop && stop()) break;
    outcomes.push_back(Evaluate(function, point));
  }
  return outcomes;
}

StudyRunner& GetStudyRunner() {
  static SerialStudyRunner serial;
  return g_runner ? *g_runner : serial;
}

void SetStudyRunner(StudyRunner* runner) { g_runner = runner; }
bool RunsInThisProcess() { return g_runner == nullptr; }

}  // namespace velto::studies
