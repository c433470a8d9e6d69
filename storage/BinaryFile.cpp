#include "storage/BinaryFile.h"

#include "storage/BinaryEncoding.h"
#include "storage/BinFileMemory.h"
#include "platform/WinFiles.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cstring>

using velto::files::DecodeLE;
using velto::files::EncodeLE;

namespace {

constexpr char kDefaultTag[] = "vpp003";
constexpr int kTagBytes = 7;

// The string buffer shared by every binary file, taken from the binary files' store: its size survives
// the freeing of the buffer, so a later buffer starts at the grown size. Sizes are size_t, so any string
// that fits in memory is read.
struct SharedState {
  char* buffer = nullptr;
  std::size_t size = 5120;
  int live = 0;
};
SharedState& Shared() {
  static SharedState s;
  return s;
}

// Makes the buffer hold at least `needed` bytes, doubling its size; the contents are kept and the rest
// cleared.
void GrowBuffer(SharedState& s, std::size_t needed) {
  std::size_t size = s.size;
  while (size < needed) size *= 2;
  if (s.buffer && size == s.size) return;
  auto* fresh = static_cast<char*>(BinFileMemory::GetMemory(static_cast<std::int64_t>(size)));
  std::memset(fresh, 0, size);
  if (s.buffer) {
    std::memcpy(fresh, s.buffer, s.size);
    BinFileMemory::Free(s.buffer);
  }
  s.buffer = fresh;
  s.size = size;
}

}  // namespace

BinaryFile::BinaryFile(int borrowedHandle) : tag(kDefaultTag), borrowed(borrowedHandle) {
  SharedState& s = Shared();
  if (s.live++ == 0) GrowBuffer(s, s.size);
}

BinaryFile::~BinaryFile() {
  // The base class's own close: a derived Close is no longer reachable here.
  if (!borrowed) BinaryFile::Close();
  SharedState& s = Shared();
  if (--s.live == 0) {
    BinFileMemory::Free(s.buffer);
    s.buffer = nullptr;
  }
}

int BinaryFile::GetLiveCount() { return Shared().live; }
std::size_t BinaryFile::GetStringBufferSize() { return Shared().size; }

bool BinaryFile::HasValidHandle() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

void BinaryFile::ReportFile(int number) const { GetInfoDesk()->Add(5300, number, name); }

bool BinaryFile::Open(const kvstring& fileName, int openMode, bool temporary) {
  if (mode != kClosed) Close();
  knownSize = 0;
  mode = kClosed;
  name = fileName;
  if (openMode == kWrite) {
    mode = kWrite;
    return Create(temporary);
  }
  if (openMode == kRead) {
    mode = kRead;
    const bool ok = OpenRead();
    if (!HasValidHandle()) mode = kClosed;
    return ok;
  }
  ReportError("Неизвестный режим открытия бинарного файла"_kv);
}

bool BinaryFile::Create(bool temporary) {
  knownSize = 0;
  const DWORD attributes = FILE_FLAG_RANDOM_ACCESS | (temporary ? FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL);
  // Names are held as program text; the system takes them in UTF-8.
  handle = CreateFile(name.ToUtf8().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes,
                      nullptr);
  if (!HasValidHandle()) {
    ReportFile(7);
    return false;
  }
  Seek(FilePos(0));
  WriteHeader();
  return true;
}

bool BinaryFile::OpenRead() {
  knownSize = 0;
  if (!HasValidHandle()) {
    handle = CreateFile(name.ToUtf8().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!HasValidHandle())
      handle = CreateFile(name.ToUtf8().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!HasValidHandle()) {
      ReportFile(7);
      return false;
    }
  }
  if (!CheckHeader()) {
    ReportFile(69);
    return false;
  }
  return true;
}

bool BinaryFile::OpenUpdate() {
  knownSize = 0;
  handle = CreateFile(name.ToUtf8().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!HasValidHandle()) {
    ReportFile(70);
    return false;
  }
  Seek(FilePos(0));
  if (!CheckHeader()) {
    ReportFile(71);
    return false;
  }
  return true;
}

void BinaryFile::Close() {
  knownSize = 0;
  if (HasValidHandle()) platform::CloseFile(handle);
  handle = nullptr;
  mode = kClosed;
}

bool BinaryFile::Seek(FilePos pos) {
  LARGE_INTEGER d;
  d.QuadPart = pos.Get();
  SetFilePointerEx(handle, d, nullptr, FILE_BEGIN);
  return true;
}

bool BinaryFile::GetPos(FilePos& out) {
  LARGE_INTEGER d, now;
  d.QuadPart = 0;
  now.QuadPart = 0;
  SetFilePointerEx(handle, d, &now, FILE_CURRENT);
  out = FilePos(now.QuadPart);
  return true;
}

std::uint32_t BinaryFile::SeekEnd() { return SetFilePointer(handle, 0, nullptr, FILE_END); }

int BinaryFile::Write(const void* data, int size, int count) {
  const std::int64_t n = static_cast<std::int64_t>(size) * count;
  if (n <= 0) return 0;
  DWORD written = 0;
  if (!WriteFile(handle, data, static_cast<DWORD>(n), &written, nullptr)) {
    ShowLastSystemError();
    return 0;
  }
  return static_cast<int>(written);
}

int BinaryFile::WriteAt(FilePos at, const void* data, int n) {
  if (n <= 0) return 0;
  DWORD written = 0;
  if (!platform::WriteFileAt(handle, data, static_cast<DWORD>(n), at.Get(), &written)) {
    ShowLastSystemError();
    return 0;
  }
  return static_cast<int>(written);
}

int BinaryFile::Read(void* data, int size, int count) {
  const std::int64_t n = static_cast<std::int64_t>(size) * count;
  if (n <= 0) return 0;
  DWORD got = 0;
  if (!ReadFile(handle, data, static_cast<DWORD>(n), &got, nullptr)) {
    ShowLastSystemError();
    return 0;
  }
  if (got == 0) ReportFile(71);
  return static_cast<int>(got);
}

bool BinaryFile::Flush() { return FlushFileBuffers(handle) != FALSE; }

int BinaryFile::WriteHeader() { return Write(tag.c_str(), 1, tag.Length() + 1); }

bool BinaryFile::CheckHeader() {
  Seek(FilePos(0));
  char bytes[kTagBytes + 1] = {};
  Read(bytes, 1, kTagBytes);
  tag = kvstring(bytes, ::strnlen(bytes, kTagBytes));
  if (std::strncmp(bytes, "vpp", 3) == 0) return true;
  tag = "error";
  return false;
}

const char* BinaryFile::ReadCString() {
  SharedState& s = Shared();
  GrowBuffer(s, s.size);
  std::memset(s.buffer, 0, s.size);
  std::size_t i = 0;
  // Read in chunks and step back behind the NUL, so a long string costs few system calls.
  char chunk[512];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, chunk, sizeof chunk, &got, nullptr)) {
      ShowLastSystemError();
      return s.buffer;
    }
    if (got == 0) return s.buffer;
    const char* nul = static_cast<const char*>(std::memchr(chunk, 0, got));
    const std::size_t take = nul ? static_cast<std::size_t>(nul - chunk) : got;
    GrowBuffer(s, i + take + 1);
    std::memcpy(s.buffer + i, chunk, take);
    i += take;
    if (nul) {
      const std::int64_t surplus = static_cast<std::int64_t>(got) - static_cast<std::int64_t>(take) - 1;
      if (surplus > 0) {
        LARGE_INTEGER d;
        d.QuadPart = -surplus;
        SetFilePointerEx(handle, d, nullptr, FILE_CURRENT);
      }
      return s.buffer;
    }
  }
}

// ===== Guarded access =====

FilePos BinaryFile::GetFileSize() {
  LARGE_INTEGER size;
  size.QuadPart = 0;
  if (!HasValidHandle() || !GetFileSizeEx(handle, &size)) return FilePos(0);
  return FilePos(size.QuadPart);
}

std::int64_t BinaryFile::Remaining() {
  FilePos pos;
  BinaryFile::GetPos(pos);  // the file's own position, whatever a derived class reports
  return std::max<std::int64_t>(0, GetFileSize().Get() - pos.Get());
}

bool BinaryFile::CanRead(std::int64_t count, std::int64_t itemSize) {
  if (count >= 0 && itemSize >= 0) {
    if (itemSize == 0) return true;
    FilePos pos;
    BinaryFile::GetPos(pos);  // the file's own position, whatever a derived class reports
    // The size the file had at an earlier check answers most checks; the file is asked again only when
    // that is too small (a file being written grows).
    if (count <= std::max<std::int64_t>(0, knownSize - pos.Get()) / itemSize) return true;
    knownSize = GetFileSize().Get();
    if (count <= std::max<std::int64_t>(0, knownSize - pos.Get()) / itemSize) return true;
  }
  ReportFile(71);
  return false;
}

bool BinaryFile::ReadExact(void* data, int n) {
  const int got = Read(data, 1, n);
  if (got == n) return true;
  if (got > 0) ReportFile(71);  // a short read; an empty one was reported by Read
  return false;
}

bool BinaryFile::WriteInt32(std::int32_t v) {
  unsigned char b[4];
  EncodeLE(static_cast<std::uint32_t>(v), b, 4);
  return Write(b, 1, 4) == 4;
}
bool BinaryFile::WriteInt16(std::int16_t v) {
  unsigned char b[2];
  EncodeLE(static_cast<std::uint16_t>(v), b, 2);
  return Write(b, 1, 2) == 2;
}
bool BinaryFile::WriteByte(std::uint8_t v) { return Write(&v, 1, 1) == 1; }
bool BinaryFile::WriteDouble(double v) {
  unsigned char b[8];
  EncodeLE(velto::files::DoubleBits(v), b, 8);
  return Write(b, 1, 8) == 8;
}
bool BinaryFile::WriteFilePos(FilePos v) {
  unsigned char b[8];
  EncodeLE(static_cast<std::uint64_t>(v.Get()), b, 8);
  return Write(b, 1, 8) == 8;
}
bool BinaryFile::WriteText(const kvstring& text) {
  const int n = text.Length() + 1;
  return Write(text.c_str(), 1, n) == n;
}

bool BinaryFile::ReadInt32(std::int32_t& v) {
  unsigned char b[4];
  if (!ReadExact(b, 4)) return false;
  v = static_cast<std::int32_t>(static_cast<std::uint32_t>(DecodeLE(b, 4)));
  return true;
}
bool BinaryFile::ReadInt16(std::int16_t& v) {
  unsigned char b[2];
  if (!ReadExact(b, 2)) return false;
  v = static_cast<std::int16_t>(static_cast<std::uint16_t>(DecodeLE(b, 2)));
  return true;
}
bool BinaryFile::ReadByte(std::uint8_t& v) { return ReadExact(&v, 1); }
bool BinaryFile::ReadDouble(double& v) {
  unsigned char b[8];
  if (!ReadExact(b, 8)) return false;
  v = velto::files::BitsDouble(DecodeLE(b, 8));
  return true;
}
bool BinaryFile::ReadFilePos(FilePos& v) {
  unsigned char b[8];
  if (!ReadExact(b, 8)) return false;
  v = FilePos(static_cast<std::int64_t>(DecodeLE(b, 8)));
  return true;
}

bool BinaryFile::ReadText(kvstring& out) {
  FilePos start;
  BinaryFile::GetPos(start);
  const char* s = ReadCString();
  const std::size_t n = std::strlen(s);
  FilePos end;
  BinaryFile::GetPos(end);
  // The NUL was read when the position moved one byte past the string.
  if (end.Get() - start.Get() != static_cast<std::int64_t>(n) + 1) {
    ReportFile(71);
    return false;
  }
  out = kvstring(s, n);
  return true;
}

bool BinaryFile::ReadSizedText(std::int32_t length, kvstring& out) {
  if (length < 0) {
    ReportFile(71);
    return false;
  }
  if (!CanRead(static_cast<std::int64_t>(length) + 1)) return false;
  std::vector<char> bytes(static_cast<std::size_t>(length) + 1);
  if (!ReadExact(bytes.data(), length + 1)) return false;
  if (bytes[static_cast<std::size_t>(length)] != '\0' ||
      std::memchr(bytes.data(), 0, static_cast<std::size_t>(length)) != nullptr) {
    ReportFile(71);
    return false;
  }
  out = kvstring(bytes.data(), static_cast<std::size_t>(length));
  return true;
}
