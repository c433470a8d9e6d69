// A block of the implicit solver's matrices: the atoms that belong to it have an index there (set on
// each atom with CAtom::SetBlock), and the force elements' derivative products are summed into the
// block's two index maps, one for the derivatives by the positions and one for those by the
// velocities, at the index row + column × stride of the pair of atoms (row: the atom the force acts
// on, column: the atom whose coordinates vary).
#pragma once

#include "numerics/ForceDiffMatrix.h"

class SolverBlock {
 public:
  SolverBlock() = default;
  SolverBlock(const SolverBlock&) = delete;
  SolverBlock& operator=(const SolverBlock&) = delete;

  BlockIndexMap& PositionMap() { return position_; }
  BlockIndexMap& VelocityMap() { return velocity_; }
  // The index of the pair (row, column) and back; the stride is above any member's index, so that an
  // entry keeps its meaning however the members change (the entries are never removed).
  static constexpr long kStride = 1L << 24;
  static long PairIndex(int row, int column) { return row + static_cast<long>(column) * kStride; }
  static int Row(long index) { return static_cast<int>(index % kStride); }
  static int Column(long index) { return static_cast<int>(index / kStride); }

 private:
  BlockIndexMap position_;
  BlockIndexMap velocity_;
};
