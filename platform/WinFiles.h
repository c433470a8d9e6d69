// Files of the platform layer: Win32-style handles with 64-bit positions, file mapping, attributes,
// times, copy/move/delete and the program's own path.
//
// The program builds paths with "\"; every function here accepts both separators and hands the system
// "/" (NativePath). File names are compared exactly: letter case is significant.
//
// The read-only attribute is the absence of every write permission bit. It is honoured as the program
// expects of it, whoever runs the program: a read-only file cannot be opened for writing, truncated,
// deleted or replaced (ERROR_ACCESS_DENIED) until the attribute is cleared. Other attributes
// (temporary, archive, hidden) are accepted and not kept. Share modes are accepted and not enforced.
//
// Failures return FALSE, INVALID_HANDLE_VALUE, null or INVALID_FILE_ATTRIBUTES and set GetLastError.
// Handles are checked: a closed or foreign handle gives ERROR_INVALID_HANDLE, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

using SIZE_T = std::size_t;

#ifndef VELTO_LARGE_INTEGER_DEFINED
#define VELTO_LARGE_INTEGER_DEFINED
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
#endif

#ifndef VELTO_FILETIME_DEFINED
#define VELTO_FILETIME_DEFINED
// A point in time: 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
#endif

// Access rights of CreateFile.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
// Share modes (accepted, not enforced).
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
// Creation dispositions.
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
// Attributes and flags.
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
// Move methods of SetFilePointer(Ex).
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
// MoveFileEx flags.
#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u
// File mapping.
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Error codes of this area that WinTypes.h does not hold.
#ifndef ERROR_TOO_MANY_OPEN_FILES
#define ERROR_TOO_MANY_OPEN_FILES 4L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32L
#endif
#ifndef ERROR_HANDLE_DISK_FULL
#define ERROR_HANDLE_DISK_FULL 39L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIR_NOT_EMPTY
#define ERROR_DIR_NOT_EMPTY 145L
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487L
#endif
#ifndef ERROR_FILE_INVALID
#define ERROR_FILE_INVALID 1006L
#endif
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif
// Cutting a file below a mapped view of it is refused.
#ifndef ERROR_USER_MAPPED_FILE
#define ERROR_USER_MAPPED_FILE 1224L
#endif

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;  // view offsets are multiples of this (64 KiB)
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

// Files. `security` and `overlapped` must be null (synchronous files only); `templateFile` is ignored.
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with GetLastError() == ERROR_ALREADY_EXISTS.
HANDLE CreateFile(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID security, DWORD creation,
                  DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPVOID overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
// 32-bit form: the low part is returned, the high part goes through *distanceHigh when given.
DWORD SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD moveMethod);
// Cuts or extends the file at the current position (ERROR_USER_MAPPED_FILE under a mapped view).
BOOL SetEndOfFile(HANDLE file);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// The creation time cannot be set and is ignored; a null pointer leaves that time as it is.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// File mapping with 64-bit sizes and offsets. A size of 0 maps the whole file; a larger size with
// PAGE_READWRITE extends the file. The mapping keeps its own reference to the file, so the file handle
// may be closed while the mapping or its views remain.
HANDLE CreateFileMapping(HANDLE file, LPVOID security, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCSTR name);
// The offset must be a multiple of the allocation granularity; 0 bytes maps to the end of the mapping.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytesToFlush);
void GetSystemInfo(SYSTEM_INFO* info);

// Attributes: FILE_ATTRIBUTE_READONLY when the file has no write permission, FILE_ATTRIBUTE_DIRECTORY for
// a folder, else FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributes(LPCSTR fileName);
BOOL GetFileAttributesEx(LPCSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID info);
// Sets or clears the read-only attribute (clearing restores the write permission the user mask allows).
BOOL SetFileAttributes(LPCSTR fileName, DWORD attributes);

// Copies contents, permissions and the last-write time. The target appears complete or not at all.
BOOL CopyFile(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists);
// Fails with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFile(LPCSTR existingFile, LPCSTR newFile);
BOOL MoveFileEx(LPCSTR existingFile, LPCSTR newFile, DWORD flags);
BOOL DeleteFile(LPCSTR fileName);
// The temporary folder ($TMPDIR or /tmp) with a trailing "/". Returns the length written, or the size
// needed (with the terminating zero) when the buffer is too small.
DWORD GetTempPath(DWORD bufferLength, LPSTR buffer);
// The full path of the program (module null) or of a library loaded with LoadLibrary. A buffer too small
// receives the truncated, zero-terminated path; the result is then the buffer size and GetLastError()
// is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size);

namespace platform {

// The path as the system takes it: every "\" becomes "/".
std::string NativePath(std::string_view path);

// Closes a handle from CreateFile or CreateFileMapping. CloseHandle does the same for these handles.
BOOL CloseFile(HANDLE handle);

// Writes the bytes at the given offset of the file without moving its file pointer (one system call
// for the whole buffer as a rule). FALSE with GetLastError when not all of them were written.
BOOL WriteFileAt(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, std::int64_t offset, DWORD* bytesWritten);

// Bytes from several places of memory, written one behind the other from the offset of the file, as
// WriteFileAt writes one piece (one system call for all of them as a rule).
struct FilePiece {
  const void* data;
  std::size_t length;
};
BOOL WriteFileGatherAt(HANDLE file, const FilePiece* pieces, int count, std::int64_t offset,
                       std::size_t* bytesWritten);

// For files written once from front to back and possibly far larger than memory: the bytes just written
// at [offset, offset + length) are started on their way to the disk without waiting for them, and the
// pages of [dropFrom, dropTo) that reached the disk leave the page cache (pages still being written stay).
// Advice only: FALSE for a bad handle, nothing else is reported.
BOOL StreamWrittenRange(HANDLE file, std::int64_t offset, std::int64_t length, std::int64_t dropFrom,
                        std::int64_t dropTo);

// A second handle on an open file, for writes that bypass the page cache (direct I/O) on a writer of
// large sequential data: its writes (WriteFileAt) take memory, file offsets and lengths that are
// multiples of *alignment, go to the disk before they return, and are seen by every handle of the file.
// Null with GetLastError when the file or its file system does not take direct writes. Close it with
// CloseFile.
HANDLE OpenDirectWrites(HANDLE file, std::size_t* alignment);

// Replaces the file with the given bytes: a temporary file in the same folder is written, flushed to the
// disk and renamed over the target, so the target holds either the old or the new contents, never a
// part. The permissions of an existing target are kept. FALSE with GetLastError on failure (the old file
// is then untouched and no temporary file is left).
BOOL ReplaceFileAtomically(std::string_view path, std::string_view bytes);

// The same replacement for contents written piece by piece: Begin opens a temporary file beside the
// target, Write appends bytes to it, Commit flushes it to the disk and renames it over the target. Until
// Commit the target keeps its old contents; Abort (and the destructor of an uncommitted replacement)
// removes the temporary file. Each answers FALSE with GetLastError on failure; after a failed Write or
// Commit nothing is left but the old target.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Abort(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  BOOL Begin(std::string_view path);
  BOOL Write(std::string_view bytes);
  BOOL Commit();
  void Abort();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string target_;
  std::string temp_;
};

}  // namespace platform
