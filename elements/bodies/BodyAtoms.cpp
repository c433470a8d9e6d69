// The atoms of the bodies in the kernel's computational model.
//
// A free body's atom has the body's mass centre as reference point and its principal axes as atom axes:
// atom frame = (the body frame its definition gives) ∘ (mass centre, principal axes). The body keeps the
// offset between the two (body::SetAtomFrame) and its model link. The ground body only places the ground
// atom.
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "model/ProjectLeast.h"

#include <cmath>
#include <memory>
#include <typeinfo>
#include <utility>

namespace velto::model {

namespace {

// The body frame in world axes as its definition gives it.
trans DefinitionFrame(body* b) {
  trans system;
  CalcRelativeTrans(nullptr, AddrSystem(b), system);
  return AxA(system, b->GetPlacement());
}

// The body behind an object handed to the services, which an accepted step calls on each body in turn
// (its position, velocity and acceleration, then its display copy): the cast, which compares type names
// along the class tree, is made again only for another object or one of another class at the same
// address; an object of one of the two body classes, which the bodies of a step change from one to the
// next, is a body by its class alone (both derive from body along one line of single bases).
body* ServedBody(mvkPassport* obj) {
  struct Last {
    const mvkPassport* object = nullptr;
    const std::type_info* type = nullptr;
    body* served = nullptr;
  };
  thread_local Last last;
  if (!obj) return nullptr;
  const std::type_info* type = &typeid(*obj);
  if (obj != last.object || type != last.type) {
    const bool bodyClass = type == &typeid(bodyClassic) || type == &typeid(bodyNode);
    last = {obj, type, bodyClass ? static_cast<body*>(obj) : AsBody(obj)};
  }
  return last.served;
}

// The body an object is, as ServedBody finds it, without its memory of the last object (a sweep over
// many bodies meets each once).
body* BodyOf(mvkPassport* obj) {
  const std::type_info* type = &typeid(*obj);
  return type == &typeid(bodyClassic) || type == &typeid(bodyNode) ? static_cast<body*>(obj) : AsBody(obj);
}

// Calls take on the body of each object in turn, one after the other as the accepted step makes its
// bodies' takes. Over many of them the memory is asked a few bodies ahead, in stages: the object (for
// its class), the body's copies, then its atom (whose address the copies' first line holds).
template <class Take>
void SweepBodies(mvkPassport* const* objs, std::size_t n, bool positionOnly, Take take) {
  constexpr std::size_t kMany = 64, kAhead = 4, kRing = 16;
  if (n < kMany) {
    for (std::size_t k = 0; k < n; ++k)
      if (objs[k])
        if (body* b = BodyOf(objs[k])) take(*b);
    return;
  }
  body* ring[kRing] = {};
  auto cast = [&](std::size_t k) {
    body* b = objs[k] ? BodyOf(objs[k]) : nullptr;
    ring[k % kRing] = b;
    if (b) b->AskMotionMemory(1, positionOnly);
  };
  for (std::size_t k = 0; k < 2 * kAhead && k < n; ++k) cast(k);
  for (std::size_t k = 0; k < kAhead; ++k)
    if (body* b = ring[k % kRing]) b->AskMotionMemory(2, positionOnly);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + 3 * kAhead < n) __builtin_prefetch(objs[k + 3 * kAhead]);
    if (k + 2 * kAhead < n) cast(k + 2 * kAhead);
    if (k + kAhead < n)
      if (body* b = ring[(k + kAhead) % kRing]) b->AskMotionMemory(2, positionOnly);
    if (body* b = ring[k % kRing]) take(*b);
  }
}

}  // namespace

void PrincipalAxes(const smatrix& J, vector3& moments, matrix& axes) {
  double a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = J(i, j);
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Cyclic Jacobi rotations: a symmetric 3x3 matrix converges in a handful of sweeps.
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (off <= 1e-34 * diag || off == 0.0) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  moments = {a[0][0], a[1][1], a[2][2]};
  axes = matrix::FromRows(v[0][0], v[0][1], v[0][2], v[1][0], v[1][1], v[1][2], v[2][0], v[2][1], v[2][2]);
  // Right-handed axes.
  if (VxV(axes.GetCol(0), VvV(axes.GetCol(1), axes.GetCol(2))) < 0.0)
    for (int k = 0; k < 3; ++k) axes(k, 2) = -axes(k, 2);
}

bool AddBodyAtom(mvkGearModel& model, mvkPassport* obj, bool ground) {
  body* b = AsBody(obj);
  if (!b) return true;
  const trans frame = DefinitionFrame(b);
  if (ground) {
    model.SetGroundBody(obj, frame);
    b->SetAtomFrame(false, frame);
    b->SetModelLink(&model.GetGround());
    return true;
  }
  if (!b->HasMassModel()) return true;
  // A body whose mass the mass-flow controls change starts from their present integrals, and its atom
  // follows them at every evaluation.
  auto* classic = dynamic_cast<bodyClassic*>(b);
  const bool variable = classic != nullptr && classic->HasVariableMass();
  if (variable && !classic->TakeMassFlow()) return false;
  const MIC m = b->GetMIC(false);
  vector3 moments;
  matrix axes;
  PrincipalAxes(m.tensor, moments, axes);
  const trans atomFrame = AxA(frame, trans(m.centre, axes));
  IAtom* atom = model.AddRigidAtom(obj, m.mass, moments, atomFrame);
  if (!atom) return false;
  b->SetAtomFrame(false, atomFrame);
  b->SetModelLink(atom);
  if (variable) model.AddVariableMassBody(obj);
  // The computation starts where the body's starting state is (assembled, or a journal frame shown).
  b->StartAtomMotion();
  return true;
}

// A mass change during a run: the body's atom takes the new mass and principal inertias (its frame and
// motion stay as they are). A body with mass-flow controls takes them at their current integrals first.
// The atom keeps its reference point: a change that moves the mass centre within the body (a variable
// mass away from the centre) is taken with the inertias about the new centre, without the coupling of
// the offset.
bool UpdateBodyAtomMass(mvkGearModel& model, mvkPassport* obj) {
  body* b = AsBody(obj);
  BaseAtom* atom = b ? model.FindAtom(obj) : nullptr;
  IAtom* free = atom ? atom->AsIAtom() : nullptr;
  if (!free) return false;
  if (auto* classic = dynamic_cast<bodyClassic*>(b); classic && !classic->TakeMassFlow()) return false;
  const MIC m = b->GetMIC(false);
  vector3 moments;
  matrix axes;
  PrincipalAxes(m.tensor, moments, axes);
  if (!(m.mass > 0.0)) return false;
  free->SetMass(m.mass, moments);
  return true;
}

void InstallBodyAtoms() {
  auto& builders = velto::kernel::GetModelBuilders();
  builders.addBody = &AddBodyAtom;
  builders.updateBodyMass = &UpdateBodyAtomMass;
  builders.bodyAtom = [](mvkPassport* obj) -> BaseAtom* {
    body* b = AsBody(obj);
    return b ? b->GetModelLink() : nullptr;
  };
  builders.attachElement = [](mvkPassport* obj, mvkPassport* element, int point) {
    body* b = AsBody(obj);
    if (!b) return false;
    auto record = std::make_unique<BodyAttachment>();
    record->element = element;
    record->pointIndex = point;
    return b->AttachElement(std::move(record));
  };
  builders.syncDisplayCopy = [](mvkPassport* obj) {
    if (body* b = ServedBody(obj)) b->SyncDisplayCopy();
  };
  builders.takeMotions = [](mvkPassport* const* objs, std::size_t n, bool position) {
    SweepBodies(objs, n, false, [position](body& b) { b.TakeModelMotion(position); });
  };
  builders.takePositions = [](mvkPassport* const* objs, std::size_t n) {
    SweepBodies(objs, n, true, [](body& b) { b.TakeModelPosition(); });
  };
  builders.placeAtStart = [](mvkPassport* obj) {
    if (body* b = AsBody(obj)) b->PlaceAtStart();
  };
  builders.restoreAtom = [](mvkPassport* obj) {
    if (body* b = AsBody(obj)) b->RestoreAtomMotion();
  };
  builders.keepAssembled = [](mvkPassport* obj) {
    if (body* b = AsBody(obj)) b->KeepAssembledState();
  };
  builders.forgetAtom = [](mvkPassport* obj, const BaseAtom* atom) {
    if (body* b = AsBody(obj); b && b->GetModelLink() == atom) b->SetModelLink(nullptr);
  };
  builders.asBody = &AsBody;
  builders.writeBodies = &body::WriteAll;
  builders.refreshMass = [](mvkPassport* obj) {
    if (body* b = AsBody(obj); b && b->HasMassModel()) b->UpdateMass(false);
  };
  auto& services = GetProjectServices();
  services.takePosition = [](mvkPassport* obj) {
    if (body* b = ServedBody(obj)) b->TakeModelPosition();
  };
  services.takeVelocity = [](mvkPassport* obj) {
    if (body* b = ServedBody(obj)) b->TakeModelVelocity();
  };
  services.takeAcceleration = [](mvkPassport* obj) {
    if (body* b = ServedBody(obj)) b->TakeModelAcceleration();
  };
  // The bodies choose their working or display copy by whether the kernel runs on its run thread.
  SetRunThreadProbe(&velto::kernel::IsRunThreadActive);
}

}  // namespace velto::model
