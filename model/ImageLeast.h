// Visible objects (least form).
//
// mvkImage is the base of every model object that can appear in a 3-D view. This form holds only what
// the passport, hosting and change propagation touch: the family test, the "primitives are built" and
// "draws its workers" bytes, the hidden state and the request to rebuild the primitives. The full class
// (primitives, colours, display passes, picking) replaces it.
#pragma once

#include "model/Passport.h"

#include <cstdint>

class mvkImage : public mvkPassport {
 public:
  // The passport gets one position more than the class asks for: the last one holds the visibility flag.
  mvkImage(int typeCode, int subKind, int parameterCount, int nameIndex, mvkPassport* owner, bool flag);

  bool IsKindOf(int family) override;
  int GetDependLevel(bool resolve) override;
  mvkImage* GetImage() override;

  virtual bool IsHidden();
  virtual void SetVisible(bool show);
  // Marks the primitives stale: the next display pass rebuilds them.
  virtual void RebuildPrimitives();

  std::uint8_t primitivesBuilt = 0;
  std::uint8_t drawsWorkers = 0;
  std::int32_t hiddenCache = -1;  // -1 not yet computed, 0 visible, 1 hidden
};
