#include "desk/ProgramState.h"

#include "desk/DeskPlatform.h"

#include <atomic>
#include <mutex>

namespace velto {
namespace {

std::mutex g_mutex;
std::function<bool()> g_projectProbe;
std::function<HWND()> g_editorProbe;
std::function<manager*()> g_managerProbe;
// The manager whose windows hear the broadcasts while a BroadcastsToManager lives.
manager* g_broadcastTarget = nullptr;
bool g_broadcastTargetSet = false;
std::atomic<bool> g_beepOff{false};

}  // namespace

void SetCurrentProjectProbe(std::function<bool()> probe) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_projectProbe = std::move(probe);
}

bool IsProjectCurrent() {
  std::function<bool()> probe;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    probe = g_projectProbe;
  }
  return probe && probe();
}

void SetObjectEditorWindowProbe(std::function<HWND()> probe) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_editorProbe = std::move(probe);
}

HWND GetObjectEditorWindow() {
  std::function<HWND()> probe;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    probe = g_editorProbe;
  }
  return probe ? probe() : nullptr;
}

void SetCurrentManagerProbe(std::function<manager*()> probe) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_managerProbe = std::move(probe);
}

manager* GetCurrentManagerForWindows() {
  std::function<manager*()> probe;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_broadcastTargetSet) return g_broadcastTarget;
    probe = g_managerProbe;
  }
  return probe ? probe() : nullptr;
}

BroadcastsToManager::BroadcastsToManager(manager* m) {
  std::lock_guard<std::mutex> lock(g_mutex);
  previous_ = g_broadcastTarget;
  hadPrevious_ = g_broadcastTargetSet;
  g_broadcastTarget = m;
  g_broadcastTargetSet = true;
}

BroadcastsToManager::~BroadcastsToManager() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_broadcastTarget = previous_;
  g_broadcastTargetSet = hadPrevious_;
}

void SetBeepOff(bool off) { g_beepOff = off; }
bool IsBeepOff() { return g_beepOff; }

void ProgramBeep(UINT type) {
  if (!g_beepOff) desk_platform::Beep(type);
}

}  // namespace velto
