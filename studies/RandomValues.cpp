#include "studies/RandomValues.h"
#include "studies/StudyValues.h"

#include "desk/InfoDesk.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "desk/VeltoError.h"

namespace velto::studies {

DrawStream& ThreadDraws() {
  thread_local DrawStream stream;
  return stream;
}

void SeedThreadDraws(std::uint32_t seed) { ThreadDraws().Seed(seed); }

}  // namespace velto::studies

using velto::studies::SameDimension;

RandomValue::RandomValue(int subtype, int parameterCount) : mvkPassport(15, subtype, parameterCount, -1, nullptr, false) {}

double RandomValue::Generate() { return Generate(velto::studies::ThreadDraws()); }

mvkBaseVariable* RandomValue::VariedScalar() const { return dynamic_cast<mvkBaseVariable*>(GetParam(0)); }

bool RandomValue::ParameterValue(int i, double* out) const {
  auto* v = dynamic_cast<mvkBaseVariable*>(GetParam(i));
  if (!v) return false;
  try {
    return v->GetCachedValue(out);
  } catch (const VeltoException&) {
    return false;
  }
}

bool RandomValue::VerifyWith(int unitsMessage, int valueMessage) {
  InfoDesk* desk = GetInfoDesk();
  mvkPassport* p0 = GetParameterRaw(0);
  mvkPassport* p1 = GetParameterRaw(1);
  if (p0 && p0->IsIndirect()) {
    desk->Add(2000, 29);
    return false;
  }
  if (!SameDimension(p1, GetParam(0))) {
    desk->Add(2000, unitsMessage);
    return false;
  }
  double spread = 0;
  if (!ParameterValue(1, &spread) || spread < 0) {
    desk->Add(2000, valueMessage);
    return false;
  }
  if (p0 && p0->HasReferent()) {
    mvkPassport* referent = p0->GetSemantic(false);
    if (referent && referent != p0) {
      desk->Add(2000, 34);
      return false;
    }
  }
  return true;
}

double NormalValue::Generate(velto::studies::DrawStream& draws) {
  double m = 0, s = 0;
  ParameterValue(0, &m);
  ParameterValue(1, &s);
  long sum = 0;
  for (int i = 0; i < 12; ++i) sum += 2L * draws.Next();
  const double x = static_cast<double>(sum - 393204L) * 1.0 / 1.732050808 / 32767;
  return s * x + m;
}

double EvenValue::Generate(velto::studies::DrawStream& draws) {
  const double u = draws.Next() / 32767.0;
  double w = 0, c = 0;
  ParameterValue(1, &w);
  ParameterValue(0, &c);
  return (c - 0.5 * w) + w * u;
}
