#include "elements/joints/Motions.h"

#include "expressions/Expression.h"
#include "expressions/TreeExpr.h"
#include "model/TypeCodes.h"
#include "storage/MemStream.h"
#include "kernel/ProjectRun.h"
#include "kvcore/kvtolerance.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/Globals.h"
#include "model/ModelLinks.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "elements/sensors/CoordinateSensors.h"
#include "elements/sensors/KinematicSensor.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

using velto::geometry::ReportDesk;
using velto::geometry::ValueOf;
using velto::model::IsZeroValue;

namespace {

using velto::kinds::kActuatorType;
using velto::kinds::kFunctionType;
using velto::kinds::kScalarType;
constexpr int kWorkOn = 16;
using velto::broadcast::kObjectChanged;

// What a variable gives at the element's nodes offset… (kinematic variables) or through its own answers.
struct Measured {
  double value = 0.0;
  double rate = 0.0;
  double product = 0.0;  // the velocity product of the second rate
};

bool MeasureVariable(mvkBaseVariable* v, KVCBase& c, int offset, int order, Measured& out) {
  out = Measured();
  if (auto* k = MeasuringSensor(v)) {
    const int n = k->GetNodeCount();
    std::vector<NodeMotion> nodes(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const ConstraintNode& node = c.Node(offset + i);
      nodes[i].point = node.position;
      nodes[i].axes = node.atom->GetRotation() * node.local.rotation;
      nodes[i].velocity = node.velocity;
      nodes[i].omega = node.atom->GetOmega();
    }
    SensorMeasure m;
    if (!k->MeasureAt(nodes.data(), order, m)) return false;
    out.value = m.value;
    if (order >= 1) out.rate = SensorRate(m, nodes.data(), n);
    if (order >= 2) out.product = m.velocityProduct;
    return true;
  }
  if (!v->valueAtom(&out.value)) return false;
  if (order >= 1 && !v->dValueAtom(&out.rate)) return false;
  if (order >= 2 && !v->sensorAccH(&c, 0, offset, &out.product)) return false;
  return true;
}

// The difference of a measured angle about an axis and its law, taken to the nearest whole turn.
double Difference(mvkBaseVariable* x, double value, double law) {
  const double d = value - law;
  if (x != nullptr && typeid(*x) == typeid(mvkAngleAxis)) return std::remainder(d, 2.0 * kvPI);
  return d;
}

// A formula that is nothing but the name of an object stands for that object.
mvkPassport* Named(mvkPassport* obj) {
  if (auto* e = dynamic_cast<mvkExpression*>(obj)) {
    const mvkTreeExpr* t = e->GetTree();
    if (t && t->operation == kOpRef && t->childCount == 0) return e->GetListObject(t->index);
  }
  return obj;
}

mvkBaseVariable* Variable(mvkPassport* obj) { return dynamic_cast<mvkBaseVariable*>(Named(obj)); }

const saUnits& Seconds() {
  static const saUnits s(1.0, 0, 0, 1, 0, 0, 0, 0);
  return s;
}

// Whether position `position` of obj accepts the units (an empty position accepts).
bool Accepts(mvkPassport* obj, int position, const saUnits& units) {
  mvkPassport* p = obj->GetParam(position);
  return p == nullptr || p->ChangeUnits(units);
}

void ReportWithText(mvkPassport* obj, int number, const kvstring& text) {
  kvstring name;
  obj->GetFullName(name);
  GetInfoDesk()->Add(1400, number, name, text);
}

void ReportWithName(mvkPassport* obj, int number, mvkPassport* other) {
  kvstring name, second;
  obj->GetFullName(name);
  if (other != nullptr) other->GetFullName(second);
  GetInfoDesk()->Add(1400, number, name, second);
}

}  // namespace

// ---- motion -------------------------------------------------------------------------------------------

motion::motion(int subtype, int parameterCount) : mvkPassport(117, subtype, parameterCount, -1, nullptr, false) {}

motion::~motion() = default;

int motion::GetNodeCount() { return 0; }

bool motion::SetActive(bool on) {
  if (on == on_) return true;
  project* p = GetCurrentProject();
  if (p != nullptr && p->GetModel() != nullptr) {
    on_ = on;
    if (on) {
      p->AttachToModel(this);
      SwitchOn();
    } else {
      p->DetachFromModel(this);
      SwitchOff();
    }
  } else {
    if (p != nullptr) {
      if (on) {
        p->AttachToModel(this);
      } else {
        p->DetachFromModel(this);
      }
    }
    on_ = on;
  }
  velto::model::SendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(this)));
  return true;
}

bool motion::Write(MemStream& stream) {
  const std::int32_t word = on_ ? 0 : 1;
  if (!stream.WriteInt32(word)) return false;
  return !on_ || WriteNodes(stream);
}

bool motion::Read(MemStream& stream) {
  std::int32_t word = 0;
  if (!stream.ReadInt32(word)) return false;
  const bool off = (word & 1) != 0;
  if (off && on_) SetActive(false);
  if (!off && !on_) SetActive(true);
  return !on_ || ReadNodes(stream);
}

mvkBaseVariable* motion::NodeVariable(int, int& local) {
  local = 0;
  return nullptr;
}

mvkPassport* motion::GetAttachment(std::int16_t index) {
  int local = 0;
  mvkBaseVariable* v = NodeVariable(index, local);
  return v != nullptr ? v->GetNodeObject(local) : nullptr;
}

mvkPassport* motion::GetBody(std::int16_t index) {
  int local = 0;
  mvkBaseVariable* v = NodeVariable(index, local);
  auto* k = MeasuringSensor(v);
  if (k == nullptr) return GetAttachment(index);
  // A node on no body (a point or vector of the root assembly) is measured on the ground.
  mvkPassport* body = k->GetNodeBody(local);
  project* p = GetCurrentProject();
  return body != nullptr ? body : (p != nullptr ? p->GetGround() : nullptr);
}

trans& motion::GetAttachTrans(trans& out, int index) {
  int local = 0;
  mvkBaseVariable* v = NodeVariable(index, local);
  // A sensor places its nodes itself: points and directions have no node frame of their own.
  if (auto* k = MeasuringSensor(v)) {
    k->GetNode(out, local);
    return out;
  }
  auto* node = dynamic_cast<mvkNode*>(GetAttachment(static_cast<std::int16_t>(index)));
  out = node != nullptr ? node->GetWorldTrans() : trans();
  return out;
}

void motion::DropActuatorParameter() {
  const int subtype = GetSubtype();
  if (subtype != 3 && subtype != 13) return;
  mvkPassport* first = GetParameterRaw(0);
  if (first != nullptr && first->GetType(false) != kActuatorType) return;
  const int n = GetParameterCount();
  auto shift = [this, n](int from) {
    for (int i = from; i + 1 < n; ++i) SetParameter(static_cast<std::int16_t>(i), GetParameterRaw(i + 1), false);
    SetParameter(static_cast<std::int16_t>(n - 1), nullptr, false);
  };
  shift(0);
  if (subtype == 13) {
    shift(8);
    shift(8);
  }
}

bool motion::WorkAt(int position) const {
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(position));
  return flag == nullptr || flag->GetValue() == kWorkOn;
}

void motion::RegisterAttachments() {
  for (int i = 0; i < GetNodeCount(); ++i) velto::kernel::AttachToBody(GetBody(static_cast<std::int16_t>(i)), this, i);
}

// ---- ideal motion -------------------------------------------------------------------------------------

IdealMotion::IdealMotion(int subtype, int parameterCount) : motion(subtype, parameterCount) {}

function* IdealMotion::GetLaw() const { return dynamic_cast<function*>(Named(GetParam(0))); }
mvkBaseVariable* IdealMotion::GetDriven() const { return Variable(GetParam(1)); }
mvkBaseVariable* IdealMotion::GetArgument() const { return Variable(GetParam(2)); }

bool IdealMotion::Build() {
  DropActuatorParameter();
  if (GetSubtype() == 3) SetSubtype(15);
  return Verify();
}

bool IdealMotion::Verify() {
  mvkPassport* f = Named(GetParam(0));
  mvkBaseVariable* x = GetDriven();
  mvkBaseVariable* y = GetArgument();
  if (f == nullptr || x == nullptr || y == nullptr) return true;
  const int type = f->GetType(false);
  auto* law = dynamic_cast<function*>(f);
  if (law == nullptr || (type != kFunctionType && type != kScalarType && !f->IsConstant())) {
    ReportWithName(this, 36, f);
    return false;
  }
  // A function takes its units, its points or its table in its own checks: the law is checked first, so
  // that the motion sees it as it will run, whatever the order the project builds its objects in.
  if (type == kFunctionType && !law->Verify()) return false;
  const int n = law->GetArgCount();
  if (n != 0 && n != 1) {
    ReportDesk(this, 1400, 0);
    return false;
  }
  if (law->GetUnits() != nullptr && x->GetUnits() != nullptr && !law->GetUnits()->IsSameDimension(*x->GetUnits())) {
    ReportDesk(this, 1400, 1);
    return false;
  }
  if (n == 1) {
    const saUnits* argUnits = law->GetArgUnits(0);
    if (argUnits != nullptr && y->GetUnits() != nullptr && !argUnits->IsSameDimension(*y->GetUnits())) {
      ReportDesk(this, 1400, 2);
      return false;
    }
  }
  if (!law->IsConstant()) {
    ReportDesk(this, 1400, 4);
    return false;
  }
  const int level = x->GetDependLevel(false);
  if (level < 2 || level > 4) {
    ReportWithName(this, 3, x);
    return false;
  }
  level_ = level;
  if ((level == 2 || level == 3) && n == 1 && law->GetDerivOrderByArg() == 0) {
    ReportDesk(this, 1400, 4);
    return false;
  }
  if (y->GetDependLevel(false) > level) {
    ReportDesk(this, 1400, 5);
    return false;
  }
  return true;
}

bool IdealMotion::Fixation() {
  f_ = GetLaw();
  mvkBaseVariable* x = GetDriven();
  mvkBaseVariable* y = GetArgument();
  if (f_ == nullptr || x == nullptr || y == nullptr) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  if (!x->IsDirectSensor() || x->GetDerivOrderByTime() < 4 - level_) {
    ReportWithName(this, 3, x);
    return false;
  }
  const int yLevel = y->GetDependLevel(false);
  if (!y->IsDirectSensor() && (yLevel == level_ || level_ == 2)) {
    ReportWithName(this, 26, y);
    return false;
  }
  x_ = x;
  y_ = y;
  on_ = WorkAt(3);
  const int nodes = GetNodeCount();
  RegisterAttachments();
  Allocate(nodes, 1);
  kvcFlags = KVC_REACTIONS | KVC_VELOCITY_ROWS | KVC_JOINT;
  if (on_) kvcFlags |= KVC_ENABLED;
  if (level_ == 2) kvcFlags |= KVC_POSITION_ROWS;
  RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_VEL | ROW_JOINT;
  if (level_ == 2) RowFlags(0) |= ROW_REPORT_POS;
  return true;
}

bool IdealMotion::ArgumentInRow() const { return y_ != nullptr && y_->GetDependLevel(false) == level_; }

int IdealMotion::GetNodeCount() {
  mvkBaseVariable* x = x_ != nullptr ? x_ : GetDriven();
  mvkBaseVariable* y = y_ != nullptr ? y_ : GetArgument();
  return (x != nullptr ? x->GetNodeCount() : 0) + (y != nullptr ? y->GetNodeCount() : 0);
}

mvkBaseVariable* IdealMotion::NodeVariable(int index, int& local) {
  mvkBaseVariable* x = x_ != nullptr ? x_ : GetDriven();
  mvkBaseVariable* y = y_ != nullptr ? y_ : GetArgument();
  const int nx = x != nullptr ? x->GetNodeCount() : 0;
  local = index < nx ? index : index - nx;
  if (index < nx) return x;
  if (y != nullptr && local < y->GetNodeCount()) return y;
  return nullptr;
}

bool IdealMotion::Law(double y, double& f, double& f1, double& f2) const {
  f1 = f2 = 0.0;
  if (f_->GetArgCount() == 0) return f_->Value(&f);
  return f_->Value(&f, y) && f_->Derivative(&f1, 0, y) && f_->Derivative2(&f2, 0, y);
}

bool IdealMotion::calcErrPosVirtual() {
  Measured x, y;
  if (!MeasureVariable(x_, *this, 0, 0, x) || !MeasureVariable(y_, *this, x_->GetNodeCount(), 0, y)) return false;
  xValue_ = x.value;
  yValue_ = y.value;
  if (level_ != 2) return true;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (!Law(yValue_, f, f1, f2)) return false;
  posErrors.v[0] = Difference(x_, xValue_, f);
  return true;
}

bool IdealMotion::calcJacobianVirtual() {
  if (!x_->FillJacobianRow(static_cast<KVCBase*>(this), 0, 0)) return false;
  if (!ArgumentInRow()) return true;
  const int nx = x_->GetNodeCount();
  if (!y_->FillJacobianRow(static_cast<KVCBase*>(this), 0, nx)) return false;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (!Law(yValue_, f, f1, f2)) return false;
  // d f(y)/dt = f′·ẏ over every node of y.
  for (int k = nx; k < NodeCount(); ++k) {
    ConstraintNode& n = Node(k);
    n.worldRow[0] = n.worldRow[0] * -f1;
    n.referenceRow[0] = n.referenceRow[0] * -f1;
  }
  return true;
}

bool IdealMotion::calcErrVelVirtual() {
  Measured x, y;
  if (!MeasureVariable(x_, *this, 0, 1, x) || !MeasureVariable(y_, *this, x_->GetNodeCount(), 1, y)) return false;
  yRate_ = y.rate;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (!Law(y.value, f, f1, f2)) return false;
  if (level_ == 2) {
    velErrors.v[0] = x.rate - f1 * y.rate;
  } else if (level_ == 3) {
    velErrors.v[0] = Difference(x_, x.value, f);
  }
  return true;
}

bool IdealMotion::calcAccTermsVirtual() {
  Measured x, y;
  const int nx = x_->GetNodeCount();
  if (!MeasureVariable(x_, *this, 0, 2, x) || !MeasureVariable(y_, *this, nx, 2, y)) return false;
  double f = 0.0, f1 = 0.0, f2 = 0.0;
  if (!Law(y.value, f, f1, f2)) return false;
  if (ArgumentInRow()) {
    // d²f(y)/dt² = f′·ÿ + f″·ẏ²: f′·ÿ through the row, the rest here.
    ownAccTerms.v[0] = x.product - f1 * y.product - f2 * y.rate * y.rate;
    subtractedAccTerms.v[0] = 0.0;
    return true;
  }
  ownAccTerms.v[0] = x.product;
  if (level_ == 2) {
    subtractedAccTerms.v[0] = f2 * y.rate * y.rate;
  } else if (level_ == 3) {
    subtractedAccTerms.v[0] = f1 * y.rate;
  } else {
    subtractedAccTerms.v[0] = f;
  }
  return true;
}

// ---- differential motion ------------------------------------------------------------------------------

namespace {
constexpr int kDriven = 0, kTarget = 1, kT1 = 2, kT2 = 3, kAmax = 4, kVmax = 5, kLeft = 6, kRight = 7, kWork = 8;

bool Given(mvkPassport* obj, int position) {
  mvkPassport* p = obj->GetParam(position);
  return p != nullptr && !p->IsAnonymousSystem();
}
}  // namespace

DifMotion::DifMotion(int subtype, int parameterCount) : motion(subtype, parameterCount) { level_ = 4; }

bool DifMotion::Build() {
  DropActuatorParameter();
  if (GetSubtype() == 13) SetSubtype(14);
  on_ = WorkAt(kWork);
  return Verify();
}

bool DifMotion::Verify() {
  mvkBaseVariable* x = Variable(GetParam(kDriven));
  mvkBaseVariable* u = Variable(GetParam(kTarget));
  if (x != nullptr && x->GetDependLevel(false) != 2) {
    ReportDesk(this, 1400, 8);
    return false;
  }
  if (x != nullptr && u != nullptr && x->GetUnits() != nullptr && u->GetUnits() != nullptr &&
      !u->GetUnits()->IsSameDimension(*x->GetUnits())) {
    ReportDesk(this, 1400, 9);
    return false;
  }
  const struct {
    int position, unitsNumber, valueNumber;
  } times[] = {{kT1, 11, 19}, {kT2, 12, 20}};
  for (const auto& t : times) {
    if (GetParam(t.position) == nullptr) continue;
    if (!Accepts(this, t.position, Seconds())) {
      ReportWithText(this, t.unitsNumber, Seconds().GetUnitsText());
      return false;
    }
    double v = 0.0;
    if (!ValueOf(GetParam(t.position), &v) || std::fabs(v) <= GetGeomZERO() || v < 0.0) {
      ReportDesk(this, 1400, t.valueNumber);
      return false;
    }
  }
  aMax_ = vMax_ = 0.0;
  const saUnits xUnits = x != nullptr && x->GetUnits() != nullptr ? *x->GetUnits() : saUnits();
  const struct {
    int position, unitsNumber, valueNumber, power;
    double* bound;
  } bounds[] = {{kAmax, 32, 34, 2, &aMax_}, {kVmax, 33, 35, 1, &vMax_}};
  for (const auto& b : bounds) {
    if (!Given(this, b.position)) continue;
    saUnits units = xUnits;
    for (int i = 0; i < b.power; ++i) units = units.Divide(Seconds());
    if (!Accepts(this, b.position, units)) {
      ReportWithText(this, b.unitsNumber, units.GetUnitsText());
      return false;
    }
    double v = 0.0;
    if (!ValueOf(GetParam(b.position), &v) || std::fabs(v) <= GetZERO()) {
      ReportDesk(this, 1400, b.valueNumber);
      return false;
    }
    *b.bound = v;
  }
  if (Given(this, kLeft) && !Accepts(this, kLeft, xUnits)) {
    ReportWithText(this, 13, xUnits.GetUnitsText());
    return false;
  }
  if (Given(this, kRight) && !Accepts(this, kRight, xUnits)) {
    ReportWithText(this, 14, xUnits.GetUnitsText());
    return false;
  }
  if (Given(this, kLeft) && Given(this, kRight)) {
    double l = 0.0, r = 0.0;
    if (ValueOf(GetParam(kLeft), &l) && ValueOf(GetParam(kRight), &r) && r < l) {
      ReportDesk(this, 1400, 16);
      return false;
    }
  }
  return true;
}

bool DifMotion::Fixation() {
  x_ = Variable(GetParam(kDriven));
  target_ = Variable(GetParam(kTarget));
  if (x_ == nullptr || target_ == nullptr || GetParam(kT1) == nullptr || GetParam(kT2) == nullptr) {
    ReportDesk(this, 5500, 6);
    return false;
  }
  if (x_->GetDerivOrderByTime() == 0) {
    ReportDesk(this, 1400, 10);
    return false;
  }
  on_ = WorkAt(kWork);
  double t1 = 0.0;
  if (!ValueOf(GetParam(kT1), &t1) || !ValueOf(GetParam(kT2), &t2_)) return false;
  t1Squared_ = t1 * t1;
  lower_ = upper_ = 0.0;
  if (Given(this, kLeft) && !ValueOf(GetParam(kLeft), &lower_)) return false;
  if (Given(this, kRight) && !ValueOf(GetParam(kRight), &upper_)) return false;
  RegisterAttachments();
  Allocate(x_->GetNodeCount(), 1);
  kvcFlags = KVC_REACTIONS | KVC_JOINT;
  if (on_) kvcFlags |= KVC_ENABLED;
  RowFlags(0) = ROW_ACTIVE | ROW_CLASS_A | ROW_JOINT;
  return true;
}

int DifMotion::GetNodeCount() {
  mvkBaseVariable* x = x_ != nullptr ? x_ : Variable(GetParam(kDriven));
  return x != nullptr ? x->GetNodeCount() : 0;
}

mvkBaseVariable* DifMotion::NodeVariable(int index, int& local) {
  local = index;
  mvkBaseVariable* x = x_ != nullptr ? x_ : Variable(GetParam(kDriven));
  return x != nullptr && index < x->GetNodeCount() ? x : nullptr;
}

bool DifMotion::calcJacobianVirtual() { return x_->FillJacobianRow(static_cast<KVCBase*>(this), 0, 0); }

bool DifMotion::calcErrPosVirtual() {
  Measured x;
  if (!MeasureVariable(x_, *this, 0, 0, x)) return false;
  xValue_ = x.value;
  const double r = upper_, l = lower_;
  double xc = x.value;
  if (!IsZeroValue(r) && x.value > r) {
    xc = r;
  } else if (!IsZeroValue(l) && x.value < l) {
    xc = l;
  }
  posErrors.v[0] = x.value - xc;
  return true;
}

bool DifMotion::calcErrVelVirtual() {
  Measured x;
  if (!MeasureVariable(x_, *this, 0, 1, x)) return false;
  xRate_ = x.rate;
  double v = x.rate;
  if (!IsZeroValue(vMax_)) v = std::clamp(v, -std::fabs(vMax_), std::fabs(vMax_));
  if ((!IsZeroValue(upper_) && x.value >= upper_ && v >= 0.0) || (!IsZeroValue(lower_) && x.value <= lower_ && v <= 0.0))
    v = 0.0;
  velErrors.v[0] = x.rate - v;
  return true;
}

bool DifMotion::calcAccTermsVirtual() {
  Measured x;
  if (!MeasureVariable(x_, *this, 0, 2, x)) return false;
  double u = 0.0;
  if (!target_->GetCachedValue(&u)) return false;
  ownAccTerms.v[0] = x.product;
  double a = (u - x.value - t2_ * x.rate) / t1Squared_;
  if (!IsZeroValue(aMax_)) a = std::clamp(a, -std::fabs(aMax_), std::fabs(aMax_));
  if (!IsZeroValue(vMax_) && ((x.rate >= vMax_ && a >= 0.0) || (x.rate <= -vMax_ && a <= 0.0))) a = 0.0;
  if ((!IsZeroValue(upper_) && x.value >= upper_ && a >= 0.0) || (!IsZeroValue(lower_) && x.value <= lower_ && a <= 0.0))
    a = 0.0;
  subtractedAccTerms.v[0] = a;
  return true;
}
