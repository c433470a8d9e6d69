#include "objman/ReportCells.h"

#include "desk/InfoDesk.h"
#include "files/TextForm.h"
#include "model/EditArchive.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace velto::objman {
namespace {

constexpr int kScalarTypeCode = 121;
constexpr int kAnyObjectCode = 120;  // the reader takes whatever object the text describes

// A whole text that reads as a finite decimal number, the point as separator whatever the locale.
bool IsNumberText(const std::string& s, bool digitsOnly) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const std::string t = s.substr(b, e + 1 - b);
  if (digitsOnly) return t.find_first_not_of("0123456789") == std::string::npos;
  bool digits = false, point = false, exponent = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if ((c == '+' || c == '-') && (i == 0 || t[i - 1] == 'e' || t[i - 1] == 'E')) {
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits && !exponent && i + 1 < t.size()) {
      exponent = true;
      digits = false;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

bool CheckCellText(int kind, const kvstring& text) {
  if (text.IsEmpty() || kind == kCellNone || kind == kCellReadOnly || kind == kCellText || kind == kCellUnits)
    return true;
  if (kind == kCellValue || kind == kCellObject) {
    mvkPassport* value = kind == kCellValue ? CreateObjectFromText(kScalarTypeCode, -1, kvstring("1 ") + text)
                                            : CreateObjectFromText(kAnyObjectCode, -1, text);
    if (!value) return false;
    if (value->IsIndirect() && GetCurrentProject()) GetCurrentProject()->Remove(value);
    return true;
  }
  if (!IsNumberText(text.str(), kind == kCellDigits)) {
    GetInfoDesk()->AddMessage(5400, 45);
    return false;
  }
  return true;
}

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
