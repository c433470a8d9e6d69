// Internal services of the platform layer's file area, shared by files, the settings store and the
// libraries. Not for the program: it uses WinFiles.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform::internal {

// The Win32 error code for an errno value.
DWORD ErrorFromErrno(int err);
// SetLastError(ErrorFromErrno(err)); returns the code.
DWORD SetLastErrorFromErrno(int err);

// True when the handle is a live file or file-mapping handle of this layer. CloseHandle uses it to pass
// such handles to platform::CloseFile; for other handles it touches nothing.
bool IsFileObject(HANDLE handle);

// Writes bytes to the native path through a temporary file in the same folder (flushed to the disk, then
// renamed over the target; the folder is flushed too). The permissions of an existing target are kept,
// a new file gets 0666 less the user mask. Returns ERROR_SUCCESS or a Win32 error code; on failure the
// target is untouched and the temporary file removed. When identity is given it receives the written
// file's device, inode, size and modification time (in nanoseconds) as one text, for change detection.
DWORD WriteFileAtomically(const std::string& nativePath, std::string_view bytes, std::string* identity = nullptr);

// The identity text (as above) of the file now at the path; empty when there is none.
std::string FileIdentity(const std::string& nativePath);

// Test hook: the next atomic write stops after `bytes` bytes as if the disk were full, and fails.
void FailNextAtomicWrite(std::size_t bytes);

// Test hook: while set, OpenDirectWrites refuses as a file system without direct I/O does.
void RefuseDirectWrites(bool refuse);

}  // namespace platform::internal
