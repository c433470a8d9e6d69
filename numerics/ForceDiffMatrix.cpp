#include "numerics/ForceDiffMatrix.h"

#include <algorithm>
#include <memory>

#include "kvcore/trans.h"
#include "numerics/Matrix6.h"
#include "numerics/Matrix6H.h"

// ---- matrix6N_r ---------------------------------------------------------------------------------------

matrix6N_r::matrix6N_r(int rows_, int cols_) : rows(rows_), cols(cols_), count(rows_ * cols_) {
  matrices.setN(count, nullptr);
}

matrix6N_r::~matrix6N_r() { matrix6N_r::ClearMatrices(); }

void matrix6N_r::ClearMatrices() {
  for (int k = 0; k < matrices.n; ++k) {
    delete matrices.v[k];
    matrices.v[k] = nullptr;
  }
}

double matrix6N_r::MaxAbs() const {
  double m = 0.0;
  for (int k = 0; k < count; ++k)
    if (matrices.v[k]) m = std::max(m, matrices.v[k]->MaxAbs());
  return m;
}

// ---- BlockIndexMap ------------------------------------------------------------------------------------

BlockIndexMap::~BlockIndexMap() { ReleaseValues(); }

void BlockIndexMap::Register(long index, baseMatrix6_or_6H**& slot) { slot = &entries[index]; }

void BlockIndexMap::ReleaseValues() {
  for (auto& entry : entries) {
    delete entry.second;
    entry.second = nullptr;
  }
}

// ---- ForceDiffMatrix ----------------------------------------------------------------------------------

ForceDiffMatrix::ForceDiffMatrix(int rows_, int cols_) : matrix6N_r(rows_, cols_), routes(count) {
  products.setN(count, nullptr);
}

ForceDiffMatrix::~ForceDiffMatrix() { ForceDiffMatrix::ClearMatrices(); }

void ForceDiffMatrix::ClearMatrices() {
  matrix6N_r::ClearMatrices();
  for (int k = 0; k < products.n; ++k) {
    delete products.v[k];
    products.v[k] = nullptr;
  }
}

bool ForceDiffMatrix::Prepare(const std::vector<ForceDiffRoute>& records, const ForceDiffFrames& frames) {
  for (int k = 0; k < count; ++k) routes[k] = k < static_cast<int>(records.size()) ? records[k] : ForceDiffRoute();
  return SetPairs(frames);
}

void ForceDiffMatrix::AddPair(int cell, int kind, bool inBlock, BlockIndexMap& map, long index) {
  if (cell < 0 || cell >= count || kind < 0 || kind > 4) return;
  ForceDiffRoute& route = routes[cell];
  const int part = kind == 0 ? 0 : kind - 1;
  if (kind == 0)
    route.whole = true;
  else
    route.parts[part] = true;
  route.selector[part] = inBlock ? 1 : 0;
  map.Register(index, route.destination[part]);
}

bool ForceDiffMatrix::SetPairs(const ForceDiffFrames& frames) {
  frameList = frames;
  prepared = 1;
  for (int k = 0; k < count; ++k) {
    delete products.v[k];
    products.v[k] = nullptr;
    const baseMatrix6* M = matrices.v[k];
    if (!routes[k].Any() || !M) continue;
    const int i = k / cols, j = k % cols;
    Matrix6BlockKinds r = M->GetBlockTypes();
    if (!(i == 0 && j == 0 && frameList.keepFirstOrientation)) {
      for (int& kind : r.k) kind = i == j ? Get_TxAxIT_ResType(kind) : Get_T1xAxIT2_ResType(kind);
    }
    // Room for the move to the reference point.
    r.k[2] = Get_AddMatr_ResType(r.k[2], Get_tilVxM_ResType(r.k[0]));
    r.k[3] = Get_AddMatr_ResType(r.k[3], Get_tilVxM_ResType(r.k[1]));
    products.v[k] = CreateMatrix6Like(r);
  }
  return true;
}

namespace {

const matrix& Rotation(const ForceDiffFrames& f, int k) {
  static const matrix identity = matrix::Identity();
  return k < static_cast<int>(f.frames.size()) && f.frames[k] ? f.frames[k]->rotation : identity;
}

vector3 Origin(const ForceDiffFrames& f, int k) {
  return k < static_cast<int>(f.frames.size()) && f.frames[k] ? f.frames[k]->origin : vector3();
}

}  // namespace

bool AddIntoDestination(baseMatrix6_or_6H*& dest, const baseMatrix6_or_6H& addend) {
  if (!dest) {
    dest = addend.Clone();
    return dest != nullptr;
  }
  if (dest->Add(addend)) return true;
  std::unique_ptr<baseMatrix6_or_6H> copy(addend.Clone());
  if (!copy || !copy->Add(*dest)) return false;
  delete dest;
  dest = copy.release();
  return true;
}

bool ForceDiffMatrix::Distribute(ForceDiffRegistrar* element, bool first, bool second) {
  bool ok = true;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const int k = i * cols + j;
      baseMatrix6* P = products.v[k];
      const baseMatrix6* M = matrices.v[k];
      if (!P || !M) continue;
      P->SetZero();
      if (i == 0 && j == 0 && frameList.keepFirstOrientation)
        P->AssignValues(*M);
      else if (i == j)
        M->Congruent(Rotation(frameList, i), *P);
      else
        M->Congruent2(Rotation(frameList, i), Rotation(frameList, j), *P);
      const vector3 r = Origin(frameList, i);
      if (!r.IsNull(0.0)) P->ShiftRows(r);
      if (element) {
        element->RegisterRowProduct(i, *P);
        element->RegisterColumnProduct(j, *P);
      }
      const ForceDiffRoute& route = routes[k];
      if (route.whole) {
        if (route.destination[0]) ok = AddIntoDestination(*route.destination[0], *P) && ok;
        continue;
      }
      for (int part = 0; part < 4; ++part) {
        if (!route.parts[part] || !route.Included(part, first, second) || !route.destination[part]) continue;
        const baseMatrix6_or_6H* addend = nullptr;
        switch (part) {
          case ForceDiffRoute::Part6x6: addend = P->Get6x6(); break;
          case ForceDiffRoute::Part6xH: addend = P->Get6xH(); break;
          case ForceDiffRoute::PartHx6: addend = P->GetHx6(); break;
          default: addend = P->GetHxH(); break;
        }
        // A 6x6 product has no modal parts: there is nothing to add for them.
        if (addend) ok = AddIntoDestination(*route.destination[part], *addend) && ok;
      }
    }
  return ok;
}
