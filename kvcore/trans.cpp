// Placements, their rates and the products between them.
#include "kvcore/trans.h"

vector3 detrans::AngularVelocity(const matrix& R) const { return omega_MxtM(rotation, R); }

trans AxA(const trans& A, const trans& B) { return trans(A.rotation * B.rotation, TransPoint(A, B.origin)); }

trans iAxA(const trans& A, const trans& B) { return trans(iAxA(A.rotation, B.rotation), VxT(B.origin, A)); }

trans AxiA(const trans& A, const trans& B) {
  // A·B⁻¹ = [R_A R_Bᵀ, o_A − R_A R_Bᵀ o_B].
  const matrix R = AxiA(A.rotation, B.rotation);
  return trans(R, A.origin - R * B.origin);
}

trans inverse(const trans& T) { return trans(transpose(T.rotation), -VxM(T.origin, T.rotation)); }

detrans AxA(const trans& A, const detrans& B) { return detrans(A.rotation * B.rotation, A.rotation * B.origin); }

detrans AxA(const detrans& A, const trans& B) {
  return detrans(A.rotation * B.rotation, A.rotation * B.origin + A.origin);
}

detrans AxA(const detrans& A, const detrans& B) { return detrans(A.rotation * B.rotation, A.rotation * B.origin); }

detrans iAxA(const trans& A, const detrans& B) {
  return detrans(iAxA(A.rotation, B.rotation), VxM(B.origin, A.rotation));
}

detrans AxiA(const detrans& A, const trans& B) {
  // Ȧ·B⁻¹ = [Ṙ_A R_Bᵀ, ȯ_A − Ṙ_A R_Bᵀ o_B].
  const matrix R = AxiA(A.rotation, B.rotation);
  return detrans(R, A.origin - R * B.origin);
}

detrans inverse_B1(const trans& T, const detrans& V) {
  // T⁻¹ = [Rᵀ, −Rᵀo]  ⇒  d/dt = [Ṙᵀ, −Ṙᵀo − Rᵀȯ].
  return detrans(transpose(V.rotation), -(VxM(T.origin, V.rotation) + VxM(V.origin, T.rotation)));
}

detrans inverse_B2(const trans& T, const detrans& V, const detrans& A) {
  // d²/dt² [Rᵀ, −Rᵀo] = [R̈ᵀ, −R̈ᵀo − 2Ṙᵀȯ − Rᵀö].
  return detrans(transpose(A.rotation),
                 -(VxM(T.origin, A.rotation) + 2.0 * VxM(V.origin, V.rotation) + VxM(A.origin, T.rotation)));
}

vector3 omega_MxtM(const matrix& dR, const matrix& R) {
  const matrix W = AxiA(dR, R);  // Ṙ·Rᵀ = ω̃
  return {0.5 * (W.a[2][1] - W.a[1][2]), 0.5 * (W.a[0][2] - W.a[2][0]), 0.5 * (W.a[1][0] - W.a[0][1])};
}

detrans B1byLVW(const matrix& R, const vector3& v, const vector3& w) { return detrans(tilByV(w) * R, v); }

detrans B2byLWAE(const matrix& R, const vector3& w, const vector3& a, const vector3& e) {
  const matrix W = tilByV(w);
  return detrans((tilByV(e) + W * W) * R, a);
}
