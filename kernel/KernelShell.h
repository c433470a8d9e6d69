// What the kernel asks of the windows: a synchronous message to one window (the end-of-run message
// 6059, the questions 6061/6064), a broadcast to every window (6030, 6033, 6036, ...), one step of the
// interface thread's message loop, and the frame's enabled state while a run is aborted.
//
// By default the entries go to the platform layer and to the shell's links (model/ModelLinks.h).
// InstallNullKernelShell makes every entry do nothing, so that the kernel runs headless in tests; tests
// that watch the messages install entries of their own.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

struct AssemblyResult;

namespace velto::kernel {

struct KernelShell {
  // The "KERNELPOSPRECISION" question after a strict position assembly that missed its precision,
  // shown with what the assembly achieved: true when the assembly must fail, false to go on with it.
  // The frame answers it (off the interface thread through message 6064); without an entry the
  // assembly fails.
  std::function<bool(const AssemblyResult&)> askPositionPrecision;
  // A synchronous message to one window; only sent while the window exists.
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> sendMessage;
  std::function<bool(HWND)> isWindow;
  // A synchronous broadcast to every window of the shell.
  std::function<void(UINT, WPARAM, LPARAM)> sendAll;
  // Opens (true) and closes (false) a batch of broadcasts: those sent off the interface thread in
  // between may be handed to the windows together when it closes (one wait for all of them).
  std::function<void(bool open)> batchBroadcasts;
  // Opens (true) and closes (false) a stretch of broadcasts of which the interface thread's windows
  // need only the latest of each message; handOverLatest(force) hands what is held to them, with
  // `force` whatever is held, otherwise when the interface has something to show
  // (velto::model::ModelLinks).
  std::function<void(bool open)> latestBroadcasts;
  std::function<void(bool force)> handOverLatest;
  // One step of the interface thread's message loop (never blocks).
  std::function<void()> localRun;
  // The frame window refuses (false) or accepts input again.
  std::function<void(bool enable)> enableFrame;
};

KernelShell& GetKernelShell();
// Entries that forward to the platform layer and the shell's links.
void InstallDefaultKernelShell();
// Entries that do nothing (messages are not delivered, windows do not exist).
void InstallNullKernelShell();

// Convenience calls.
LRESULT KernelSendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void KernelSendAll(UINT msg, WPARAM wParam, LPARAM lParam);
void KernelLocalRun();
void KernelHandOverLatest(bool force);

// The broadcasts sent while it lives form one batch (KernelShell::batchBroadcasts).
class KernelBroadcastBatch {
 public:
  KernelBroadcastBatch();
  ~KernelBroadcastBatch();
  KernelBroadcastBatch(const KernelBroadcastBatch&) = delete;
  KernelBroadcastBatch& operator=(const KernelBroadcastBatch&) = delete;

 private:
  std::function<void(bool)> batch_;
};

// The broadcasts sent while it lives need to reach the interface thread's windows only as the latest
// of each message (KernelShell::latestBroadcasts).
class KernelLatestBroadcasts {
 public:
  KernelLatestBroadcasts();
  ~KernelLatestBroadcasts();
  KernelLatestBroadcasts(const KernelLatestBroadcasts&) = delete;
  KernelLatestBroadcasts& operator=(const KernelLatestBroadcasts&) = delete;

 private:
  std::function<void(bool)> latest_;
};

}  // namespace velto::kernel
