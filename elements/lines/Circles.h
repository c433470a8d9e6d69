// Circles, the arc through three points, the spiral and the compound line.
//
//   "circle" (203)        centre point, normal vector, radius; drawn with n + 1 points.
//   "circlePPP" (204)     the arc from P1 through P3 to P2 ("arc" = "circle": the whole circle).
//   "spiral" (205)        from A with radius r1 to B with radius r2 over "coils" turns (7 by default);
//                         drawn by tessellating the geometry library's helix, so the drawing and the
//                         curve used by sweeps and compound lines are one and the same.
//   "compoundLine" (206)  a chain of other lines, each copied into a working line of the same kind;
//                         a gap between consecutive lines is bridged by a straight piece.
#pragma once

#include "elements/lines/Line.h"

#include <vector>

class mvkPointConst;
class mvkVectorConst;
class mvkVectorPP;

class mvkCircle : public mvkLine {
 public:
  mvkCircle();
  bool Build() override;
  bool Verify() override;
  bool MakeGeometry() override;
  int GetPointCount(int n) override;
  int LineStylePosition() const override { return 3; }

  // ===== Added operation =====
  // Checks the parameters and sets radius, direction and angle.
  virtual bool Compute();

  double GetRadius() const { return radius; }
  const vector3& GetDirection() const { return direction; }
  double GetAngle() const { return angle; }

 protected:
  mvkCircle(int subKind, int count);
  // Makes the defining node once and puts it before the line in the project.
  void PlaceNode(mvkPassport* (*make)());

  double radius = 0.0;
  vector3 direction;
  double angle = 0.0;
};

class mvkCircle3Point : public mvkCircle {
 public:
  mvkCircle3Point();
  ~mvkCircle3Point() override;
  bool Build() override;
  bool Compute() override;
  bool MakeGeometry() override;
  // Points 0, 1 and 2 are P1, P2 and P3; further indices are points of the drawing.
  void GetPoint(std::int16_t i, vector3& out) override;
  void GetLastPoint(vector3& out) override { GetPoint(1, out); }
  int LineStylePosition() const override { return 4; }

  const vector3& GetCentre() const { return centre; }
  const vector3& GetNormal() const { return normal; }

 private:
  vector3 centre, normal;
  mvkPointConst* centrePoint = nullptr;
  mvkVectorConst* normalVector = nullptr;
  mvkVectorConst* startVector = nullptr;
};

class mvkSpiral : public mvkLine {
 public:
  mvkSpiral();
  ~mvkSpiral() override;
  bool Build() override;
  bool Verify() override;
  bool MakeGeometry() override;
  int GetPointCount(int n) override;
  bool CheckProfile(mvkPrimitivSection* profile, void* unused) override;
  int LineStylePosition() const override { return 5; }

 private:
  // The turns of the helix: the integer part of "coils", 7 without it.
  int Turns();
  mvkVectorPP* axis = nullptr;
};

class mvkMultiLine : public mvkLine {
 public:
  mvkMultiLine();
  ~mvkMultiLine() override;
  bool Build() override;
  bool Verify() override;
  void Reset() override;
  bool IsVariable() override;
  bool MakeGeometry() override;
  int GetPointCount(int n) override;
  void GetSegmentPointCounts(std::vector<int>& counts, int n) override;
  bool CheckProfile(mvkPrimitivSection* profile, void* unused) override;
  int LineStylePosition() const override { return 1; }

  const std::vector<mvkLine*>& GetWorkingLines() const { return working; }

 private:
  // The lines of the list at position 0, in order.
  std::vector<mvkLine*> Listed();
  void DeleteWorkingLine(mvkLine* line);
  std::vector<mvkLine*> working;
};
