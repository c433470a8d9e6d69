#include "experiments/Command.h"

#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "desk/VeltoError.h"

namespace {
mvkCommand* g_runningTask = nullptr;
}  // namespace

mvkCommand::mvkCommand(int subKind, int parameterCount, int icon)
    : mvkPassport(301, subKind, parameterCount, -1, nullptr, false), iconId(icon) {}

// The project drops a command it deletes from its main commands (project::Remove, project::Clear); the
// destructor touches no project, since the current one need not be the command's own.
mvkCommand::~mvkCommand() {
  std::erase(ResultRowCommands(), this);
  if (g_runningTask == this) g_runningTask = nullptr;
}

mvkCommand* mvkCommand::SetCommandId(int id) {
  if (id != -1 && id <= 40000) ReportError("mvkCommand:идентификатор команды д.б. больше 5000"_kv);
  commandId = id;
  return this;
}

bool mvkCommand::CanExecute() { return GetCurrentProject() && velto::kernel_link::IsResearch(); }

bool mvkCommand::WriteAllResultRows() {
  // A member may leave the list while it writes: walk a copy.
  const std::vector<mvkCommand*> members = ResultRowCommands();
  for (mvkCommand* c : members)
    if (!c->WriteResultRow()) return false;
  return true;
}

bool mvkCommand::WriteAllStartRows() {
  const std::vector<mvkCommand*> members = ResultRowCommands();
  for (mvkCommand* c : members)
    if (!c->WriteStartRow()) return false;
  return true;
}

// ===== ComReference =====

ComReference::ComReference() : mvkCommand(4, 1, -1) { commandId = -1; }

mvkCommand* ComReference::Target() const {
  mvkPassport* p = GetParameterRaw(0);
  // A reference object names its referent at its own parameter 0.
  for (int depth = 0; p && depth < 32 && !dynamic_cast<mvkCommand*>(p); ++depth)
    p = p->GetSubtype() == 4 && p->GetParameterCount() > 0 ? p->GetParameterRaw(0) : nullptr;
  auto* target = dynamic_cast<mvkCommand*>(p);
  return target == this ? nullptr : target;
}

bool ComReference::Execute(bool interactive) {
  mvkCommand* target = Target();
  return target && target->Execute(interactive);
}

bool ComReference::CanExecute() {
  mvkCommand* target = Target();
  return target && target->CanExecute();
}

std::vector<mvkCommand*>& ResultRowCommands() {
  static std::vector<mvkCommand*> list;
  return list;
}

mvkCommand* GetRunningTask() { return g_runningTask; }
void SetRunningTask(mvkCommand* command) { g_runningTask = command; }

mvkCommand* FindCommandById(int id) {
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return nullptr;
  for (ListNode* n = p->GetHeadNode(); n; n = n->next) {
    auto* c = dynamic_cast<mvkCommand*>(static_cast<mvkPassport*>(n->item));
    if (c && c->GetOwner() == static_cast<mvkPassport*>(root) && c->GetCommandId() == id) return c;
  }
  return nullptr;
}
