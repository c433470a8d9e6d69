// The manager's two basic runs: the "normal" dynamics run (or, in journal view, the playback of the shown
// journal) and the "equilibrium" run. Both run on the interface thread and wait for the run (the run
// thread's synchronous messages are serviced meanwhile); without windows every service of the interface
// is optional and the runs work headless.
#include "files/JournalSerialize.h"
#include "kernel/Condition.h"
#include "kernel/Integrator.h"
#include "kernel/KernelState.h"
#include "kernel/RunThread.h"
#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ObjectLists.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/Resources.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"

#include <algorithm>
#include <vector>

namespace kl = velto::kernel_link;

namespace {

constexpr int kEquilibriumCommand = 243;

// The conditions of the project's first equilibrium command in project order (its parameter 0: one
// condition or a list of them); none without such a command.
std::vector<mvkPassport*> ProjectStateConditions(project* p) {
  std::vector<mvkPassport*> out;
  mvkPassport* root = p ? p->GetRoot() : nullptr;
  if (!root) return out;
  for (ListNode* n = p->GetHeadNode(); n; n = n->next) {
    auto* obj = static_cast<mvkPassport*>(n->item);
    if (obj->GetType(false) != 301 || obj->GetSubtype() != kEquilibriumCommand) continue;
    mvkPassport* given = obj->GetParam(0);
    if (!given) return out;
    if (given->GetType(false) == 103) {
      out.push_back(given);
      return out;
    }
    // A list written in place, or a named object list.
    std::vector<mvkPassport*> listed;
    if (given->GetType(false) == 3) {
      for (int i = 0; i < given->GetParameterCount(); ++i) listed.push_back(given->GetParam(static_cast<std::int16_t>(i)));
    } else {
      velto::model::ObjectListElements(given, listed);
    }
    for (mvkPassport* c : listed)
      if (c && c->GetType(false) == 103) out.push_back(c);
    return out;
  }
  return out;
}

// The frames a run recorded reach the files when it ends; false (5300/15 queued) when they did not fit.
bool FlushRunJournals(manager& m) {
  bool ok = true;
  for (JournalSerialize* j : {m.GetProjectJournal(), m.GetResearchJournal()})
    if (j && j->GetMode() == BinaryFile::kWrite && !j->FlushFrames()) ok = false;
  return ok;
}

// The recording journals make room in their frame index for the frames the run will record at least:
// a frame every `count` steps of at most the largest step (the only step of a method without step
// control).
void ReserveRunFrames(manager& m, double duration, int count) {
  const Integrator* in = m.GetIntegrator();
  if (!in || count <= 0) return;
  const double step = in->IsAutomatic() ? in->GetMaxStep() : in->GetInitialStep();
  const double frames = duration / step / count;
  if (!(step > 0.0) || !(frames >= 1.0)) return;
  const auto more = static_cast<std::int64_t>(std::min(frames, 1e15)) + 1;
  for (JournalSerialize* j : {m.GetProjectJournal(), m.GetResearchJournal()})
    if (j && j->GetMode() == BinaryFile::kWrite) j->ReserveFrames(more);
}

void ProgramState(int state) {
  // The status line keeps the program state when there is one to tell; else the state is only noted.
  if (const auto& f = GetManagerServices().programState) f(state);
  else kl::SetProgramState(state);
}

// The output interval of the project tool bar (without one: the manager's own), kept in the manager.
bool ReadCount(manager& m, int& count) {
  if (const auto& f = GetManagerServices().readCountField) {
    if (!f(m, count)) return false;
  } else {
    count = m.runCount;
  }
  if (count <= 0) {
    GetInfoDesk()->AddMessage(5400, 94);
    return false;
  }
  m.runCount = count;
  return true;
}

bool ReadDuration(manager& m, double& duration) {
  if (const auto& f = GetManagerServices().readRunDuration) return f(m, duration);
  duration = m.runDuration;
  return true;
}

// Playback without a run panel: the frames from the current one (from the first when the current one is
// the last) to the last are read into the model one after the other, each announced with 6031 (wParam =
// the frame number); a stop request ends the playback.
bool PlayFrames(void* data) {
  if (const auto& play = GetManagerServices().playJournal) return play();
  auto* journal = static_cast<JournalSerialize*>(data);
  const std::int64_t count = journal->GetFrameCount();
  std::int64_t first = journal->GetCurrentFrame();
  if (first >= count - 1) first = 0;
  for (std::int64_t i = first; i < count; ++i) {
    mvkRunThread::PausePoint();
    if (journal->GetCurrentFrame() != i) journal->SeekFrame(i, false);
    std::int32_t code = 0;
    if (!journal->ReadFrame(code)) return false;
    ShellSendAll(6031, static_cast<WPARAM>(static_cast<std::uint32_t>(i)), 0);
    if (IsStopRequested(true)) break;
  }
  return true;
}

}  // namespace

bool manager::RunDynamics() {
  int count = 0;
  if (!ReadCount(*this, count)) {
    GetInfoDesk()->Flush();
    return false;
  }
  double duration = 0.0;
  if (!ReadDuration(*this, duration)) {
    GetInfoDesk()->Flush();
    return false;
  }
  if (!IsBarRunActive()) runDuration = duration;

  if (journalView_) {
    JournalSerialize* journal = GetJournal();
    if (!journal) return true;
    mvkRunThread play(PlayFrames, journal, 0);
    mvkRunThread* registered = GetCurrentRunThread() ? GetCurrentRunThread() : &play;
    journal->SetPlayThread(registered);
    const bool result = play.Go(nullptr, true);
    journal->ClearPlayThread(registered);
    return result;
  }

  if (const auto& prepare = GetManagerServices().prepareRunPanel; prepare && !prepare()) {
    ProgramState(0);
    return false;
  }
  const auto& task = GetManagerServices().runningTask;
  if (!OpenJournalsForRun(task ? task() : nullptr)) {
    GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
    return false;
  }
  const double endTime = kl::GetModelTime() + duration;
  ReserveRunFrames(*this, duration, count);
  ProgramState(2);
  bool result = project_ && project_->RunIntegration(count, endTime);
  result = FlushRunJournals(*this) && result;
  ProgramState(0);
  GetInfoDesk()->Flush();
  return result;
}

bool manager::AcceptStudyValues(bool atEnd) {
  if (studyId == 0) return true;
  assembly* root = GetRoot();
  if (!project_ || !root) return true;
  const bool inResearch = project_->IsFixed();
  saList<mvkPassport> all;
  root->AllChildren(all, 121, project_->GetObjectStruct(), false);
  std::vector<mvkPassport*> marked;
  std::vector<mvkPassport*> assemblies;
  for (ListNode* n = all.GetHeadNode(); n; n = n->next) {
    auto* obj = static_cast<mvkPassport*>(n->item);
    auto* v = dynamic_cast<mvkBaseVariable*>(obj);
    if (!v || !v->IsStudyMarked()) continue;
    marked.push_back(obj);
    if (root->Contains(obj, true)) continue;
    for (mvkPassport* o = obj->GetOwner(); o; o = o->GetOwner())
      if (o->GetType(false) == 102) {
        if (std::find(assemblies.begin(), assemblies.end(), o) == assemblies.end()) assemblies.push_back(o);
        break;
      }
  }
  if (marked.empty()) return true;
  kvstring keyword;
  if (mvkObjectStruct* types = project_->GetObjectStruct()) keyword = types->GetSubtypeKeyword(301, studyId);
  kvstring question;
  LoadResString(question, 271, &keyword);
  HWND focus = GetFocus();
  const int answer = MessageBox(focus ? focus : ShellFrame(), question.c_str(), GetProgramCaption().c_str(),
                                MB_ICONQUESTION | (inResearch ? MB_YESNOCANCEL : MB_YESNO));
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) {
    if (inResearch) project_->GearUndo();
    if (!IsModified()) SetModified(true);
    for (mvkPassport* obj : marked) {
      auto* v = dynamic_cast<mvkBaseVariable*>(obj);
      const double value = v->GetFixedValue();
      if (auto* definition = dynamic_cast<mvkScalar*>(obj->GetParameterRaw(0)); definition && obj->GetUnits()) {
        const saUnits units = *obj->GetUnits();
        definition->SetNumber(value);
        definition->SetText(FormatFloatSpec(15, 7, ToCurrentUnits(units, value)) + units.GetUnitsText());
        definition->SetUnits(units);
      }
      obj->Build();
      v->ClearStudyMark();
      if (obj->Verify()) obj->Propagate(false, false);
    }
    KeepStudyRecords(assemblies);
    studyId = 0;
    if (inResearch) project_->Fixation(true, true);
  } else if (atEnd) {
    for (mvkPassport* obj : marked) {
      dynamic_cast<mvkBaseVariable*>(obj)->ClearStudyMark();
      if (obj->Verify()) obj->Propagate(false, false);
    }
  }
  return true;
}

bool manager::RunEquilibrium(bool wholeModel) {
  const double endTime = 1e30;  // the search ends when the equilibrium conditions hold
  if (const auto& clear = GetManagerServices().statusClear) clear();
  int count = 0;
  if (!ReadCount(*this, count)) return false;
  // The search runs to the state conditions chosen for it: the manager's, else those of the project's
  // first equilibrium command.
  std::vector<mvkCondition*> conditions;
  const std::vector<mvkPassport*> chosen =
      wholeModel ? stateConditions : stateConditions.empty() ? ProjectStateConditions(project_) : stateConditions;
  for (mvkPassport* obj : chosen)
    if (auto* c = dynamic_cast<mvkCondition*>(obj); c && mvkPassport::IsLiveObject(c)) conditions.push_back(c);
  if ((conditions.empty() && !wholeModel) || !project_) {
    GetInfoDesk()->AddMessage(5200, 90);
    GetInfoDesk()->Flush();
    return false;
  }
  ProgramState(4);
  std::unique_ptr<mvkPassport> command;
  if (const auto& make = GetManagerServices().equilibriumCommand) command = make();
  if (!OpenJournalsForRun(command.get())) {
    GetInfoDesk()->Show(ShellFrame(), 44, MB_ICONWARNING);
    ProgramState(0);
    return false;
  }
  // The search's measure as a system variable of the root assembly (made once, then reused).
  mvkPassport* root = project_->GetRoot();
  const kvstring name("sysVLR_maxaccel1");
  if (root && (!eqVariable_ || !root->FindChild(name))) {
    mvkPassport* found = root->FindChild(name);
    if (!found) found = project_->MakeSysObject(115, 196, true, root, name);
    eqVariable_ = dynamic_cast<mvkBaseVariable*>(found);
  }
  // The state conditions hold while the search runs.
  std::vector<bool> wasOn;
  for (mvkCondition* c : conditions) {
    wasOn.push_back(c->IsOn());
    c->SetOn(true);
  }
  bool result = project_->RunEquilibrium(count, endTime);
  result = FlushRunJournals(*this) && result;
  for (std::size_t i = 0; i < conditions.size(); ++i) conditions[i]->SetOn(wasOn[i]);
  if (eqVariable_) eqVariable_->Invalidate();
  ProgramState(0);
  GetInfoDesk()->Flush();
  return result;
}
