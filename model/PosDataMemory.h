// Arrays of object pointers for positional parameters (least form).
//
// Every model object keeps its positional parameters in a small array of object pointers. The arrays are
// handed out here and counted; when the count of arrays in use falls to 0 the store is released, and it
// is made again at the next request.
#pragma once

class mvkPassport;

class PosDataMemory {
 public:
  // An array of n null pointers (n > 0). A failing request raises the programming error
  // "PosDataMemory.GetMemory:no alloc memory".
  static mvkPassport** GetMemory(int n);
  // Returns an array; null does nothing.
  static void FreeMemory(mvkPassport** a);
  // Number of arrays handed out and not yet returned.
  static int GetArrayCount();
};
