#include "model/saFile.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "storage/MappedLineReader.h"

static_assert(sizeof(off_t) >= 8, "file positions need a 64-bit off_t");

const char* mvkFileError::what() const noexcept {
  return code == kCannotOpen ? "file error 31: the file cannot be opened" : "file error";
}

// ---------------------------------------------------------------------------------------------------
// saFFile

namespace {

// The stdio mode of a file mode: the library here has no text mode, so 't' is dropped (line ends are
// folded by GetChar instead).
std::string StdioMode(const kvstring& mode) {
  std::string m;
  for (char c : mode.str())
    if (c != 't') m += c;
  return m;
}

int ToWhence(int origin) {
  switch (origin) {
    case 0:
      return SEEK_SET;
    case 1:
      return SEEK_CUR;
    case 2:
      return SEEK_END;
    default:
      return -1;
  }
}

constexpr std::size_t kReadBlock = 64 * 1024;

// Opened for reading only: neither writing ('w', 'a') nor update ('+').
bool IsReadOnly(const kvstring& mode) {
  bool read = false;
  for (char c : mode.str()) {
    if (c == 'w' || c == 'a' || c == '+') return false;
    if (c == 'r') read = true;
  }
  return read;
}

}  // namespace

saFFile::saFFile(const kvstring& name, const kvstring& openMode) : fileName(name), mode(openMode) {
  textMode = mode.Find('t') != 0 || mode.Find('b') == 0;
  buffered = IsReadOnly(mode);
}

saFFile::~saFFile() {
  // A failing close cannot be reported from here; the stream is released either way.
  if (stream) std::fclose(stream);
}

void saFFile::ResetBuffer(std::int64_t offset) {
  bufferStart = offset;
  bufferPos = bufferLength = 0;
  atEnd = false;
}

int saFFile::Refill() {
  bufferStart += static_cast<std::int64_t>(bufferLength);
  bufferPos = bufferLength = 0;
  const std::size_t n = std::fread(buffer.get(), 1, kReadBlock, stream);
  if (n == 0) {
    // As a character read from the stream: EOF, at the end unless the read failed.
    atEnd = std::ferror(stream) == 0;
    return EOF;
  }
  bufferLength = n;
  return static_cast<unsigned char>(buffer[bufferPos++]);
}

void saFFile::ClearError() {
  if (!stream) return;
  std::clearerr(stream);
  atEnd = false;
}

bool saFFile::Open() {
  if (fileName.IsEmpty()) throw mvkFileError(mvkFileError::kCannotOpen);
  if (stream) {
    std::fclose(stream);
    stream = nullptr;
  }
  stream = std::fopen(fileName.ToUtf8().c_str(), StdioMode(mode).c_str());
  if (!stream) throw mvkFileError(mvkFileError::kCannotOpen);
  if (buffered) {
    if (!buffer) buffer = std::make_unique<char[]>(kReadBlock);
    ResetBuffer(0);
  }
  return true;
}

bool saFFile::Close() {
  if (stream) std::fclose(stream);
  stream = nullptr;
  ResetBuffer(0);
  return true;
}

bool saFFile::IsEof() {
  if (!stream) return true;
  return buffered ? atEnd : std::feof(stream) != 0;
}

int saFFile::IsError() { return stream ? std::ferror(stream) : 0; }

int saFFile::Flush() { return stream ? std::fflush(stream) : EOF; }

int saFFile::GetChar() {
  if (!stream) return EOF;
  if (buffered) {
    const int c = NextByte();
    if (c != '\r' || !textMode) return c;
    // Text mode: a carriage return followed by a line feed reads as one line feed.
    const int next = NextByte();
    if (next == '\n') return '\n';
    if (next == EOF)
      atEnd = false;  // only looked ahead: the end is reached by the next read
    else
      --bufferPos;  // the byte just taken is still in the block
    return c;
  }
  int c = std::fgetc(stream);
  if (c != '\r' || !textMode) return c;
  int next = std::fgetc(stream);
  if (next == '\n') return '\n';
  if (next == EOF) {
    if (!std::ferror(stream)) std::clearerr(stream);
  } else {
    std::ungetc(next, stream);
  }
  return c;
}

int saFFile::GetPos(FilePos& out) {
  if (!stream) return -1;
  if (buffered) {
    out = FilePos(bufferStart + static_cast<std::int64_t>(bufferPos));
    return 0;
  }
  const off_t pos = ftello(stream);
  if (pos < 0) return -1;
  out = FilePos(static_cast<std::int64_t>(pos));
  return 0;
}

int saFFile::PutChar(int ch) { return stream ? std::fputc(ch, stream) : EOF; }

int saFFile::Seek(std::int64_t offset, int origin) {
  // The readers' step back over the character just read: a move from the reading position that stays
  // inside the block, checked first and alone.
  if (origin == 1 && buffered && stream && offset >= -static_cast<std::int64_t>(bufferPos) &&
      offset <= static_cast<std::int64_t>(bufferLength - bufferPos)) {
    bufferPos = static_cast<std::size_t>(static_cast<std::int64_t>(bufferPos) + offset);
    atEnd = false;
    return 0;
  }
  const int whence = ToWhence(origin);
  if (!stream || whence < 0) return -1;
  if (!buffered) return fseeko(stream, static_cast<off_t>(offset), whence);
  if (whence == SEEK_END) {
    if (fseeko(stream, static_cast<off_t>(offset), SEEK_END) != 0) return -1;
    const off_t at = ftello(stream);
    ResetBuffer(at < 0 ? 0 : static_cast<std::int64_t>(at));
    return 0;
  }
  std::int64_t target = offset;
  if (whence == SEEK_CUR && __builtin_add_overflow(bufferStart + static_cast<std::int64_t>(bufferPos), offset, &target))
    return -1;
  if (target < 0) return -1;
  if (target >= bufferStart && target <= bufferStart + static_cast<std::int64_t>(bufferLength)) {
    // Inside the block: no call to the stream.
    bufferPos = static_cast<std::size_t>(target - bufferStart);
    atEnd = false;
    return 0;
  }
  if (fseeko(stream, static_cast<off_t>(target), SEEK_SET) != 0) return -1;
  ResetBuffer(target);
  return 0;
}

int saFFile::SetPos(const FilePos& pos) {
  if (!stream) return -1;
  if (buffered) return Seek(pos.Get(), 0);
  return fseeko(stream, static_cast<off_t>(pos.Get()), SEEK_SET);
}

void saFFile::Rewind() {
  if (!stream) return;
  std::rewind(stream);
  if (buffered) ResetBuffer(0);
}

int saFFile::CountLines() {
  FilePos saved;
  if (GetPos(saved) != 0) return 0;
  Rewind();
  int count = 0;
  for (int c; (c = GetChar()) != EOF;)
    if (c == '\n' || c == '\r') ++count;
  SetPos(saved);
  return count + 1;
}

// ---------------------------------------------------------------------------------------------------
// saSFile

saSFile::saSFile(const kvstring& content, const kvstring& /*mode*/) : text(content) {}

int saSFile::GetChar() {
  // The text, then its terminating 0; nothing is read beyond that (nor before the start).
  if (position < 0 || position > text.Length()) return EOF;
  const int c = static_cast<signed char>(text.c_str()[position]);
  ++position;
  return c;
}

int saSFile::GetPos(FilePos& out) {
  out = FilePos(position);
  return position;
}

int saSFile::PutChar(int ch) {
  if (position < 0 || position > text.Length()) return EOF;
  if (position == text.Length())
    text += static_cast<char>(ch);
  else
    text[position] = static_cast<char>(ch);
  ++position;
  return ch;
}

int saSFile::Seek(std::int64_t offset, int origin) {
  const std::int64_t length = text.Length();
  std::int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = position;
      break;
    case 2:
      if (offset != 0) return -2;
      base = length;
      break;
    default:
      return 1;
  }
  // base + offset within [0, length], tested without overflowing.
  if (offset < -base || offset > length - base) return -2;
  position = static_cast<std::int32_t>(base + offset);
  return 0;
}

int saSFile::SetPos(const FilePos& pos) {
  position = static_cast<std::int32_t>(pos.Low());
  return 0;
}

// ---------------------------------------------------------------------------------------------------
// saMapFile

saMapFile::saMapFile(const kvstring& name, const kvstring& openMode) : fileName(name), mode(openMode) {}

saMapFile::~saMapFile() { Close(); }

bool saMapFile::Open() {
  if (fileName.IsEmpty()) throw mvkFileError(mvkFileError::kCannotOpen);
  MappedLineReader reader(fileName);
  if (reader.IsFailed()) {
    reader.Close();
    throw mvkFileError(mvkFileError::kCannotOpen);
  }
  // A second Open reads the file afresh rather than adding it again.
  std::string& all = text.str();
  all.clear();
  lineCount = 0;
  std::string line;
  while (reader.ReadLine(line)) {
    all += line;
    all += '\n';
    ++lineCount;
  }
  reader.Close();
  return true;
}

bool saMapFile::Close() {
  text.str().clear();
  text.str().shrink_to_fit();
  position = -1;
  return true;
}

int saMapFile::GetChar() {
  if (position < INT64_MAX) ++position;
  if (position < 0 || position >= static_cast<std::int64_t>(text.size())) return -1;
  return static_cast<signed char>(text.str()[static_cast<std::size_t>(position)]);
}

int saMapFile::GetPos(FilePos& out) {
  out = FilePos(position);
  return 0;
}

int saMapFile::Seek(std::int64_t offset, int origin) {
  switch (origin) {
    case 0:
      position = offset;
      break;
    case 1:
      // A move that would overflow the position leaves it where it is.
      if (std::int64_t p; !__builtin_add_overflow(position, offset, &p)) position = p;
      break;
    case 2:
      position = static_cast<std::int64_t>(text.size());
      break;
    default:
      break;
  }
  return 0;
}

int saMapFile::SetPos(const FilePos& pos) {
  position = pos.Get();
  return 0;
}
