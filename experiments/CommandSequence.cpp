#include "experiments/CommandSequence.h"

#include "desk/InfoDesk.h"
#include "experiments/FileCommands.h"
#include "kernel/RunThread.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/TypeCodes.h"

#include <algorithm>

namespace {

using velto::kinds::kCommandType;
constexpr int kSequenceKind = 246;
constexpr int kEmptyList = 2;
constexpr int kNotInSequence = 69;
constexpr int kRunsItself = 81;

// Whether `target` is reached from the members of `sequence` (through nested sequences).
bool Reaches(const ComList* sequence, const ComList* target, std::vector<const ComList*>& seen) {
  for (mvkCommand* m : sequence->Members()) {
    auto* inner = dynamic_cast<ComList*>(m);
    if (!inner) continue;
    if (inner == target) return true;
    if (std::find(seen.begin(), seen.end(), inner) != seen.end()) continue;
    seen.push_back(inner);
    if (Reaches(inner, target, seen)) return true;
  }
  return false;
}

// Sets a flag for its lifetime.
class Busy {
 public:
  explicit Busy(bool& flag) : flag_(flag) { flag_ = true; }
  ~Busy() { flag_ = false; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  bool& flag_;
};

}  // namespace

ComList::ComList() : mvkCommand(kSequenceKind, 1, 306) {}

std::vector<mvkCommand*> ComList::Members() const {
  std::vector<mvkCommand*> out;
  for (mvkPassport* item : ListedObjects(GetParam(0)))
    out.push_back(item && item->GetType(false) == kCommandType ? dynamic_cast<mvkCommand*>(item) : nullptr);
  return out;
}

mvkCommand* ComList::FindLoop() const {
  for (mvkCommand* m : Members()) {
    auto* inner = dynamic_cast<ComList*>(m);
    if (!inner) continue;
    std::vector<const ComList*> seen{inner};
    if (inner == this || Reaches(inner, this, seen)) return inner;
  }
  return nullptr;
}

bool ComList::Build() {
  InfoDesk* desk = GetInfoDesk();
  const std::vector<mvkCommand*> members = Members();
  if (members.empty() || std::find(members.begin(), members.end(), nullptr) != members.end()) {
    desk->Add(3000, kEmptyList, FullNameOf(this));
    return false;
  }
  if (mvkCommand* loop = FindLoop()) {
    desk->Add(3000, kRunsItself, FullNameOf(this), FullNameOf(loop));
    return false;
  }
  for (mvkCommand* m : members)
    if (!m->CanRunInSequence()) {
      desk->Add(3000, kNotInSequence, FullNameOf(m));
      return false;
    }
  return true;
}

bool ComList::CanExecute() {
  if (busy_ || FindLoop()) return false;
  Busy busy(busy_);
  for (mvkCommand* m : Members())
    if (m && !m->CanExecute()) return false;
  return true;
}

bool ComList::CanRunInSequence() {
  if (busy_ || FindLoop()) return false;
  Busy busy(busy_);
  for (mvkCommand* m : Members())
    if (m && !m->CanRunInSequence()) return false;
  return true;
}

bool ComList::RunProc(void* self) {
  auto* sequence = static_cast<ComList*>(self);
  for (mvkCommand* m : sequence->Members())
    if (!m || !m->Execute(false)) return false;
  return true;
}

bool ComList::Execute(bool) {
  if (busy_ || FindLoop()) {
    if (mvkCommand* loop = FindLoop()) GetInfoDesk()->Add(3000, kRunsItself, FullNameOf(this), FullNameOf(loop));
    return false;
  }
  Busy busy(busy_);
  manager* m = GetCurrentManager();
  // The members run inside the sequence: an analysis among them keeps nothing of its own.
  RunningTaskScope running(this);
  mvkRunThread thread(&ComList::RunProc, this, 0);
  if (m) m->DisableCommands(true);
  const bool result = thread.Go(nullptr, true);
  if (m) m->EnableCommands(true);
  return result;
}
