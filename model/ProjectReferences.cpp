// The encoding of references from one model object to another in project files.
//
// A reference is a sequence of int32 codes with payloads (BinaryEncoding.h): 0 no object; 1 and the
// object's number; 2, then the object and its referent (each by number or by name); 3 and the object's
// dotted full name. Objects are written by name when they have no number (or, in a packed file, when
// they are named system objects), otherwise by number.
#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "desk/InfoDesk.h"

using namespace velto::files;
using namespace velto::model::detail;

namespace {

bool IsSystemNamed(mvkPassport* obj) { return obj->IsFlag4() && obj->GetNameIndex() != -1; }

bool WriteByName(ProjectBinFile& f, mvkPassport* obj, bool hideStar) {
  kvstring full;
  obj->GetFullName(full);
  if (hideStar && full.Find('*') != 0) full = kvstring();
  return f.WriteInt32(kRefName) && f.WriteText(full);
}

bool WriteReferent(ProjectBinFile& f, mvkPassport* r, bool packed) {
  if (r->GetNumber() < 0 || (packed && r->IsFlag4())) return WriteByName(f, r, false);
  return f.WriteInt32(kRefNumber) && f.WriteInt32(r->GetNumber());
}

}  // namespace

bool ProjectBinFile::WriteReference(mvkPassport* obj) {
  const bool packed = IsPacked();
  if (!obj) return WriteInt32(kRefNone);
  const int t = obj->GetType(false);
  if (obj->IsAnonymousSystem() && t != 306 && t != 138) return WriteInt32(kRefNone);
  const int n = obj->GetNumber();
  mvkPassport* r = obj->HasReferent() ? obj->GetSemantic(false) : nullptr;
  if (r == obj) r = nullptr;
  const bool byName = (!packed && n < 0) || (packed && IsSystemNamed(obj));
  if (byName) {
    if (r) return WriteInt32(kRefReferent) && WriteByName(*this, obj, false) && WriteReferent(*this, r, packed);
    return WriteByName(*this, obj, true);
  }
  if (r)
    return WriteInt32(kRefReferent) && WriteInt32(kRefNumber) && WriteInt32(n) && WriteReferent(*this, r, packed);
  return WriteInt32(kRefNumber) && WriteInt32(n);
}

mvkPassport* ProjectBinFile::ReadReference() {
  mvkPassport* out = nullptr;
  std::int32_t code = 0;
  if (!ReadInt32(code)) return nullptr;
  if (code < kRefNumber || code > kRefName) return nullptr;
  ReadReferenceBody(code, false, out);
  return out;
}

bool ProjectBinFile::ReadReferenceChecked(mvkPassport*& out) {
  out = nullptr;
  std::int32_t code = 0;
  if (!ReadInt32(code)) return false;
  if (code == kRefNone) return true;
  if (code < kRefNone || code > kRefName) {
    ReportFile(71);
    return false;
  }
  return ReadReferenceBody(code, false, out);
}

bool ProjectBinFile::ReadReferenceBody(std::int32_t code, bool nested, mvkPassport*& out) {
  out = nullptr;
  switch (code) {
    case kRefNumber: {
      std::int32_t n = 0;
      if (!ReadInt32(n)) return false;
      // A file that only refers to an already loaded project resolves numbers through the project.
      assembly* a = GetReadingAssembly();
      if (a && a->IsLoaded() && numberMap.empty()) {
        if (project* p = GetCurrentProject())
          for (mvkPassport* x : Items(*p))
            if (x->GetNumber() >= 0) MapNumber(x->GetNumber(), x);
      }
      out = FindNumber(n);
      return true;
    }
    case kRefReferent: {
      if (nested) break;
      mvkPassport* obj = nullptr;
      mvkPassport* ref = nullptr;
      std::int32_t c1 = 0, c2 = 0;
      if (!ReadInt32(c1)) return false;
      if (c1 != kRefNumber && c1 != kRefName) break;
      if (!ReadReferenceBody(c1, true, obj)) return false;
      if (!ReadInt32(c2)) return false;
      if (c2 != kRefNumber && c2 != kRefName) break;
      if (!ReadReferenceBody(c2, true, ref)) return false;
      if (obj && ref && obj->GetSemantic(false) != ref) obj->SetFactValue(ref, 1);
      out = obj;
      return true;
    }
    case kRefName: {
      kvstring full;
      if (!ReadText(full)) return false;
      project* p = GetCurrentProject();
      if (!p || full.IsEmpty()) return true;
      out = p->FindFullName(full);
      if (!out && p->GetRoot()) out = p->GetRoot()->FindChild(full);
      return true;
    }
    default:
      break;
  }
  ReportFile(71);
  return false;
}
