#include "storage/MemStream.h"

#include "storage/BinaryEncoding.h"
#include "storage/BinaryFile.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

using velto::files::DecodeLE;
using velto::files::EncodeDoubles;
using velto::files::EncodeLE;

unsigned char* MemStream::Allocate(std::size_t n) const {
  if (alignment == 0) return new unsigned char[n];
  return static_cast<unsigned char*>(::operator new[](n, std::align_val_t{alignment}));
}

void MemStream::Free(unsigned char* b) const {
  if (alignment == 0) {
    delete[] b;
  } else {
    ::operator delete[](b, std::align_val_t{alignment});
  }
}

void MemStream::SetAlignment(std::uint32_t bytes) {
  if (bytes == alignment) return;
  Release();
  alignment = bytes;
  if (alignment > 0) capacity = (capacity + alignment - 1) / alignment * alignment;
}

void MemStream::Reserve(FilePos n) {
  std::int64_t want = n.Get();
  if (want < 0 || want > 0xFFFFFFFFll) throw std::bad_alloc();
  // Aligned buffers hold whole units of the alignment.
  if (alignment > 0) want = std::min<std::int64_t>((want + alignment - 1) / alignment * alignment, 0x100000000ll - alignment);
  if (!buffer) {
    if (want > capacity) capacity = static_cast<std::uint32_t>(want);
    buffer = Allocate(capacity);
    std::memset(buffer, 0, capacity);
    return;
  }
  if (want > capacity) {
    auto* grown = Allocate(static_cast<std::size_t>(want));
    std::memcpy(grown, buffer, capacity);
    std::memset(grown + capacity, 0, static_cast<std::size_t>(want) - capacity);
    Free(buffer);
    buffer = grown;
    capacity = static_cast<std::uint32_t>(want);
  }
}

void MemStream::Grow(std::int64_t n) {
  if (!buffer) Reserve(FilePos(n));
  // Growth at least doubles the buffer, so a stream written in small pieces is copied O(log n) times.
  if (n > static_cast<std::int64_t>(capacity) - position.Get())
    Reserve(FilePos(std::min<std::int64_t>(0xFFFFFFFFll, std::max<std::int64_t>((position + n).Get(),
                                                                                  2ll * capacity))));
}

unsigned char* MemStream::AppendGrown(int n) {
  if (n < 0 || position.Get() + n > 0xFFFFFFFFll) return nullptr;
  Grow(n);
  return Room(n);
}

std::uint32_t MemStream::Write(const void* data, int size, int count) {
  const std::int64_t n = static_cast<std::int64_t>(size) * count;
  if (n <= 0) return 0;
  Grow(n);
  std::memcpy(buffer + position.Get(), data, static_cast<std::size_t>(n));
  position = position + n;
  length = std::max(length, position.Get());
  return static_cast<std::uint32_t>(n);
}

int MemStream::WriteAt(FilePos at, const void* data, int size, int count) {
  const std::int64_t n = static_cast<std::int64_t>(size) * count;
  if (!buffer) Reserve(FilePos(n));
  // Patching serves bytes written before: a range outside them is refused rather than written blindly.
  if (n <= 0 || at.Get() < 0 || at.Get() + n > length) return 0;
  std::memcpy(buffer + at.Get(), data, static_cast<std::size_t>(n));
  return static_cast<int>(n);
}

int MemStream::Read(void* data, int size, int count) {
  const std::int64_t n = static_cast<std::int64_t>(size) * count;
  if (!buffer || n <= 0 || n > Remaining()) return 0;
  std::memcpy(data, buffer + position.Get(), static_cast<std::size_t>(n));
  position = position + n;
  return static_cast<int>(n);
}

bool MemStream::SetPos(FilePos pos) {
  if (pos.Get() < 0 || pos.Get() > length) return false;
  position = pos;
  return true;
}

void MemStream::Clear() {
  // Nothing reads or patches behind the data end, so the old bytes stay where they are: a stream that is
  // filled and cleared again and again (the frames of a journal) costs no pass over its buffer.
  position = FilePos(0);
  length = 0;
}

void MemStream::Truncate(FilePos n) {
  if (n.Get() < 0 || n.Get() >= length) return;
  std::memset(buffer + n.Get(), 0, static_cast<std::size_t>(length - n.Get()));
  length = n.Get();
  if (position.Get() > length) position = n;
}

void MemStream::Release() {
  Free(buffer);
  buffer = nullptr;
  position = FilePos(0);
  length = 0;
}

void MemStream::Assign(const MemStream& other) {
  if (&other == this) return;
  Release();
  capacity = other.capacity;
  position = other.position;
  length = other.length;
  alignment = other.alignment;
  if (other.buffer) {
    buffer = Allocate(capacity);
    std::memcpy(buffer, other.buffer, capacity);
  }
}

void MemStream::Swap(MemStream& other) {
  std::swap(buffer, other.buffer);
  std::swap(capacity, other.capacity);
  std::swap(alignment, other.alignment);
  std::swap(position, other.position);
  std::swap(length, other.length);
}

bool MemStream::Flush(BinaryFile& f) {
  if (!buffer || position.Get() == 0) return true;
  const int n = static_cast<int>(position.Get());
  if (f.BinaryFile::Write(buffer, 1, n) != n) return false;
  Clear();
  return true;
}

int MemStream::Load(BinaryFile& f, std::uint32_t n) {
  Reserve(FilePos(static_cast<std::int64_t>(n)));
  Clear();
  if (n == 0) return 0;
  const int got = f.Read(buffer, 1, static_cast<int>(n));
  length = std::max(0, got);
  return got;
}

// Vectors and matrices go into the stream in one piece each (states are written by the thousand).
bool MemStream::WriteDoubles(const double* v, int n) {
  if (n <= 0) return n == 0;
  if (n > 0x0FFFFFFF) return false;
  unsigned char* at = Append(8 * n);
  if (!at) return false;
  EncodeDoubles(v, n, at);
  return true;
}

bool MemStream::WriteVector3(const vector3& v) {
  unsigned char* at = Append(24);
  if (!at) return false;
  const double values[3] = {v.x, v.y, v.z};
  EncodeDoubles(values, 3, at);
  return true;
}

bool MemStream::WriteTrans(const matrix& m) {
  // By rows, as the matrix holds them.
  unsigned char* at = Append(72);
  if (!at) return false;
  EncodeDoubles(&m.a[0][0], 9, at);
  return true;
}

bool MemStream::ReadVector3(vector3& v) { return ReadDouble(v.x) && ReadDouble(v.y) && ReadDouble(v.z); }

bool MemStream::ReadTrans(matrix& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (!ReadDouble(m(i, j))) return false;
  return true;
}

bool MemStream::WriteInt32(std::int32_t v) {
  unsigned char* at = Append(4);
  if (!at) return false;
  EncodeLE(static_cast<std::uint32_t>(v), at, 4);
  return true;
}
bool MemStream::WriteInt16(std::int16_t v) {
  unsigned char* at = Append(2);
  if (!at) return false;
  EncodeLE(static_cast<std::uint16_t>(v), at, 2);
  return true;
}
bool MemStream::WriteByte(std::uint8_t v) {
  unsigned char* at = Append(1);
  if (!at) return false;
  *at = v;
  return true;
}
bool MemStream::WriteDouble(double v) {
  unsigned char* at = Append(8);
  if (!at) return false;
  EncodeLE(velto::files::DoubleBits(v), at, 8);
  return true;
}
bool MemStream::WriteFilePos(FilePos v) {
  unsigned char* at = Append(8);
  if (!at) return false;
  EncodeLE(static_cast<std::uint64_t>(v.Get()), at, 8);
  return true;
}
bool MemStream::ReadInt32(std::int32_t& v) {
  unsigned char b[4];
  if (Read(b, 1, 4) != 4) return false;
  v = static_cast<std::int32_t>(static_cast<std::uint32_t>(DecodeLE(b, 4)));
  return true;
}
bool MemStream::ReadInt16(std::int16_t& v) {
  unsigned char b[2];
  if (Read(b, 1, 2) != 2) return false;
  v = static_cast<std::int16_t>(static_cast<std::uint16_t>(DecodeLE(b, 2)));
  return true;
}
bool MemStream::ReadByte(std::uint8_t& v) { return Read(&v, 1, 1) == 1; }
bool MemStream::ReadDouble(double& v) {
  unsigned char b[8];
  if (Read(b, 1, 8) != 8) return false;
  v = velto::files::BitsDouble(DecodeLE(b, 8));
  return true;
}
bool MemStream::ReadFilePos(FilePos& v) {
  unsigned char b[8];
  if (Read(b, 1, 8) != 8) return false;
  v = FilePos(static_cast<std::int64_t>(DecodeLE(b, 8)));
  return true;
}
