#include "elements/forces/Beam.h"

#include "model/TypeCodes.h"
#include "model/Units.h"
#include "elements/bodies/Sections.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Vector.h"
#include "elements/lines/Line.h"
#include "numerics/Tolerance.h"

#include <cmath>

using velto::forces::Units;

namespace {

using velto::kinds::kNodeType;
using velto::kinds::kVectorType;
using velto::kinds::kPointType;

enum { kBody0 = 0, kEnd0 = 1, kBody1 = 2, kEnd1 = 3, kContour = 4, kYoung = 5, kPoisson = 6, kSrY = 7, kSrZ = 8,
       kDamp = 9 };

}  // namespace

BeamResistant::BeamResistant() : LinearSixForce(114) {}

bool BeamResistant::Build() {
  built_ = false;
  ReadSwitch();
  mvkPassport* b0 = GetParam(kBody0);
  mvkPassport* b1 = GetParam(kBody1);
  if (GetNode(0) == nullptr) {
    node0_ = new mvkNodeConst(false, true);
    AdoptInternal(node0_);
    barVector_ = AdoptInternal(new mvkVectorPP());
    auto* axisNode = new mvkNodePVz();
    AdoptInternal(axisNode);
    xAxis_ = AdoptInternal(new mvkVectorX());
    xAxis_->SetParameterChecked(0, axisNode, kNodeType, false);
    auto* endNode = new mvkNodeXZ();
    AdoptInternal(endNode);
    endNode->SetParameterChecked(1, xAxis_, kVectorType, false);
    node1_ = new mvkNodeConst(false, true);
    AdoptInternal(node1_);
    axisNode_ = axisNode;
    endNode_ = endNode;
    SetNode(0, node0_);
    SetNode(1, node1_);
    if (mvkPassport* host = GetContainer()) {
      host->RegisterWorker(barVector_);
      host->RegisterWorker(xAxis_);
    }
  }
  for (mvkPassport* node : {static_cast<mvkPassport*>(axisNode_), static_cast<mvkPassport*>(node0_)})
    if (b0 && node->GetContainer() != b0) b0->RegisterWorker(node);
  for (mvkPassport* node : {static_cast<mvkPassport*>(endNode_), static_cast<mvkPassport*>(node1_)})
    if (b1 && node->GetContainer() != b1) b1->RegisterWorker(node);
  barVector_->SetParameterChecked(0, GetParameterRaw(kEnd0), kPointType, false);
  barVector_->SetParameterChecked(1, GetParameterRaw(kEnd1), kPointType, false);
  if (!barVector_->Build()) return false;
  axisNode_->SetParameterChecked(0, GetParameterRaw(kEnd0), kPointType, false);
  axisNode_->SetParameterChecked(1, barVector_, kVectorType, false);
  if (!axisNode_->Build() || !xAxis_->Build()) return false;
  endNode_->SetParameterChecked(0, GetParameterRaw(kEnd1), kPointType, false);
  endNode_->SetParameterChecked(2, barVector_, kVectorType, false);
  if (!endNode_->Build() || !node0_->Build() || !node1_->Build()) return false;
  if (!Given(kContour) || !Given(kYoung) || !Given(kPoisson)) {
    Report(5500, 6);
    return false;
  }
  built_ = true;
  return Verify();
}

bool BeamResistant::ReadShearFactor(int position, double* factor) const {
  *factor = 1.1;
  if (!Given(position)) return true;
  mvkPassport* p = GetParam(position);
  if (!p || !p->ChangeUnits(Units(0, 0, 0))) {
    Report(5500, 7);
    return false;
  }
  if (!ValueAt(position, factor)) return false;
  if (*factor < 1.0) {
    Report(1100, 40, ParameterNameOf(p));
    return false;
  }
  return true;
}

bool BeamResistant::Verify() {
  if (!Given(kContour) || !Given(kYoung) || !Given(kPoisson) || velto::geometry::InResearch()) return true;
  damped_ = false;
  if (!PositiveValue(kYoung, Units(1, -1, -2), 34, 35, &young_)) return false;
  mvkPassport* nu = GetParam(kPoisson);
  if (!nu || !nu->ChangeUnits(Units(0, 0, 0))) {
    Report(5500, 7);
    return false;
  }
  if (!ValueAt(kPoisson, &poisson_)) return false;
  if (IsGeomZero(poisson_) || poisson_ < 0.0) {
    Report(1100, 36, ParameterNameOf(nu));
    return false;
  }
  if (!ReadShearFactor(kSrY, &shearY_) || !ReadShearFactor(kSrZ, &shearZ_)) return false;
  if (built_) {
    if (!PrepareSection()) return false;
    node0_->SetConstPlacement(end1_);
    node1_->SetConstPlacement(end2_);
  }
  return ReadDampingTime(kDamp, &damped_, &tau_);
}

// The section's second moments in the plane of the end-1 axis node (x, y its X and Y axes) form the
// matrix S = [[∫x², ∫xy], [∫xy, ∫y²]] = [[Jyy, Jxy], [Jxy, Jxx]]. Its eigenvalues are I1,2 = m ± e with
// m = (Jxx + Jyy)/2, e = √(((Jxx − Jyy)/2)² + Jxy²), and the direction (cos φ, sin φ) with
// tan 2φ = 2·Jxy/(Jyy − Jxx) is that of I1: ∫(x cos φ + y sin φ)² dA = m + ((Jyy − Jxx)/2)·cos 2φ +
// Jxy·sin 2φ = m + e. The node's axes turned by φ about Z put its X axis there; after the reordering
// (x along the beam, y the old X, z the old Y) a deflection along y bends about the axis of I1, as the
// law expects.
bool BeamResistant::PrepareSection() {
  if (!axisNode_ || !endNode_) return false;
  auto* contour = dynamic_cast<mvkLine*>(GetParam(kContour));
  if (!contour) return false;
  const trans W = axisNode_->GetWorldTrans();
  mvkPrimitivSection section(contour, inverse(W), false, false);
  const kvstring name = FullNameOf(this);
  if (section.ProjectDefault(&name) == 0) return false;
  const MIC integral = section.GetIntegral();
  area_ = std::fabs(section.GetArea());
  const double jxx = integral.tensor(0, 0), jxy = integral.tensor(0, 1), jyy = integral.tensor(1, 1);
  const double m = 0.5 * (jxx + jyy);
  const double e = std::hypot(0.5 * (jxx - jyy), jxy);
  i1_ = m + e;
  i2_ = m - e;
  torsion_ = i1_ + i2_ > 0.0 ? 4.0 * i1_ * i2_ / (i1_ + i2_) : 0.0;
  const double phi = 0.5 * std::atan2(2.0 * jxy, jyy - jxx);
  const trans C(vector3(integral.centre.x, integral.centre.y, 0.0), REPundo(0.0, 0.0, phi));
  auto reorder = [](const trans& t) {
    const matrix& R = t.rotation;
    return trans(t.origin, matrix(R.GetCol(2), R.GetCol(0), R.GetCol(1)));
  };
  end1_ = reorder(AxA(axisNode_->GetLocalTrans(), C));
  end2_ = reorder(AxA(endNode_->GetLocalTrans(), C));
  return true;
}

bool BeamResistant::Fixation() {
  if (!ForceElement::Fixation()) return false;
  PrepareSection();
  if (!node0_ || !node1_) return false;
  r0_ = iAxA(node0_->GetWorldTrans(), node1_->GetWorldTrans()).origin;
  length_ = EuclidNorm(r0_);
  if (IsGeomZero(length_) || area_ <= 0.0) {
    Report(1100, 31);
    return false;
  }
  const double E = young_, L = length_, A = area_;
  const double G = E / (2.0 * (1.0 + poisson_));
  const double q = 12.0 * E / (G * A * L * L);
  const double phi1 = q * i1_ * shearZ_, phi2 = q * i2_ * shearY_;
  law_.SetZero();
  *law_.Elem(0, 0) = E * A / L;
  *law_.Elem(3, 3) = G * torsion_ / L;
  *law_.Elem(1, 1) = 12.0 * E * i1_ / ((1.0 + phi1) * L * L * L);
  *law_.Elem(1, 5) = -6.0 * E * i1_ / ((1.0 + phi1) * L * L);
  *law_.Elem(5, 5) = (4.0 + phi1) * E * i1_ / ((1.0 + phi1) * L);
  *law_.Elem(2, 2) = 12.0 * E * i2_ / ((1.0 + phi2) * L * L * L);
  *law_.Elem(2, 4) = 6.0 * E * i2_ / ((1.0 + phi2) * L * L);
  *law_.Elem(4, 4) = (4.0 + phi2) * E * i2_ / ((1.0 + phi2) * L);
  return true;
}

void BeamResistant::Reset() {
  ForceElement::Reset();
  if (node0_) node0_->SetConstPlacement(end1_);
  if (node1_) node1_->SetConstPlacement(end2_);
}

bool BeamResistant::compute() {
  if (!IsSwitchedOn()) return true;
  return ApplyLaw(law_, r0_);
}
