// Tire models: the computation of a tire's load, owned by the tire ("tire") and created by model number.
// The tire forwards every stage of its life to its model: the check (the model's answer is the tire's),
// the end of its build, the fixation before a run (the model's characteristics prepared), each evaluation
// (outputs reset, then the load computed), the clearing of the loads, the kept state of the solver, and
// the reset after a run. Model numbers: 0 model M1 (TireM1.h), 1 model M2 and 2 model M3 (TireM2.h).
#pragma once

#include "elements/roads/ContactGrid.h"
#include "kvcore/trans.h"

#include <vector>

class MvkTire;
class MvkTireT;
class MvkTireGeomT;
class TireT_M1;
class geomRoad;
class mvkPassport;

class Tire_M {
 public:
  explicit Tire_M(MvkTire* owner) : tire(owner) {}
  virtual ~Tire_M() = default;
  Tire_M(const Tire_M&) = delete;
  Tire_M& operator=(const Tire_M&) = delete;

  // The number the factory creates the model under; 3 for none.
  virtual int GetModelNumber() const { return 3; }
  virtual bool Build() = 0;
  virtual bool Verify() { return true; }
  // Before a run: the characteristics of the parameter set bound to this model and computed.
  virtual bool Fixation() { return CheckCharacteristics(); }
  virtual void Reset() {}
  // Whether the tire's point 0 is the roll node itself (one contact node per road part otherwise).
  virtual bool UsesRollNodeAsContactPoint() const = 0;
  // Before each evaluation: the tire's deflection output cleared.
  virtual void ResetOutputs();
  // One evaluation of the tire's load for the current state; the tire's answer.
  virtual bool Compute() = 0;
  // The tire cleared its loads.
  virtual void OnNoContact() {}
  virtual void KeepState() = 0;
  virtual void ClearKeptState() = 0;
  virtual void ClearState() = 0;

  MvkTireT* GetParams() const;
  TireT_M1* GetCharacteristics() const;
  MvkTireGeomT* GetTireGeom() const;
  // Binds the characteristic set to this model's number ((2600, 32) with the set's name when it is bound
  // to another model and not computed since its last change) and computes it ((2600, 15) with the tire's
  // name when it cannot be).
  bool CheckCharacteristics();
  // The wheel-road contact search for a wheel whose rim frame (origin the wheel centre, y the wheel axis)
  // is W: in the wheel's mid plane, from the centre straight toward each road piece, the nearest piece
  // whose surface lies within the outer radius. Fills found, the body carrying that piece, the surface
  // point, the piece's unit normal there and the unit rolling direction (axis × normal). False when the
  // search cannot be made (no geometry, a profile without its function).
  bool FindWheelContact(const trans& W, bool& found, mvkPassport*& object, vector3& point, vector3& normal,
                        vector3& heading);

  MvkTire* const tire;
  bool inContact = false;
  std::vector<geomRoad*> contacts;
  trans wheelFrame;
  trans contactFrame;
  double centreDistance = 0.0;
  double lateralShift = 0.0;
  ContactGrid grid;
};

// 0 model M1, 1 model M2, 2 model M3; any other number null. The caller owns the model.
Tire_M* CreateTireModel(int modelNumber, MvkTire* tire);
