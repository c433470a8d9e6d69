#include "experiments/Builders.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "experiments/Command.h"
#include "experiments/FileCommands.h"
#include "kernel/KernelShell.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/Units.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "platform/WinFiles.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using velto::kinds::kLineType;
using velto::kinds::kSurfaceType;
constexpr int kTableKind = 10;
using velto::broadcast::kObjectChanged;

kvstring Text(mvkPassport* obj) {
  auto* s = dynamic_cast<mvkString*>(obj);
  return s ? s->GetString() : kvstring();
}

// Whether an object of the name may be the builder's target: a table line for "line:", a table surface
// for "surface:".
bool Fits(mvkPassport* obj, bool line) {
  return obj && obj->GetSubtype() == kTableKind && obj->GetType(false) == (line ? kLineType : kSurfaceType);
}

bool FileExists(const kvstring& path) {
  std::FILE* f = std::fopen(platform::NativePath(path.ToUtf8()).c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The question of language text `id` with its argument; true when the answer lets the builder go on.
bool Ask(HWND window, int id, const kvstring& argument) {
  kvstring question, caption;
  LoadResString(question, id, &argument);
  LoadResString(caption, 44);
  return MessageBox(window, question.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDCANCEL;
}

// Stands in the list of commands that record rows while the builder's command runs: every row of the
// run is a point of the builder.
class PointTaker : public mvkCommand {
 public:
  explicit PointTaker(mvkBuilder* builder) : mvkCommand(0, 0, -1), builder_(builder) {}
  bool Execute(bool) override { return false; }
  bool WriteResultRow() override {
    builder_->AddPoint();
    return true;
  }
  bool WriteStartRow() override { return WriteResultRow(); }

 private:
  mvkBuilder* builder_;
};

}  // namespace

mvkBuilder::mvkBuilder(int subtype, int parameterCount) : mvkPassport(303, subtype, parameterCount, -1, nullptr, false) {}

MovingPoint::MovingPoint() : mvkBuilder(217, 7) {}

MovingPoint::~MovingPoint() {
  if (out_) std::fclose(out_);
}

int MovingPoint::Flag(int i) {
  auto* flag = dynamic_cast<mvkFLAG*>(GetParam(i));
  return flag ? flag->GetValue() : 0;
}

bool MovingPoint::Verify() {
  InfoDesk* desk = GetInfoDesk();
  for (int i = 0; i < 7; ++i)
    if (!GetParam(i)) {
      desk->Add(5400, 3);
      return false;
    }
  const kvstring name = Text(GetParam(3));
  if (!IsIdentifier(name)) {
    desk->Add(5400, 52, name);
    return false;
  }
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  mvkPassport* existing = root ? root->FindChild(name) : nullptr;
  if (existing && !Fits(existing, Flag(2) != kSurface)) {
    desk->Add(5500, 65, name);
    return false;
  }
  return true;
}

void MovingPoint::AddPoint() {
  if (!out_ || failedWrite_) return;
  auto* point = dynamic_cast<mvkPoint*>(GetParam(0));
  auto* node = dynamic_cast<mvkNode*>(GetParam(1));
  if (!point || !node) return;
  // The point in the node's axes.
  const trans frame = node->GetWorldTrans();
  const vector3 q = VxM(point->gPoint3() - frame.origin, frame.rotation);
  vector3 c = q;
  if (Flag(5) == kCylindrical)
    c = CartesianToCylindrical(q);
  else if (Flag(5) == kSpherical)
    c = CartesianToSpherical(q);
  if (std::fprintf(out_, "\n%.7e   %.7e   %.7e", c.x * scale_[0], c.y * scale_[1], c.z * scale_[2]) < 0)
    failedWrite_ = true;
  else
    ++rows_;
}

bool MovingPoint::RunCommand(mvkCommand* command) {
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  if (!p->IsFixed()) {
    if (!m || !m->BeginResearch()) return false;
    velto::kernel::KernelSendAll(6027, 0, 0);
  }
  if (m) m->DisableCommands(true);
  auto taker = std::make_unique<PointTaker>(this);
  ResultRowCommands().push_back(taker.get());
  bool ok = false;
  {
    RunningTaskScope running(taker.get());
    ok = command->Execute(false);
  }
  std::erase(ResultRowCommands(), taker.get());
  if (m) m->EnableCommands(true);
  if (p->IsFixed() && m) {
    m->EndResearch(false);
    velto::kernel::KernelSendAll(6035, 0, 0);
  }
  return ok;
}

bool MovingPoint::Make(HWND window) {
  InfoDesk* desk = GetInfoDesk();
  project* p = GetCurrentProject();
  manager* m = GetCurrentManager();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root || !Verify()) return false;
  auto* command = dynamic_cast<mvkCommand*>(GetParam(6));
  if (!command) {
    desk->Add(5400, 3);
    return false;
  }
  const kvstring name = Text(GetParam(3));
  const kvstring file = Text(GetParam(4));
  const kvstring path = ProjectRelativeFileName(file);
  const bool line = Flag(2) != kSurface;
  mvkPassport* target = root->FindChild(name);
  if (target) {
    if (!Fits(target, line)) {
      desk->Add(5500, 65, name);
      return false;
    }
    if (!Ask(window, 311, name)) return false;
  } else if (FileExists(path) && !Ask(window, 310, file)) {
    return false;
  }

  out_ = std::fopen(platform::NativePath(path.ToUtf8()).c_str(), "wb");
  if (!out_) {
    desk->Add(5300, 90, path);
    desk->Show(window, 44, MB_ICONWARNING);
    return false;
  }
  rows_ = 0;
  failedWrite_ = false;
  // The head: the column count, the comment, the columns in the current unit system.
  const saUnits length("m"), angle("rad");
  const std::string l = length.GetUnitsText().str(), a = angle.GetUnitsText().str();
  const double toLength = ToCurrentUnits(length, 1.0), toAngle = ToCurrentUnits(angle, 1.0);
  std::string columns;
  switch (Flag(5)) {
    case kCylindrical:
      columns = "Fi " + a + "   R " + l + "   Z " + l;
      scale_[0] = toAngle, scale_[1] = toLength, scale_[2] = toLength;
      break;
    case kSpherical:
      columns = "Fi " + a + "   Teta " + a + "   R " + l;
      scale_[0] = toAngle, scale_[1] = toAngle, scale_[2] = toLength;
      break;
    default:
      columns = "X " + l + "   Y " + l + "   Z " + l;
      scale_[0] = scale_[1] = scale_[2] = toLength;
      break;
  }
  kvstring comment;
  const kvstring self = FullNameOf(this), projectFile = m ? m->GetFileName() : kvstring();
  LoadResString(comment, 313, &self, &projectFile);
  std::fprintf(out_, "3\n//%s\n%s", comment.c_str(), columns.c_str());

  // A new target: a table line or surface of the name, placed by the builder's node, reading the file.
  if (!target) {
    target = project::MakeObject(line ? kLineType : kSurfaceType, kTableKind);
    if (!target || !root->GetTableObject() || root->GetTableObject()->Add(name, target, true) != 0) {
      delete target;
      std::fclose(out_);
      out_ = nullptr;
      return false;
    }
    p->InsertBefore(this, target);
    root->SetChild(target, false);
    target->SetParameter(0, GetParameterRaw(1), true);
    mvkPassport* fileName = GetParameterRaw(4);
    if (fileName && fileName->GetNameIndex() == -1) {
      auto* copy = new mvkStringDef(-1, nullptr);
      copy->SetString(file);
      mvkPassport::MarkAnonymous(copy, false);
      p->InsertBefore(target, copy);
      root->SetChild(copy, false);
      fileName = copy;
    }
    target->SetParameter(1, fileName, true);
  }

  const bool ran = RunCommand(command);
  const bool closed = std::fclose(out_) == 0;
  out_ = nullptr;
  if (ran && closed && !failedWrite_) {
    root->RegisterWorker(target);
    if (target->Build()) {
      if (m) m->SetModified(true);
      velto::kernel::KernelSendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(target));
      return true;
    }
    desk->Flush();
  } else if (ran) {
    desk->Add(5300, 90, path);
  }
  p->Remove(target);
  return false;
}
