// The binary encoding shared by every writer and reader of the binary files.
//
// Every value is the little-endian image of the value, without padding, alignment or type tags: int32
// (4 bytes), int16 (2), byte and bool (1; 0 or 1 for a bool), double (IEEE 754 binary64, 8), FilePos
// (signed 64-bit, low half first, 8). A string is its code-page 1251 bytes followed by one NUL, with no
// length in front unless a record says so. A vector3 is three doubles x, y, z; a rotation matrix nine
// doubles row by row; a transform its origin and then its rotation.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velto::files {

// The low `bytes` bytes of v (at most 8). On a little-endian machine they are the first bytes of v as it
// lies in memory: one store (or load) where the byte count is known at compile time.
inline void EncodeLE(std::uint64_t v, unsigned char* out, int bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    if (bytes >= 0 && bytes <= 8) {
      std::memcpy(out, &v, static_cast<std::size_t>(bytes));
      return;
    }
  }
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint64_t DecodeLE(const unsigned char* in, int bytes) {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (bytes >= 0 && bytes <= 8) {
      std::memcpy(&v, in, static_cast<std::size_t>(bytes));
      return v;
    }
  }
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return v;
}
inline std::uint64_t DoubleBits(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
inline double BitsDouble(std::uint64_t u) {
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// n doubles one after the other (8 bytes each): on a little-endian machine one copy, a few stores where
// n is known at compile time.
inline void EncodeDoubles(const double* v, int n, unsigned char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n > 0) std::memcpy(out, v, 8 * static_cast<std::size_t>(n));
  } else {
    for (int i = 0; i < n; ++i) EncodeLE(DoubleBits(v[i]), out + 8 * i, 8);
  }
}

// Codes of an object reference in a project file: a sequence of int32 codes with payloads.
enum ReferenceCode : std::int32_t {
  kRefNone = 0,      // no object
  kRefNumber = 1,    // int32 number: the object of that number in the project's numbering
  kRefReferent = 2,  // a reference to the object, then one to its referent (each code 1 or 3)
  kRefName = 3,      // NUL-terminated full name, dotted with "."
};

// Bits of the project file's flags word (int32 at offset 7, behind the 7-byte tag).
enum ProjectFileFlags : std::int32_t {
  kFilePacked = 0x1,   // every object numbered; named system objects referenced by name
  kFileJournal = 0x2,  // the image lies at the start of a journal
};

// The object table's end mark.
constexpr std::int32_t kObjectTableEnd = 140;
// In an object table, before the record of an object owned by an object of the assembly rather than by
// the assembly itself (an object declared in a block of a string or a body): the code, then a reference
// to the owner, which adopts the next object and holds its name.
constexpr std::int32_t kObjectTableOwner = 141;

}  // namespace velto::files
