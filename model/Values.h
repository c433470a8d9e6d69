// The value object: a number written into the model, kept in SI, with its dimension and the text it was
// written as. It is the usual value of a scalar parameter; given as a parameter of a known dimension it
// takes that dimension (the bare number having been written in the current unit system).
#pragma once

#include "model/Variables.h"

#include <cstddef>
#include <vector>

class mvkValue : public mvkScalar {
 public:
  // Type code 7, sub-kind 7, one parameter; anonymous, dimensionless.
  mvkValue();

  // After reading: the number as written becomes SI (times the units' factor). An infinite or NaN value
  // adds desk message (2000, 46) and fails; a value below the smallest normal double becomes 0.0.
  bool Build() override;
  // Takes newUnits when the value has no dimension yet (see the class comment); refuses a different
  // dimension, and any dimension for a value written with an explicit dimensionless unit text.
  bool ChangeUnits(const saUnits& newUnits) override;
  int GetDependLevel(bool) override { return 0; }
  bool calc_value(double* out) override {
    *out = value;
    return true;
  }
  // The trimmed text; without one, the number in the current units ("%19.11e") and the unit text.
  kvstring GetText() override;
  // A value always answers its number: no cache, no study value.
  bool GetCachedValue(double* out) override {
    *out = value;
    return true;
  }

  // The record below, in place of the passport record; the reader maps the object's number.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

  // Sets the number as written (before Build) and the text.
  void SetRawValue(double x) { value = x; }

  // The project-image record: int32 number, double value, text and NUL, the 40-byte units record.
  void AppendRecord(std::vector<unsigned char>& out);
  // Reads the record from data[0..size); *used receives the bytes taken. False when the data end early or
  // the units record is refused (see saUnits::FromRecord); the fields read so far are kept.
  bool ReadRecord(const unsigned char* data, std::size_t size, std::size_t* used);
};
