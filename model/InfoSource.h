// InfoSource: the interface of an object whose internal quantities are watched through measured variables
// it owns (ObjectInfo, in elements/sensors). Each owner kind answers its quantities by code, so that the
// variable needs no knowledge of the kinds.
//
// The queried quantity: while an ObjectInfo asks its owner whether it is defined, the program-wide queried
// quantity holds the variable's quantity code (0 otherwise), so that an owner's IsDefined can answer per
// quantity.
#pragma once

class InfoSource {
 public:
  virtual ~InfoSource() = default;
  // The value of quantity `code` now; false when it has none.
  virtual bool GetInfoValue(int code, double* out) = 0;
};

int GetQueriedQuantity();
void SetQueriedQuantity(int code);
