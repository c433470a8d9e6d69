#include "kit/CurveDrag.h"

#include "desk/WindowShell.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"

#include <memory>

namespace {

CurveDrag*& RunningDrag() {
  static CurveDrag* running = nullptr;
  return running;
}

}  // namespace

CurveDrag::CurveDrag(const std::vector<Table>& tables, HWND source, int command)
    : tables_(tables), source_(source), command_(command) {
  const int kind = command < 0 ? -command : command;
  if (kvShell)
    cursor_ = LoadCursor(kvShell->GetResources(), MAKEINTRESOURCE(kind == kCopyOne || kind == kCopyAll ? 217 : 218));
  End();
  RunningDrag() = this;
  // The drag cursor at once; the keys are asked at the next cursor update (the click that began the
  // drag holds them now).
  if (cursor_) SetCursor(cursor_);
}

CurveDrag::~CurveDrag() {
  if (RunningDrag() == this) RunningDrag() = nullptr;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

CurveDrag* CurveDrag::Running() { return RunningDrag(); }

void CurveDrag::End() { delete RunningDrag(); }

bool CurveDrag::TrackCursor() {
  CurveDrag* d = RunningDrag();
  if (!d) return false;
  if (d->command_ < 0) {
    const int key = -d->command_ == kCopyOne ? VK_CONTROL : VK_SHIFT;
    if (!(GetKeyState(key) & 0x8000) || !(GetKeyState(VK_LBUTTON) & 0x8000)) {
      End();
      return false;
    }
  }
  if (d->cursor_) SetCursor(d->cursor_);
  return true;
}

bool CurveDrag::Drop(HWND window) {
  // Taken from the running place first: nothing that runs while the target takes the curves (a message
  // box, a cursor update) ends it under the receiver.
  const std::unique_ptr<CurveDrag> d(RunningDrag());
  if (!d) return true;
  RunningDrag() = nullptr;
  return DropReceiver() ? DropReceiver()(window, *d) : true;
}

CurveDrag::Receiver& CurveDrag::DropReceiver() {
  static Receiver receiver;
  return receiver;
}
