// Vectors: model objects that stand for a unit direction, optionally attached to a point.
//
// mvkVector is the base of every vector kind. A vector answers its direction in its own local system
// (lVector3) and in world axes (gVector3), and the point its arrow starts from (GetOriginLocal,
// GetOriginWorld). CalcVector computes the stored direction from the definition. Fixation at the start
// of a research sets the cache flag of a vector that rides on a body (and of a constant one elsewhere)
// and stores its direction and origin in the host's frame; while the flag is set in the research state
// the stored values answer, without recomputing and without locks. Reset clears the flag.
//
// Positions: the definition parameters of the kind, then the attachment point (role 25), the colour
// (role 2) and the visibility flag (role 26). The picture: a label (offsets −20, −5) and an arrow.
//
// Kinds (type code 110, sub-kind):
//   2 "vector" x, y, z   3 (void) as "vector"   44/45/46 "vectorX"/"vectorY"/"vectorZ" node
//   40 "vectorPP" two points   42 "vectorVXV" two vectors   43 "rotate" vector, axis vector, angle
//   47 "vectorToPlane" vector, normal vector   12 "reverse" vector   48 "vectorN" node, x, y, z
//   41 "mirror" vector, plane
//   4 (reference) vector       1 (constant, made by other objects; its owner writes the direction)
// Checks: components in lengths (5500, 0), the angle of "rotate" (5500, 1); a zero result or a failing
// source (200, 0); an exception while verifying (200, 1).
#pragma once

#include "kvcore/vector3.h"
#include "model/ImageLeast.h"

class mvkVector : public mvkImage {
 public:
  // mvkImage(110, subKind, countLessOne, nameIndex, owner, flag); label and arrow.
  mvkVector(int subKind, int countLessOne, int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false);
  ~mvkVector() override;

  // ===== Added operations, in slot order =====
  // Computes the stored direction from the definition; false (with a desk message where the kind says)
  // when it cannot. True without computing in the research state with the cache flag set, and when a
  // definition parameter is missing.
  virtual bool CalcVector() = 0;
  virtual vector3 GetOriginLocal();
  virtual vector3 GetOriginWorld();

  // The direction in the local system / in world axes (see the class comment). A failing CalcVector
  // raises "mvkVector::lVector3 " / "mvkVector::gVector3".
  vector3 lVector3();
  vector3 gVector3();
  // The raw attachment parameter (a Ref answers its referenced vector's).
  mvkPassport* GetAttachParam();
  // Cache flag := some host up the chain is a body.
  void CheckOnBody();
  bool IsCached() const { return cached; }
  const vector3& GetStoredDirection() const { return direction; }
  // Owners of constant vectors write the direction themselves.
  void SetStoredDirection(const vector3& d) { direction = d; }

  bool IsDefined() override;
  bool Build() override { return Verify(); }
  bool Fixation() override;
  void Reset() override;
  // The key object of the attachment point in the editor; then CalcVector, an exception becoming
  // (200, 1).
  bool Verify() override;
  mvkPassport* MakeKeyObject(int key, bool create) override;
  bool IsVariable() override;
  void UpdatePrimitives() override;
  bool IsMovable() override;
  bool Travel(saList<mvkPassport>& values) override;
  vector3 GetPosition() override { return GetOriginWorld(); }

  // The catalogue's definition parameter count of the kind.
  int DefinitionCount() const;
  // The position of the attachment point (role 25); −1 when the kind has none.
  int AttachPosition() const;

 protected:
  // The stored direction is replaced by unit(c); a zero c gives (200, 0) and false.
  bool StoreUnit(const vector3& c);
  // True when one of the definition parameters is missing (CalcVector then computes nothing).
  bool DefinitionMissing();
  // The research state with the cache flag set.
  bool UsesCache();
  // The key object of role 25 made as a reference point to the first parameter (PP, X, Y, Z, vectorN).
  mvkPassport* MakeReferenceKeyPoint(bool create, int requiredType);

  vector3 direction;
  vector3 origin;
  bool cached = false;
};

// The vector stand-in of an object; null otherwise.
mvkVector* AsVector(mvkPassport* obj);

// By components ("vector", the void kind).
class mvkVectorComponents : public mvkVector {
 public:
  mvkVectorComponents(int subKind, int nameIndex, mvkPassport* owner, bool flag)
      : mvkVector(subKind, 5, nameIndex, owner, flag) {}
  bool CalcVector() override;
  bool Verify() override { return CalcVector(); }
};
class mvkVectorDef : public mvkVectorComponents {
 public:
  mvkVectorDef(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVectorComponents(2, nameIndex, owner, flag) {}
};
class mvkVectorVoid : public mvkVectorComponents {
 public:
  mvkVectorVoid(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVectorComponents(3, nameIndex, owner, flag) {}
};

// Column 1, 2 or 3 of a node's local matrix ("vectorX", "vectorY", "vectorZ").
class mvkVectorAxis : public mvkVector {
 public:
  mvkVectorAxis(int subKind, int column, int nameIndex, mvkPassport* owner, bool flag)
      : mvkVector(subKind, 3, nameIndex, owner, flag), column(column) {}
  bool CalcVector() override;
  mvkPassport* MakeKeyObject(int key, bool create) override;

 private:
  int column;
};
class mvkVectorX : public mvkVectorAxis {
 public:
  mvkVectorX(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVectorAxis(44, 0, nameIndex, owner, flag) {}
};
class mvkVectorY : public mvkVectorAxis {
 public:
  mvkVectorY(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVectorAxis(45, 1, nameIndex, owner, flag) {}
};
class mvkVectorZ : public mvkVectorAxis {
 public:
  mvkVectorZ(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVectorAxis(46, 2, nameIndex, owner, flag) {}
};

// From the first point to the second ("vectorPP").
class mvkVectorPP : public mvkVector {
 public:
  mvkVectorPP(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(40, 4, nameIndex, owner, flag) {}
  bool CalcVector() override;
  bool IsVariable() override { return !cached; }
  mvkPassport* MakeKeyObject(int key, bool create) override;
  vector3 GetOriginLocal() override;
  vector3 GetOriginWorld() override;
};

// The cross product of two vectors ("vectorVXV"); parallel vectors fall back to a × X, then a × Y.
class mvkVectorVXV : public mvkVector {
 public:
  mvkVectorVXV(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(42, 4, nameIndex, owner, flag) {}
  bool CalcVector() override;
};

// A vector turned about an axis vector by an angle ("rotate").
class mvkVectorROTV : public mvkVector {
 public:
  mvkVectorROTV(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(43, 5, nameIndex, owner, flag) {}
  bool CalcVector() override;
};

// A vector projected onto the plane normal to another ("vectorToPlane").
class mvkVectorToPlane : public mvkVector {
 public:
  mvkVectorToPlane(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(47, 4, nameIndex, owner, flag) {}
  bool CalcVector() override;
};

// The mirror image of a vector in a plane ("mirror"): v − 2 (n · v) n; its arrow starts at the mirror
// image of the source vector's attachment point.
class mvkVectorPLS : public mvkVector {
 public:
  mvkVectorPLS(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(41, 4, nameIndex, owner, flag) {}
  bool CalcVector() override;
  mvkPassport* MakeKeyObject(int key, bool create) override;
};

// The opposite of a vector ("reverse").
class mvkVectorReverse : public mvkVector {
 public:
  mvkVectorReverse() : mvkVector(12, 3) {}
  bool CalcVector() override;
};

// Components in a node's frame ("vectorN").
class mvkVectorNode : public mvkVector {
 public:
  mvkVectorNode(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(48, 6, nameIndex, owner, flag) {}
  bool CalcVector() override;
  mvkPassport* MakeKeyObject(int key, bool create) override;
  vector3 GetOriginLocal() override;
  vector3 GetOriginWorld() override;
};

// The referenced vector's direction, carried into this vector's system.
class mvkVectorRef : public mvkVector {
 public:
  mvkVectorRef(int nameIndex = -1, mvkPassport* owner = nullptr, bool flag = false)
      : mvkVector(4, 1, nameIndex, owner, flag) {}
  bool CalcVector() override;
  bool Verify() override { return CalcVector(); }
  bool Fixation() override;
  vector3 GetOriginLocal() override;
  vector3 GetOriginWorld() override;

 private:
  vector3 ownOrigin;
};

// A direction its owner writes (SetStoredDirection); attached at the point of position 0; not drawn.
class mvkVectorConst : public mvkVector {
 public:
  mvkVectorConst();
  bool CalcVector() override { return true; }
  bool Verify() override { return true; }
  vector3 GetOriginLocal() override;
  vector3 GetOriginWorld() override;
};
