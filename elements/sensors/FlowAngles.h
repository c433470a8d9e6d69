// Flow angles of a velocity v seen in axes with a forward direction e1 and a normal e3 of the reference
// plane (radians); w is v projected onto the plane normal to e3.
//
//   AngleOfAttack(v, e1, e3)   0 when |w| is zero within the geometric zero; otherwise the signed angle
//                              about e3 that turns w onto e1 (positive for a right-hand turn about e3).
//   SideslipAngle(v, e3)       the angle between v and the plane, positive on the side of +e3: with s the
//                              sign of e3·v, π/2 for s > 0 and −π/2 otherwise when |w| is zero within the
//                              geometric zero; else x = the angle between w and v (π − x when x > π/2),
//                              −x for s < 0 and x otherwise.
#pragma once

struct vector3;

double AngleOfAttack(const vector3& v, const vector3& e1, const vector3& e3);
double SideslipAngle(const vector3& v, const vector3& e3);
