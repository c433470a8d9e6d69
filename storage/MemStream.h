// MemStream: an in-memory byte stream into which project images, journal headers and journal frames are
// written before they go to the file in one piece, and from which journal sections are read back.
//
// The position is the offset of the next read or write. The stream also keeps the end of its data (the
// bytes written or loaded), and reads never pass it: a reader that asks for more than the stream holds
// gets 0 and nothing copied, so a short or damaged section is found instead of read as zeros.
#pragma once

#include "storage/FilePos.h"

#include <cstdint>

class BinaryFile;
struct vector3;
class matrix;

class MemStream {
 public:
  static constexpr std::uint32_t kInitialCapacity = 1024000;

  MemStream() = default;
  // A stream whose first buffer holds `initialCapacity` bytes (it grows as writes need).
  explicit MemStream(std::uint32_t initialCapacity) : capacity(initialCapacity > 0 ? initialCapacity : 1) {}
  ~MemStream() { Release(); }
  MemStream(const MemStream&) = delete;
  MemStream& operator=(const MemStream&) = delete;

  // Makes the buffer hold at least n bytes (the first buffer holds max(capacity, n)).
  void Reserve(FilePos n);
  // Appends size * count bytes at the position, growing the buffer as needed (a buffer that must grow at
  // least doubles); the byte count.
  std::uint32_t Write(const void* data, int size, int count);
  // Copies size * count bytes to offset `at` without moving the position (patches length fields); the
  // byte count, 0 when the range does not lie inside the bytes written so far.
  int WriteAt(FilePos at, const void* data, int size, int count);
  // Room for n more bytes at the position, for a record the caller stores itself in one piece: the
  // buffer grows as Write grows it, the position and the data end move past the n bytes, and their
  // address is returned (valid until the next write). Null (nothing moved) when n is negative or the
  // stream cannot hold n more bytes.
  unsigned char* Append(int n) {
    if (unsigned char* at = Room(n)) return at;
    return AppendGrown(n);
  }
  // The n bytes at offset `at` of the bytes written so far, to be rewritten in place (length fields
  // filled in behind their records); null when they do not all lie inside the data.
  unsigned char* WrittenBytes(FilePos at, int n) {
    if (!buffer || n < 0 || at.Get() < 0 || at.Get() > length - n) return nullptr;
    return buffer + at.Get();
  }
  // Copies size * count bytes from the position and advances it; the byte count, or 0 (nothing copied)
  // when fewer bytes lie between the position and the end of the data.
  int Read(void* data, int size, int count);
  FilePos GetPos() const { return position; }
  // Moves the read position inside the data; false (position unchanged) outside it.
  bool SetPos(FilePos pos);
  // Empties the stream: position and data end 0; the buffer (its old bytes) and capacity stay.
  void Clear();
  // Cuts the data back to its first n bytes (the bytes cut are zeroed); a position beyond moves to n.
  void Truncate(FilePos n);
  // Frees the buffer; position 0; the capacity keeps its value.
  void Release();
  // Becomes a copy of other (its capacity, position and whole buffer); the file stays as it was.
  void Assign(const MemStream& other);
  // Exchanges buffers, capacities, alignments, positions and data ends with other; the files stay.
  void Swap(MemStream& other);
  // Buffers allocated from here on start at a multiple of `bytes` (a power of two; 0: no more than new
  // gives) and hold a multiple of it. A change of alignment gives up the buffer held (and its data).
  void SetAlignment(std::uint32_t bytes);
  // Writes bytes [0, position) to the file at its current position in one write of the base class, then
  // clears the stream. An empty stream writes nothing. False (stream unchanged) when the write fails.
  bool Flush(BinaryFile& file);
  // Reserves n bytes, clears the stream and reads n bytes from the file's current position; the bytes
  // read, which become the data the stream holds. The position stays 0.
  int Load(BinaryFile& file, std::uint32_t n);

  // n doubles one after the other (8 bytes each), in one piece.
  bool WriteDoubles(const double* v, int n);
  bool WriteVector3(const vector3& v);
  bool WriteTrans(const matrix& m);
  bool ReadVector3(vector3& v);
  bool ReadTrans(matrix& m);

  // Typed values (BinaryEncoding.h).
  bool WriteInt32(std::int32_t v);
  bool WriteInt16(std::int16_t v);
  bool WriteByte(std::uint8_t v);
  bool WriteDouble(double v);
  bool WriteFilePos(FilePos v);
  bool ReadInt32(std::int32_t& v);
  bool ReadInt16(std::int16_t& v);
  bool ReadByte(std::uint8_t& v);
  bool ReadDouble(double& v);
  bool ReadFilePos(FilePos& v);

  std::uint32_t GetCapacity() const { return capacity; }
  bool HasBuffer() const { return buffer != nullptr; }
  const unsigned char* GetData() const { return buffer; }
  // The end of the data: bytes written or loaded.
  std::int64_t GetLength() const { return length; }
  // Bytes between the position and the end of the data.
  std::int64_t Remaining() const { return length - position.Get(); }

  BinaryFile* GetFile() const { return file; }
  void SetFile(BinaryFile* f) { file = f; }

 private:
  // Where n more bytes go when the buffer has room for them (the position and data end move past
  // them); null when it has not.
  unsigned char* Room(int n) {
    if (!buffer || n < 0 || position.Get() + n > static_cast<std::int64_t>(capacity)) return nullptr;
    unsigned char* at = buffer + position.Get();
    position = position + n;
    if (position.Get() > length) length = position.Get();
    return at;
  }
  // Makes the buffer hold n more bytes at the position (at least doubling it).
  void Grow(std::int64_t n);
  unsigned char* AppendGrown(int n);

  unsigned char* Allocate(std::size_t n) const;
  void Free(unsigned char* b) const;

  unsigned char* buffer = nullptr;
  std::uint32_t capacity = kInitialCapacity;
  std::uint32_t alignment = 0;
  FilePos position;
  BinaryFile* file = nullptr;
  std::int64_t length = 0;
};
