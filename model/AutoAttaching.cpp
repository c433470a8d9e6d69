#include "model/AutoAttaching.h"

#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/TypeCodes.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"

namespace {

using velto::kinds::kBodyType;
using velto::kinds::kListType;
constexpr int kSkippedType = 127;

bool InBody(mvkPassport* obj) { return obj->HasContainerOfType(kBodyType); }

bool MayBelongToBody(mvkPassport* obj) {
  return GetObjectStruct()->AcceptsType(kBodyType, obj->GetType(false), obj);
}

}  // namespace

void AutoAttaching::SetEnabled(bool on) {
  enabled_ = on;
  manager* m = GetCurrentManager();
  if (!on || !m || !m->IsProjectBusy()) return;
  kvstring text, caption;
  LoadResString(text, 335);
  LoadResString(caption, 44);
  MessageBox(GetFocus(), text.c_str(), caption.c_str(), MB_OK);
}

void AutoAttaching::Attach(project& p) {
  if (!enabled_) return;
  Collect(p);
  for (const AutoAttachObject& r : records_)
    if (r.master) r.master->RegisterWorker(r.object);
}

void AutoAttaching::Undo() {
  const std::vector<AutoAttachObject> records = std::move(records_);
  records_.clear();
  for (const AutoAttachObject& r : records)
    if (r.formerHost && mvkPassport::IsLiveObject(r.object)) r.formerHost->RegisterWorker(r.object);
}

void AutoAttaching::Collect(project& p) {
  std::vector<mvkPassport*> objects;
  for (ListNode* n = p.GetHeadNode(); n; n = n->next) objects.push_back(static_cast<mvkPassport*>(n->item));
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    mvkPassport* obj = *it;
    if (obj->GetType(false) == kSkippedType || !MayBelongToBody(obj) || InBody(obj) || !obj->IsConstant()) continue;
    if (!CanAttach(obj)) continue;
    records_.push_back({obj, obj->GetContainer(), p.GetGround()});
  }
}

// An object with users is attached when every user lies in a body (or is itself being attached); an
// object without users only when it lies in a body itself, so a free object nothing uses stays free.
// A user of type 127 that is the object's only user counts like no user; a list passes the question
// on to its own users.
bool AutoAttaching::CanAttach(mvkPassport* obj) {
  if (obj->IsFlag4() && obj->GetType(false) != kListType) return false;
  std::vector<mvkPassport*> users;
  {
    saList<mvkPassport> list = obj->GetUsers();
    ListNode* cursor = list.GetCurrent();
    list.Rewind(1);
    for (mvkPassport* u = list.Next(); u; u = list.Next()) users.push_back(u);
    list.SetCursor(cursor);
  }
  if (users.empty()) return InBody(obj);
  bool result = true;
  for (mvkPassport* u : users) {
    if (u->GetType(false) == kSkippedType) {
      if (users.size() == 1) result = InBody(obj);
    } else if (u->GetType(false) == kListType) {
      result = CanAttach(u);
    } else {
      if (!MayBelongToBody(u)) return false;
      result = InBody(u) && !obj->IsFlag4();
    }
    if (!result && FindObject(u)) result = true;
    if (!result) break;
  }
  return result;
}

const AutoAttaching::AutoAttachObject* AutoAttaching::FindObject(const mvkPassport* obj) const {
  for (const AutoAttachObject& r : records_)
    if (r.object == obj) return &r;
  return nullptr;
}
