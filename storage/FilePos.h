// FilePos: a 64-bit file position (also used for byte counts and lengths of files).
//
// A plain value type holding one signed 64-bit number. In files it takes 8 bytes, little-endian
// (low 32 bits first), which is also its memory image on the machines the program runs on.
#pragma once

#include <compare>
#include <cstdint>

struct FilePos {
  std::int64_t value = 0;

  constexpr FilePos() = default;
  constexpr explicit FilePos(std::int64_t v) : value(v) {}
  // From the two 32-bit halves, low half first.
  static constexpr FilePos FromHalves(std::uint32_t low, std::int32_t high) {
    return FilePos(static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                             low));
  }

  // A 32-bit number, sign-extended.
  static constexpr FilePos FromInt(std::int32_t n) { return FilePos(n); }

  constexpr std::int64_t Get() const { return value; }
  constexpr std::uint32_t Low() const { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)); }
  constexpr std::int32_t High() const { return static_cast<std::int32_t>(value >> 32); }

  void Assign(const FilePos& other) { value = other.value; }
  void Copy(const FilePos& other) { value = other.value; }

  constexpr FilePos operator+(const FilePos& o) const { return FilePos(Wrap(Raw() + o.Raw())); }
  constexpr FilePos operator+(std::int64_t n) const { return FilePos(Wrap(Raw() + static_cast<std::uint64_t>(n))); }
  constexpr FilePos operator-(const FilePos& o) const { return FilePos(Wrap(Raw() - o.Raw())); }
  constexpr FilePos operator-(std::int64_t n) const { return FilePos(Wrap(Raw() - static_cast<std::uint64_t>(n))); }

  constexpr bool operator==(const FilePos& o) const { return value == o.value; }
  constexpr bool operator==(std::int64_t n) const { return value == n; }
  constexpr auto operator<=>(const FilePos& o) const { return value <=> o.value; }
  constexpr auto operator<=>(std::int64_t n) const { return value <=> n; }

 private:
  // Arithmetic wraps like the two 32-bit halves with carry would, never overflowing a signed type.
  constexpr std::uint64_t Raw() const { return static_cast<std::uint64_t>(value); }
  static constexpr std::int64_t Wrap(std::uint64_t u) { return static_cast<std::int64_t>(u); }
};
