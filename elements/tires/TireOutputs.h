#pragma once
// The measured values both tire force elements share, and their output codes: slip angle (9), camber
// (6), longitudinal slip (13), the load's force (10–12) and moment (102–104) components, the contact
// height (52).

#include "kvcore/mechanics.h"

class mvkPassport;

struct TireOutputs {
  // Makes the owner's output variables of the ten shared outputs (delta, gamma, SxVW, Rx, Ry, Rz, Mx, My,
  // Mz, hz, with these codes and their units), in this order.
  static void AddSharedOutputs(mvkPassport* owner);

  double delta = 0.0, gamma = 0.0, SxVW = 0.0, hz = 0.0;
  bool deltaValid = false, gammaValid = false, SxVWValid = false, hzValid = false;
  strength load;
  double rollingRadius = 0.0;

  // Whether the value of output `code` is defined now (codes other than the four above always are).
  bool OutputDefined(int code) const {
    switch (code) {
      case 9: return deltaValid;
      case 6: return gammaValid;
      case 13: return SxVWValid;
      case 52: return hzValid;
      default: return true;
    }
  }
  // The value of output `code`; false for a code that is not one of these outputs (out is left alone).
  bool OutputValue(int code, double* out) const {
    switch (code) {
      case 9: *out = delta; return true;
      case 6: *out = gamma; return true;
      case 13: *out = SxVW; return true;
      case 10: *out = load.force.x; return true;
      case 11: *out = load.force.y; return true;
      case 12: *out = load.force.z; return true;
      case 102: *out = load.moment.x; return true;
      case 103: *out = load.moment.y; return true;
      case 104: *out = load.moment.z; return true;
      case 52: *out = hz; return true;
      default: return false;
    }
  }
};
