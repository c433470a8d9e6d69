#include "elements/sensors/VibrationSensor.h"

#include "elements/bodies/Body.h"
#include "elements/sensors/SensorList.h"
#include "expressions/Table.h"
#include "kvcore/trans.h"
#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/Node.h"
#include "numerics/Tolerance.h"

#include <vector>

namespace {

constexpr int kKind2 = 284;

struct ResultDef {
  const char* name;
  int quantity;
  bool acceleration;
};
// In the order of creation; kind 2 publishes the first six.
constexpr ResultDef kResults[] = {
    {"Ax", 6, true},           {"Ay", 8, true},           {"Az", 7, true},
    {"Ax_rms", 81, true},      {"Ay_rms", 82, true},      {"Az_rms", 83, true},
    {"Ux", 102, true},         {"Uy", 103, true},         {"Uz", 104, true},
    {"U", 120, true},          {"rUx_safety", 3, false},  {"rUy_safety", 4, false},
    {"rUz_safety", 5, false},  {"rUx_tiredness", 105, false}, {"rUy_tiredness", 106, false},
    {"rUz_tiredness", 107, false}, {"rUx_comfort", 10, false}, {"rUy_comfort", 11, false},
    {"rUz_comfort", 12, false},
};
constexpr int kKind2Results = 6;

int ResultCount(int subtype) { return subtype == kKind2 ? kKind2Results : static_cast<int>(std::size(kResults)); }

}  // namespace

mvkVibrationActionSen::mvkVibrationActionSen(int subtype) : mvkPassport(130, subtype, 2, -1, nullptr, false) {
  const saUnits acceleration(1.0, 0, 1, -2, 0, 0, 0, 0);
  for (int i = 0; i < ResultCount(subtype); ++i) {
    const ResultDef& r = kResults[i];
    new ObjectInfo(this, r.quantity, r.acceleration ? acceleration : saUnits{}, kvstring(r.name),
                   r.quantity == 120 ? 1 : 0);
  }
}

mvkVibrationActionSen::~mvkVibrationActionSen() = default;

bool mvkVibrationActionSen::Build() {
  if (!pointNode) {
    pointNode = new mvkNodeRef();
    mvkPassport::MarkInternal(pointNode, false);
    mvkPassport::MarkAnonymous(pointNode, false);
    if (project* p = GetCurrentProject()) p->Insert(pointNode);
    SetChild(pointNode, false);
  }
  if (project* p = GetCurrentProject()) {
    // The result variables follow the sensor in the project, in the order of creation.
    std::vector<mvkPassport*> infos;
    for (int i = 0; i < ResultCount(GetSubtype()); ++i)
      if (mvkPassport* c = FindChild(kvstring(kResults[i].name)); c && !c->IsInProject()) infos.push_back(c);
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) p->InsertAfter(this, *it);
  }
  if (mvkPassport* b = GetParam(0); b && pointNode->GetContainer() != b) b->RegisterWorker(pointNode);
  pointNode->SetParameter(0, GetParameterRaw(1), true);
  if (!pointNode->Build()) return false;
  return Verify();
}

bool mvkVibrationActionSen::Publishes(int q) const {
  for (int i = 0; i < ResultCount(GetSubtype()); ++i)
    if (kResults[i].quantity == q) return true;
  return false;
}

bool mvkVibrationActionSen::IsDefined() {
  const int q = GetQueriedQuantity();
  if (q == 0) return resultsValid;
  if (q == 6 || q == 7 || q == 8) {
    if (!velto::kernel_link::IsResearch()) return true;
    if (!recording && !resultsValid) return false;
    // The accelerations of the current state: held by the bodies (run state 3 and above), or read from
    // the computational model while it exists.
    project* p = GetCurrentProject();
    return resultsValid || (p && (p->GetRunState() >= 3 || p->GetModel() != nullptr));
  }
  return resultsValid;
}

bool mvkVibrationActionSen::Fixation() {
  resultsValid = false;
  recording = false;
  return true;
}

void mvkVibrationActionSen::Reset() { ClearSamples(); }

void mvkVibrationActionSen::StartRecording() {
  ClearSamples();
  recording = true;
  lastSampleTime = -1.0;
}

void mvkVibrationActionSen::FinishRecording() {
  recording = false;
  Evaluate();
}

void mvkVibrationActionSen::SetSamples(int axis, std::unique_ptr<Table> record) {
  samples[axis] = std::move(record);
  resultsValid = false;
}

mvkVibrationActionSen::GraphDialogOpener& mvkVibrationActionSen::GraphOpener() {
  static GraphDialogOpener opener = nullptr;
  return opener;
}

void mvkVibrationActionSen::ShowDialogX() {
  dialogAxis = 0;
  if (GraphOpener()) GraphOpener()(this);
}

void mvkVibrationActionSen::ShowDialogY() {
  dialogAxis = 1;
  if (GraphOpener()) GraphOpener()(this);
}

void mvkVibrationActionSen::ShowDialogZ() {
  dialogAxis = 2;
  if (GraphOpener()) GraphOpener()(this);
}

void mvkVibrationActionSen::ClearSamples() {
  for (auto& s : samples) s.reset();
  resultsValid = false;
}

bool mvkVibrationActionSen::Evaluate() {
  if (resultsValid) return true;
  if (!samples[0] && !samples[1] && !samples[2]) return false;
  const int n = action.SetData(8, UpperFrequency(), samples[0].get(), samples[1].get(), samples[2].get());
  if (n == 0) return false;
  action.ComputeExposure(n, exposure);
  resultsValid = true;
  return true;
}

void mvkVibrationActionSen::RecordSample(double t, bool again) {
  if (!recording || (again && (!samples[0] || samples[0]->GetRowCount() == 0))) return;
  body* b = AsBody(GetParam(0));
  if (!b || !pointNode) return;
  if (!samples[0])
    for (auto& s : samples) s = std::make_unique<Table>(2, 0, false);
  // The frame of the body seen from the ground body, and its second time derivative.
  trans T0;
  detrans V0, A0;
  project* p = GetCurrentProject();
  if (body* ground = p ? AsBody(p->GetGround()) : nullptr) {
    T0 = *ground->GetTrans();
    V0 = *ground->GetVelocity();
    A0 = *ground->GetAcceleration();
  }
  const trans Tb = *b->GetTrans();
  const detrans Vb = *b->GetVelocity(), Ab = *b->GetAcceleration();
  const detrans D = inverse_B2(T0, V0, A0) * Tb + 2.0 * (inverse_B1(T0, V0) * Vb) + inverse(T0) * Ab;
  // The measuring point in body coordinates, from the node's world origin.
  const uvector point(VxT(pointNode->GetWorldTrans().origin, Tb));
  // The acceleration in ground axes, turned into world axes, on the node's world axes.
  const vector3 a = T0.rotation * (D * point);
  const matrix axes = pointNode->GetWorldMatrix();
  for (int k = 0; k < 3; ++k) {
    const double row[2] = {t, VxV(a, axes.col(k + 1))};
    if (again)
      samples[k]->SetRow(samples[k]->GetRowCount() - 1, row, 2);
    else
      samples[k]->AddRow(row);
  }
  resultsValid = false;
}

double mvkVibrationActionSen::GetQuantity(int q, bool record) {
  // The first request at a new model time adds a sample; a later one at the same time takes the
  // accelerations again into that sample: the kernel may ask before it has solved the accelerations of
  // the new state (a request then reads those of its last evaluation) and asks again after it.
  // Every quantity of the sensor is a variable of its own, all of them asked at each state: the sample is
  // measured once per state of the computing thread.
  if (record && recording) {
    const double t = velto::kernel_link::GetModelTime();
    const bool fresh = !IsZero(t - lastSampleTime);
    const bool computing = velto::kernel_link::IsComputing();
    const std::uint64_t* counter = &velto::model::tStateGeneration;
    if (fresh || !computing || sampleThread != counter || sampleGeneration != *counter) RecordSample(t, !fresh);
    sampleThread = computing ? counter : nullptr;
    sampleGeneration = *counter;
    lastSampleTime = t;
  }
  if (q == 6 || q == 8 || q == 7) {
    const int axis = q == 6 ? 0 : q == 8 ? 1 : 2;
    const Table* s = samples[axis].get();
    if (!recording || !s || s->GetRowCount() == 0) return 0.0;
    return *(*const_cast<Table*>(s))(1, s->GetRowCount() - 1);
  }
  if (!resultsValid || !Publishes(q)) return 0.0;
  const velto::spectra::VibrationExposure& e = exposure;
  switch (q) {
    case 81: return e.Ax_rms;
    case 82: return e.Ay_rms;
    case 83: return e.Az_rms;
    case 102: return e.Ux;
    case 103: return e.Uy;
    case 104: return e.Uz;
    case 120: return e.U;
    case 3: return e.rUx_safety;
    case 4: return e.rUy_safety;
    case 5: return e.rUz_safety;
    case 105: return e.rUx_tiredness;
    case 106: return e.rUy_tiredness;
    case 107: return e.rUz_tiredness;
    case 10: return e.rUx_comfort;
    case 11: return e.rUy_comfort;
    case 12: return e.rUz_comfort;
    default: return 0.0;
  }
}

bool mvkVibrationActionSen::GetInfoValue(int code, double* out) {
  *out = GetQuantity(code, true);
  return true;
}

namespace velto::sensors {

namespace {

template <int Subtype>
mvkPassport* MakeVibration(int, int, int) {
  return new mvkVibrationActionSen(Subtype);
}

}  // namespace

void InstallVibrationMakers() {
  velto::model::SetClassMaker("mvkVibrationActionSen1", &MakeVibration<267>);
  velto::model::SetClassMaker("mvkVibrationActionSen2", &MakeVibration<284>);
}

}  // namespace velto::sensors
