// BinaryFile: the file under every binary file of the program (project files, journals of results,
// binary result tables).
//
// It owns one file handle, starts every file with a format tag ("vpp003" and a NUL, 7 bytes), moves
// through the file with 64-bit positions and reads and writes raw bytes. It knows nothing of the records
// inside a file: the derived classes lay out the bytes (encodings: BinaryEncoding.h). Failures are queued
// on the message desk (group 5300, the file name as argument) or, for a failing system call, the system's
// text is shown at once.
//
// Reading is guarded: the typed readers (ReadInt32, ReadText, ...) answer false when the file ends before
// the value does, and queue (5300, 71); CanRead tells a reader whether a length or count taken from the
// file fits in what the file still holds, before anything is allocated or looped over.
#pragma once

#include "storage/FilePos.h"
#include "kvcore/kvstring.h"

#include <cstdint>
#include <vector>

using HANDLE = void*;

class BinaryFile {
 public:
  // Open modes of Open.
  static constexpr int kClosed = 0;
  static constexpr int kWrite = 1;
  static constexpr int kRead = 2;

  // borrowed 1: the handle belongs to another file object and is never closed by this one.
  explicit BinaryFile(int borrowed = 0);
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // ===== Virtual operations, in slot order =====

  // Opens an existing file for reading (and writing when allowed) and checks the tag. An object that
  // already holds a valid handle opens nothing and only checks the tag.
  virtual bool OpenRead();
  // Creates or truncates the file at `name`, then writes the tag.
  virtual bool Create(bool temporary);
  // Opens an existing file for reading and writing, exclusively, and checks the tag.
  virtual bool OpenUpdate();
  virtual ~BinaryFile();
  // Closes an open file, then mode 1 creates `name`, mode 2 opens it for reading. Another mode is a
  // programming error.
  virtual bool Open(const kvstring& fileName, int openMode, bool temporary);
  virtual void Close();
  // Moves to an absolute position; true.
  virtual bool Seek(FilePos pos);
  // The current position; true.
  virtual bool GetPos(FilePos& out);
  // Moves to the end of the file; the low 32 bits of the new position.
  virtual std::uint32_t SeekEnd();
  // Writes size * count bytes at the current position: the bytes written, 0 on failure.
  virtual int Write(const void* data, int size, int count);
  // Writes n bytes at the offset without moving the file position: the bytes written, 0 on failure.
  int WriteAt(FilePos at, const void* data, int n);
  // Reads size * count bytes: the bytes read (fewer near the end of the file), 0 on failure. A request of
  // one or more bytes that reads nothing queues (5300, 71).
  virtual int Read(void* data, int size, int count);

  // ===== Other operations =====

  bool Flush();
  // Writes the tag and its NUL at the current position (7 bytes for "vpp003").
  int WriteHeader();
  // Reads the 7 tag bytes at the file start; true when they begin with "vpp" (the tag is remembered),
  // otherwise the tag becomes "error".
  bool CheckHeader();
  // Reads a NUL-terminated string at the current position into the buffer shared by every binary file
  // and returns it. At the end of the file the string read so far is returned. The buffer grows as long
  // as the string needs and stays valid until the next ReadCString of any binary file.
  const char* ReadCString();
  const char* ReadString() { return ReadCString(); }

  // ===== Guarded access for record readers =====

  // The size of the open file in bytes (0 when there is none).
  FilePos GetFileSize();
  // Bytes between the current position and the end of the file.
  std::int64_t Remaining();
  // Whether count items of itemSize bytes lie between the current position and the end of the file.
  // Negative counts never fit. False queues (5300, 71).
  bool CanRead(std::int64_t count, std::int64_t itemSize = 1);

  // Typed writes (through Write): true when every byte was written.
  bool WriteInt32(std::int32_t v);
  bool WriteInt16(std::int16_t v);
  bool WriteByte(std::uint8_t v);
  bool WriteDouble(double v);
  bool WriteFilePos(FilePos v);
  // The text's bytes and a NUL.
  bool WriteText(const kvstring& text);

  // Typed reads (through Read): false, with (5300, 71) queued, when the file ends before the value.
  bool ReadInt32(std::int32_t& v);
  bool ReadInt16(std::int16_t& v);
  bool ReadByte(std::uint8_t& v);
  bool ReadDouble(double& v);
  bool ReadFilePos(FilePos& v);
  // A NUL-terminated string; false (5300, 71) when the file ends before its NUL.
  bool ReadText(kvstring& out);
  // A text of `length` bytes followed by its NUL (a record that stores the length in front): the length
  // is checked against the file first; false (5300, 71) when it does not fit or the NUL is missing.
  bool ReadSizedText(std::int32_t length, kvstring& out);

  // ===== State =====

  const kvstring& GetTag() const { return tag; }
  int GetMode() const { return mode; }
  bool IsBorrowed() const { return borrowed != 0; }
  const kvstring& GetName() const { return name; }
  // Names the file for Create, OpenRead and OpenUpdate called directly (Open sets it itself).
  void SetFileName(const kvstring& fileName) { name = fileName; }
  HANDLE GetHandle() const { return handle; }
  bool HasValidHandle() const;

  // Live objects and the shared string buffer (tests).
  static int GetLiveCount();
  static std::size_t GetStringBufferSize();

 protected:
  // Queues a desk message of group 5300 with the file name as argument.
  void ReportFile(int number) const;
  // Sets the state copied from an owning file object (derived classes that borrow a handle).
  void BorrowFrom(int openMode, HANDLE h, const kvstring& fileName) {
    mode = openMode;
    handle = h;
    name = fileName;
    knownSize = 0;
  }
  void ForgetHandle() { handle = nullptr; }

  kvstring tag;
  std::int32_t mode = kClosed;
  std::int32_t borrowed = 0;
  HANDLE handle = nullptr;
  kvstring name;
  std::int64_t knownSize = 0;  // the file's size at the last check of CanRead that asked for it

 private:
  bool ReadExact(void* data, int n);
};
