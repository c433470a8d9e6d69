#include "elements/flex/NastranTemplate.h"

#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "elements/flex/FlexBodyData.h"
#include "platform/WinUser.h"
#include "desk/InfoDesk.h"

#include <sys/stat.h>

namespace {

const saUnits kMassUnits(1.0, 1, 0, 0, 0, 0, 0, 0);
// Counts in a mode mask above this are refused (a mask describes the modes of one model).
constexpr long kLargestMaskCount = 100000;

bool Given(mvkPassport* obj, int i) {
  mvkPassport* raw = obj->GetParameterRaw(i);
  return raw && !raw->IsAnonymousSystem();
}

kvstring StringAt(mvkPassport* obj, int i) {
  auto* s = dynamic_cast<mvkString*>(obj->GetParam(i));
  return s ? s->GetString() : kvstring();
}

// The file the data object will read for a name (the extension appended when the name has none).
kvstring FileToRead(const kvstring& name, const char* extension) {
  const std::string text = name.ToUtf8();
  const std::size_t slash = text.find_last_of('/');
  if (text.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos) return name;
  return kvstring::FromUtf8(text + extension);
}

// The last-write time of a file; false when it cannot be read.
bool WriteTime(const kvstring& name, std::int64_t& time) {
  struct stat st {};
  if (name.IsEmpty() || ::stat(name.ToUtf8().c_str(), &st) != 0) return false;
  time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

// Whether the name or the file's time changed since name/time were stored; stores the new ones.
bool FileChanged(const kvstring& text, const char* extension, kvstring& name, std::int64_t& time) {
  std::int64_t now = time;
  const bool readable = WriteTime(FileToRead(text, extension), now);
  if (text == name && (!readable || now == time)) return false;
  name = text;
  time = readable ? now : 0;
  return true;
}

}  // namespace

mvkNastranTemplate::mvkNastranTemplate() : Template(299, 8) {}

mvkNastranTemplate::~mvkNastranTemplate() = default;

bool mvkNastranTemplate::Build() { return Verify(); }

mvkPassport* mvkNastranTemplate::GetDamping() {
  return Given(this, dampingIndex) ? GetParam(dampingIndex) : nullptr;
}

velto::flex::UnitsScaleRecord mvkNastranTemplate::ScaleFromParameter() {
  velto::flex::UnitsScaleRecord r;
  if (!Given(this, scaleIndex)) return r;
  mvkPassport* p = GetParam(scaleIndex);
  auto* units = dynamic_cast<mvkUnitsScale*>(p ? p->Dereference() : nullptr);
  if (!units) return r;
  // The units scale keeps length, mass, time, force, angle.
  r.length = units->scales[0];
  r.angle = units->scales[4];
  r.mass = units->scales[1];
  r.time = units->scales[2];
  r.force = units->scales[3];
  return r;
}

bool mvkNastranTemplate::ExpandModeMask(const std::string& text, std::string& mask) {
  mask.clear();
  bool inside = false;
  std::string count;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') {
      if (i == 0 || inside) return false;
      inside = true;
      count.clear();
    } else if (c == ')') {
      if (!inside || i < 3 || count.empty() || count.size() > 9) return false;
      const long n = std::stol(count);
      if (n > kLargestMaskCount) return false;
      if (n > 1) mask.append(static_cast<std::size_t>(n - 1), mask.back());
      inside = false;
    } else if (c >= '0' && c <= '9') {
      if (inside) {
        count += c;
      } else {
        if (c != '0' && c != '1') return false;
        mask += c;
      }
    } else {
      return false;
    }
  }
  return !inside;
}

bool mvkNastranTemplate::IsModeSelected(const std::string& mask, int i, int leadingCount) {
  if (mask.empty()) return i >= leadingCount;
  return i >= 0 && i < static_cast<int>(mask.size()) && mask[static_cast<std::size_t>(i)] == '1';
}

bool mvkNastranTemplate::SelectModes(bool reloaded) {
  const int L = data->rigidModeCount, N = data->modeCount;
  std::vector<std::int32_t> selection;
  if (Given(this, 6)) {
    std::string mask;
    if (!ExpandModeMask(StringAt(this, 6).ToUtf8(), mask)) return false;
    for (int i = 0; i < L; ++i) {
      if (!IsModeSelected(mask, i, L)) continue;
      // A leading (rigid-body) mode: the user confirms it.
      int mode = i;
      GetInfoDesk()->AddMessage(3300, 120, InfoDesk::kInt, &mode);
      if (GetInfoDesk()->Show(GetFocus(), 44, MB_OKCANCEL) != IDOK) return false;
      GetInfoDesk()->AddMessage(3300, 121, InfoDesk::kInt, &mode);
      selection.push_back(i);
    }
    for (int i = L; i < N; ++i) {
      if (IsModeSelected(mask, i, L)) selection.push_back(i);
    }
  } else {
    for (int i = L; i < N; ++i) selection.push_back(i);
  }
  if (reloaded || selection != modeSelection) {
    if (!data->SetSelectedModes(std::vector<int>(selection.begin(), selection.end()))) return false;
    modeSelection = selection;
  }
  return true;
}

bool mvkNastranTemplate::Verify() {
  using velto::flex::FlexBodyData;
  using velto::flex::UnitsScaleRecord;
  // Named relative to the project: the files beside the project's own file.
  const kvstring bulk = InProjectFolder(StringAt(this, 0)), punch = InProjectFolder(StringAt(this, 1));
  // Both names and times are looked at (and stored) every time.
  const bool firstChanged = FileChanged(bulk, ".bdf", firstFile, firstTime);
  const bool secondChanged = FileChanged(punch, ".pch", secondFile, secondTime);
  const bool reload = firstChanged || secondChanged || !data;

  if (reload) {
    data.reset();
    auto fresh = std::make_unique<FlexBodyData>(bulk, punch);
    if (!fresh->Load(true, true)) return false;
    fresh->ComputeScales();
    data = std::move(fresh);
    // Freshly read data are in the files' units: the whole units scale is applied below.
    scale = std::make_unique<UnitsScaleRecord>();
  }
  if (!scale) scale = std::make_unique<UnitsScaleRecord>();

  const UnitsScaleRecord wanted = ScaleFromParameter();
  if (!(wanted == *scale)) {
    UnitsScaleRecord ratio;
    ratio.length = wanted.length / scale->length;
    ratio.angle = wanted.angle / scale->angle;
    ratio.mass = wanted.mass / scale->mass;
    ratio.time = wanted.time / scale->time;
    ratio.force = wanted.force / scale->force;
    if (!data->ChangeUnits(ratio)) return false;
    *scale = wanted;
  }

  if (reload && !data->RepairZeroStiffnessDofs()) {
    data.reset();
    return false;
  }
  data->ClearVariants();
  // The flexible bodies that use the template would drop their drawing caches here; they keep none yet.

  if (Given(this, 5)) {
    mvkPassport* p = GetParam(5);
    if (!p || !p->ChangeUnits(kMassUnits)) return false;
    double mass = 0.0;
    mvkBaseVariable* x = AsVariable(p);
    if (!x || !x->GetCachedValue(&mass)) return false;
    if (!data->SetTotalMass(mass)) return false;
  } else if (data->totalMassGiven) {
    // A mass no longer given: the points' own masses count again.
    data->totalMassGiven = false;
    data->massPropsValid = false;
  }
  return SelectModes(reload);
}
