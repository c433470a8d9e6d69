// GravityBase: what the computational model asks of the project's gravity object: the gravitational
// acceleration (world axes, m/s²) at a point.
#pragma once

struct vector3;

class GravityBase {
 public:
  virtual ~GravityBase() = default;
  // g := the acceleration at `point` (world); returns g.
  virtual vector3& GetAcceleration(const vector3& point, vector3& g) = 0;
};
