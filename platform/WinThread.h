// Threads, events, waits, critical sections and the tick counter of the platform layer.
//
// Kernel objects (threads, events) are reached through HANDLE values and closed with CloseHandle.
// Waits that service sends: WaitForSingleObject, WaitForMultipleObjects and MsgWaitForMultipleObjects
// run every cross-thread SendMessage (and every call the layer forwards to this thread) that arrives
// while the calling thread waits, so a thread that waits on an event which another thread sets only
// after its SendMessage to the waiting thread has returned never deadlocks. Sleep and
// EnterCriticalSection do not service sends: they are short, and a lock must not run foreign code.
// MsgWaitForMultipleObjects on the UI thread also lets Qt deliver its own events (paint, input), so
// input turns into queued messages while it waits.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <functional>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Queue states for MsgWaitForMultipleObjects.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

// Threads. The security attributes are accepted and ignored (pass null); creation flags must be 0.
// The thread's handle is signalled when the thread function has returned; by then the windows the
// thread created are destroyed and its message queue is gone.
HANDLE CreateThread(const void* threadAttributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, DWORD* threadId);
// The calling thread's id: a small number, never 0, unique for the life of the process.
DWORD GetCurrentThreadId();
// STILL_ACTIVE while the thread runs, then the value its function returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Events. A named event is shared within the process: a second CreateEvent with the same name returns
// a new handle to the same event and sets ERROR_ALREADY_EXISTS.
HANDLE CreateEvent(const void* eventAttributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Closes a handle of any kernel object of the layer (threads, events, files, mappings).
BOOL CloseHandle(HANDLE handle);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// Returns WAIT_OBJECT_0 + count when the calling thread's queue holds a message of a kind in wakeMask
// (QS_KEY, QS_MOUSE..., QS_POSTMESSAGE, QS_TIMER for a due timer); `handles` may be null when count is 0.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Critical sections: recursive locks, as the program expects.
struct CRITICAL_SECTION {
  void* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

namespace platform {

// Starts a thread running `body`; the result is its handle (close it with CloseHandle) and, when
// asked, its id. Same rules as CreateThread.
HANDLE StartThread(std::function<DWORD()> body, DWORD* threadId = nullptr);

}  // namespace platform
