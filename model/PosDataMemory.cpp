#include "model/PosDataMemory.h"

#include "desk/VeltoError.h"

#include <new>

namespace {
int g_arrays = 0;
}

mvkPassport** PosDataMemory::GetMemory(int n) {
  if (n <= 0) return nullptr;
  mvkPassport** a = new (std::nothrow) mvkPassport*[n]();
  if (!a) ReportError("PosDataMemory.GetMemory:no alloc memory");
  ++g_arrays;
  return a;
}

void PosDataMemory::FreeMemory(mvkPassport** a) {
  if (!a) return;
  delete[] a;
  --g_arrays;
}

int PosDataMemory::GetArrayCount() { return g_arrays; }
