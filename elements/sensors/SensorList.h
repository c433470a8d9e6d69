// Measured variables owned by objects (ObjectInfo) and the constant children that keep gauge values
// (SensorList).
//
// ObjectInfo(owner, quantity, units, name[, flag]): a variable (type 115) that becomes the owner's system
// child and worker under `name` (a duplicate name is the program error "ObjectInfo:дублирование имени"
// + name + " для объекта " + the owner's full name); its value is the owner's quantity, answered by the
// owner's InfoSource interface; IsDefined asks the owner's IsDefined with the queried quantity set to
// its code, then resets it to 0. An owner without the interface gives no value.
//
// SensorList (gauge children of an owner in an assembly):
//   NameChildSensor(owner, sensor)   the child's name: the sensor's full dotted name with the dots as "_";
//                                    the program error "SensorList.NameChildSensor:parent not assembly"
//                                    when the owner's container is not an assembly;
//   MakeChildSensors(owner, list)    one constant child (mvkSensorConst, a system object with the
//                                    sensor's units, value 0) per listed sensor, inserted into the project
//                                    just after the owner; children of sub-kind 1 that no entry names are
//                                    removed, unless one has users (desk 5500/19 with its name, false and
//                                    nothing changed); an indirect entry gives desk 1700/4 with the owner's
//                                    name and false;
//   StoreValues(owner, list)         each listed sensor's current value into its child; false when one
//                                    has no value or no child.
#pragma once

#include "kvcore/kvstring.h"
#include "model/Units.h"
#include "model/Variables.h"

class InfoSource;

class ObjectInfo : public mvkBaseVariable {
 public:
  ObjectInfo(mvkPassport* owner, int quantity, saUnits units, const kvstring& name, unsigned char flag = 0);
  bool calc_value(double* out) override;
  bool calc_dValue(double* out) override;
  bool calc_ddValue(double* out) override { return calc_dValue(out); }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool resolve) override;
  bool IsConstant() override { return false; }
  bool IsDefined() override;
  int GetQuantity() const { return quantity_; }
  unsigned char GetFlag() const { return flag_; }
  mvkPassport* GetInfoOwner() const { return owner_; }

 private:
  // The owner as the source of the values, found at the first value asked (the owner is whole by then).
  InfoSource* Source();

  mvkPassport* owner_;
  InfoSource* source_ = nullptr;
  bool sourceKnown_ = false;
  int quantity_;
  unsigned char flag_;
};

// The owner's output variables (its ObjectInfo children) that are not in the project yet, placed just
// after the owner in the project in the order of their creation, so that a run evaluates them with the
// other variables and tables and expressions may list them. Nothing when the owner is not in a project.
void JoinOutputsToProject(mvkPassport* owner);

namespace SensorList {
kvstring NameChildSensor(mvkPassport* owner, mvkPassport* sensor);
bool MakeChildSensors(mvkPassport* owner, mvkPassport* list);
bool StoreValues(mvkPassport* owner, mvkPassport* list);
}  // namespace SensorList
