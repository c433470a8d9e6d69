// The general sparse matrix of doubles with a rank-revealing LU decomposition.
//
// Rows are chains of elements sorted by column, taken from one growable pool. Elements are numbered
// 0, 1, 2, ... in the order they are created, and a caller writes a value through the address that
// operator()(number) gives. The matrix is assembled (elements created, rows combined), decomposed once
// by LUplus, which also finds the rank, and then solved any number of times by reduceBack. A
// numerically singular matrix simply ends with a smaller rank: reduceBack then sets the free unknowns to
// 0 and judging the dependent rows is the caller's job.
//
// Links between elements are pool indices (-1 ends a chain), so growing the pool never invalidates a
// link; an address from operator() stays valid until the pool grows again.
//
// Every violated precondition is a program error (ReportError with the class and operation in the text).
#pragma once

class NVector;

struct RMatrixElem {
  double value = 0.0;
  int column = 0;
  int next = -1;  // pool index of the next element of the row, -1 at the row's end
};

class RMatrix {
 public:
  short regular = 0;  // 1 while the matrix is the regular N x M block made by crtRegular
  int M = 0;          // row length of the regular layout
  int nM = 0;         // rows
  int nmM = 0;        // capacity of the row-head table
  int nnM = 0;        // pool elements in use
  int nnmM = 0;       // capacity of the pool
  RMatrixElem* pool = nullptr;
  int* heads = nullptr;  // pool index of each row's first element, -1 for an empty row
  int nCol = 0;          // columns, fixed by LUplus
  int* rowPerm = nullptr;
  int* colPerm = nullptr;
  bool flagLU = false;
  int rangLU = 0;
  double epsElem = 1e-12;  // relative tolerance: LUplus scales it by the largest magnitude of the matrix
  int* mask = nullptr;  // -1 row present, else the pool index of the row's detached chain

  RMatrix(int nM, int nmM, int nnmM);
  RMatrix() { Init(); }
  RMatrix(const RMatrix& o);
  virtual ~RMatrix();
  RMatrix& operator=(const RMatrix& o);

  void Init();
  void clear();

  void crtElem(int i, int j);
  void crtRegular(int N, int M);
  double* operator()(int k);
  RMatrix& operator<<(int n);
  RMatrix& operator<<(const RMatrix& mtr);
  double elementIJ(int i, int j, short& flag) const;
  double elementIJ(int i, int j) const;
  void mult(double x);
  double Ai_x_V(int i, const NVector& V) const;
  void add_I_A_to_J(int i, double a, int j);
  void deleteElem(double eps);
  int nColumns() const;

  void LUplus();
  int RangLU() const;
  int chiefString(int iStep) const;
  NVector& reduceBack(const NVector& B, int i0B, NVector& X) const;
  bool isStringMask(int iString) const;
  // Writes the dense expansion in decomposition order; a null name means "rmatrix.txt". False when the
  // file cannot be written.
  bool print(const char* fileName) const;

  // Combinations of the block tree: eliminate this (decomposed) child's dependent rows from its parent
  // GA and mask the child's rows in GA; apply the same combinations to a right-hand side.
  void combGA_beforLU(RMatrix& GA, int i0) const;
  void combGB_beforRB(NVector& B, int i0) const;
  double maskAi_x_V(int i, const NVector& V) const;

 protected:
  void growElem();
  void addMemElem(int d);
  void addMemString(int d);
  int newElem(int column, double value);  // takes the next pool slot (growing when full)
  void reserveRows(int rows);
  void reserveElems(int elems);
  void change_c1_c2(int jc1, int jc2, int* workHeads, const int* posOfRow, int firstActive, const int* anchors);
  // eps: the scaled tolerance (epsElem times the largest magnitude of the matrix).
  void luGeneral(double eps);
  void luRegular(double eps);
  void maskRow(int row);
};
