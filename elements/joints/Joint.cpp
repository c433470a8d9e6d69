#include "elements/joints/Joint.h"

#include "storage/MemStream.h"
#include "kernel/ProjectRun.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/KindSymbol.h"
#include "model/geometry/Node.h"
#include "model/ProjectLeast.h"
#include "elements/sensors/CoordinateSensors.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

namespace {

using velto::broadcast::kObjectChanged;
// State-record flags.
constexpr std::int32_t kRecordNotEnabled = 1;
constexpr std::int32_t kRecordNotActive = 2;

void AnnounceChange(joint* j) {
  velto::model::SendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(j)));
}

}  // namespace

joint::joint(std::int16_t bodyCount, int subtypeCode, std::int16_t ownParams)
    : mvkImage(kJointTypeCode, subtypeCode, ownParams + 3, -1, nullptr, false),
      bodies_(bodyCount, nullptr),
      bodyCount_(bodyCount),
      ownParams_(ownParams),
      nodeObjects_(bodyCount, nullptr) {
  kvcFlags |= KVC_JOINT;
  if (ownParams + 3 > 0) primitives.Add(std::make_unique<mvkGeomText>(20, 10, 1, 0));
}

joint::~joint() {
  for (const CoordinateChild& c : coordinates_) {
    if (mvkPassport::IsLiveObject(c.variable) && !c.variable->IsInProject()) delete c.variable;
  }
}

int joint::OptionAt(int position) const {
  if (position < 0 || position >= GetParameterCount()) return 0;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(position));
  return flag != nullptr ? flag->GetValue() : 0;
}

void joint::SetupState() {
  if (ownParams_ < 0) return;
  active_ = OptionAt(ownParams_) != JOINT_FREEZE;
  if (OptionAt(ownParams_ + 1) == JOINT_WORK_OFF) {
    kvcFlags &= ~KVC_ENABLED;
  } else {
    kvcFlags |= KVC_ENABLED;
  }
}

double joint::Value(mvkPassport*, mvkPassport*, int code) {
  if ((code >= 3 && code <= 5) || (code >= 10 && code <= 12)) return 0.0;
  ReportError("UserJoint::Value");
}

double joint::dValue(mvkPassport*, mvkPassport*, int) { return 0.0; }
double joint::ddValue(mvkPassport*, mvkPassport*, int) { return 0.0; }

void joint::SetActive(bool on) {
  if (on == active_ || GetSubtype() == kRigidJointSubtype) return;
  active_ = on;
  if (project* p = GetCurrentProject(); p != nullptr && p->GetModel() != nullptr) p->MarkModelForRebuild();
  AnnounceChange(this);
}

bool joint::Fixation() {
  if (velto::kernel_link::IsResearch()) {
    ReportError(kvstring::FromUtf8("joint::Fixation():вызов функции в состоянии механизм запрещен"));
  }
  SetupState();
  if (!IsEnabled()) return true;
  if (bodyCount_ < 3) {
    for (int i = 0; i < bodyCount_; ++i) {
      for (int j = i + 1; j < bodyCount_; ++j) {
        if (bodies_[i] != nullptr && bodies_[i] == bodies_[j]) {
          kvstring jointName, bodyName;
          GetFullName(jointName);
          bodies_[i]->GetFullName(bodyName);
          GetInfoDesk()->Add(1000, 20, jointName, bodyName);
          return false;
        }
      }
    }
  }
  for (int i = 0; i < bodyCount_; ++i) velto::kernel::AttachToBody(bodies_[i], this, i);
  return true;
}

void joint::Reset() { SetPassportFlag80(); }

bool joint::Write(MemStream& stream) {
  std::int32_t record = 0;
  if (!IsEnabled()) {
    record |= kRecordNotEnabled;
  } else if (!active_) {
    record |= kRecordNotActive;
  }
  if (!stream.WriteInt32(record)) return false;
  if (IsEnabled() && active_) return WriteNodes(stream);
  return true;
}

bool joint::Read(MemStream& stream) {
  std::int32_t record = 0;
  if (!stream.ReadInt32(record)) return false;
  if ((record & kRecordNotEnabled) != 0) {
    if (IsEnabled()) {
      kvcFlags &= ~KVC_ENABLED;
      ClearPassportFlag80();
      AnnounceChange(this);
    }
    return true;
  }
  if (!IsEnabled()) {
    kvcFlags |= KVC_ENABLED;
    SetPassportFlag80();
    AnnounceChange(this);
  }
  if ((record & kRecordNotActive) != 0 && active_) {
    SetActive(false);
  } else if ((record & kRecordNotActive) == 0 && !active_) {
    SetActive(true);
  }
  if (active_ && !ReadNodes(stream)) return false;
  return true;
}

int joint::GetDependLevel(bool) { return 0; }

void joint::UpdatePrimitives() {
  // The symbol joins the attachment points that have their nodes (a joint being made may have none yet).
  std::vector<vector3> points;
  for (mvkNode* node : nodeObjects_)
    if (mvkPassport::IsLiveObject(node)) points.push_back(node->GetWorldOrigin());
  velto::model::UpdateKindSymbol(primitives, kJointTypeCode, GetSubtype(), points, GetColor());
  auto* label = primitives.GetCount() > 0 ? dynamic_cast<mvkGeomText*>(primitives.At(0)) : nullptr;
  if (label == nullptr) return;
  label->SetText(GetName());
  label->SetColor(GetColor());
  label->SetPosition(GetPosition());
  if (!velto::kernel_link::IsResearch()) {
    SetupState();
  } else if (!IsEnabled()) {
    label->SetText(kvstring());
  }
}

vector3 joint::GetPosition() {
  return !nodeObjects_.empty() && mvkPassport::IsLiveObject(nodeObjects_[0]) ? nodeObjects_[0]->GetWorldOrigin()
                                                                            : vector3();
}
bool joint::Build() { return true; }
bool joint::Verify() { return true; }

mvkPassport* joint::GetBody(std::int16_t index) {
  return index >= 0 && index < bodyCount_ ? bodies_[index] : nullptr;
}

trans& joint::GetAttachTrans(trans& out, int index) {
  out = index >= 0 && index < bodyCount_ && nodeObjects_[index] != nullptr ? nodeObjects_[index]->GetWorldTrans()
                                                                           : trans();
  return out;
}

void joint::SetJointRowFlags() {
  kvcFlags |= KVC_REACTIONS | KVC_POSITION_ROWS | KVC_VELOCITY_ROWS | KVC_JOINT;
  for (int r = 0; r < RowCount(); ++r) {
    RowFlags(r) |= ROW_ACTIVE | ROW_CLASS_A | ROW_REPORT_POS | ROW_REPORT_VEL | ROW_JOINT;
  }
}

mvkPassport* joint::AdoptOwnObject(mvkPassport* obj) {
  mvkPassport::MarkInternal(obj, true);
  if (project* p = GetCurrentProject(); p != nullptr) p->Insert(obj);
  mvkPassport::MarkAnonymous(obj, false);
  SetChild(obj, false);
  return obj;
}

void joint::ResizeBodyTable(std::int16_t count) {
  bodyCount_ = count;
  bodies_.assign(count, nullptr);
  nodeObjects_.assign(count, nullptr);
}

void joint::HostNodeAtBody(int i) {
  mvkNode* node = nodeObjects_[i];
  if (node != nullptr && bodies_[i] != nullptr && node->GetContainer() != bodies_[i]) bodies_[i]->RegisterWorker(node);
}

void joint::TakeBodiesFromParameters() {
  for (int i = 0; i < 2 && i < bodyCount_ && i < GetParameterCount(); ++i) bodies_[i] = GetParam(i);
  BindCoordinateChildren();
}

mvkAngleAxis* joint::AddCoordinateChild(mvkAngleAxis* variable, int index, int first, int second) {
  coordinates_.push_back({variable, index, first, second});
  return variable;
}

mvkAngleAxis* joint::GetCoordinate(const char* name) {
  return dynamic_cast<mvkAngleAxis*>(FindChild(name));
}

void joint::BindCoordinateChildren() {
  project* p = GetCurrentProject();
  for (const CoordinateChild& c : coordinates_) {
    if (c.first >= bodyCount_ || c.second >= bodyCount_) continue;
    mvkNode* n1 = nodeObjects_[c.first];
    mvkNode* n2 = nodeObjects_[c.second];
    if (n1 == nullptr || n2 == nullptr) continue;
    c.variable->SetBodies(bodies_[c.first], n1, bodies_[c.second], n2, c.index);
    if (p != nullptr && !c.variable->IsInProject()) p->Insert(c.variable);
  }
}
