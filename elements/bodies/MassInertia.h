// Mass-inertia objects (type code 125) and the mass-flow control (type code 131).
//
// A mass-inertia object attaches a mass with its centre and inertia tensor (a kvcore MIC) to the body
// that hosts it. Its record is expressed in the local system that positions the object (AddrSystem),
// the tensor about the centre in that system's axes, with the products of inertia negative
// (−∫xy dm). As a point, the object stands at its own mass centre.
//
// Kinds (sub-kind, keyword): 1 MICconst (constant record), 2 MICnode "massNode" (node, mass, tensor in
// the node's axes), 3 MICpoint "massPoint" (point, mass), 4 MICref (another mass object), 6 MICmirror
// "mirror" (mirror image of another mass object in a plane), 9 MICexpr (a record taken from another mass
// object or an expression), 14 MICvarX "varMIP_1" (a tank: mass at a node whose centre abscissa and
// moments follow functions of the current mass).
//
// Nominal and current mass: the variable-mass kinds (MICpoint, MICmirror, MICvarX) carry a current mass
// that the mass-flow controls set during a run (nominal + integral of the flows); Fixation and Reset set
// it back to the nominal mass. Their switching function is −(current mass): a mass that runs out stops
// the run with desk message (2400, 4).
//
// Desk messages name the object (full dotted name): (5500, 2) mass not in kg, (5500, 3) negative mass,
// (5500, 16) the mass depends on a mass-property result, (2400, 4) negative current mass; the tank's
// function checks (2400, 0..3), (5500, 1); the expression kind (2400, 8), (2000, 63); the control
// (2400, 5), (2400, 6), (2400, 7).
#pragma once

#include "kvcore/mechanics.h"
#include "kvcore/plane.h"
#include "model/InfoSource.h"
#include "model/IntegralTime.h"
#include "model/Transformer.h"
#include "model/geometry/Point.h"

class mvkNodeRef;
class mvkPointRef;
class ControlMIC;

class MICmvk : public mvkPoint, public InfoSource {
 public:
  // Builds the point with type code 125 and `positions` positions in all; adds the label (offsets 10,
  // −15) and the marker (the type's colour, style 0); status bit 0x20.
  MICmvk(int subKind, int positions);

  // ===== Added operations, in slot order =====
  // Current mass := nominal mass + dm. Program error "MICmvk.AddMass" for the kinds without a current mass.
  virtual void AddMass(double dm);
  // The record in the object's local system; withControls applies the active mass-flow controls first.
  virtual bool GetMIC(MIC& out, bool withControls) = 0;
  virtual double GetMass() = 0;
  virtual double GetCurrentMass() = 0;
  // Current mass += dm. Program error "MICmvk.ChangeCurrentMass" for the kinds without a current mass.
  virtual void ChangeCurrentMass(double dm);
  virtual bool IsMassVariable() { return false; }
  // Quantity 101 ("mass"): the current mass, for the variables the object owns.
  bool GetInfoValue(int code, double* out) override {
    *out = code == 101 ? GetCurrentMass() : 0.0;
    return code == 101;
  }

  // The centre of GetMIC(record, false).
  vector3 Vector3() override;
  int GetDependLevel(bool resolve) override { return resolve ? 1 : 0; }
  // Journal frame: the current mass (8-byte double).
  bool Write(MemStream& stream) override;
  // Reads the 8 bytes (kept by the variable-mass kinds, dropped by the others).
  bool Read(MemStream& stream) override;
  // Label and marker at the world position with the name and the colour (marker style 6).
  void UpdatePrimitives() override;

  // In the research state: for every active control among the users (in list order), AddMass(its
  // integral); the last active control decides.
  void ApplyMassControls();
  // A control (type 131) uses the object and (any, or it is active); otherwise false inside a body;
  // otherwise a mirror answers for its source.
  bool HasMassControls(bool any);

 protected:
  // Checks of the mass at position 1 (MICpoint, MICnode): (5500, 2), no value, (5500, 3), (5500, 16).
  bool VerifyMass(double* value);
  // Reports (group, number) with the object's full name.
  void Desk(int group, int number);
};

// The current mass and switching function of the variable-mass kinds.
class MICVariableMass : public MICmvk, public mvkTransformer {
 public:
  MICVariableMass(int subKind, int positions);
  double GetCurrentMass() override { return currentMass; }
  void ChangeCurrentMass(double dm) override { currentMass += dm; }
  bool IsMassVariable() override { return true; }
  bool Read(MemStream& stream) override;

  bool IsWorking() override { return HasMassControls(false); }
  bool GetValueTransformer(int i, double* out) override {
    *out = -currentMass;
    return true;
  }
  // Queues (2400, 4) with the object's full name; false.
  bool DoSwitch() override;

 protected:
  double currentMass = 0.0;
};

class MICconst : public MICmvk {
 public:
  MICconst() : MICmvk(1, 1) {}
  bool GetMIC(MIC& out, bool) override {
    out = record;
    return true;
  }
  double GetMass() override { return record.mass; }
  double GetCurrentMass() override { return GetMass(); }
  void SetRecord(const MIC& r) { record = r; }

 private:
  MIC record;
};

class MICnode : public MICmvk {
 public:
  MICnode() : MICmvk(2, 5) {}
  bool Build() override;
  bool Verify() override;
  bool GetMIC(MIC& out, bool withControls) override;
  double GetMass() override;
  double GetCurrentMass() override { return GetMass(); }
  mvkNodeRef* GetInternalNode() const { return node; }

 private:
  mvkNodeRef* node = nullptr;
};

class MICpoint : public MICVariableMass {
 public:
  MICpoint() : MICVariableMass(3, 4) {}
  void AddMass(double dm) override { currentMass = GetMass() + dm; }
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool GetMIC(MIC& out, bool withControls) override;
  double GetMass() override;

 private:
  mvkPointRef* point = nullptr;
};

class MICref : public MICmvk {
 public:
  MICref() : MICmvk(4, 3) {}
  bool GetMIC(MIC& out, bool withControls) override;
  double GetMass() override;
  double GetCurrentMass() override { return GetMass(); }

 private:
  MICmvk* Target();
};

class MICexpr : public MICmvk {
 public:
  MICexpr() : MICmvk(9, 1) {}
  bool Build() override { return Verify(); }
  bool Verify() override;
  bool GetMIC(MIC& out, bool) override {
    out = record;
    return true;
  }
  double GetMass() override { return record.mass; }
  double GetCurrentMass() override { return GetMass(); }

 private:
  MIC record;
};

class MICvarX : public MICVariableMass {
 public:
  MICvarX() : MICVariableMass(14, 7) {}
  // Nominal + dm, exactly 0 when the sum is zero within the zero tolerance.
  void AddMass(double dm) override;
  bool Build() override;
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool GetMIC(MIC& out, bool withControls) override;
  double GetMass() override;

 private:
  mvkNodeRef* node = nullptr;
};

class MICmirror : public MICVariableMass {
 public:
  MICmirror() : MICVariableMass(6, 4) {}
  void AddMass(double dm) override;
  bool Build() override { return Verify(); }
  bool Fixation() override;
  void Reset() override;
  bool GetMIC(MIC& out, bool withControls) override;
  double GetMass() override;
  bool IsMassVariable() override;
  MICmvk* Source();

 private:
  MIC cached;
};

// The mass-flow control "MIP_control_1": integrates the sum of its flows (kg/s) while active; the
// mass object at position 0 takes the integral as the mass added to its nominal mass.
class ControlMIC : public mvkPassport, public IntegralTime {
 public:
  ControlMIC();

  bool Fixation() override;
  // Integral := 0.
  void Reset() override;
  bool Verify() override;
  int GetDependLevel(bool) override { return 1; }
  int GetKindCode(int) override { return 12; }
  // Journal frame: int32 flags (bit 0: inactive), then the integral (double); 12 bytes.
  bool Write(MemStream& stream) override;
  // Switches the control to the state the flags give, then reads the integral.
  bool Read(MemStream& stream) override;

  // The sum of the flows' current values while active, else 0; an unreadable flow is reported
  // (2400, 7) and skipped.
  bool GetIntegrand(std::int16_t i, double* out) override;
  bool IsIntegrating() override { return active; }

  double GetIntegral() const { return GetStateValue(0); }
  // The control is switched on (its fixation reads the on/off flag, SetActive changes it).
  bool IsMassChangeOn() const { return active; }
  // Stores the state; a change attaches the control to the model (or detaches it) and announces the
  // object (broadcast 6036). Always true.
  bool SetActive(bool on);

 private:
  bool FlagSaysActive();
  bool active = false;
};

// The mirror image of a direction in a plane through the origin, normalised; program error
// "plane.mirrorV" for a zero result.
vector3 mirrorV(const plane& P, const vector3& v);
// The mirror image across P of the record m, whose system T carries into P's frame (world).
MIC MirrorMIC(const MIC& m, const plane& P, const trans& T);

namespace velto::model {

// The plane object (type 108) at a position as a kvcore plane in world axes; false when obj is no
// plane.
bool QueryPlane(mvkPassport* obj, plane& out);


}  // namespace velto::model
