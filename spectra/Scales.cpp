#include "spectra/Scales.h"

#include "expressions/Table.h"
#include "expressions/TableRecords.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "numerics/Tolerance.h"

#include <cmath>

namespace {

constexpr int kGroup = 3200;
constexpr int kSimpleMean = 112;

// A position counts as given when an object stands there that is not an anonymous system object.
mvkPassport* Given(mvkPassport* obj, int i) {
  mvkPassport* p = obj->GetParam(i);
  return p && !p->IsAnonymousSystem() ? p : nullptr;
}

bool ReadValue(mvkPassport* p, double* out) {
  mvkBaseVariable* v = AsVariable(p);
  return v && v->GetCachedValue(out);
}

bool Accepts(mvkPassport* p, const saUnits& u) {
  try {
    return p && p->ChangeUnits(u);
  } catch (const VeltoException&) {
    return false;
  }
}

bool SimpleMean(mvkPassport* obj) {
  auto* f = dynamic_cast<mvkFLAG*>(Given(obj, 0));
  return f && f->GetValue() == kSimpleMean;
}

kvstring StringAt(mvkPassport* obj, int i) {
  auto* s = dynamic_cast<mvkString*>(obj->GetParam(i));
  return s ? s->GetString() : kvstring();
}

// The parameters of a linear or logarithmic scale as GetBandEdges reads them; false when a given value
// cannot be read.
struct Layout {
  bool bounds = true;
  bool fifthGiven = false;
  double lower = 1, upper = 1000, fifth, count = 100;
};

bool ReadLayout(mvkPassport* obj, Layout& l) {
  l.bounds = !SimpleMean(obj);
  if (mvkPassport* p = Given(obj, 1))
    if (!ReadValue(p, &l.lower)) return false;
  if (mvkPassport* p = Given(obj, 2))
    if (!ReadValue(p, &l.upper)) return false;
  if (mvkPassport* p = Given(obj, 3)) {
    double rel = 0;
    if (!ReadValue(p, &rel)) return false;
    l.upper = rel * l.lower;
  }
  if (mvkPassport* p = Given(obj, 4)) {
    if (!ReadValue(p, &l.count)) return false;
  }
  if (mvkPassport* p = Given(obj, 5)) {
    if (!ReadValue(p, &l.fifth)) return false;
    l.fifthGiven = true;
  }
  return true;
}

// Band counts below 1 (and an octave parameter of 0) have no layout: they are refused like a count of
// one laid out by centres.
int WholeCount(double count) { return static_cast<int>(std::trunc(count)); }

}  // namespace

// ===================== OmegaSpectrum =====================

OmegaSpectrum::OmegaSpectrum(int subtype, int parameterCount)
    : mvkPassport(133, subtype, parameterCount, -1, nullptr, false) {}

OmegaSpectrum::~OmegaSpectrum() { ReleaseOwnParameters(); }

void OmegaSpectrum::ReleaseOwnParameters() {
  if (ownParameters.empty()) return;
  for (std::int16_t i = 0; i < 6 && i < GetParameterCount(); ++i) SetParameter(i, nullptr, true);
  for (mvkPassport* p : ownParameters) delete p;
  ownParameters.clear();
}

void OmegaSpectrum::ReplaceParameters(mvkPassport* const (&values)[5]) {
  ReleaseOwnParameters();
  project* prj = IsInProject() ? GetCurrentProject() : nullptr;
  assembly* root = prj ? prj->GetRoot() : nullptr;
  auto place = [&](std::int16_t i, mvkPassport* obj) {
    if (obj) {
      obj->Build();
      if (prj) {
        prj->InsertBefore(this, obj);
        if (root) root->SetChild(obj, false);
      } else {
        ownParameters.push_back(obj);
      }
    }
    SetParameter(i, obj, true);
  };
  place(0, (new mvkFLAG(8, 0))->Set(114));
  for (std::int16_t i = 0; i < 5; ++i) place(static_cast<std::int16_t>(i + 1), values[i]);
}

namespace {

saUnits FrequencyUnits() { return saUnits(1.0, 0, 0, -1, 0, 0, 0, 9); }

// A value object of the number, its text in exponent form (and "[ Hz ]" for a frequency).
mvkValue* NewValue(double x, bool frequency) {
  auto* v = new mvkValue();
  char text[64];
  FormatFloatSpec(11, 4, x, text);
  kvstring t(text);
  if (frequency) t += "[ Hz ]";
  v->SetRawValue(x);
  v->SetText(t);
  if (frequency) v->SetUnits(FrequencyUnits());
  return v;
}

mvkValue* NewCount(int n) {
  auto* v = new mvkValue();
  v->SetRawValue(n);
  v->SetText(kvstring(n));
  return v;
}

}  // namespace

bool OmegaSpectrumT1::SetRange(double lower, double upper, int bandCount) {
  mvkPassport* const values[5] = {NewValue(lower, true), NewValue(upper, true), nullptr, NewCount(bandCount), nullptr};
  ReplaceParameters(values);
  return true;
}

bool OmegaSpectrumT2::SetRange(double lower, double upperRatio, double octaveParameter) {
  mvkPassport* const values[5] = {NewValue(lower, true), nullptr, NewValue(upperRatio, false), nullptr,
                                  NewValue(octaveParameter, false)};
  ReplaceParameters(values);
  return true;
}

namespace {
velto::spectra::ScaleEditor g_scaleEditor = nullptr;
}

void velto::spectra::SetScaleEditor(ScaleEditor editor) { g_scaleEditor = editor; }

bool OmegaSpectrumT1::Edit() { return g_scaleEditor ? g_scaleEditor(this) : mvkPassport::Edit(); }
bool OmegaSpectrumT2::Edit() { return g_scaleEditor ? g_scaleEditor(this) : mvkPassport::Edit(); }

kvstring OmegaSpectrum::FullDottedName() {
  kvstring name;
  GetFullName(name, '.');
  return name;
}

bool OmegaSpectrum::Refuse(int number) {
  if (InfoDesk* desk = GetInfoDesk()) desk->Add(kGroup, number, FullDottedName());
  return false;
}

// ===================== Linear scale =====================

void OmegaSpectrumT1::LayoutBands(bool bounds, bool stepGiven, double& lower, double& upper, double& step,
                                  int& bandCount) {
  if (!stepGiven) {
    step = bounds ? (upper - lower) / bandCount : (upper - lower) / (bandCount - 1);
    return;
  }
  bandCount = static_cast<int>(std::trunc(bounds ? (upper - lower) / step : (upper - lower) / step + 1));
  const double last = bounds ? lower + bandCount * step : lower + (bandCount - 1) * step;
  if (upper > last && upper - last >= 0.05 * step) {
    ++bandCount;
    upper = bounds ? lower + bandCount * step : lower + (bandCount - 1) * step;
  } else {
    upper = last;
  }
}

bool OmegaSpectrumT1::GetBandEdges(std::vector<double>& out) {
  Layout l;
  l.fifth = 10;
  if (!ReadLayout(this, l)) return false;
  int n = WholeCount(l.count);
  double step = l.fifth;
  if (!l.fifthGiven && (n < 1 || (n == 1 && !l.bounds))) return false;
  if (l.fifthGiven && !(step > 0)) return false;
  LayoutBands(l.bounds, l.fifthGiven, l.lower, l.upper, step, n);
  if (n < 0) return false;
  const double first = l.bounds ? l.lower : l.lower - step / 2;
  out.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int i = 0; i <= n; ++i) out[i] = first + i * step;
  return true;
}

// ===================== Logarithmic scale =====================

bool LayoutOctaveBands(bool bounds, bool octaveGiven, double& lower, double& upper, double& firstCentre,
                       double& b, int& n) {
  if (!octaveGiven) {
    if (!bounds) {
      if (n == 1) return false;
      firstCentre = lower;
      const double t = std::pow(upper / lower, 1.0 / (n - 1));
      b = std::log(2.0) / std::log(t);
      upper = lower * PowInt(std::pow(2.0, 1 / b), n - 1);
    } else if (n == 1) {
      firstCentre = std::sqrt(lower * upper);
      b = std::log(2.0) / std::log(upper / lower);
      upper = std::pow(std::pow(2.0, 1 / b), 0.5) * firstCentre;
    } else {
      const double t = std::pow(upper / lower, 1.0 / n);
      b = std::log(2.0) / std::log(t);
      const double r = std::pow(2.0, 1 / b);
      firstCentre = lower / std::pow(r, -0.5);
      upper = std::pow(r, n - 0.5) * firstCentre;
    }
    return true;
  }
  const double r = b == 1.0 ? 2.0 : std::pow(2.0, 1 / b);
  const double m = (upper - upper / r) * 0.01;
  firstCentre = bounds ? lower / std::pow(r, -0.5) : lower;
  int k = 1;
  double e = 0;
  for (;; ++k) {
    e = std::pow(r, k - 0.5) * firstCentre;
    if (e > upper || (upper - m < e && e < upper)) break;
  }
  n = k;
  upper = bounds ? e : std::sqrt(e * e / r);
  return true;
}

void FillOctaveEdges(double firstCentre, double b, int count, std::vector<double>& out) {
  const double r = std::pow(2.0, 1 / b);
  out.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0.0);
  for (int i = 0; i < count; ++i) out[i] = firstCentre * std::pow(r, i - 0.5);
}

bool OmegaSpectrumT2::LayoutBands(bool bounds, bool octaveGiven, double& lower, double& upper, double& firstCentre,
                                  double& b, int& n) {
  if (LayoutOctaveBands(bounds, octaveGiven, lower, upper, firstCentre, b, n)) return true;
  return Refuse(8);
}

bool OmegaSpectrumT2::GetBandEdges(std::vector<double>& out) {
  Layout l;
  l.fifth = 1;
  if (!ReadLayout(this, l)) return false;
  int n = WholeCount(l.count);
  double b = l.fifth, centre = 0;
  // Layouts without a meaning: no bands, a ratio that does not grow, bounds that are not positive (the
  // ratio of the bounds needs both), an upper bound that no band edge reaches.
  if (!l.fifthGiven && n < 1) return false;
  if (l.fifthGiven && !(b > 0)) return false;
  if (!(l.lower > 0) || !(l.upper >= l.lower)) return false;
  if (!l.fifthGiven && l.upper == l.lower && n > 1) {
    out.assign(static_cast<std::size_t>(n) + 1, l.lower);
    return true;
  }
  if (!LayoutBands(l.bounds, l.fifthGiven, l.lower, l.upper, centre, b, n)) return false;
  if (n == 1 && l.bounds) {
    out = {l.lower, l.upper};
    return true;
  }
  FillOctaveEdges(centre, b, n + 1, out);
  return true;
}

// ===================== Verify of the computed scales =====================

namespace {

bool VerifyComputed(OmegaSpectrum* s, bool linear) {
  mvkPassport* lowerObj = s->GetParam(1);
  if (!lowerObj) return false;  // no lower bound: nothing to lay out
  const saUnits u = lowerObj->GetUnits() ? *lowerObj->GetUnits() : saUnits{};
  const saUnits none;
  const bool simpleMean = SimpleMean(s);
  double lower = 0;
  if (!ReadValue(lowerObj, &lower)) return false;
  if (lower < 0) return s->Refuse(11);
  double upper = 0;
  mvkPassport* up = Given(s, 2);
  mvkPassport* rel = Given(s, 3);
  if (up) {
    if (!Accepts(up, u)) return s->Refuse(1);
    if (!ReadValue(up, &upper)) return false;
    if (upper < 0) return s->Refuse(11);
  }
  if (rel) {
    if (up) return s->Refuse(2);
    if (!Accepts(rel, none)) return s->Refuse(3);
    double v = 0;
    if (!ReadValue(rel, &v)) return false;
    if (v < 0) return s->Refuse(11);
    upper = v * lower;
  }
  if (!up && !rel) return s->Refuse(linear ? 12 : 11);
  if (upper < lower) return s->Refuse(18);
  mvkPassport* count = Given(s, 4);
  if (count) {
    if (!Accepts(count, none)) return s->Refuse(4);
    double v = 0;
    if (!ReadValue(count, &v)) return false;
    if (v < 0) return s->Refuse(11);
    if (v == 1 && simpleMean) return s->Refuse(8);
    // Counts below one band (and between one and two laid out by centres) have no layout.
    if (v < 1 || (simpleMean && v < 2)) return s->Refuse(linear ? 12 : 11);
  }
  if (mvkPassport* fifth = Given(s, 5)) {
    if (count) return s->Refuse(linear ? 5 : 9);
    if (!Accepts(fifth, linear ? u : none)) return s->Refuse(linear ? 6 : 10);
    double v = 0;
    if (!ReadValue(fifth, &v)) return false;
    if (v < 0) return s->Refuse(11);
    // A step or octave parameter of zero lays out no bands.
    if (v == 0) return s->Refuse(linear ? 12 : 11);
  } else if (!count) {
    return s->Refuse(linear ? 12 : 11);
  }
  s->SetUnits(u);
  std::vector<double> edges;
  s->GetBandEdges(edges);
  for (double e : edges)
    if (e < 0) return s->Refuse(13);
  return true;
}

}  // namespace

bool OmegaSpectrumT1::Verify() {
  return VerifyComputed(this, true);
}

bool OmegaSpectrumT2::Verify() {
  return VerifyComputed(this, false);
}

// ===================== Table and list scales =====================

OmegaSpectrumValues::OmegaSpectrumValues(int subtype, int parameterCount) : OmegaSpectrum(subtype, parameterCount) {}

OmegaSpectrumValues::~OmegaSpectrumValues() = default;

bool OmegaSpectrumValues::GetBandEdges(std::vector<double>& out) {
  if (!table) return false;
  const int count = table->GetRowCount();
  out.assign(static_cast<std::size_t>(count), 0.0);
  for (int i = 0; i < count; ++i) out[i] = *(*table)(0, i);
  return true;
}

bool OmegaSpectrumValues::CheckTable(Table& t) {
  if (t.GetRowCount() < 2) return Refuse(15);
  t.SortByColumn(0);
  for (int i = 1; i < t.GetRowCount(); ++i)
    if (IsZero(*t(0, i) - *t(0, i - 1))) return Refuse(16);
  SetUnits(t.GetColumnUnits(0) ? *t.GetColumnUnits(0) : saUnits{});
  return true;
}

bool OmegaSpectrumT::Verify() {
  const kvstring name = StringAt(this, 0);
  if (name != tableFileName || !table) {
    tableFileName = kvstring();
    // The table file is only read: a read-only file can be used.
    saMapFile file(name, "r");
    auto fresh = std::make_unique<Table>();
    ++reads;
    if (!fresh->Read(&file)) {
      table.reset();
      return false;
    }
    if (fresh->GetNColumns() != 1) {
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(kGroup, 14, FullDottedName(), name);
      table.reset();
      return false;
    }
    table = std::move(fresh);
  }
  // A scale holds a table only once it has passed its checks, so that a packed save verifies it again
  // (and refuses) rather than packing a table that lays out no bands.
  if (!CheckTable(*table)) {
    table.reset();
    return false;
  }
  tableFileName = name;
  return true;
}

bool OmegaSpectrumT::WritePassport(ProjectBinFile& file) {
  // A packed project carries the table of the file the scale names now: a file not read since its name
  // was given is read here, and a scale that cannot give its table is not written without it.
  if (file.IsPacked() && !Verify()) return false;
  return velto::expressions::WritePassportAndTable(*this, file, table);
}

bool OmegaSpectrumT::ReadPassport(ProjectBinFile& file) {
  bool embedded = false;
  if (!velto::expressions::ReadPassportAndTable(*this, file, table, embedded)) return false;
  if (!embedded) return true;
  table->SortByColumn(0);
  SetUnits(table->GetColumnUnits(0) ? *table->GetColumnUnits(0) : saUnits{});
  tableFileName = StringAt(this, 0);
  return true;
}

bool OmegaSpectrumList::Verify() {
  mvkPassport* list = GetParam(0);
  const int n = list ? list->GetParameterCount() : 0;
  auto fresh = std::make_unique<Table>(1, 0, false);
  if (n < 2) return Refuse(15);
  saUnits u;
  for (int i = 0; i < n; ++i) {
    mvkPassport* e = list->GetParam(i);
    if (!e) return false;
    if (i == 0)
      u = e->GetUnits() ? *e->GetUnits() : saUnits{};
    else if (!Accepts(e, u))
      return Refuse(17);
    double v = 0;
    if (!ReadValue(e, &v)) return false;
    fresh->AddRow(&v);
  }
  fresh->SetsaUnits(0, u);
  fresh->SortByColumn(0);
  for (int i = 1; i < fresh->GetRowCount(); ++i)
    if (IsZero(*(*fresh)(0, i) - *(*fresh)(0, i - 1))) return Refuse(16);
  table = std::move(fresh);
  SetUnits(u);
  return true;
}

// ===================== Makers =====================

namespace velto::spectra {

namespace {

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  using velto::model::MakeDefault;
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"OmegaSpectrumT1", &MakeDefault<OmegaSpectrumT1>},
      {"OmegaSpectrumT2", &MakeDefault<OmegaSpectrumT2>},
      {"OmegaSpectrumList", &MakeDefault<OmegaSpectrumList>},
      {"OmegaSpectrumT", &MakeDefault<OmegaSpectrumT>},
  };
  return entries;
}

}  // namespace

void InstallSpectrumMakers() { velto::model::SetClassMakers(Entries()); }

const std::vector<std::string>& SpectrumMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}

}  // namespace velto::spectra
