// Visible objects (least form).
//
// mvkImage is the base of every model object that can appear in a 3-D view. This form holds only what
// the passport, hosting and change propagation touch: the family test, the "primitives are built" and
// "draws its workers" bytes, the hidden state and the request to rebuild the primitives. The full class
// (primitives, colours, display passes, picking) replaces it.
#pragma once

#include "kvcore/vector3.h"
#include "model/Passport.h"
#include "model/geometry/GeomPrimitives.h"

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
  // The object's colour (COLORREF): its colour parameter, else its host's colour, else the project's
  // default for its type code.
  virtual std::uint32_t GetColor();
  // Brings the primitives up to date with the object's current state (nothing in the base).
  virtual void UpdatePrimitives() {}
  // Where the object is shown (its label's anchor), in world axes; the origin in the base.
  virtual vector3 GetPosition() { return vector3(); }
  // Whether the 3-D views may drag the object, and the drag itself (the move tool's list of values);
  // the base is not movable.
  virtual bool IsMovable() { return false; }
  virtual bool Travel(saList<mvkPassport>& values) { return false; }

  PrimitiveList& GetPrimitives() { return primitives; }

  std::uint8_t primitivesBuilt = 0;
  std::uint8_t drawsWorkers = 0;
  std::int32_t hiddenCache = -1;  // -1 not yet computed, 0 visible, 1 hidden

 protected:
  PrimitiveList primitives;
};
