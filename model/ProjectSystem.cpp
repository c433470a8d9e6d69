// The project's own system objects (the root of a new project, system objects made on request), and the
// project's side of the computation: the model's membership, the variable-object list, taking states
// from the model, monitors, nesting levels and the drawings.
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/Factory.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <atomic>

using namespace velto::model::detail;

namespace velto::model {
ProjectServices& GetProjectServices() {
  static ProjectServices services;
  return services;
}
}  // namespace velto::model

mvkPassport* project::MakeSysObject(int typeCode, int subKind, bool internal, mvkPassport* parent,
                                    const kvstring& name) {
  mvkPassport* obj = MakeObject(typeCode, subKind);
  if (!obj) return nullptr;
  if (internal)
    mvkPassport::MarkInternal(obj, true);
  else
    mvkPassport::MarkSystem(obj);
  Insert(obj);
  if (!parent) {
    if (!name.IsEmpty()) ReportError("project:MakeSysObject-есть имя,но нет родителя"_kv);
    mvkPassport::MarkAnonymous(obj, false);
    return obj;
  }
  parent->SetChild(obj, false);
  parent->RegisterWorker(obj);
  if (name.IsEmpty()) {
    mvkPassport::MarkAnonymous(obj, false);
    return obj;
  }
  mvkTableName* table = parent->GetTableObject();
  if (!table) {
    table = new mvkTableName;
    if (parent->GetType(false) == 102)
      parent->SetTableObject(table);
    else
      parent->SetTableEntries(table);
    table = parent->GetTableObject();
  }
  if (table) table->Add(name, obj, false);
  return obj;
}

bool project::CreateRoot(const kvstring& text) {
  auto* rootAssembly = new assembly(2, 3);
  root_ = rootAssembly;
  // The fixed node belongs to the node classes; it is made (without a drawing primitive, at the identity)
  // when they are part of the program.
  mvkPassport* node = nullptr;
  if (velto::model::ObjectMaker makeNode = velto::model::GetClassMaker("mvkNodeConst")) node = makeNode(1, 0, 0);
  auto* name = new mvkStringDef(-1, nullptr);
  auto* flag = new mvkFLAG(8, 0);
  name->SetString(text);
  flag->Set(22);

  rootAssembly->SetParameter(0, name, true);
  if (node) rootAssembly->SetParameter(1, node, true);
  rootAssembly->SetParameter(static_cast<std::int16_t>(rootAssembly->GetParameterCount() - 1), flag, true);

  // The root first: an object is only made internal when every object that uses it is internal.
  mvkPassport::MarkInternal(rootAssembly, false);
  for (mvkPassport* x : {static_cast<mvkPassport*>(name), node, static_cast<mvkPassport*>(flag)}) {
    if (!x) continue;
    mvkPassport::MarkInternal(x, false);
    mvkPassport::MarkAnonymous(x, false);
  }

  Insert(name);
  if (node) {
    Insert(node);
    node->Build();
  }
  Insert(flag);
  Insert(rootAssembly);
  if (rootAssembly->Build()) return true;
  Clear();
  root_ = nullptr;
  if (GetCurrentProject() == this) SetCurrentProject(nullptr);
  return false;
}

void project::GetFolder(kvstring& out) const {
  out = kvstring();
  if (!root_ || root_->GetParameterCount() == 0) return;
  const kvstring path = velto::model::GetStringText(root_->GetParameterRaw(0));
  const std::string& s = path.str();
  const std::size_t cut = s.find_last_of("\\/");
  if (cut == std::string::npos) return;
  std::string folder = s.substr(0, cut);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  out = kvstring(folder.c_str());
}

// ===== The computation =====

void project::AttachToModel(mvkPassport* obj) {
  if (!obj) return;
  if (auto tell = velto::model::GetProjectServices().modelMembership) tell(obj, true);
  if (obj->IsVariable() && std::find(variableObjects_.begin(), variableObjects_.end(), obj) == variableObjects_.end())
    variableObjects_.push_back(obj);
}

void project::DetachFromModel(mvkPassport* obj) {
  if (!obj) return;
  if (auto tell = velto::model::GetProjectServices().modelMembership) tell(obj, false);
  if (obj->IsVariable()) std::erase(variableObjects_, obj);
}

namespace {
void TakeFromModel(project& p, void (*take)(mvkPassport*)) {
  if (!take) return;
  for (int i = 0; i < p.GetBodyCount(); ++i) take(p.GetBodyAt(i));
  for (int i = 0; i < p.GetFlexBodyCount(); ++i) take(p.GetFlexBodyAt(i));
}
}  // namespace

void project::TakeModelPositions() { TakeFromModel(*this, velto::model::GetProjectServices().takePosition); }
void project::TakeModelVelocities() { TakeFromModel(*this, velto::model::GetProjectServices().takeVelocity); }
void project::TakeModelAccelerations() { TakeFromModel(*this, velto::model::GetProjectServices().takeAcceleration); }

namespace {
// Monitors opened in the program so far (any thread may open one while a run is paused).
std::atomic<std::uint32_t> g_monitorsOpened{0};
}  // namespace

void project::NoteMonitorOpened() { g_monitorsOpened.fetch_add(1, std::memory_order_relaxed); }

bool project::UpdateAllMonitors() {
  const ListBody* body = listBody;
  const std::uint32_t opened = g_monitorsOpened.load(std::memory_order_relaxed);
  if (body != monitorsOf_ || (body && body->changes != monitorsStamp_) || opened != monitorsOpened_) {
    monitorHolders_.clear();
    for (ListNode* n = GetHeadNode(); n; n = n->next) {
      auto* x = static_cast<mvkPassport*>(n->item);
      if (x->HasMonitors()) monitorHolders_.push_back(x);
    }
    monitorsOf_ = body;
    monitorsStamp_ = body ? body->changes : 0;
    monitorsOpened_ = opened;
  }
  // The walk goes over a copy, which an update cannot change under it.
  const std::vector<mvkPassport*> holders = monitorHolders_;
  for (mvkPassport* x : holders)
    if (x->HasMonitors() && !x->UpdateMonitors()) return false;
  return true;
}

void project::SetNestingLevels() {
  for (mvkPassport* x : Items(*this)) {
    int above = 0;
    for (mvkPassport* o = x->GetOwner(); o && above <= GetCount(); o = o->GetOwner()) ++above;
    x->SetNestingLevel(above - 1);
  }
}

// Only marks the pictures stale: the next display pass rebuilds what it shows. Rebuilding here would
// remake every solid's triangles at each output step of a run.
void project::ResetImages() {
  // Builds counted before the marks: one that lands while they are made is seen by the next reset.
  const std::uint64_t builds = mvkImage::PrimitiveBuilds();
  const ListBody* body = listBody;
  bool listed = false;
  if (body != imagesOf_ || (body && body->changes != imagesStamp_)) {
    listed = true;
    images_.clear();
    imageHolders_.clear();
    for (ListNode* n = GetHeadNode(); n; n = n->next) {
      auto* x = static_cast<mvkPassport*>(n->item);
      if (!x->IsKindOf(1)) continue;
      // An object that is its own image stays so; another's image is asked for when it is reset.
      if (x->GetImage() == x)
        images_.push_back(static_cast<mvkImage*>(x));
      else
        imageHolders_.push_back(x);
    }
    imagesOf_ = body;
    imagesStamp_ = body ? body->changes : 0;
  }
  // With no image built since the last reset of the same list, every image is marked already: a run's
  // output steps, which reset them all, go over thousands of objects for nothing while no view draws.
  if (listed || !imagesMarked_ || builds != imagesBuilds_) {
    for (mvkImage* image : images_) image->primitivesBuilt = 0;
    imagesBuilds_ = builds;
    imagesMarked_ = true;
  }
  // Another's image may change from one reset to the next: asked every time.
  for (mvkPassport* x : imageHolders_)
    if (mvkImage* image = x->GetImage()) image->primitivesBuilt = 0;
}
