// The model-state lock ("model-state event"): who holds it owns the model's state; interface code that
// reads bodies or sensors while a run works waits until it is free.
//
// Mutex semantics: TakeModelEvent blocks until the lock is free and then holds it; ReleaseModelEvent
// frees it (only the holder frees it); WaitModelEvent waits until it is free without taking it, running
// the interface's message loop (and the cross-thread sends of the platform layer) meanwhile. All three
// return at once when runs are not multithreaded or the program state is 0, 1, 5 or 9 (no run writes the
// model then).
//
// Rule of the run thread: it never holds the lock while it sends a message to a window, so a handler
// that waits for the lock cannot deadlock against it.
#pragma once

// Created (free) by the first project manager, closed by a manager's destructor. Taking, releasing and
// waiting work whether or not it was created.
void CreateModelEvent();
void CloseModelEvent();
void TakeModelEvent();
void ReleaseModelEvent();
void WaitModelEvent();

namespace velto::kernel {
// Whether the lock is held now (tests and assertions).
bool IsModelEventTaken();
// Whether the calling thread holds it.
bool IsModelEventHeldHere();
}  // namespace velto::kernel
