#include "kernel/KernelState.h"

#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"

#include <atomic>

namespace {
std::atomic<bool> gStopRequest{false};
std::atomic<bool> gRunFailed{false};
std::atomic<int> gMassTermsOrder{2};
}  // namespace

bool IsStopRequested(bool clear) { return clear ? gStopRequest.exchange(false) : gStopRequest.load(); }
void RequestStop() { gStopRequest.store(true); }

bool IsRunFailed() { return gRunFailed.load(); }
void SetRunFailed(bool failed) { gRunFailed.store(failed); }

namespace velto::kernel {

int GetMassTermsOrder() { return gMassTermsOrder.load(); }
void SetMassTermsOrder(int order) { gMassTermsOrder.store(order); }

void LoadMultithreadedSetting() {
  DWORD value = 1;
  SettingsKey key;
  if (key.OpenRead(HKEY_CURRENT_USER, WindowShell::GetRegistryRoot() + "\\Properties")) key.ReadDword("Multithreaded", &value);
  velto::kernel_link::SetMultithreaded(value != 0);
}

}  // namespace velto::kernel
