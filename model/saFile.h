// Character files: the source the text readers read from and write to, one character at a time.
//
//   saFFile    a file on disk through the C library's stream;
//   saSFile    a text held in memory (texts typed in dialogs and expression fields);
//   saMapFile  a whole file read at once through a memory mapping (large input files).
//
// The usual reading loop: Rewind (or Open), then GetChar until IsEof; GetPos/SetPos save and restore a
// position for look-ahead. A position taken from one file is only meaningful to that file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <exception>
#include <memory>

#include "storage/FilePos.h"
#include "kvcore/kvstring.h"

// The exception of the character files. Code 31: the file cannot be opened.
class mvkFileError : public std::exception {
 public:
  static constexpr int kCannotOpen = 31;

  explicit mvkFileError(int errorCode) : code(errorCode) {}
  int GetCode() const { return code; }
  const char* what() const noexcept override;

  std::int32_t code;
};

class saFile {
 public:
  virtual ~saFile() = default;

  virtual void ClearError() {}
  virtual bool Open() { return false; }
  virtual bool Close() { return false; }
  virtual bool IsEof() = 0;
  virtual int IsError() { return 0; }
  virtual int Flush() { return 0; }
  virtual int GetChar() = 0;
  virtual int GetPos(FilePos& out) = 0;
  virtual int PutChar(int ch) = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  virtual int Seek(std::int64_t offset, int origin) = 0;
  virtual int SetPos(const FilePos& pos) = 0;
  virtual void Rewind() = 0;
  virtual const kvstring& GetName() = 0;
  virtual bool IsSame(const void* p) { return p == this; }
  virtual int CountLines() = 0;

 protected:
  saFile() = default;
  saFile(const saFile&) = default;
  saFile& operator=(const saFile&) = default;
};

// A file on disk through the C library's stream.
//
// Text mode (a mode with 't', or without 'b', as "r" and "rt"): reading folds each carriage return
// and line feed pair into one line feed, so files with either line end read alike; a carriage
// return not followed by a line feed stays. Binary mode ('b') hands out the bytes as they are.
// Characters are written as they are in both modes. Positions are byte offsets in the file (64-bit).
//
// A file opened for reading only ("r", "rt", "rb") is read in blocks into a buffer of its own: a
// character, a position and a seek that stays inside the block then cost no call to the C library or
// the system (the text readers step back one character after most tokens).
class saFFile : public saFile {
 public:
  saFFile(const kvstring& fileName, const kvstring& mode);
  ~saFFile() override;
  saFFile(const saFFile&) = delete;
  saFFile& operator=(const saFFile&) = delete;

  void ClearError() override;
  // Throws mvkFileError (31) when the name is empty or the file cannot be opened.
  bool Open() override;
  bool Close() override;
  bool IsEof() override;
  int IsError() override;
  int Flush() override;
  int GetChar() override;
  int GetPos(FilePos& out) override;
  int PutChar(int ch) override;
  int Seek(std::int64_t offset, int origin) override;
  int SetPos(const FilePos& pos) override;
  void Rewind() override;
  const kvstring& GetName() override { return fileName; }
  // Line ends ('\n' and '\r', a folded pair counting once) plus one; 0 when the position cannot be
  // taken. The position is kept.
  int CountLines() override;

  // A closed file is at its end: reads, writes and positions answer EOF (-1), and nothing touches a
  // stream.
  bool IsOpen() const { return stream != nullptr; }

 private:
  // The next byte of a read-only file, from the buffer or a new block; EOF at the end or on an error.
  int NextByte() {
    if (bufferPos < bufferLength) return static_cast<unsigned char>(buffer[bufferPos++]);
    return Refill();
  }
  int Refill();
  // Forgets the block; the stream stands at offset.
  void ResetBuffer(std::int64_t offset);

  std::FILE* stream = nullptr;
  kvstring fileName;
  kvstring mode;
  bool textMode = true;
  // Reading only: the block read ahead. The stream stands at bufferStart + bufferLength, the reading
  // position is bufferStart + bufferPos, and atEnd tells that a read met the end of the file.
  bool buffered = false;
  bool atEnd = false;
  std::unique_ptr<char[]> buffer;
  std::int64_t bufferStart = 0;
  std::size_t bufferPos = 0;
  std::size_t bufferLength = 0;
};

// A text held in memory. Reading gives the text and then its terminating 0; the file is at its end
// once that 0 has been read.
class saSFile : public saFile {
 public:
  saSFile(const kvstring& text, const kvstring& mode);

  bool Open() override {
    position = 0;
    return true;
  }
  bool Close() override { return false; }
  bool IsEof() override { return position > text.Length(); }
  int GetChar() override;
  int GetPos(FilePos& out) override;
  int PutChar(int ch) override;
  // 0 when done, -2 for a position outside the text (nothing moves), 1 for an unknown origin.
  int Seek(std::int64_t offset, int origin) override;
  int SetPos(const FilePos& pos) override;
  void Rewind() override { position = 0; }
  const kvstring& GetName() override { return text; }
  int CountLines() override { return 1; }

  const kvstring& GetText() const { return text; }

 private:
  kvstring text;
  std::int32_t position = 0;
};

// A whole file read at once: Open reads it line by line through a memory mapping and keeps its lines,
// each followed by '\n' whatever its line end was in the file. GetChar gives -1 past the end.
class saMapFile : public saFile {
 public:
  saMapFile(const kvstring& fileName, const kvstring& mode);
  ~saMapFile() override;

  // Throws mvkFileError (31) when the name is empty or the file cannot be opened or mapped (an empty
  // file cannot be mapped).
  bool Open() override;
  bool Close() override;
  bool IsEof() override { return position >= static_cast<std::int64_t>(text.size()); }
  int GetChar() override;
  int GetPos(FilePos& out) override;
  int PutChar(int) override { return 0; }
  int Seek(std::int64_t offset, int origin) override;
  int SetPos(const FilePos& pos) override;
  void Rewind() override { position = -1; }
  const kvstring& GetName() override { return fileName; }
  int CountLines() override { return lineCount; }

  const kvstring& GetText() const { return text; }

 private:
  kvstring fileName;
  kvstring mode;
  std::int64_t position = -1;  // index of the last character read
  kvstring text;
  std::int32_t lineCount = 0;
};
