#include "elements/bodies/Body.h"

#include "model/TypeCodes.h"
#include "storage/BinaryEncoding.h"
#include "storage/MemStream.h"
#include "kernel/Atoms.h"
#include "kernel/ElementMemory.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/NameTable.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "elements/bodies/MassInertia.h"
#include "elements/bodies/Solids.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/geometry/GeometryCommon.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "desk/InfoDesk.h"

#include <cstddef>
#include <cstring>
#include <limits>

using namespace velto::geometry;

namespace {

using velto::kinds::kJointType;
using velto::kinds::kForceType;
using velto::kinds::kMotionType;
using velto::kinds::kSolidType;
using velto::kinds::kMassType;

bool (*g_runThreadProbe)() = nullptr;

bool RunThreadActive() { return g_runThreadProbe && g_runThreadProbe(); }

trans BodyTransAccess(mvkPassport* b) {
  body* x = AsBody(b);
  return x ? *x->GetTrans() : trans();
}

detrans BodyVelocityAccess(mvkPassport* b) {
  body* x = AsBody(b);
  return x ? *x->GetVelocity() : detrans();
}

bool ReadBlock(MemStream& s, vector3& v, matrix& m) { return s.ReadVector3(v) && s.ReadTrans(m); }

}  // namespace

namespace velto::model {

void SetRunThreadProbe(bool (*probe)()) { g_runThreadProbe = probe; }

void InstallBodyFrameAccess() {
  GetFrameAccess().bodyTrans = &BodyTransAccess;
  GetFrameAccess().bodyVelocity = &BodyVelocityAccess;
}

}  // namespace velto::model

body* AsBody(mvkPassport* obj) { return obj ? dynamic_cast<body*>(obj) : nullptr; }

// ===== body =====

body::body(int subtype, int parameterCount) : mvkLocalSystem(kBodyType, subtype, parameterCount, -1, nullptr, false) {
  internalNode = new mvkNodeConst(false, true);
  mvkPassport::MarkAnonymous(internalNode, false);
  mvkPassport::MarkInternal(internalNode, true);
  nameTable = new mvkTableName;
  drawsWorkers = 1;
}

body::~body() {
  if (internalNode) {
    internalNode->SetOwner(nullptr);
    internalNode->SetContainer(nullptr);
    delete internalNode;
  }
  delete nameTable;
  nameTable = nullptr;
}

void body::Reset() {
  modelLink = nullptr;
  hasStart = false;
  joints.clear();
  forces.clear();
  motions.clear();
  mvkLocalSystem::Reset();
}

int body::GetDependLevel(bool resolve) { return resolve ? 6 : 0; }

bool body::UseDisplayCopy() {
  if (!velto::kernel_link::IsMultithreaded() || !RunThreadActive()) return false;
  return velto::kernel_link::IsUiThread();
}

int body::LinkedRefreshState() {
  if (velto::kernel_link::IsUiThread() && RunThreadActive()) return std::numeric_limits<int>::max();
  project* prj = GetCurrentProject();
  return prj ? prj->GetRunState() : std::numeric_limits<int>::min();
}

namespace {

// The motion of a body frame from its atom's, body = atom ∘ offset, stored straight into the copy: the
// products and sums of kvcore's forms (AxA, B1byLVW, B2byLWAE) in their order, so bit for bit the same,
// without their calls and the temporaries they return (every body takes its atom's motion at every
// accepted step).
//
// A product's element (i, j) is a_i0·b_0j + a_i1·b_1j + a_i2·b_2j, summed from the left: column j of
// the product is the columns of a weighted by column j of b, and row i of it is the rows of b weighted
// by row i of a, the same multiplications and sums per element either way. Columns and rows are held as
// a pair of doubles (elements 0 and 1) and a single one (element 2), so that each operation on a pair is
// the same operation on both of its elements, and the factors and partial products stay in registers
// between the products of one take. The rate (frame) through the offset is made by columns, from which
// the origin follows as a weighted sum of columns too; its product with the offset's rotation by rows,
// which are stored as they lie in the copies.
using Rows = double[3][3];
typedef double Pair __attribute__((vector_size(16)));
// (The helpers are made in line: their blocks stay in registers.)

[[gnu::always_inline]] inline Pair Splat(double x) { return Pair{x, x}; }

struct Columns {
  Pair lo[3];
  double hi[3];
};

// A frame or a rate: the rotation part by rows and the origin (elements 0 and 1, element 2).
struct MotionBlock {
  Pair rowLo[3];
  double rowHi[3];
  Pair originLo;
  double originHi;
};

[[gnu::always_inline]] inline Pair LoadPair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void StorePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline Columns ColumnsOf(const Rows& m) {
  Columns c;
  #pragma GCC unroll 3
  for (int j = 0; j < 3; ++j) {
    c.lo[j] = Pair{m[0][j], m[1][j]};
    c.hi[j] = m[2][j];
  }
  return c;
}

// ṽ by columns, as tilByV makes it.
[[gnu::always_inline]] inline Columns TildeColumns(const vector3& v) {
  Columns c;
  c.lo[0] = Pair{0.0, v.z}, c.hi[0] = -v.y;
  c.lo[1] = Pair{-v.z, 0.0}, c.hi[1] = v.x;
  c.lo[2] = Pair{v.y, -v.x}, c.hi[2] = 0.0;
  return c;
}

// ṽ by rows.
[[gnu::always_inline]] inline void Tilde(const vector3& v, Rows& m) {
  m[0][0] = 0.0, m[0][1] = -v.z, m[0][2] = v.y;
  m[1][0] = v.z, m[1][1] = 0.0, m[1][2] = -v.x;
  m[2][0] = -v.y, m[2][1] = v.x, m[2][2] = 0.0;
}

// a·b.
[[gnu::always_inline]] inline Columns Times(const Columns& a, const Rows& b) {
  Columns r;
  #pragma GCC unroll 3
  for (int j = 0; j < 3; ++j) {
    const double b0 = b[0][j], b1 = b[1][j], b2 = b[2][j];
    r.lo[j] = a.lo[0] * Splat(b0) + a.lo[1] * Splat(b1) + a.lo[2] * Splat(b2);
    r.hi[j] = a.hi[0] * b0 + a.hi[1] * b1 + a.hi[2] * b2;
  }
  return r;
}

// Element (i, k) of a matrix by columns.
[[gnu::always_inline]] inline double At(const Columns& a, int i, int k) { return i < 2 ? a.lo[k][i] : a.hi[k]; }

// (d·R_off, d·o_off + o): AxA of the rate or frame (d, o) and the offset.
[[gnu::always_inline]] inline MotionBlock ThroughOffset(const Columns& d, const vector3& o, const trans& offset) {
  MotionBlock out;
  const Rows& b = offset.rotation.a;
  const Pair b0 = LoadPair(b[0]), b1 = LoadPair(b[1]), b2 = LoadPair(b[2]);
  #pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const double a0 = At(d, i, 0), a1 = At(d, i, 1), a2 = At(d, i, 2);
    out.rowLo[i] = Splat(a0) * b0 + Splat(a1) * b1 + Splat(a2) * b2;
    out.rowHi[i] = a0 * b[0][2] + a1 * b[1][2] + a2 * b[2][2];
  }
  const vector3& p = offset.origin;
  out.originLo = d.lo[0] * Splat(p.x) + d.lo[1] * Splat(p.y) + d.lo[2] * Splat(p.z) + Pair{o.x, o.y};
  out.originHi = d.hi[0] * p.x + d.hi[1] * p.y + d.hi[2] * p.z + o.z;
  return out;
}

// A block into a copy.
[[gnu::always_inline]] inline void Store(const MotionBlock& b, matrix& m, vector3& o) {
  #pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    StorePair(m.a[i], b.rowLo[i]);
    m.a[i][2] = b.rowHi[i];
  }
  StorePair(&o.x, b.originLo);
  o.z = b.originHi;
}

// AxA(atom.GetTrans(), offset).
[[gnu::always_inline]] inline MotionBlock PositionBlock(const BaseAtom& atom, const trans& offset) {
  const trans& f = atom.GetTrans();
  return ThroughOffset(ColumnsOf(f.rotation.a), f.origin, offset);
}

// AxA(atom.GetFrameVelocity(), offset): Ṙ = ω̃·R.
[[gnu::always_inline]] inline MotionBlock VelocityBlock(const BaseAtom& atom, const trans& offset) {
  return ThroughOffset(Times(TildeColumns(atom.GetOmega()), atom.GetRotation().a), atom.GetVelocity(), offset);
}

// AxA(atom.GetFrameAcceleration(), offset): R̈ = (ε̃ + ω̃·ω̃)·R.
[[gnu::always_inline]] inline MotionBlock AccelerationBlock(const BaseAtom& atom, const trans& offset) {
  const vector3& w = atom.GetOmega();
  Rows wRows;
  Tilde(w, wRows);
  const Columns ww = Times(TildeColumns(w), wRows);
  Columns e = TildeColumns(atom.GetAngularAcceleration());
  #pragma GCC unroll 3
  for (int j = 0; j < 3; ++j) {
    e.lo[j] += ww.lo[j];
    e.hi[j] += ww.hi[j];
  }
  return ThroughOffset(Times(e, atom.GetRotation().a), atom.GetAcceleration(), offset);
}

void FramePosition(const BaseAtom& atom, const trans& offset, trans& out) {
  Store(PositionBlock(atom, offset), out.rotation, out.origin);
}

void FrameVelocity(const BaseAtom& atom, const trans& offset, detrans& out) {
  Store(VelocityBlock(atom, offset), out.rotation, out.origin);
}

void FrameAcceleration(const BaseAtom& atom, const trans& offset, detrans& out) {
  Store(AccelerationBlock(atom, offset), out.rotation, out.origin);
}

}  // namespace

trans* body::GetTrans() {
  trans* chosen = UseDisplayCopy() ? &displayPosition : &position;
  if (MayRefresh(1)) {
    FramePosition(*modelLink, atomOffset, *chosen);
    UpdateFixedNodes();
  }
  return chosen;
}

trans body::FrameNow(BodyFrameSource source) {
  if (modelLink && source == BodyFrameSource::kAtom) {
    trans frame;
    FramePosition(*modelLink, atomOffset, frame);
    return frame;
  }
  // GetTrans would give the working copy and refresh nothing.
  if (modelLink && source == BodyFrameSource::kWorkingCopy) return position;
  return *GetTrans();
}

detrans* body::GetVelocity() {
  detrans* chosen = UseDisplayCopy() ? &displayVelocity : &velocity;
  if (MayRefresh(2)) FrameVelocity(*modelLink, atomOffset, *chosen);
  return chosen;
}

detrans* body::GetAcceleration() {
  detrans* chosen = UseDisplayCopy() ? &displayAcceleration : &acceleration;
  if (MayRefresh(3)) FrameAcceleration(*modelLink, atomOffset, *chosen);
  return chosen;
}

void body::AskMotionMemory(int stage, bool positionOnly) const {
  // The copies from modelLink to the end of the display acceleration (to the end of the working
  // position); the atom from the flag before its frame (whether its world accelerations are made) to
  // its world accelerations (its frame).
  // (The body's members lie one after the other as declared, from modelLink.)
  if (stage == 1 && positionOnly) {
    ElementMemory::Ask<sizeof(BaseAtom*) + 2 * sizeof(trans)>(&modelLink);
  } else if (stage == 1) {
    ElementMemory::Ask<sizeof(BaseAtom*) + 3 * sizeof(trans) + 4 * sizeof(detrans)>(&modelLink);
  } else if (modelLink && positionOnly) {
    ElementMemory::Ask<sizeof(trans)>(&modelLink->GetTrans());
  } else if (modelLink) {
    constexpr std::size_t kAtomBytes = sizeof(trans) + sizeof(quaternion) + 7 * sizeof(vector3) + 16;
    ElementMemory::Ask<kAtomBytes>(reinterpret_cast<const char*>(&modelLink->GetTrans()) - 16);
  }
}

IAtom* body::GetAtom() { return modelLink ? modelLink->AsIAtom() : nullptr; }

namespace {

// A motion block copied as its doubles (the rotation's element array in one piece): an accepted step
// copies every body's three blocks into its display copy.
template <class Block>
void CopyBlock(Block& to, const Block& from) {
  std::memcpy(to.rotation.a, from.rotation.a, sizeof to.rotation.a);
  to.origin = from.origin;
}

}  // namespace

void body::SyncDisplayCopy() {
  CopyBlock(displayPosition, position);
  CopyBlock(displayVelocity, velocity);
  CopyBlock(displayAcceleration, acceleration);
}

void body::TakeModelPosition() {
  if (!modelLink) return;
  FramePosition(*modelLink, atomOffset, position);
  UpdateFixedNodes();
}

void body::TakeModelVelocity() {
  if (modelLink) FrameVelocity(*modelLink, atomOffset, velocity);
}

void body::TakeModelAcceleration() {
  if (modelLink) FrameAcceleration(*modelLink, atomOffset, acceleration);
}

void body::TakeModelMotion(bool takePosition) {
  if (!modelLink) {
    SyncDisplayCopy();
    return;
  }
  // Each block is stored into both copies as it is made (the display copy as SyncDisplayCopy would copy
  // it).
  if (takePosition) {
    const MotionBlock p = PositionBlock(*modelLink, atomOffset);
    Store(p, position.rotation, position.origin);
    Store(p, displayPosition.rotation, displayPosition.origin);
    UpdateFixedNodes();
  } else {
    CopyBlock(displayPosition, position);
  }
  const MotionBlock v = VelocityBlock(*modelLink, atomOffset);
  Store(v, velocity.rotation, velocity.origin);
  Store(v, displayVelocity.rotation, displayVelocity.origin);
  const MotionBlock a = AccelerationBlock(*modelLink, atomOffset);
  Store(a, acceleration.rotation, acceleration.origin);
  Store(a, displayAcceleration.rotation, displayAcceleration.origin);
}

void body::PlaceAtStart() {
  trans system;
  CalcRelativeTrans(nullptr, AddrSystem(this), system);
  position = AxA(system, GetPlacement());
  velocity.SetZero();
  acceleration.SetZero();
  SyncDisplayCopy();
  KeepAssembledState();
  UpdateFixedNodes();
}

void body::KeepAssembledState() {
  startPosition = position;
  startVelocity = velocity;
  hasStart = true;
}

namespace {

// The rigid atom of a body moves with the body frame through the offset: atom = body ∘ offset⁻¹.
void SetAtomMotion(IAtom* atom, const trans& atomOffset, const trans& position, const detrans& velocity) {
  if (!atom || atom->IsGround()) return;
  const trans inverseOffset = iAxA(atomOffset, trans());
  atom->SetPosition(AxA(position, inverseOffset));
  // x_A = o + R·c gives v_A = ȯ + Ṙ·c; ω from the skew matrix Ṙ·Rᵀ.
  const vector3 v = velocity.origin + MxV(velocity.rotation, inverseOffset.origin);
  const matrix W = velocity.rotation * transpose(position.rotation);
  const vector3 omega(W(2, 1), W(0, 2), W(1, 0));
  atom->SetVelocity(v, VxM(omega, atom->GetRotation()));
}

}  // namespace

void body::RestoreAtomMotion() { SetAtomMotion(GetAtom(), atomOffset, position, velocity); }

void body::StartAtomMotion() {
  if (hasStart) SetAtomMotion(GetAtom(), atomOffset, startPosition, startVelocity);
}

void body::SetAtomFrame(bool fromCurrent, const trans& atomFrame) {
  if (fromCurrent) {
    atomOffset = iAxA(atomFrame, *GetTrans());
    return;
  }
  trans system;
  CalcRelativeTrans(nullptr, AddrSystem(this), system);
  atomOffset = iAxA(atomFrame, AxA(system, GetPlacement()));
}

bool body::AttachElement(std::unique_ptr<BodyAttachment> record) {
  if (!record || !record->element) return false;
  switch (record->element->GetType(false)) {
    case kJointType:
      joints.push_back(std::move(record));
      return true;
    case kForceType:
      forces.push_back(std::move(record));
      return true;
    case kMotionType:
      motions.push_back(std::move(record));
      return true;
    default:
      return false;
  }
}

bool body::Write(MemStream& s) {
  unsigned char* at = s.Append(kRecordBytes);
  if (!at) return false;
  StoreRecord(at, UseDisplayCopy(), RefreshState());
  return true;
}

bool body::WriteAll(body* const* bodies, std::size_t n, MemStream& s) {
  if (n == 0) return true;
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max() / kRecordBytes)) return false;
  // The access rule's answers depend on the body only through whether it has an atom.
  const bool display = UseDisplayCopy();
  const int linked = LinkedRefreshState();
  // Room for every record at once.
  unsigned char* at = s.Append(static_cast<int>(n) * kRecordBytes);
  if (!at) return false;
  for (std::size_t i = 0; i < n; ++i, at += kRecordBytes) {
    body* b = bodies[i];
    b->StoreRecord(at, display, b->modelLink ? linked : std::numeric_limits<int>::max());
  }
  return true;
}

void body::RefreshCopies(bool display, int state) {
  trans& t = display ? displayPosition : position;
  detrans& v = display ? displayVelocity : velocity;
  detrans& a = display ? displayAcceleration : acceleration;
  if (state < 1) {
    FramePosition(*modelLink, atomOffset, t);
    UpdateFixedNodes();
  }
  if (state < 2) FrameVelocity(*modelLink, atomOffset, v);
  if (state < 3) FrameAcceleration(*modelLink, atomOffset, a);
}

namespace {

// A block of a body's record: its origin, then its rotation by rows.
void StoreBlock(unsigned char* out, const vector3& o, const matrix& m) {
  const double origin[3] = {o.x, o.y, o.z};
  velto::files::EncodeDoubles(origin, 3, out);
  velto::files::EncodeDoubles(&m.a[0][0], 9, out + 24);
}

}  // namespace

void body::StoreRecord(unsigned char* out, bool display, int state) {
  // The copies as GetTrans, GetVelocity and GetAcceleration give them: a body's motion is written at
  // every frame of a journal (after an accepted step the copies are current: state 4).
  if (state < 3) RefreshCopies(display, state);
  const trans& t = display ? displayPosition : position;
  const detrans& v = display ? displayVelocity : velocity;
  const detrans& a = display ? displayAcceleration : acceleration;
  StoreBlock(out, t.origin, t.rotation);
  StoreBlock(out + 96, v.origin, v.rotation);
  StoreBlock(out + 192, a.origin, a.rotation);
  StoreBlock(out + 288, atomOffset.origin, atomOffset.rotation);
}

bool body::Read(MemStream& s) {
  if (!ReadBlock(s, position.origin, position.rotation)) return false;
  if (!ReadBlock(s, velocity.origin, velocity.rotation)) return false;
  if (!ReadBlock(s, acceleration.origin, acceleration.rotation)) return false;
  if (!ReadBlock(s, atomOffset.origin, atomOffset.rotation)) return false;
  SyncDisplayCopy();
  UpdateFixedNodes();
  return true;
}

std::uint32_t body::GetColor() {
  const int position = GetObjectStruct()->FindKeyParamPos(GetType(false), GetSubtype(), catalogue::key::color);
  if (position >= 0 && GetParameterRaw(position)) return mvkImage::GetColor();
  if (colorIndex < 0) {
    int counter = GetBodyColorCounter();
    if (counter < 0) counter = 1;
    if (counter < CustomColor::kCount) {
      colorIndex = counter;
      counter += 10;
      if (counter >= CustomColor::kCount) counter = colorIndex % 10 + 1;
    } else {
      colorIndex = 1;
      counter = 1;
    }
    if (CustomColor().GetColor(colorIndex) == GetObjectColors().Highlight()) {
      colorIndex = counter;
      counter += 10;
      if (counter >= CustomColor::kCount) {
        colorIndex = 0;
        counter = 0;
      }
    }
    SetBodyColorCounter(counter);
  }
  return CustomColor().GetColor(colorIndex);
}

// ===== relative motion =====

void GetRelativePointVelocity(body* a, body* b, const vector3& point, vector3& out) {
  BaseAtom* atomB = b->GetModelLink();
  BaseAtom* atomA = a ? a->GetModelLink() : nullptr;
  const vector3 inAtom = TransPoint(*b->GetAtomTrans(), point);
  const vector3 rho = atomB->GetRotation() * inAtom;
  const vector3 xA = atomA ? atomA->GetOrigin() : vector3();
  const vector3 vA = atomA ? atomA->GetVelocity() : vector3();
  const vector3 wA = atomA ? atomA->GetOmega() : vector3();
  out = (atomB->GetVelocity() - vA) - VvV(wA, atomB->GetOrigin() - xA) + VvV(atomB->GetOmega() - wA, rho);
}

void GetRelativeAngularVelocity(body* a, body* b, vector3& out) {
  auto omega = [](body* x) {
    if (!x) return vector3();
    const matrix R = x->GetTrans()->rotation;
    return omega_MxtM(x->GetVelocity()->rotation, R);
  };
  out = omega(b) - omega(a);
}

// ===== bodyClassic =====

bodyClassic::bodyClassic() : body(2, GetObjectStruct()->GetTotalParamCount(kBodyType, 2) - 1) { AddFlags(kHostLink); }

bodyClassic::~bodyClassic() = default;

std::vector<mvkPassport*> bodyClassic::Hosted(int typeCode) {
  std::vector<mvkPassport*> out;
  saList<mvkPassport> hosted;
  AllWorkers(hosted, 0, nullptr);
  for (mvkPassport* x : velto::model::detail::Items(hosted))
    if (x && x != this && x->GetType(false) == typeCode) out.push_back(x);
  return out;
}

bool bodyClassic::Build() {
  project* prj = GetCurrentProject();
  if (!bodyMC) {
    bodyMC = new mvkPointConst();
    bodyMC->SetOwnMarkerStyle(2);
    auto* flag = new mvkFLAG(8, 0);
    flag->Set(23);
    mvkPassport::MarkAnonymous(flag, true);
    SetChild(flag, false);
    bodyMC->SetParameter(static_cast<std::int16_t>(bodyMC->GetParameterCount() - 1), flag, false);
    if (prj) {
      prj->Add(flag);
      prj->Add(bodyMC);
    }
    SetChild(bodyMC, false);
    RegisterWorker(bodyMC);
    nameTable->Add("bodyMC", bodyMC, false);
    mvkPassport::MarkSystem(bodyMC);
    bodyMC->Build();

    bodyGC = new mvkPointRef();
    if (prj) prj->Add(bodyGC);
    SetChild(bodyGC, false);
    RegisterWorker(bodyGC);
    nameTable->Add("bodyGC", bodyGC, false);
    mvkPassport::MarkSystem(bodyGC);
  }
  const int colourPos = GetParameterCount() - 2;
  if (mvkPassport* colour = GetParam(colourPos); colour && colour->IsFlag4()) {
    colour->ClearPassportFlag4();
    for (int i = 0; i < colour->GetParameterCount(); ++i)
      if (mvkPassport* p = colour->GetParam(i)) p->ClearPassportFlag4();
  }
  internalNode->SetOwner(GetOwner());
  internalNode->SetContainer(this);
  internalNode->SetConstPlacement(trans());
  mvkPassport* base = GetParameterRaw(0);
  if (!base || base->IsAnonymousSystem()) base = internalNode;
  bodyGC->SetParameter(0, base, false);
  if (!bodyGC->Build()) return false;
  return Verify();
}

bool bodyClassic::Verify() {
  saList<mvkPassport> hosted;
  AllWorkers(hosted, 0, nullptr);
  for (mvkPassport* x : velto::model::detail::Items(hosted))
    if (x && x->IsKindOf(1))
      if (mvkImage* image = x->GetImage()) image->primitivesBuilt = 0;
  return true;
}

bool bodyClassic::ShowsHeldObject() {
  for (mvkPassport* x : velto::model::detail::Items(GetLinked())) {
    if (!x || x == this || x == bodyMC || x == bodyGC || !x->IsKindOf(1)) continue;
    if (mvkImage* image = x->GetImage(); image && image != this && !image->IsHidden()) return true;
  }
  return false;
}

void bodyClassic::UpdatePrimitives() {
  if (ShowsHeldObject()) {
    primitives.Clear();
    return;
  }
  if (primitives.GetCount() != 4) {
    primitives.Clear();
    primitives.Add(std::make_unique<mvkGeomText>(5, 15, 1, 0));
    // Plain arrows, picked anywhere along their shafts: the frame's origin is shared with the base point.
    for (int k = 0; k < 3; ++k) primitives.Add(std::make_unique<mvkGeomArrow>(GetTypeColor(kBodyType), 0));
  }
  // Drawn and labelled where the body is: at its base point, along the axes of its frame.
  const vector3 base = GetBasePoint();
  const matrix axes = GetTrans()->rotation;
  const std::uint32_t colour = GetColor();
  if (auto* label = dynamic_cast<mvkGeomText*>(primitives.At(0))) {
    label->SetPosition(base);
    label->SetText(GetName());
    label->SetColor(colour);
  }
  for (int k = 1; k <= 3; ++k)
    if (auto* arrow = dynamic_cast<mvkGeomArrow*>(primitives.At(k))) {
      arrow->SetAxis(base, axes.col(k));
      arrow->SetColor(colour);
    }
}

bool bodyClassic::Fixation() {
  fixedNodes.clear();
  for (mvkPassport* x : Hosted(kNodeType))
    if (mvkNode* n = AsNode(x); n && n->GetConstFlag()) fixedNodes.push_back(x);
  internalNode->Fixation();
  variableMass = false;
  for (mvkPassport* x : Hosted(kMassType))
    if (auto* m = dynamic_cast<MICmvk*>(x); m && m->HasMassControls(true)) variableMass = true;
  return true;
}

bool bodyClassic::HasActiveMassChange() {
  for (mvkPassport* x : Hosted(kMassType))
    if (auto* m = dynamic_cast<MICmvk*>(x); m && m->HasMassControls(false)) return true;
  return false;
}

bool bodyClassic::UpdateMassProperties() {
  if (!GetContainer()) return true;
  return UpdateMass(false);
}

void bodyClassic::UpdateFixedNodes() {
  // The world-frame cache of a fixed node follows the body; the nodes compute it from the body's
  // transform on demand, so there is nothing to copy.
}

vector3 bodyClassic::GetBasePoint() { return bodyGC ? bodyGC->gPoint3() : TransPoint(*GetTrans(), vector3()); }

vector3 bodyClassic::GetMassCentre() {
  return bodyMC ? bodyMC->gPoint3() : TransPoint(*GetTrans(), massProperties.centre);
}

MIC bodyClassic::GetMIC(bool inAtomFrame) {
  if (!inAtomFrame) return massProperties;
  return massProperties.Moved(atomOffset);
}

bool bodyClassic::SumMass(bool onlyVariable, MIC& total) {
  project* prj = GetCurrentProject();
  const bool research = prj && prj->IsFixed();
  total = MIC();
  if (research) {
    total = solidsMIC;
  } else {
    for (mvkPassport* x : Hosted(kSolidType)) {
      if (mvkSolid* solid = AsSolid(x)) total += solid->GetMIC().Moved(GetRelativeTrans(this, x));
    }
    solidsMIC = total;
  }
  for (mvkPassport* x : Hosted(kMassType)) {
    auto* object = dynamic_cast<MICmvk*>(x);
    if (!object) continue;
    if (object->HasMassControls(true)) variableMass = true;
    MIC m;
    if (!object->GetMIC(m, onlyVariable)) return false;
    if (!research) m = m.Moved(GetRelativeTrans(this, AddrSystem(x)));
    total += m;
  }
  return true;
}

bool bodyClassic::TakeMassFlow() {
  if (!variableMass) return true;
  MIC total;
  if (!SumMass(true, total)) return false;
  massProperties = total;
  if (total.mass < 0.0) {
    kvstring name;
    GetFullName(name, '.');
    GetInfoDesk()->AddMessage(900, 0, InfoDesk::kText, &name);
    return false;
  }
  return true;
}

bool bodyClassic::UpdateMass(bool onlyVariable) {
  if (onlyVariable && !variableMass) return true;
  MIC total;
  if (!SumMass(onlyVariable, total)) return false;
  massProperties = total;
  kvstring name;
  if (total.mass < 0.0) {
    GetFullName(name, '.');
    GetInfoDesk()->AddMessage(900, 0, InfoDesk::kText, &name);
    return false;
  }
  if (!bodyMC) return true;
  bodyMC->SetCoordinates(total.centre);
  if (!bodyMC->Propagate(false, false)) {
    GetFullName(name, '.');
    GetInfoDesk()->AddMessage(5500, 18, InfoDesk::kText, &name);
    return false;
  }
  bodyMC->primitivesBuilt = 0;
  primitivesBuilt = 0;
  UpdatePrimitives();
  return true;
}

// ===== bodyNode =====

bodyNode::bodyNode(int number, const trans& f) : body(56, 0), frame(f), nodeNumber(number) {}

void bodyNode::Place(const trans& newFrame) {
  frame = newFrame;
  if (!centre) {
    centre = new mvkPointConst();
    auto* flag = new mvkFLAG(8, 0);
    flag->Set(22);
    mvkPassport::MarkAnonymous(flag, true);
    SetChild(flag, false);
    centre->SetParameter(static_cast<std::int16_t>(centre->GetParameterCount() - 1), flag, false);
    SetChild(centre, false);
    RegisterWorker(centre);
    mvkPassport::MarkSystem(centre);
    nameTable->Add("center", centre, false);
    if (project* prj = GetCurrentProject()) {
      prj->Add(flag);
      prj->Add(centre);
    }
  }
  centre->SetCoordinates(vector3());
  internalNode->SetConstPlacement(frame);
}

bool bodyNode::Build() {
  Place(frame);
  internalNode->SetOwner(GetOwner());
  internalNode->SetContainer(this);
  return true;
}

mvkImage* bodyNode::GetImage() { return GetOwner() ? GetOwner()->GetImage() : nullptr; }

void bodyNode::UpdatePrimitives() {
  if (centre) centre->UpdatePrimitives();
}

vector3 bodyNode::GetBasePoint() { return centre ? centre->gPoint3() : TransPoint(*GetTrans(), vector3()); }
