#include "numerics/RMatrixBloc.h"

#include <vector>

#include "numerics/NumError.h"

// ---- lists of vectors ---------------------------------------------------------------------------------

void SetVectorCount(NVectorList& list, int n) {
  while (list.n < n) list.Append(new NVector);
  for (int i = n; i < list.n; ++i) delete list.v[i];
  if (list.n > n) list.n = n;
}

void V1_equate_V2(NVectorList& dst, const NVectorList& src) {
  if (dst.n != src.n) ReportError("V1_equate_V2: Не совпадают количества векторов."_kv);
  for (int i = 0; i < dst.n; ++i) {
    if (!dst.v[i] || !src.v[i]) ReportError("V1_equate_V2: Нулевой указатель на вектор."_kv);
    *dst.v[i] = *src.v[i];
  }
}

void V1_add_V2_x_C(NVectorList& dst, const NVectorList& src, double C) {
  if (dst.n != src.n) ReportError("V1_add_V2_x_C: Не совпадают количества векторов."_kv);
  for (int i = 0; i < dst.n; ++i) {
    if (!dst.v[i] || !src.v[i]) ReportError("V1_add_V2: Нулевой указатель на вектор."_kv);
    dst.v[i]->AddScaled(*src.v[i], C);
  }
}

// ---- block tree ---------------------------------------------------------------------------------------

RMatrixBloc::~RMatrixBloc() {
  for (int i = 0; i < capacity; ++i) delete blocs[i];
  delete[] blocs;
  delete[] offsets;
}

void RMatrixBloc::growBlocs(int d) {
  if (d <= 0) return;
  RMatrixBloc** nb = new RMatrixBloc*[capacity + d];
  int* no = new int[capacity + d];
  for (int i = 0; i < capacity; ++i) nb[i] = blocs[i], no[i] = offsets[i];
  for (int i = capacity; i < capacity + d; ++i) nb[i] = new RMatrixBloc, no[i] = 0;
  delete[] blocs;
  delete[] offsets;
  blocs = nb;
  offsets = no;
  capacity += d;
}

int RMatrixBloc::nMatrices() const {
  int n = 1;
  for (int i = 0; i < nBloc; ++i) n += blocs[i]->nMatrices();
  return n;
}

void RMatrixBloc::testBloc() const {
  std::vector<bool> covered(static_cast<size_t>(nM), false);
  for (int i = 0; i < nBloc; ++i) {
    blocs[i]->testBloc();
    const int o = offsets[i], e = o + blocs[i]->nM;
    if (o < 0 || o >= nM || e < 0 || e > nM)
      ReportError("RMatrixBloc::testBloc: строки дочернего блока выходят за корневой."_kv);
    if (i > 0 && o < offsets[i - 1])
      ReportError("RMatrixBloc::testBloc: непоследовательное расположение дочерних блоков."_kv);
    for (int r = o; r < e; ++r) {
      if (covered[r]) ReportError("RMatrixBloc::testBloc: перекрытие строк дочерних блоков."_kv);
      covered[r] = true;
    }
  }
}

void RMatrixBloc::LUplus() {
  if (flagLU) ReportError("RMatrixBloc::LUplus: повторное LU-разложение."_kv);
  testBloc();
  for (int i = 0; i < nBloc; ++i) {
    blocs[i]->LUplus();
    blocs[i]->combGA_beforLU(*this, offsets[i]);
  }
  RMatrix::LUplus();
}

void RMatrixBloc::combineB(NVector& B, int absOffset) const {
  for (int i = 0; i < nBloc; ++i) {
    blocs[i]->combineB(B, absOffset + offsets[i]);
    blocs[i]->combGB_beforRB(B, absOffset + offsets[i]);
  }
}

void RMatrixBloc::redBack(NVector& B, int offset, NVectorList& X, int& counter) const {
  if (counter >= X.n) ReportError("RMatrixBloc::redBack: вектор указателей на вектора неизвестных неполный"_kv);
  NVector& x = *X.v[counter];
  RMatrix::reduceBack(B, offset, x);
  if (nBloc > 0 && mask)
    for (int q = 0; q < nM; ++q)
      if (mask[q] >= 0) B.v[offset + q] -= maskAi_x_V(q, x);
  ++counter;
  for (int i = 0; i < nBloc; ++i) blocs[i]->redBack(B, offset + offsets[i], X, counter);
}

void RMatrixBloc::reduceBack(const NVector& B, NVectorList& X) const {
  if (!flagLU) ReportError("RMatrixBloc::reduceBack: LU-разложение еще не проведено."_kv);
  if (nMatrices() != X.n)
    ReportError("RMatrixBloc::reduceBack: общее число матриц в блоке не равно числу векторов неизвестных."_kv);
  NVector work(B);
  combineB(work, 0);
  int counter = 0;
  redBack(work, 0, X, counter);
}

void RMatrixBloc::addRowTerms(int i, int absOffset, const NVectorList& X, int& counter, double& sum) const {
  for (int c = 0; c < nBloc; ++c) {
    const RMatrixBloc& child = *blocs[c];
    const int o = absOffset + offsets[c];
    const int number = ++counter;
    if (i >= o && i < o + child.nM) sum += child.RMatrix::Ai_x_V(i - o, *X.v[number]);
    child.addRowTerms(i, o, X, counter, sum);
  }
}

double RMatrixBloc::Ai_x_V(int i, const NVectorList& X) const {
  if (flagLU) ReportError("RMatrixBloc::Ai_x_V: матрица прошла LU-разложение."_kv);
  if (i < 0 || i >= nM) ReportError("RMatrixBloc::Ai_x_V: некорректный индекс строки."_kv);
  if (nMatrices() != X.n)
    ReportError("RMatrixBloc::Ai_x_V: общее число матриц в блоке не равно числу векторов неизвестных."_kv);
  testBloc();
  double sum = RMatrix::Ai_x_V(i, *X.v[0]);
  int counter = 0;
  addRowTerms(i, 0, X, counter, sum);
  return sum;
}

RMatrixBloc& RMatrixBloc::operator=(const RMatrixBloc& other) {
  if (this == &other) return *this;
  clear();
  RMatrix::operator=(other);
  nBloc = other.nBloc;
  if (capacity < other.nBloc) growBlocs(other.nBloc - capacity);
  for (int i = 0; i < nBloc; ++i) {
    offsets[i] = other.offsets[i];
    *blocs[i] = *other.blocs[i];
  }
  return *this;
}

void RMatrixBloc::clear() {
  RMatrix::clear();
  for (int i = 0; i < nBloc; ++i) blocs[i]->clear();
  nBloc = 0;
}
