#include "objman/ReportCells.h"

#include "desk/InfoDesk.h"
#include "files/TextForm.h"
#include "model/EditArchive.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"


namespace velto::objman {
namespace {

constexpr int kScalarTypeCode = 121;

}  // namespace

bool CommitParameterCell(mvkPassport* object, int position, const kvstring& text) {
  project* p = GetCurrentProject();
  if (!p || !object || position < 0 || position >= object->GetParameterCount()) return false;
  mvkObjectStruct* cat = GetObjectStruct();
  const int t = object->GetType(false), s = object->GetSubtype();
  int kind = cat && position < cat->GetParamCount(t, s) ? cat->GetPosObject(t, s, position) : kScalarTypeCode;
  if (kind <= 0 || kind == 3 || kind == 8) kind = kScalarTypeCode;
  // The value is placed before its object, so that the object is evaluated after it.
  mvkPassport* insertion = p->GetInsertionPoint();
  p->SetInsertionPoint(object);
  mvkPassport* value = CreateObjectFromText(kind, object->GetNumber(), text);
  p->SetInsertionPoint(insertion);
  if (!value) return false;
  mvkPassport* old = object->GetParameterRaw(position);
  EditArchive* archive = EditArchive::Of(p);
  archive->Push(object);
  object->SetParameter(static_cast<std::int16_t>(position), value, false);
  if (!object->Build() || !project::Verify(object, false)) {
    object->SetParameter(static_cast<std::int16_t>(position), old, false);
    object->Build();
    archive->DropLastEntryOf(object);
    if (value->IsIndirect() && !value->HasUsers()) p->Remove(value);
    return false;
  }
  if (manager* m = p->GetManager()) m->SetModified(true);
  return true;
}

}  // namespace velto::objman
