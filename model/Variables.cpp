#include "model/Variables.h"

#include "storage/BinaryEncoding.h"
#include "storage/BinaryFile.h"
#include "storage/MemStream.h"

#include "model/KernelLink.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <cmath>
#include <cstring>

namespace kl = velto::kernel_link;

mvkBaseVariable* AsVariable(mvkPassport* obj) { return dynamic_cast<mvkBaseVariable*>(obj); }

// ===================================================================================================
// mvkBaseVariable

mvkBaseVariable::mvkBaseVariable(int typeCode, int subtype, int parameterCount)
    : function(typeCode, subtype, parameterCount) {
  mvkPassport::SetUnits(saUnits());
}

namespace {

// The name under which a value that failed is reported: its own; for an unnamed formula the named
// variable that was being computed when it failed, else the named sensor made of it, else its text.
kvstring FailureName(mvkBaseVariable* v, mvkBaseVariable* namedOuter) {
  kvstring name;
  if (v->GetNameIndex() != -1) return v->GetFullName(name, '.');
  if (namedOuter) return namedOuter->GetFullName(name, '.');
  if (project* p = GetCurrentProject()) {
    for (int i = 0; i < p->GetSensorCount(); ++i) {
      mvkPassport* s = p->GetSensorAt(i);
      if (s == v || s->GetNameIndex() == -1) continue;
      bool standsFor = s->GetSemantic(true) == v;
      for (int k = 0; !standsFor && k < s->GetParameterCount(); ++k) standsFor = s->GetParameterRaw(k) == v;
      if (standsFor) return s->GetFullName(name, '.');
    }
  }
  name = v->GetText();
  if (name.IsEmpty()) v->GetFullName(name, '.');
  return name;
}

}  // namespace

mvkBaseVariable* mvkBaseVariable::ReferentSemantic() {
  mvkPassport* s = GetSemantic(true);
  if (!s || s == this) return this;
  return AsVariable(s);
}

double mvkBaseVariable::Function(double, double, double, double, double) {
  double x = 0.0;
  if (!GetCachedValue(&x)) throw VeltoException();
  return x;
}

double mvkBaseVariable::GetValueMax() {
  double x = 0.0;
  return GetCachedValue(&x) ? x * 1.15 : 0.0;
}

double mvkBaseVariable::GetValueMin() {
  double x = 0.0;
  return GetCachedValue(&x) ? x * 0.85 : 0.0;
}

kvstring mvkBaseVariable::GetText() {
  kvstring name;
  return GetFullName(name, '.');
}

bool mvkBaseVariable::CalcValueDirect(double* out) {
  *out = 0.0;
  return true;
}

bool mvkBaseVariable::GetCachedValue(double* out) {
  *out = 0.0;
  if (studyMarked) {
    *out = studyValue;
    return true;
  }
  mvkBaseVariable* s = Semantic();
  if (!kl::IsResearch()) return s ? s->CalcValueDirect(out) : false;
  if (!s) return false;
  const bool computing = kl::IsComputing();
  if (!computing && kl::IsMultithreaded() && kl::IsUiThread()) {
    // A run may be writing the cache on the run thread: read only what it published.
    if (kl::IsIdleProgramState(kl::GetProgramState())) {
      if (!s->valid) return false;
      s->SetStepValue(s->value);
      *out = s->value;
      return true;
    }
    if (s->IsLastValid()) {
      *out = s->GetStepValue();
      return true;
    }
    if (s->IsConstant()) {
      *out = value;
      return true;
    }
    return false;
  }
  const bool referent = s != this;
  if (valid) {
    *out = value;
    return true;
  }
  if (computing) {
    // A failure is named after the innermost named variable being computed: an unnamed formula inside
    // a sensor is reported as that sensor (by its own text when no named variable asked for it).
    thread_local mvkBaseVariable* namedInProgress = nullptr;
    mvkBaseVariable* const outer = namedInProgress;
    if (GetNameIndex() != -1) namedInProgress = this;
    double x = 0.0;
    try {
      valid = referent ? s->calc_value(&x) : calc_value(&x);
    } catch (...) {
      namedInProgress = outer;
      throw;
    }
    namedInProgress = outer;
    valid = valid && std::isfinite(x);
    value = valid ? x : 0.0;
    if (!valid) {
      // Only the first failure of a run is named in its report.
      kvstring name;
      if (kl::GetComputeFailureCount() == 0) name = FailureName(this, outer);
      kl::CountComputeFailure(name.c_str());
    }
    *out = value;
    return true;
  }
  if (!referent) return false;
  double x = 0.0;
  valid = s->GetCachedValue(&x);
  value = valid ? x : 0.0;
  *out = value;
  return valid;
}

void mvkBaseVariable::TakeValueOf(mvkBaseVariable* s) {
  s->Update();
  double x = 0.0;
  valid = s->GetCachedValue(&x);
  value = valid ? x : 0.0;
}

void mvkBaseVariable::TakeOwnValue() {
  double x = 0.0;
  valid = calc_value(&x);
  value = valid ? x : 0.0;
}

bool mvkBaseVariable::Update() {
  if (valid) return true;
  if (!kl::IsResearch()) ReportError("mvkBaseVariable::Update");
  mvkBaseVariable* s = Semantic();
  if (s && s != this) {
    TakeValueOf(s);
  } else {
    kl::ComputingScope computing;
    TakeOwnValue();
  }
  if (kl::IsUiThread()) SetStepValue(value);
  return true;
}

bool mvkBaseVariable::UpdateInSweep(bool uiThread) {
  if (valid) return true;
  mvkBaseVariable* s = Semantic();
  if (s && s != this)
    TakeValueOf(s);
  else
    TakeOwnValue();
  if (uiThread) SetStepValue(value);
  return true;
}

void mvkBaseVariable::KeepStepValue() {
  mvkBaseVariable* s = Semantic();
  SetStepValue(s ? s->value : value);
}

bool mvkBaseVariable::GetLastValue(double* out) const {
  *out = lastValue;
  return IsLastValid();
}

bool mvkBaseVariable::RefreshValue() {
  RefreshValue(kl::IsResearch());
  return true;
}

void mvkBaseVariable::RefreshValue(bool research) {
  if (!research) {
    mvkBaseVariable* s = Semantic();
    double x = 0.0;
    const bool ok = s && s->CalcValueDirect(&x);
    SetLastValid(ok);
    lastValue = ok ? x : 0.0;
  } else {
    lastValue = value;
    SetLastValid(valid);
  }
  valid = IsLastValid();
  value = lastValue;
}

namespace {
void PutDouble(unsigned char* p, double v) { velto::files::EncodeLE(velto::files::DoubleBits(v), p, 8); }
double GetDouble(const unsigned char* p) { return velto::files::BitsDouble(velto::files::DecodeLE(p, 8)); }
}  // namespace

void mvkBaseVariable::WriteJournalRecord(unsigned char out[kJournalRecordSize]) {
  const bool defined = IsDefined();
  out[0] = defined ? 1 : 0;
  PutDouble(out + 1, defined ? value : 0.0);
}

bool mvkBaseVariable::ReadJournal(const unsigned char* in, std::size_t size) {
  if (!in || size < 1) return false;
  const unsigned char flag = in[0];
  valid = false;
  lastValue = value;
  if (size < kJournalRecordSize) return false;
  value = GetDouble(in + 1);
  SetStepValue(value);
  valid = true;
  if (flag != 0)
    SetPassportFlag80();
  else
    ClearPassportFlag80();
  return true;
}

bool mvkBaseVariable::ReadJournalRecord(const unsigned char* in, std::size_t size, double* out) {
  if (!in || size < kJournalRecordSize) return false;
  *out = GetDouble(in + 1);
  return true;
}

int mvkBaseVariable::JournalTailSize(std::int32_t subtype, const kvstring& tag) {
  // The relative-time sensor keeps its running byte and start time.
  constexpr std::int32_t kRelativeTime = 165;
  return subtype == kRelativeTime && !(tag == "vpp001") ? 9 : 0;
}

bool mvkBaseVariable::StreamHasTails(const MemStream& stream) {
  const BinaryFile* file = stream.GetFile();
  return !file || !(file->GetTag() == "vpp001");
}

// ===================================================================================================
// mvkScalar

mvkScalar::mvkScalar(int typeCode, int subtype, int parameterCount)
    : mvkBaseVariable(typeCode, subtype, parameterCount) {
  valid = true;
}

mvkPassport* mvkScalar::CastTo(int code) {
  return (code == 0 || code == 115 || code == 120 || code == 121) ? this : nullptr;
}

bool mvkScalar::Fixation() {
  const int type = GetType(false);
  if ((type == 120 && GetArgCount() != 0) || type == 115 || type == 7) return true;
  if (type == 9 && GetDependencyClass() != 0) return true;
  if (IsIndirect()) {
    saList<mvkPassport> users = GetUsers();
    for (ListNode* n = users.GetHeadNode(); n; n = n->next) {
      const int t = static_cast<mvkPassport*>(n->item)->GetType(false);
      if (t == 121 || t == 115) return true;
    }
  }
  double x = 0.0;
  if (!calc_value(&x)) {
    kvstring name;
    GetFullName(name, '.');
    GetInfoDesk()->AddMessage(1300, 28, InfoDesk::kText, &name);
    return false;
  }
  value = x;
  SetStepValue(x);
  return true;
}

mvkScalar* mvkScalar::SetNumber(double x) {
  value = x;
  lastValue = x;
  SetStepValue(x);
  valid = true;
  SetLastValid(true);
  text = kvstring();
  return this;
}

mvkScalar* mvkScalar::SetUnits(const saUnits& u) {
  if (units)
    *units = u;
  else
    mvkPassport::SetUnits(u);
  return this;
}

void mvkScalar::AdoptParameterUnits() {
  mvkPassport* p = GetParam(0);
  if (!p) return;
  if (p->GetUnits()) SetUnits(*p->GetUnits());
  text = GetText();
}
