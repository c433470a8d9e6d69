#include "kernel/KernelShell.h"

#include "kernel/ModelLock.h"
#include "model/ModelLinks.h"
#include "platform/WinUser.h"

namespace velto::kernel {

namespace {
KernelShell MakeDefault() {
  KernelShell s;
  s.sendMessage = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return ::SendMessage(h, m, w, l); };
  s.isWindow = [](HWND h) { return h && ::IsWindow(h); };
  s.sendAll = [](UINT m, WPARAM w, LPARAM l) { velto::model::SendAll(m, w, l); };
  s.batchBroadcasts = [](bool open) { velto::model::BatchBroadcasts(open); };
  s.latestBroadcasts = [](bool open) { velto::model::LatestBroadcasts(open); };
  s.handOverLatest = [](bool force) { velto::model::HandOverLatest(force); };
  s.localRun = [] {
    if (const auto& run = velto::model::GetModelLinks().localRun) run();
  };
  s.enableFrame = [](bool) {};
  return s;
}
}  // namespace

KernelShell& GetKernelShell() {
  static KernelShell shell = MakeDefault();
  return shell;
}

void InstallDefaultKernelShell() { GetKernelShell() = MakeDefault(); }
void InstallNullKernelShell() { GetKernelShell() = KernelShell{}; }

namespace {
// The run thread never holds the model lock while a window handles its message (the handler may wait
// for the lock to read the model): a holder frees it for the send and takes it back after. The model
// stays as it is meanwhile, its only writer being the thread that waits for the answer.
class ModelFreedForSend {
 public:
  ModelFreedForSend() : held_(IsModelEventHeldHere()) {
    if (held_) ReleaseModelEvent();
  }
  ~ModelFreedForSend() {
    if (held_) TakeModelEvent();
  }
  ModelFreedForSend(const ModelFreedForSend&) = delete;
  ModelFreedForSend& operator=(const ModelFreedForSend&) = delete;

 private:
  bool held_;
};
}  // namespace

LRESULT KernelSendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const KernelShell& s = GetKernelShell();
  if (!s.sendMessage || !s.isWindow || !s.isWindow(hwnd)) return 0;
  ModelFreedForSend freed;
  return s.sendMessage(hwnd, msg, wParam, lParam);
}

void KernelSendAll(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (const auto& f = GetKernelShell().sendAll) {
    ModelFreedForSend freed;
    f(msg, wParam, lParam);
  }
}

void KernelLocalRun() {
  if (const auto& f = GetKernelShell().localRun) f();
}

void KernelHandOverLatest(bool force) {
  if (const auto& f = GetKernelShell().handOverLatest) {
    ModelFreedForSend freed;
    f(force);
  }
}

// The entry is kept: the batch closes where it opened even if the entries change meanwhile.
KernelBroadcastBatch::KernelBroadcastBatch() : batch_(GetKernelShell().batchBroadcasts) {
  if (batch_) batch_(true);
}

KernelBroadcastBatch::~KernelBroadcastBatch() {
  if (!batch_) return;
  ModelFreedForSend freed;
  batch_(false);
}

KernelLatestBroadcasts::KernelLatestBroadcasts() : latest_(GetKernelShell().latestBroadcasts) {
  if (latest_) latest_(true);
}

KernelLatestBroadcasts::~KernelLatestBroadcasts() {
  if (!latest_) return;
  ModelFreedForSend freed;
  latest_(false);
}

}  // namespace velto::kernel
