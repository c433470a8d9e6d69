#include "numerics/RMatrix.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "numerics/NVector.h"
#include "numerics/NumError.h"

namespace {

// A masked row whose detached chain is empty.
constexpr int kEmptyChain = INT_MAX;

int* NewInts(int n) { return n > 0 ? new int[n] : nullptr; }

}  // namespace

// ---- storage ------------------------------------------------------------------------------------------

RMatrix::RMatrix(int nM_, int nmM_, int nnmM_) {
  Init();
  if (nM_ < 0) ReportError("RMatrix::RMatrix: nM < 0");
  if (nmM_ < nM_) ReportError("RMatrix::RMatrix: nmM < nM");
  if (nnmM_ < 0) ReportError("RMatrix::RMatrix: nnmM < 0");
  if (nmM_ > 0) {
    heads = new int[nmM_];
    for (int i = 0; i < nmM_; ++i) heads[i] = -1;
  }
  nmM = nmM_;
  nM = nM_;
  if (nnmM_ > 0) pool = new RMatrixElem[nnmM_];
  nnmM = nnmM_;
}

RMatrix::RMatrix(const RMatrix& o) {
  Init();
  *this = o;
}

void RMatrix::Init() {
  regular = 0;
  M = nM = nmM = nnM = nnmM = nCol = rangLU = 0;
  pool = nullptr;
  heads = rowPerm = colPerm = mask = nullptr;
  flagLU = false;
  epsElem = 1e-12;
}

RMatrix::~RMatrix() {
  delete[] pool;
  delete[] heads;
  delete[] rowPerm;
  delete[] colPerm;
  delete[] mask;
}

void RMatrix::clear() {
  regular = 0;
  M = nM = nnM = nCol = rangLU = 0;
  flagLU = false;
  delete[] rowPerm;
  delete[] colPerm;
  delete[] mask;
  rowPerm = colPerm = mask = nullptr;
}

void RMatrix::addMemElem(int d) {
  if (d < 1) ReportError("RMatrix::addMemElem: d < 1");
  const long long want = static_cast<long long>(nnmM) + d;
  RMatrixElem* fresh = nullptr;
  try {
    if (want > INT_MAX) throw std::bad_alloc();
    fresh = new RMatrixElem[static_cast<size_t>(want)];
  } catch (const std::bad_alloc&) {
    ShowLastSystemError();
    ReportError(kvstring("RMatrix::addMemElem: no memory, required memory=") +
                kvstring(std::to_string(want * static_cast<long long>(sizeof(RMatrixElem))).c_str()));
  }
  for (int k = 0; k < nnM; ++k) fresh[k] = pool[k];
  delete[] pool;
  pool = fresh;
  nnmM = static_cast<int>(want);
}

void RMatrix::addMemString(int d) {
  if (d < 1) ReportError("RMatrix::addMemString: d < 1.");
  int* fresh = new int[nmM + d];
  for (int i = 0; i < nM; ++i) fresh[i] = heads[i];
  for (int i = nM; i < nmM + d; ++i) fresh[i] = -1;
  delete[] heads;
  heads = fresh;
  nmM += d;
}

void RMatrix::growElem() {
  if (nnmM == 0)
    addMemElem(1);
  else if (nnmM < 15000)
    addMemElem(nnmM);
  else
    addMemElem(nnmM / 10);
}

void RMatrix::reserveRows(int rows) {
  if (rows > nmM) addMemString(rows - nmM);
}

void RMatrix::reserveElems(int elems) {
  if (elems > nnmM) addMemElem(elems - nnmM);
}

int RMatrix::newElem(int column, double value) {
  if (nnM == nnmM) growElem();
  RMatrixElem& e = pool[nnM];
  e.value = value;
  e.column = column;
  e.next = -1;
  return nnM++;
}

RMatrix& RMatrix::operator=(const RMatrix& o) {
  if (this == &o) return *this;
  clear();
  reserveRows(o.nM);
  reserveElems(o.nnM);
  regular = o.regular;
  M = o.M;
  nM = o.nM;
  nnM = o.nnM;
  nCol = o.nCol;
  flagLU = o.flagLU;
  rangLU = o.rangLU;
  epsElem = o.epsElem;
  for (int k = 0; k < nnM; ++k) pool[k] = o.pool[k];
  for (int i = 0; i < nM; ++i) heads[i] = o.heads[i];
  if (o.flagLU) {
    rowPerm = NewInts(nM);
    colPerm = NewInts(nCol);
    for (int i = 0; i < nM; ++i) rowPerm[i] = o.rowPerm[i];
    for (int j = 0; j < nCol; ++j) colPerm[j] = o.colPerm[j];
  }
  if (o.mask) {
    mask = NewInts(nM);
    for (int i = 0; i < nM; ++i) mask[i] = o.mask[i];
  }
  return *this;
}

// ---- assembly -----------------------------------------------------------------------------------------

void RMatrix::crtElem(int i, int j) {
  if (flagLU) ReportError("RMatrix::crtElem: вызов при разложенной матрице"_kv);
  if (i < 0 || i >= nM) ReportError("RMatrix::crtElem: Некорректное значение  i"_kv);
  if (j < 0) ReportError("RMatrix::crtElem: Некорректное значение  j"_kv);
  int prev = -1;
  for (int e = heads[i]; e >= 0 && pool[e].column <= j; e = pool[e].next) {
    if (pool[e].column == j) ReportError("RMatrix::crtElem: Элемент уже существует"_kv);
    prev = e;
  }
  const int n = newElem(j, 0.0);
  if (prev < 0) {
    pool[n].next = heads[i];
    heads[i] = n;
  } else {
    pool[n].next = pool[prev].next;
    pool[prev].next = n;
  }
  regular = 0;
  M = 0;
}

void RMatrix::crtRegular(int N, int M_) {
  if (flagLU) ReportError("RMatrix::crtRegular: вызов при разложенной матрице"_kv);
  if (N <= 0 || M_ <= 0) ReportError("RMatrix::crtRegular: Некорректное значение  N,M"_kv);
  if (nnM != 0) ReportError("RMatrix::crtRegular: матрица не пустая"_kv);
  reserveRows(N);
  reserveElems(N * M_);
  regular = 1;
  M = M_;
  nM = N;
  nnM = N * M_;
  for (int i = 0; i < N; ++i) {
    heads[i] = i * M_;
    for (int j = 0; j < M_; ++j) {
      RMatrixElem& e = pool[i * M_ + j];
      e.value = 0.0;
      e.column = j;
      e.next = j + 1 < M_ ? i * M_ + j + 1 : -1;
    }
  }
}

double* RMatrix::operator()(int k) {
  if (flagLU) ReportError("RMatrix::operator (): вызов при разложенной матрице"_kv);
  if (k < 0 || k >= nnM) ReportError("RMatrix::operator (): Некорректное значение  i"_kv);
  return &pool[k].value;
}

RMatrix& RMatrix::operator<<(int n) {
  if (flagLU) ReportError("RMatrix::operator << : вызов при разложенной матрице"_kv);
  if (n <= 0) return *this;
  if (nM + n > nmM) addMemString(nM + n - nmM);
  for (int i = nM; i < nM + n; ++i) heads[i] = -1;
  nM += n;
  regular = 0;
  M = 0;
  return *this;
}

RMatrix& RMatrix::operator<<(const RMatrix& mtr) {
  if (flagLU) ReportError("RMatrix::operator <<: вызов при разложенной текущей матрице"_kv);
  if (mtr.flagLU) ReportError("RMatrix::operator <<: вызов при разложенной матрице mtr"_kv);
  const bool stayRegular = (nM == 0 && nnM == 0 && mtr.regular) || (regular && mtr.regular && M == mtr.M);
  const int regularM = mtr.M;
  reserveRows(nM + mtr.nM);
  reserveElems(nnM + mtr.nnM);
  const int base = nnM;
  for (int k = 0; k < mtr.nnM; ++k) {
    pool[base + k] = mtr.pool[k];
    if (pool[base + k].next >= 0) pool[base + k].next += base;
  }
  for (int i = 0; i < mtr.nM; ++i) heads[nM + i] = mtr.heads[i] >= 0 ? mtr.heads[i] + base : -1;
  nM += mtr.nM;
  nnM += mtr.nnM;
  if (stayRegular) {
    regular = 1;
    M = regularM;
  } else {
    regular = 0;
    M = 0;
  }
  return *this;
}

double RMatrix::elementIJ(int i, int j, short& flag) const {
  if (i < 0 || i >= nM) ReportError("RMatrix::elementIJ: некорректное значение i"_kv);
  if (j < 0) ReportError("RMatrix::elementIJ: некорректное значение j"_kv);
  for (int e = heads[i]; e >= 0 && pool[e].column <= j; e = pool[e].next)
    if (pool[e].column == j) {
      flag = 1;
      return pool[e].value;
    }
  flag = 0;
  return 0.0;
}

double RMatrix::elementIJ(int i, int j) const {
  short flag;
  return elementIJ(i, j, flag);
}

void RMatrix::mult(double x) {
  if (flagLU) ReportError("RMatrix::mult: вызов при разложенной матрице"_kv);
  for (int k = 0; k < nnM; ++k) pool[k].value *= x;
}

double RMatrix::Ai_x_V(int i, const NVector& V) const {
  if (flagLU) ReportError("RMatrix::Ai_x_V: вызов при разложенной матрице."_kv);
  if (V.n < nColumns()) ReportError("RMatrix::Ai_x_V: не соответствуют размеры матрицы и вектора."_kv);
  if (i < 0 || i >= nM) ReportError("RMatrix::Ai_x_V: некорректный индекс i."_kv);
  double s = 0.0;
  for (int e = heads[i]; e >= 0; e = pool[e].next) s += pool[e].value * V.v[pool[e].column];
  return s;
}

void RMatrix::add_I_A_to_J(int i, double a, int j) {
  if (flagLU) ReportError("RMatrix::add_I_A_to_J: вызов при разложенной матрице."_kv);
  if (i < 0 || i >= nM || j < 0 || j >= nM || i == j)
    ReportError("RMatrix::add_I_A_to_J: некорректные индексы i, j."_kv);
  if (regular) {
    for (int m = 0; m < M; ++m) pool[j * M + m].value += a * pool[i * M + m].value;
    return;
  }
  int s = heads[i];
  if (s < 0) return;
  int cur;  // the element of row j after which the search goes on
  if (heads[j] < 0 || pool[heads[j]].column > pool[s].column) {
    const int n = newElem(pool[s].column, a * pool[s].value);
    pool[n].next = heads[j];
    heads[j] = n;
    cur = n;
    s = pool[s].next;
  } else {
    cur = heads[j];
  }
  for (; s >= 0; s = pool[s].next) {
    const int col = pool[s].column;
    while (pool[cur].next >= 0 && pool[pool[cur].next].column <= col) cur = pool[cur].next;
    if (pool[cur].column == col) {
      pool[cur].value += a * pool[s].value;
    } else {
      const int n = newElem(col, a * pool[s].value);
      pool[n].next = pool[cur].next;
      pool[cur].next = n;
      cur = n;
    }
  }
}

void RMatrix::deleteElem(double eps) {
  if (flagLU) ReportError("RMatrix::deleteElem: вызов при разложенной матрице"_kv);
  if (eps < 0) ReportError("RMatrix::deleteElem: eps < 0");
  for (int i = 0; i < nM; ++i) {
    int prev = -1;
    for (int e = heads[i]; e >= 0;) {
      const int next = pool[e].next;
      if (std::fabs(pool[e].value) < eps) {
        if (prev < 0)
          heads[i] = next;
        else
          pool[prev].next = next;
      } else {
        prev = e;
      }
      e = next;
    }
  }
  regular = 0;
  M = 0;
}

int RMatrix::nColumns() const {
  int n = 0;
  for (int i = 0; i < nM; ++i)
    for (int e = heads[i]; e >= 0; e = pool[e].next)
      if (pool[e].column + 1 > n) n = pool[e].column + 1;
  return n;
}

// ---- decomposition ------------------------------------------------------------------------------------

void RMatrix::LUplus() {
  if (flagLU) ReportError("RMatrix::LUplus: повторное разложение матрицы"_kv);
  nCol = nColumns();
  delete[] rowPerm;
  delete[] colPerm;
  rowPerm = NewInts(nM);
  colPerm = NewInts(nCol);
  for (int i = 0; i < nM; ++i) rowPerm[i] = i;
  for (int j = 0; j < nCol; ++j) colPerm[j] = j;
  // The tolerance scales with the matrix: elements and pivots below epsElem times its largest magnitude
  // count as zero, whatever the units of the entries.
  double magnitude = 0.0;
  for (int i = 0; i < nM; ++i)
    for (int e = heads[i]; e >= 0; e = pool[e].next) magnitude = std::max(magnitude, std::fabs(pool[e].value));
  const double eps = magnitude > 0.0 && std::isfinite(magnitude) ? epsElem * magnitude : epsElem;
  if (regular) {
    luRegular(eps);
  } else {
    deleteElem(eps);
    luGeneral(eps);
  }
  flagLU = true;
}

// Exchanges columns jc1 < jc2 in every row. For the rows at positions firstActive and later the working
// head (the first element with column jc1 or more) is found again. anchors (by position, optional) name
// an element of each row that precedes every element of column jc1 or more (-1: the row's head), so
// that the walk skips the multipliers.
void RMatrix::change_c1_c2(int jc1, int jc2, int* workHeads, const int* posOfRow, int firstActive,
                           const int* anchors) {
  if (jc1 < 0 || jc1 >= jc2 || jc2 >= nCol) ReportError("RMatrix::change_c1_c2: некорректные jc1, jc2"_kv);
  const int t = colPerm[jc1];
  colPerm[jc1] = colPerm[jc2];
  colPerm[jc2] = t;
  for (int row = 0; row < nM; ++row) {
    // Find the elements of columns jc1 and jc2 with their predecessors.
    int p1 = -1, e1 = -1, p2 = -1, e2 = -1;
    const int anchor = anchors && posOfRow ? anchors[posOfRow[row]] : -1;
    int prev = anchor;
    for (int e = anchor >= 0 ? pool[anchor].next : heads[row]; e >= 0 && pool[e].column <= jc2; e = pool[e].next) {
      if (pool[e].column == jc1) {
        p1 = prev;
        e1 = e;
      } else if (pool[e].column == jc2) {
        p2 = prev;
        e2 = e;
      }
      prev = e;
    }
    if (e1 < 0 && e2 < 0) continue;
    if (e1 >= 0 && e2 >= 0) {
      // Both present: exchange their places in the chain (and their columns).
      if (pool[e1].next == e2) {
        // adjacent: p1 -> e1 -> e2 -> x  becomes  p1 -> e2 -> e1 -> x
        const int x = pool[e2].next;
        if (p1 < 0) heads[row] = e2; else pool[p1].next = e2;
        pool[e2].next = e1;
        pool[e1].next = x;
      } else {
        const int n1 = pool[e1].next, n2 = pool[e2].next;
        if (p1 < 0) heads[row] = e2; else pool[p1].next = e2;
        pool[e2].next = n1;
        pool[p2].next = e1;
        pool[e1].next = n2;
      }
      pool[e1].column = jc2;
      pool[e2].column = jc1;
    } else if (e1 >= 0) {
      // Only jc1: it takes jc2 and moves forward to its sorted place.
      const int after = pool[e1].next;
      if (after >= 0 && pool[after].column < jc2) {
        if (p1 < 0) heads[row] = after; else pool[p1].next = after;
        int c = after;
        while (pool[c].next >= 0 && pool[pool[c].next].column < jc2) c = pool[c].next;
        pool[e1].next = pool[c].next;
        pool[c].next = e1;
      }
      pool[e1].column = jc2;
    } else {
      // Only jc2: it takes jc1 and moves back to its sorted place.
      if (p2 >= 0 && pool[p2].column > jc1) {
        pool[p2].next = pool[e2].next;
        int before = anchor;
        int c = anchor >= 0 ? pool[anchor].next : heads[row];
        while (c >= 0 && pool[c].column < jc1) {
          before = c;
          c = pool[c].next;
        }
        if (before < 0) {
          pool[e2].next = heads[row];
          heads[row] = e2;
        } else {
          pool[e2].next = pool[before].next;
          pool[before].next = e2;
        }
      }
      pool[e2].column = jc1;
    }
    if (workHeads) {
      const int pos = posOfRow[row];
      if (pos >= firstActive) {
        int e = anchor >= 0 ? pool[anchor].next : heads[row];
        while (e >= 0 && pool[e].column < jc1) e = pool[e].next;
        workHeads[pos] = e;
      }
    }
  }
}

void RMatrix::luGeneral(double eps) {
  const double big = 1e4 * eps;
  rangLU = 0;
  if (nM == 0) return;
  std::vector<int> wh(nM), posOf(nM), maxElem(nM), anchor(nM, -1);
  std::vector<double> rowMax(nM);
  for (int r = 0; r < nM; ++r) {
    wh[r] = heads[r];
    posOf[r] = r;
    double best = 0.0;
    int bestE = -1;
    for (int e = heads[r]; e >= 0; e = pool[e].next)
      if (bestE < 0 || std::fabs(pool[e].value) > best) {
        best = std::fabs(pool[e].value);
        bestE = e;
      }
    rowMax[r] = best;
    maxElem[r] = bestE;
  }
  bool stopped = false;
  for (int k = 0; k < nM - 1; ++k) {
    int bestPos = k;
    for (int r = k + 1; r < nM; ++r)
      if (rowMax[r] > rowMax[bestPos]) bestPos = r;
    const double rowBest = rowMax[bestPos];
    if (eps > rowBest) {
      stopped = true;
      break;
    }
    int candPos = -1;
    double colBest = 0.0;
    for (int r = k; r < nM; ++r) {
      const int h = wh[r];
      if (h >= 0 && pool[h].column == k && std::fabs(pool[h].value) > colBest) {
        colBest = std::fabs(pool[h].value);
        candPos = r;
      }
    }
    int p, pivot;
    if (candPos >= 0 && colBest > big &&
        (colBest > 0.5 * rowBest || (colBest > 0.1 * rowBest && colBest > 0.5 * rowMax[candPos]))) {
      p = candPos;
      pivot = wh[p];
    } else {
      p = bestPos;
      pivot = maxElem[p];
      if (pool[pivot].column != k) change_c1_c2(k, pool[pivot].column, wh.data(), posOf.data(), k, anchor.data());
    }
    // The pivot row takes position k; the row at k moves to p.
    if (p != k) {
      std::swap(wh[k], wh[p]);
      std::swap(rowMax[k], rowMax[p]);
      std::swap(maxElem[k], maxElem[p]);
      std::swap(anchor[k], anchor[p]);
      std::swap(rowPerm[k], rowPerm[p]);
      posOf[rowPerm[k]] = k;
      posOf[rowPerm[p]] = p;
    }
    anchor[k] = pivot;
    const double inv = 1.0 / pool[pivot].value;
    const int rest = pool[pivot].next;
    for (int r = k + 1; r < nM; ++r) {
      const int h = wh[r];
      if (h < 0 || pool[h].column != k) continue;
      pool[h].value *= inv;
      const double l = pool[h].value;
      int cur = h;
      for (int u = rest; u >= 0; u = pool[u].next) {
        const int col = pool[u].column;
        while (pool[cur].next >= 0 && pool[pool[cur].next].column < col) cur = pool[cur].next;
        const int nx = pool[cur].next;
        if (nx >= 0 && pool[nx].column == col) {
          pool[nx].value -= l * pool[u].value;
          cur = nx;
        } else {
          const double v = -(l * pool[u].value);
          const int n = newElem(col, v);  // the pool may move: only indices are held
          pool[n].next = pool[cur].next;
          pool[cur].next = n;
          cur = n;
        }
      }
      double best = 0.0;
      int bestE = -1;
      for (int e = pool[h].next; e >= 0; e = pool[e].next)
        if (bestE < 0 || std::fabs(pool[e].value) > best) {
          best = std::fabs(pool[e].value);
          bestE = e;
        }
      rowMax[r] = best;
      maxElem[r] = bestE;
      wh[r] = pool[h].next;
      anchor[r] = h;
    }
    ++rangLU;
  }
  if (!stopped) {
    const int last = nM - 1;
    const int h = wh[last];
    if (h >= 0) {
      int bestE = h;
      for (int e = pool[h].next; e >= 0; e = pool[e].next)
        if (std::fabs(pool[e].value) > std::fabs(pool[bestE].value)) bestE = e;
      if (!(eps > std::fabs(pool[bestE].value))) {
        if (pool[bestE].column != rangLU) change_c1_c2(rangLU, pool[bestE].column, wh.data(), posOf.data(), last, anchor.data());
        ++rangLU;
      }
    }
  }
}

void RMatrix::luRegular(double eps) {
  const double big = 1e4 * eps;
  rangLU = 0;
  const int steps = nM < nCol ? nM : nCol;
  auto at = [&](int pos, int col) -> double& { return pool[rowPerm[pos] * M + col].value; };
  for (int k = 0; k < steps; ++k) {
    double offBest = 0.0, colBest = 0.0;
    int offPos = -1, offCol = -1, colPos = -1;
    for (int r = k; r < nM; ++r) {
      for (int c = k + 1; c < nCol; ++c) {
        const double a = std::fabs(at(r, c));
        if (offPos < 0 || a > offBest) {
          offBest = a;
          offPos = r;
          offCol = c;
        }
      }
      const double a = std::fabs(at(r, k));
      if (colPos < 0 || a > colBest) {
        colBest = a;
        colPos = r;
      }
    }
    if (eps > offBest && eps > colBest) break;
    int p;
    if ((colBest > big && colBest > 0.2 * offBest) || offBest == 0.0) {
      p = colPos;
    } else {
      p = offPos;
      std::swap(colPerm[k], colPerm[offCol]);
      for (int row = 0; row < nM; ++row) std::swap(pool[row * M + k].value, pool[row * M + offCol].value);
    }
    std::swap(rowPerm[k], rowPerm[p]);
    const double inv = 1.0 / at(k, k);
    for (int r = k + 1; r < nM; ++r) {
      double& lr = at(r, k);
      lr *= inv;
      const double l = lr;
      for (int c = k + 1; c < nCol; ++c) at(r, c) -= l * at(k, c);
    }
    ++rangLU;
  }
}

int RMatrix::RangLU() const {
  if (!flagLU) ReportError("RMatrix::RangLU: обращение к функции при !flagLU."_kv);
  return rangLU;
}

int RMatrix::chiefString(int iStep) const {
  if (!flagLU) ReportError("RMatrix::chiefString: обращение к функции при !flagLU"_kv);
  if (iStep < 0 || iStep >= nM) ReportError("RMatrix::chiefString: некорректный индекс iStep"_kv);
  return rowPerm[iStep];
}

NVector& RMatrix::reduceBack(const NVector& B, int i0B, NVector& X) const {
  if (!flagLU) ReportError("RMatrix::reduceBack: обращение к функции при !flagLU."_kv);
  if (nM > 0 && (i0B < 0 || i0B >= B.n)) ReportError("RMatrix::reduceBack: Некорректный i0B."_kv);
  if (B.n - i0B < nM)
    ReportError("RMatrix::reduceBack: Правая часть с индексом не соответствует размеру матрицы."_kv);
  const int r = rangLU;
  std::vector<double> y(static_cast<size_t>(r));
  for (int k = 0; k < r; ++k) y[k] = B.v[i0B + rowPerm[k]];
  for (int k = 1; k < r; ++k) {
    double s = y[k];
    for (int e = heads[rowPerm[k]]; e >= 0 && pool[e].column < k; e = pool[e].next) s -= pool[e].value * y[pool[e].column];
    y[k] = s;
  }
  for (int k = r - 1; k >= 0; --k) {
    int e = heads[rowPerm[k]];
    while (e >= 0 && pool[e].column < k) e = pool[e].next;
    const double piv = pool[e].value;
    double s = y[k];
    for (e = pool[e].next; e >= 0 && pool[e].column < r; e = pool[e].next) s -= pool[e].value * y[pool[e].column];
    y[k] = s / piv;
  }
  X.setN(nCol, 0.0);
  for (int k = 0; k < r; ++k) X.v[colPerm[k]] = y[k];
  return X;
}

bool RMatrix::isStringMask(int iString) const {
  if (!flagLU) ReportError("RMatrix::isStringMask: LU-разложение еще не проведено."_kv);
  if (iString < 0 || iString >= nM) ReportError("RMatrix::isStringMask: некорректный индекс iString"_kv);
  return mask && mask[iString] >= 0;
}

// ---- block combinations -------------------------------------------------------------------------------

void RMatrix::maskRow(int row) {
  if (!mask) {
    mask = NewInts(nM);
    for (int i = 0; i < nM; ++i) mask[i] = -1;
  }
  if (mask[row] >= 0) return;
  mask[row] = heads[row] >= 0 ? heads[row] : kEmptyChain;
  heads[row] = -1;
}

void RMatrix::combGA_beforLU(RMatrix& GA, int i0) const {
  if (!flagLU) ReportError("RMatrix::combGA_beforLU: текущая матрица еще не разложена."_kv);
  if (GA.flagLU) ReportError("RMatrix::combGA_beforLU: матрица GA уже разложена."_kv);
  if (i0 < 0 || i0 >= GA.nM || i0 + nM > GA.nM) ReportError("RMatrix::combGA_beforLU: некорректный индекс i0."_kv);
  if (!GA.mask) {
    GA.mask = NewInts(GA.nM);
    for (int i = 0; i < GA.nM; ++i) GA.mask[i] = -1;
  }
  for (int k = rangLU; k < nM; ++k) {
    const int row = rowPerm[k];
    for (int e = heads[row]; e >= 0 && pool[e].column < rangLU; e = pool[e].next)
      GA.add_I_A_to_J(i0 + rowPerm[pool[e].column], -pool[e].value, i0 + row);
  }
  for (int q = 0; q < nM; ++q)
    if (mask && mask[q] >= 0) GA.maskRow(i0 + q);
  for (int k = 0; k < rangLU; ++k) GA.maskRow(i0 + rowPerm[k]);
}

void RMatrix::combGB_beforRB(NVector& B, int i0) const {
  if (!flagLU) ReportError("RMatrix::combGB_beforRB: текущая матрица еще не разложена."_kv);
  if (i0 < 0 || i0 >= B.n || i0 + nM > B.n) ReportError("RMatrix::combGB_beforRB: некорректный индекс i0."_kv);
  for (int k = rangLU; k < nM; ++k) {
    const int row = rowPerm[k];
    for (int e = heads[row]; e >= 0 && pool[e].column < rangLU; e = pool[e].next)
      B.v[i0 + row] -= B.v[i0 + rowPerm[pool[e].column]] * pool[e].value;
  }
}

double RMatrix::maskAi_x_V(int i, const NVector& V) const {
  if (!mask) ReportError("RMatrix::maskAi_x_V: вызов при отсутствии маскирования."_kv);
  int cols = 0;
  for (int q = 0; q < nM; ++q) {
    const int start = heads[q] >= 0 ? heads[q] : (mask[q] >= 0 && mask[q] != kEmptyChain ? mask[q] : -1);
    for (int e = start; e >= 0; e = pool[e].next)
      if (pool[e].column + 1 > cols) cols = pool[e].column + 1;
  }
  if (V.n < cols) ReportError("RMatrix::maskAi_x_V: не соответствуют размеры матрицы и вектора."_kv);
  if (i < 0 || i >= nM) ReportError("RMatrix::maskAi_x_V: некорректный индекс i."_kv);
  if (mask[i] < 0 || mask[i] == kEmptyChain) return 0.0;
  double s = 0.0;
  for (int e = mask[i]; e >= 0; e = pool[e].next) s += pool[e].value * V.v[pool[e].column];
  return s;
}

// ---- dump ---------------------------------------------------------------------------------------------

bool RMatrix::print(const char* fileName) const {
  FILE* f = std::fopen(fileName ? fileName : "rmatrix.txt", "w");
  if (!f) return false;
  const int cols = flagLU ? nCol : nColumns();
  auto rowOf = [&](int k) { return flagLU ? rowPerm[k] : k; };
  auto colOf = [&](int j) { return flagLU ? colPerm[j] : j; };
  auto colLabel = [&](int j) {
    char idx[64], out[80];
    std::snprintf(idx, sizeof idx, "%3.0f/%3.0f", double(j), double(colOf(j)));
    std::snprintf(out, sizeof out, "%14s  ", idx);
    std::fputs(out, f);
  };
  auto rowLabel = [&](int k) {
    char idx[64], out[80];
    std::snprintf(idx, sizeof idx, "%3.0f/%3.0f", double(k), double(rowOf(k)));
    std::snprintf(out, sizeof out, "%-12s", idx);
    std::fputs(out, f);
  };
  auto value = [&](int k, int j) {
    std::fprintf(f, "%14.6e  ", elementIJ(rowOf(k), j));
  };
  const int pages = cols / 5, rest = cols % 5;
  for (int p = 0; p < pages; ++p) {
    std::fputs(p == 0 ? "\n" : "\f\n", f);
    std::fputs("            ", f);
    for (int j = 5 * p; j < 5 * p + 5; ++j) colLabel(j);
    for (int k = 0; k < nM; ++k) {
      std::fputs("\n", f);
      rowLabel(k);
      for (int j = 5 * p; j < 5 * p + 5; ++j) value(k, j);
    }
  }
  if (pages >= 2)
    std::fputs("\f\n", f);
  else if (pages == 1)
    std::fputs("\n", f);
  std::fputs("            ", f);
  if (rest > 0) {
    for (int j = 5 * pages; j < cols; ++j) colLabel(j);
    std::fputs("\n", f);
    for (int k = 0; k < nM; ++k) {
      rowLabel(k);
      for (int j = 5 * pages; j < cols; ++j) value(k, j);
      std::fputs("\n", f);
    }
  } else {
    std::fputs("\n", f);
    for (int k = 0; k < nM; ++k) std::fputs("\n", f);
  }
  return std::fclose(f) == 0;
}
