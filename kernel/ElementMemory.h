// ElementMemory: the places of the data that a sweep over many elements reads (Record and the asks of
// a record or of a run-time range are made in Constraint.cpp, beside the element's layout).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class KVCBase;

// Where elements keep what a sweep over them reads, recorded once, so that a sweep over many elements
// can ask the memory for it a few elements ahead: each element's record, per-row values, nodes and row
// arrays lie apart, where the hardware's own look-ahead does not follow them. The record is a hint: an
// element that moved its arrays since it was taken only makes the memory be asked in vain.
class ElementMemory {
 public:
  // What a sweep reads: the passes (record, row flags, errors, acceleration terms, nodes, world and
  // reference rows), the reactions (record, reactions, row diagonals) or the forces
  // (record, errors, nodes); Sweep: the forces and the passes in one sweep, less the rows (made into
  // arrays lent for the sweep); Records: what an element's journal record reads (record, row flags,
  // reactions, nodes, world rows: the nodes' reactions are made from the rows when written).
  enum Kind { Passes, Reactions, Forces, Sweep, Records };
  // Sweeps over fewer elements keep their data in the caches: they ask for nothing.
  static constexpr std::size_t kFrom = 256;
  // How far ahead a sweep asks.
  static constexpr std::size_t kAhead = 4;

  // Takes the elements' places (none for fewer than kFrom elements).
  void Record(const std::vector<KVCBase*>& elements, Kind kind);
  void Clear() {
    ranges_.clear();
    start_.clear();
  }
  bool Empty() const { return start_.empty(); }
  // Asks for element k's memory (nothing beyond the last element or with no record).
  void Ask(std::size_t k) const;
  // Asks for the bytes [p, p + bytes).
  static void Ask(const void* p, std::size_t bytes);
  // The same for a size known when compiled: one request a line, without a loop (for sweeps whose
  // requests are a good part of their work).
  template <std::size_t bytes>
  [[gnu::always_inline]] static void Ask(const void* p) {
    AskLines(static_cast<const char*>(p), std::make_index_sequence<(bytes + 63) / 64>());
    __builtin_prefetch(static_cast<const char*>(p) + bytes - 1);
  }

 private:
  template <std::size_t... line>
  [[gnu::always_inline]] static void AskLines(const char* from, std::index_sequence<line...>) {
    (__builtin_prefetch(from + 64 * line), ...);
  }
  // Per element its ranges at ranges_[start_[k] .. start_[k + 1]), each as whole cache lines: the
  // first line's address with the count of lines less one in its low six bits (at most 64 lines a
  // range). The ranges an element gives are sorted and merged where they share or touch a line or lie
  // a single line apart (that line is asked for too: a range costs a sweep more than a line), so that a
  // line is asked for once and the record read by a sweep stays small.
  std::vector<std::size_t> ranges_;
  std::vector<unsigned> start_;
};
