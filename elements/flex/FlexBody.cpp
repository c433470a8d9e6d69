#include "elements/flex/FlexBody.h"

#include "files/JournalSerialize.h"

#include "desk/InfoDesk.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/bodies/SolidPrimitives.h"
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/FlexAtom.h"
#include "elements/flex/FlexDynamics.h"
#include "elements/flex/NastranTemplate.h"
#include "elements/sensors/SensorList.h"
#include "kernel/Atoms.h"
#include "kernel/GearModel.h"
#include "kernel/ProjectRun.h"
#include "model/FlagString.h"
#include "model/Gravity.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/catalogue/ParameterObjects.h"
#include "expressions/Table.h"
#include "model/KernelLink.h"
#include "platform/WinUser.h"
#include "storage/MemStream.h"

#include <algorithm>
#include <cmath>
#include <string>

using velto::flex::FlexBodyData;
using velto::flex::FlexModalDynamics;
using velto::flex::FEMGenMassMatrix;
using velto::flex::FlexCAtom;

namespace {

using velto::kinds::kFlexType;
constexpr int kRigidFlag = 138;
// Quantity codes of the measured variables: the energies, then the modal coordinates from kModal on.
constexpr int kKinetic = 143, kStrain = 144, kGravity = 145;
constexpr int kModal = 10000;

const saUnits kEnergyUnits(1.0, 1, 2, -2, 0, 0, 0, 6);

matrix Identity3() {
  matrix m;
  m.SetIdentity();
  return m;
}

// The body frame in world axes as the definition gives it.
trans DefinitionFrame(mvkFlexBody* b) {
  trans system;
  CalcRelativeTrans(nullptr, AddrSystem(b), system);
  return AxA(system, b->GetPlacement());
}

}  // namespace

mvkFlexBody::mvkFlexBody()
    : mvkLocalSystem(kFlexType, 2, GetObjectStruct()->GetTotalParamCount(kFlexType, 2), -1, nullptr, false) {
  nameTable = new mvkTableName;
}

mvkFlexBody::~mvkFlexBody() {
  delete nameTable;
  nameTable = nullptr;
}

mvkNastranTemplate* mvkFlexBody::GetFlexTemplate() {
  mvkPassport* raw = GetParam(1);
  return dynamic_cast<mvkNastranTemplate*>(raw ? raw->Dereference() : nullptr);
}

FlexBodyData* mvkFlexBody::GetData() {
  mvkNastranTemplate* t = GetFlexTemplate();
  return t ? t->GetData() : nullptr;
}

bool mvkFlexBody::GetArrowScale(double* out) {
  FlexBodyData* data = GetData();
  return data && out && data->GetArrowScale(*out);
}

trans mvkFlexBody::GetPlacement() { return placingNode ? PlacementFromNode(placingNode) : trans(); }

bool mvkFlexBody::Build() {
  mvkPassport* raw = GetParameterRaw(1);
  mvkPassport* tmpl = raw ? raw->Dereference() : nullptr;
  if (!tmpl || tmpl->GetSubtype() != 299 || !dynamic_cast<mvkNastranTemplate*>(tmpl)) {
    kvstring name;
    GetFullName(name);
    GetInfoDesk()->AddMessage(900, 1, InfoDesk::kText, &name);
    return false;
  }
  placingNode = GetParam(0);
  SetDefiningNode(placingNode);
  if (mvkPassport* flag = GetParameterRaw(2); flag && !flag->IsAnonymousSystem())
    if (auto* f = dynamic_cast<mvkFLAG*>(flag->Dereference())) isRigid = f->GetValue() == kRigidFlag;
  FlexBodyData* data = GetData();
  if (data && data->loaded && (ModelFileChanged(false) || nodeBodies.empty())) {
    DeleteNodeObjects();
    CreateNodeObjects();
  }
  MakeVariables();
  return true;
}

bool mvkFlexBody::ModelFileChanged(bool time) {
  FlexBodyData* data = GetData();
  const kvstring name = data ? data->bulkFileName : kvstring();
  if (name != modelFileName) {
    modelFileName = name;
    modelFileTime = FileWriteTime(name);
    return true;
  }
  return time && !modelFileName.IsEmpty() && HasFileChanged(modelFileName, &modelFileTime);
}

void mvkFlexBody::CreateNodeObjects() {
  FlexBodyData* data = GetData();
  if (!data) return;
  project* prj = GetCurrentProject();
  const int count = data->nodes.AsetCount();
  const int first = data->nodes.Count() - count;
  for (int i = 0; i < count; ++i) {
    const vector3 r = data->nodes.NodeAt(first + i).position;
    auto* node = new bodyNode(i, trans(r, Identity3()));
    RegisterWorker(node);
    SetChild(node, false);
    mvkPassport::MarkSystem(node);
    nameTable->Add(("FEMnode" + std::to_string(i + 1)).c_str(), node, false);
    if (prj) prj->Add(node);
    node->Build();
    nodeBodies.push_back(node);
    boundaryRest.push_back(r);
  }
}

void mvkFlexBody::DeleteNodeObjects() {
  // The node children with what hangs under them, from the last; the measured variables stay.
  project* prj = GetCurrentProject();
  for (std::size_t k = nodeBodies.size(); k-- > 0;) {
    mvkPassport* node = nodeBodies[k];
    nameTable->RemoveName(kvstring(("FEMnode" + std::to_string(k + 1)).c_str()));
    if (prj && !prj->IsClearing()) prj->Remove(node);
  }
  nodeBodies.clear();
  boundaryRest.clear();
}

void mvkFlexBody::MakeVariables() {
  if (variablesMade) return;
  FlexBodyData* data = GetData();
  if (!data || !data->loaded) return;
  variablesMade = true;
  project* prj = GetCurrentProject();
  const auto add = [prj](mvkPassport* v) {
    if (prj) prj->Add(v);
  };
  add(new ObjectInfo(this, kKinetic, kEnergyUnits, "Ek"));
  add(new ObjectInfo(this, kStrain, kEnergyUnits, "Eu"));
  add(new ObjectInfo(this, kGravity, kEnergyUnits, "Eg"));
  modalVariables = data->selectedModeCount;
  for (int i = 0; i < modalVariables; ++i)
    add(new ObjectInfo(this, kModal + i, saUnits(), ("q" + std::to_string(i + 1)).c_str()));
}

bool mvkFlexBody::Verify() {
  placingNode = GetParam(0);
  SetDefiningNode(placingNode);
  FlexBodyData* data = GetData();
  const std::int64_t madeAt = modelFileTime;
  if (data && data->loaded && ModelFileChanged(true)) {
    // Joints, forces or sensors outside the body hold the node children: they cannot be made anew (and
    // the file stays new to the next verification).
    project* prj = GetCurrentProject();
    if (prj && !nodeBodies.empty() && !prj->IsSelfContained(this)) {
      modelFileTime = madeAt;
      kvstring name;
      GetFullName(name);
      GetInfoDesk()->AddMessage(2700, 0, InfoDesk::kText, &name);
      return false;
    }
    DeleteNodeObjects();
    CreateNodeObjects();
  }
  for (std::size_t k = 0; k < nodeBodies.size(); ++k)
    if (auto* b = dynamic_cast<bodyNode*>(nodeBodies[k])) b->Place(trans(boundaryRest[k], Identity3()));
  return true;
}

bool mvkFlexBody::Fixation() { return true; }

void mvkFlexBody::Reset() {
  // The monitors stay on the desk, minimised; the next run starts without them.
  for (const velto::flex::FlexMonitor& m : monitors)
    if (m.window && IsWindow(m.window)) ShowWindow(m.window, SW_MINIMIZE);
  monitors.clear();
  modalCoords.clear();
  modalVelocities.clear();
  modalAccelerations.clear();
  atom = nullptr;
}

bool mvkFlexBody::GetInfoValue(int code, double* out) {
  *out = 0.0;
  Refresh();
  auto* flex = dynamic_cast<FlexCAtom*>(atom);
  if (code >= kModal) {
    const std::size_t i = static_cast<std::size_t>(code - kModal);
    if (i < modalCoords.size()) *out = modalCoords[i];
    return true;
  }
  if (!flex) return true;
  if (code == kKinetic) *out = flex->Kinetic();
  if (code == kStrain) *out = flex->Strain();
  if (code == kGravity) {
    // −m g·x of the mass centre: the potential of the uniform gravity, from the first mass moment.
    project* prj = GetCurrentProject();
    mvkGearModel* model = prj ? prj->GetModel() : nullptr;
    if (GravityBase* g = model ? model->GetGravity() : nullptr) {
      vector3 acc;
      g->GetAcceleration(flex->GetOrigin(), acc);
      const vector3 moment = flex->GetRotation() * flex->Dynamics().FirstMoment(flex->Q());
      *out = -VxV(acc, moment + flex->TotalMass() * flex->GetOrigin());
    }
  }
  return true;
}

void mvkFlexBody::Refresh() {
  if (!atom) return;
  frame = atom->GetTrans();
  velocity = atom->GetFrameVelocity();
  acceleration = atom->GetFrameAcceleration();
  if (ModalAtom* m = atom->AsModalAtom()) {
    const int H = m->ModalCount();
    modalCoords.assign(m->Q(), m->Q() + H);
    modalVelocities.assign(m->Qdot(), m->Qdot() + H);
    modalAccelerations.assign(m->Qddot(), m->Qddot() + H);
  } else {
    frame = AxA(frame, rigidOffset);
  }
}

trans mvkFlexBody::GetTrans() {
  if (atom) Refresh();
  else if (!IsComputationMode()) frame = DefinitionFrame(this);
  return frame;
}

void mvkFlexBody::BuildDamping(velto::flex::FlexDamping& out) {
  out = velto::flex::FlexDamping();
  mvkNastranTemplate* t = GetFlexTemplate();
  mvkPassport* d = t ? t->GetDamping() : nullptr;
  auto* kind = dynamic_cast<mvkDampMatrixType*>(d ? d->Dereference() : nullptr);
  if (!kind) return;
  const auto valueOf = [](mvkPassport* p) {
    auto* v = dynamic_cast<mvkBaseVariable*>(p ? p->Dereference() : nullptr);
    double x = 0.0;
    return v && v->GetCachedValue(&x) ? x : 0.0;
  };
  switch (kind->GetKind()) {
    case 0:
      out.kind = 1;
      out.ratio = valueOf(kind->GetParam(0));
      break;
    case 1: {
      out.kind = 2;
      mvkPassport* list = kind->GetParam(0);
      for (int i = 0; list && i < list->GetParameterCount(); ++i) out.ratios.push_back(valueOf(list->GetParam(i)));
      break;
    }
    default:
      out.kind = 3;
      out.stiffnessFactor = valueOf(kind->GetParam(0));
      out.constantTerm = valueOf(kind->GetParam(1));
      break;
  }
}

bool mvkFlexBody::AddToModel(mvkGearModel& model) {
  FlexBodyData* data = GetData();
  kvstring name;
  GetFullName(name);
  if (!data || !data->loaded) {
    GetInfoDesk()->AddMessage(900, 1, InfoDesk::kText, &name);
    return false;
  }
  const trans world = DefinitionFrame(this);
  if (isRigid) {
    MIC m;
    if (!data->GetMassProperties(m)) return false;
    // A rigid atom at the mass centre with the principal axes (the node children ride on it).
    vector3 moments;
    matrix axes;
    velto::model::PrincipalAxes(m.tensor, moments, axes);
    const trans atomFrame = AxA(world, trans(m.centre, axes));
    IAtom* rigid = model.AddRigidAtom(this, m.mass, moments, atomFrame);
    if (!rigid) return false;
    rigidOffset = iAxA(atomFrame, world);
    atom = rigid;
    for (std::size_t k = 0; k < nodeBodies.size(); ++k)
      if (auto* b = dynamic_cast<body*>(nodeBodies[k])) {
        b->SetModelLink(rigid);
        *b->GetAtomTrans() = AxA(rigidOffset, trans(boundaryRest[k], Identity3()));
      }
    return true;
  }
  // The boundary points are lone (no rigid links between them: a joint between two points of the body
  // acts through its rows).
  velto::flex::LinkStructure links;
  std::vector<std::vector<int>> pointGroups(static_cast<std::size_t>(data->nodes.AsetCount()));
  FlexBodyData::BuildLinkStructure(pointGroups, {}, links);
  velto::flex::FlexDamping damping;
  BuildDamping(damping);
  auto dyn = std::make_unique<FlexModalDynamics>();
  bool changed = false;
  if (!data->PrepareAtom(links, dyn.get(), &damping, variantIndex, changed, false)) {
    GetInfoDesk()->AddMessage(900, 1, InfoDesk::kText, &name);
    return false;
  }
  const velto::flex::ModalBasis basis = dyn->Basis();
  auto flex = std::make_unique<FlexCAtom>(std::move(dyn));
  const int H = flex->ModalCount();
  flex->SetPosition(world);
  flex->SetVelocity(vector3(), vector3());
  rigidOffset = trans();
  // The frame's node atom first (attachments to the body itself), then the boundary points'.
  flex->AddNode(vector3(), {});
  std::vector<int> independent(static_cast<std::size_t>(data->nodes.Count()), -1);
  for (int k = 0; k < data->nodes.IndependentCount(); ++k)
    independent[static_cast<std::size_t>(data->nodes.Independent(k).index)] = k;
  const int first = data->nodes.Count() - data->nodes.AsetCount();
  for (std::size_t k = 0; k < nodeBodies.size(); ++k) {
    const int at = independent[static_cast<std::size_t>(first) + k];
    std::vector<double> shapes(static_cast<std::size_t>(6 * H), 0.0);
    for (int j = 0; j < H && j < static_cast<int>(basis.size()) && at >= 0; ++j)
      for (int c = 0; c < 6; ++c)
        shapes[static_cast<std::size_t>(c * H + j)] = basis[static_cast<std::size_t>(j)][static_cast<unsigned>(6 * at + c)];
    ModalNodeAtom* node = flex->AddNode(boundaryRest[k], std::move(shapes));
    if (auto* b = dynamic_cast<body*>(nodeBodies[k])) {
      b->SetModelLink(node);
      *b->GetAtomTrans() = trans();
    }
  }
  atom = model.AddModalAtom(this, std::move(flex));
  return atom != nullptr;
}

void mvkFlexBody::ForgetModel() {
  for (mvkPassport* n : nodeBodies)
    if (auto* b = dynamic_cast<body*>(n); b && b->GetModelLink()) b->SetModelLink(nullptr);
  atom = nullptr;
}

const velto::flex::ModalBasis* mvkFlexBody::GetModalBasis() {
  if (auto* flex = dynamic_cast<FlexCAtom*>(atom)) return &flex->Dynamics().Basis();
  FlexBodyData* data = GetData();
  return data && !isRigid ? data->GetVariant(variantIndex) : nullptr;
}

bool mvkFlexBody::GetDisplacementField(std::vector<double>& field) {
  field.clear();
  FlexBodyData* data = GetData();
  if (!data || isRigid || (!atom && !IsComputationMode())) return false;
  Refresh();
  const velto::flex::ModalBasis* basis = GetModalBasis();
  if (!basis || modalCoords.empty()) return false;
  const std::size_t dofs = static_cast<std::size_t>(data->nodes.DofCount());
  field.assign(dofs, 0.0);
  const std::size_t H = std::min(modalCoords.size(), basis->size());
  for (std::size_t j = 0; j < H; ++j) {
    const DVector& shape = (*basis)[j];
    const double q = modalCoords[j];
    if (q == 0.0) continue;
    const std::size_t n = std::min<std::size_t>(dofs, shape.Size());
    for (std::size_t i = 0; i < n; ++i) field[i] += q * shape[static_cast<unsigned>(i)];
  }
  return true;
}

std::vector<vector3> mvkFlexBody::NodesFromField(const std::vector<double>* field, double scale) {
  std::vector<vector3> out;
  FlexBodyData* data = GetData();
  if (!data) return out;
  const trans world = GetTrans();
  out = data->nodes.Placed(field, scale);
  for (vector3& p : out) p = TransPoint(world, p);
  return out;
}

std::vector<vector3> mvkFlexBody::DeformedNodes(double scale) {
  std::vector<double> field;
  GetDisplacementField(field);
  return NodesFromField(&field, scale);
}

void mvkFlexBody::PlaceNodeChildren(const std::vector<double>* field, double scale) {
  FlexBodyData* data = GetData();
  if (!data || atom) return;  // in a run the node atoms carry the children
  const int first = data->nodes.Count() - data->nodes.AsetCount();
  std::vector<int> independent(static_cast<std::size_t>(data->nodes.Count()), -1);
  for (int k = 0; k < data->nodes.IndependentCount(); ++k)
    independent[static_cast<std::size_t>(data->nodes.Independent(k).index)] = k;
  for (std::size_t k = 0; k < nodeBodies.size(); ++k) {
    auto* b = dynamic_cast<bodyNode*>(nodeBodies[k]);
    if (!b) continue;
    vector3 r = boundaryRest[k];
    const int at = independent[static_cast<std::size_t>(first) + k];
    const std::size_t o = static_cast<std::size_t>(6 * at);
    if (field && at >= 0 && o + 2 < field->size()) r += scale * vector3((*field)[o], (*field)[o + 1], (*field)[o + 2]);
    b->Place(trans(r, Identity3()));
  }
}

std::vector<std::vector<vector3>> mvkFlexBody::DeformedElementLines(double scale) {
  std::vector<std::vector<vector3>> lines;
  FlexBodyData* data = GetData();
  if (!data) return lines;
  const std::vector<vector3> points = DeformedNodes(scale);
  for (const velto::flex::FlexElement& e : data->elements) {
    std::vector<vector3> line;
    for (int index : e.nodeIndices)
      if (index >= 0 && index < static_cast<int>(points.size())) line.push_back(points[static_cast<std::size_t>(index)]);
    if (line.size() > 1) lines.push_back(std::move(line));
  }
  return lines;
}

void mvkFlexBody::UpdatePrimitives() {
  if (velto::flex::FlexDrawingHook draw = velto::flex::GetFlexDrawingHook()) {
    draw(*this, primitives);
    return;
  }
  primitives.Clear();
  const std::vector<std::vector<vector3>> lines = DeformedElementLines();
  auto set = std::make_unique<mvkGeomPolyLineSet>(GetColor(), static_cast<int>(lines.size()));
  for (std::size_t k = 0; k < lines.size(); ++k) set->GetLines()[k].points = lines[k];
  primitives.Add(std::move(set));
}

vector3 mvkFlexBody::GetPosition() {
  FlexBodyData* data = GetData();
  return TransPoint(GetTrans(), data ? data->GetMassCentre() : vector3());
}

bool mvkFlexBody::Write(MemStream& s) {
  Refresh();
  if (!s.WriteVector3(frame.origin) || !s.WriteTrans(frame.rotation)) return false;
  if (!s.WriteVector3(velocity.origin) || !s.WriteTrans(velocity.rotation)) return false;
  if (!s.WriteVector3(acceleration.origin) || !s.WriteTrans(acceleration.rotation)) return false;
  if (!s.WriteVector3(rigidOffset.origin) || !s.WriteTrans(rigidOffset.rotation)) return false;
  if (!s.WriteByte(isRigid ? 1 : 0)) return false;
  if (isRigid) return true;
  // In a journal the variant goes by its position in the journal's entries of this body (one new to the
  // journal travels in a prelude in front of the frame); elsewhere by its number.
  std::int32_t variant = variantIndex;
  if (auto* journal = dynamic_cast<JournalSerialize*>(s.GetFile())) {
    kvstring name;
    GetFullName(name);
    journal->AddFlexEntry(name, variantIndex);
    if (variantIndex >= 0) variant = journal->GetFlexEntryPosition(name, variantIndex);
  }
  if (!s.WriteInt32(variant) || !s.WriteInt16(static_cast<std::int16_t>(modalCoords.size()))) return false;
  for (std::size_t i = 0; i < modalCoords.size(); ++i) {
    if (!s.WriteDouble(modalCoords[i]) || !s.WriteDouble(modalVelocities[i]) || !s.WriteDouble(modalAccelerations[i]))
      return false;
  }
  return true;
}

bool mvkFlexBody::Read(MemStream& s) {
  if (!s.ReadVector3(frame.origin) || !s.ReadTrans(frame.rotation)) return false;
  if (!s.ReadVector3(velocity.origin) || !s.ReadTrans(velocity.rotation)) return false;
  if (!s.ReadVector3(acceleration.origin) || !s.ReadTrans(acceleration.rotation)) return false;
  if (!s.ReadVector3(rigidOffset.origin) || !s.ReadTrans(rigidOffset.rotation)) return false;
  std::uint8_t rigid = 0;
  if (!s.ReadByte(rigid)) return false;
  isRigid = rigid != 0;
  if (isRigid) return true;
  std::int32_t variant = 0;
  std::int16_t count = 0;
  // The stored count decides how many triples follow (the stream stays in step whatever the variant).
  if (!s.ReadInt32(variant) || !s.ReadInt16(count) || count < 0) return false;
  if (auto* journal = dynamic_cast<JournalSerialize*>(s.GetFile()); journal && variant >= 0) {
    kvstring name;
    GetFullName(name);
    variant = journal->MapFlexEntry(name, variant);
  }
  variantIndex = variant;
  modalCoords.assign(static_cast<std::size_t>(count), 0.0);
  modalVelocities.assign(static_cast<std::size_t>(count), 0.0);
  modalAccelerations.assign(static_cast<std::size_t>(count), 0.0);
  for (std::size_t i = 0; i < modalCoords.size(); ++i)
    if (!s.ReadDouble(modalCoords[i]) || !s.ReadDouble(modalVelocities[i]) || !s.ReadDouble(modalAccelerations[i]))
      return false;
  return true;
}

bool mvkFlexBody::HasMonitors() { return !monitors.empty(); }

bool mvkFlexBody::UpdateMonitors() {
  const velto::flex::FlexMonitorWindows& windows = velto::flex::GetFlexMonitorWindows();
  if (!windows.append) return true;
  Refresh();
  const double t = velto::kernel_link::GetModelTime();
  for (const velto::flex::FlexMonitor& m : monitors) {
    if (!m.window || (windows.exists && !windows.exists(m.window))) continue;
    const std::vector<double>* source = m.kind == 1   ? &modalCoords
                                        : m.kind == 2 ? &modalVelocities
                                        : m.kind == 3 ? &modalAccelerations
                                                      : nullptr;
    std::vector<double> row(m.modes.size() + 1, 0.0);
    row[0] = t;
    // A mode the present reduction does not have (fewer modes than when the monitor opened) shows 0.
    for (std::size_t j = 0; source && j < m.modes.size(); ++j)
      if (const int mode = m.modes[j]; mode >= 0 && mode < static_cast<int>(source->size()))
        row[j + 1] = (*source)[static_cast<std::size_t>(mode)];
    windows.append(m.window, row);
  }
  return true;
}

Table mvkFlexBody::BuildMonitorTable(int kind, const std::vector<int>& modes) {
  const int n = static_cast<int>(modes.size());
  Table table(n + 1, 0, false);
  std::vector<kvstring> names(static_cast<std::size_t>(n) + 1), texts(static_cast<std::size_t>(n) + 1);
  std::vector<saUnits> units(static_cast<std::size_t>(n) + 1);
  LoadResString(names[0], 29);
  units[0] = saUnits(1.0, 0, 0, 1, 0, 0, 0, 3);
  texts[0] = units[0].GetUnitsText();
  kvstring prefix;
  LoadResString(prefix, 439);
  const saUnits kindUnits = kind == 2   ? saUnits(1.0, 0, 0, -1, 0, 0, 0, 0)
                            : kind == 3 ? saUnits(1.0, 0, 0, -2, 0, 0, 0, 0)
                            : kind == 4 ? kEnergyUnits
                                        : saUnits();
  for (int j = 0; j < n; ++j) {
    const auto k = static_cast<std::size_t>(j) + 1;
    names[k] = prefix + kvstring(std::to_string(modes[static_cast<std::size_t>(j)] + 1).c_str());
    texts[k] = kind == 1 ? kvstring(" ") : kindUnits.GetUnitsText();
    units[k] = kind == 1 ? saUnits() : saUnits::FromText(texts[k]);
  }
  table.SetNames(names.data());
  table.SetColumnUnits(units.data());
  table.SetUnitTexts(texts.data());
  return table;
}

HWND mvkFlexBody::OpenMonitor(const std::vector<int>& modes, int kind) {
  const velto::flex::FlexMonitorWindows& windows = velto::flex::GetFlexMonitorWindows();
  if (!windows.open || kind < 1 || kind > 4) return nullptr;
  velto::flex::FlexMonitor record;
  record.kind = kind;
  record.modes = modes;
  if (record.modes.empty()) {
    // Every mode of the run, or before one every normal mode the template selects.
    FlexBodyData* data = GetData();
    const int count = !modalCoords.empty() ? static_cast<int>(modalCoords.size()) : data ? data->selectedModeCount : 0;
    for (int m = 0; m < count; ++m) record.modes.push_back(m);
  }
  kvstring title;
  GetFullName(title);
  static const char* const kSuffix[] = {" (W)", " (W1)", " (W2)", " (U)"};
  title += kSuffix[kind - 1];
  record.window = windows.open(title, BuildMonitorTable(kind, record.modes));
  if (record.window) {
    monitors.push_back(record);
    project::NoteMonitorOpened();
  }
  return record.window;
}

namespace {
trans (*gBodyTrans)(mvkPassport*) = nullptr;
detrans (*gBodyVelocity)(mvkPassport*) = nullptr;

trans FlexTransAccess(mvkPassport* obj) {
  if (auto* b = dynamic_cast<mvkFlexBody*>(obj)) return b->GetTrans();
  return gBodyTrans ? gBodyTrans(obj) : trans();
}

detrans FlexVelocityAccess(mvkPassport* obj) {
  if (auto* b = dynamic_cast<mvkFlexBody*>(obj)) {
    IAtom* a = b->GetAtom();
    return a ? a->GetFrameVelocity() : detrans();
  }
  return gBodyVelocity ? gBodyVelocity(obj) : detrans();
}
}  // namespace

namespace velto::flex {

FlexDrawingHook& GetFlexDrawingHook() {
  static FlexDrawingHook hook = nullptr;
  return hook;
}

FlexMonitorWindows& GetFlexMonitorWindows() {
  static FlexMonitorWindows windows;
  return windows;
}

void InstallFlexBodyModel() {
  // The frame operations ask the flexible bodies for their frames (the bodies' access answers the rest).
  auto& frames = velto::model::GetFrameAccess();
  if (frames.bodyTrans != &FlexTransAccess) {
    gBodyTrans = frames.bodyTrans;
    gBodyVelocity = frames.bodyVelocity;
    frames.bodyTrans = &FlexTransAccess;
    frames.bodyVelocity = &FlexVelocityAccess;
  }
  auto& builders = velto::kernel::GetModelBuilders();
  builders.addFlexBody = [](mvkGearModel& model, mvkPassport* obj) {
    auto* b = dynamic_cast<mvkFlexBody*>(obj);
    return b == nullptr || b->AddToModel(model);
  };
  // The journals record the bodies' variants as the data entries of their preludes.
  builders.flexEntry = [](mvkPassport* obj, int entry, std::vector<std::vector<double>>& parts) {
    auto* b = dynamic_cast<mvkFlexBody*>(obj);
    FlexBodyData* data = b ? b->GetData() : nullptr;
    return data != nullptr && data->GetEntry(entry, parts);
  };
  builders.putFlexEntry = [](mvkPassport* obj, const std::vector<std::vector<double>>& parts, int& number) {
    auto* b = dynamic_cast<mvkFlexBody*>(obj);
    FlexBodyData* data = b ? b->GetData() : nullptr;
    if (!data) return false;
    number = data->AppendEntry(parts);
    return true;
  };
  builders.forgetFlexBody = [](mvkPassport* obj) {
    auto* b = dynamic_cast<mvkFlexBody*>(obj);
    if (!b) return;
    b->Refresh();
    b->ForgetModel();
  };
}

}  // namespace velto::flex
