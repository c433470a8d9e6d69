// Force derivative matrices.
//
// A force element acting between several bodies gives the implicit integrators the derivatives of its
// forces and moments with respect to the positions (or velocities) of the bodies it attaches to: for
// every pair (attachment i, attachment j) a 6x6 matrix in its own frames. matrix6N_r is that grid of
// per-pair matrices (entry (i, j) at index i·cols + j, owned). ForceDiffMatrix adds what the
// distribution into the integrator's system needs: for each entry a route (which parts of the product
// go where), and the product matrix in the bodies' frames,
//     P = diag(Tᵢ, Tᵢ)·M·diag(Tⱼ, Tⱼ)ᵀ, then moved to the reference point: A21 += r̃ᵢ·A11, A22 += r̃ᵢ·A12,
// with Tᵢ and rᵢ the rotation and the origin of attachment i's frame. The force element creates two of
// them, one for position and one for velocity derivatives.
#pragma once

#include <map>
#include <vector>

#include "numerics/NVector.h"

class baseMatrix6;
class baseMatrix6_or_6H;
struct trans;

class matrix6N_r {
 public:
  matrix6N_r(int rows, int cols);
  virtual ~matrix6N_r();
  matrix6N_r(const matrix6N_r&) = delete;
  matrix6N_r& operator=(const matrix6N_r&) = delete;

  // Deletes every entry.
  virtual void ClearMatrices();
  // The largest MaxAbs of the entries present; 0 without entries.
  virtual double MaxAbs() const;

  // The pointer slot of an entry (the force element stores the matrices it creates there).
  baseMatrix6*& Entry(int index) { return matrices(index); }
  baseMatrix6* Entry(int index) const { return matrices(index); }
  baseMatrix6*& Entry(int i, int j) { return matrices(i * cols + j); }
  int Rows() const { return rows; }
  int Cols() const { return cols; }
  int Count() const { return count; }

 protected:
  NVectorT<baseMatrix6*> matrices;
  int rows = 0;
  int cols = 0;
  int count = 0;
};

// How entry (i, j) is added into the system. The parts are the 6x6, 6xH, Hx6 and HxH parts of the
// product; a part is included in a distribution (first, second) when its selector is set and first is
// true, or its selector is clear and second is true. With the whole flag the product goes, whole, into
// the first destination.
struct ForceDiffRoute {
  enum { Part6x6 = 0, Part6xH = 1, PartHx6 = 2, PartHxH = 3 };

  bool whole = false;
  bool parts[4] = {false, false, false, false};
  // The destination matrix pointers in the system; a destination may be replaced by a wider form.
  baseMatrix6_or_6H** destination[4] = {nullptr, nullptr, nullptr, nullptr};
  unsigned char selector[4] = {0, 0, 0, 0};

  bool Any() const { return whole || parts[0] || parts[1] || parts[2] || parts[3]; }
  bool Included(int part, bool first, bool second) const { return selector[part] ? first : second; }
};

// The attachment frames (origin and rotation in the body), one per attachment, and the flag that
// leaves the orientation of entry (0, 0) unchanged. Columns beyond the frames (extra computational
// objects of the element) are taken in the identity frame.
struct ForceDiffFrames {
  std::vector<const trans*> frames;
  bool keepFirstOrientation = false;
};

// What receives the products: the computational objects of the attachments, each through its own
// registration of the product of its row and of its column.
class ForceDiffRegistrar {
 public:
  virtual ~ForceDiffRegistrar() = default;
  virtual void RegisterRowProduct(int attachment, baseMatrix6& product) = 0;
  virtual void RegisterColumnProduct(int attachment, baseMatrix6& product) = 0;
};

// The ordered index map of a solver block: one matrix pointer per (row, column) index of the block's
// members, where the force elements' products are summed. Register finds or inserts the entry of an
// index and makes the slot refer to its pointer (the entries never move while the map lives). The map
// owns the matrices.
class BlockIndexMap {
 public:
  BlockIndexMap() = default;
  ~BlockIndexMap();
  BlockIndexMap(const BlockIndexMap&) = delete;
  BlockIndexMap& operator=(const BlockIndexMap&) = delete;

  void Register(long index, baseMatrix6_or_6H**& slot);
  // Deletes every entry's matrix and leaves the entry null (the entries and the slots referring to
  // them stay): after the next sums only the entries written hold a matrix.
  void ReleaseValues();
  const std::map<long, baseMatrix6_or_6H*>& Entries() const { return entries; }

 private:
  std::map<long, baseMatrix6_or_6H*> entries;
};

class ForceDiffMatrix : public matrix6N_r {
 public:
  ForceDiffMatrix(int rows, int cols);
  ~ForceDiffMatrix() override;

  // Deletes the entries and the product matrices.
  void ClearMatrices() override;

  // Takes the routes (one per entry; missing ones route nothing) and the frames, and creates the
  // product matrix of every routed entry with room for the frame change and the row shift.
  bool Prepare(const std::vector<ForceDiffRoute>& records, const ForceDiffFrames& frames);
  // Records the pair of a solver block at a cell (its route). Kind 0: both atoms in one block only,
  // the product goes whole; kinds 1-4: (first, first), (first, second), (second, first) and (second,
  // second) blocks of the two atoms, the 6x6, 6xH, Hx6 and HxH parts. inBlock: the row's block is the
  // one being assembled (the part's selector). The route's destination is registered in the map at the
  // index.
  void AddPair(int cell, int kind, bool inBlock, BlockIndexMap& map, long index);
  // With the pairs recorded, takes the frames and creates the products (as Prepare with the routes
  // given so far).
  bool SetPairs(const ForceDiffFrames& frames);
  const ForceDiffRoute& Route(int cell) const { return routes[cell]; }
  // Recomputes every product from its entry, hands it to the registrar (may be null) and adds it
  // into the system by its route. False when a destination could hold neither the sum nor the
  // product (it is then left as it was).
  bool Distribute(ForceDiffRegistrar* element, bool first, bool second);

  bool IsPrepared() const { return prepared != 0; }
  // The product matrix of an entry (null for an entry that is not distributed).
  baseMatrix6* Product(int index) const { return products(index); }

 private:
  int prepared = 0;
  std::vector<ForceDiffRoute> routes;
  NVectorT<baseMatrix6*> products;
  ForceDiffFrames frameList;
};

// dest += addend: a null destination becomes a copy of the addend; a destination that cannot hold the
// sum is replaced by a copy of the addend holding the sum. False when neither form holds it.
bool AddIntoDestination(baseMatrix6_or_6H*& dest, const baseMatrix6_or_6H& addend);
