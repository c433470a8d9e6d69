#include "massview/MassSum.h"

#include "desk/InfoDesk.h"
#include "elements/bodies/Body.h"
#include "elements/bodies/MassInertia.h"
#include "elements/bodies/Solids.h"
#include "elements/flex/FlexBody.h"
#include "elements/flex/FlexBodyData.h"
#include "expressions/Table.h"
#include "model/LocalSystem.h"
#include "model/Units.h"
#include "model/geometry/Node.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace velto::massview {

namespace {

const saUnits kMassUnits(1.0, 1, 0, 0, 0, 0, 0, 2);
const saUnits kLengthUnits(1.0, 0, 1, 0, 0, 0, 0, 1);
const saUnits kInertiaUnits(1.0, 1, 2, 0, 0, 0, 0, 0);

// o's record in the frame of its own system (rec) and that frame in world axes (T); false: no record.
bool OwnRecord(mvkPassport* o, MIC& rec, trans& T) {
  if (mvkPassport* asBody = o->CastTo(kBodyType)) o = asBody;
  switch (o->GetType(false)) {
    case kSolidType: {
      auto* solid = dynamic_cast<mvkSolid*>(o);
      if (!solid) return false;
      rec = solid->GetMIC();
      T = GetRelativeTrans(nullptr, AddrSystem(o)) * solid->GetPlacement();
      return true;
    }
    case kBodyType: {
      auto* b = dynamic_cast<body*>(o);
      if (!b || !b->HasMassModel()) return false;
      rec = b->GetMIC(false);
      T = GetRelativeTrans(nullptr, o);
      return true;
    }
    case kMassType: {
      auto* m = dynamic_cast<MICmvk*>(o);
      if (!m) return false;
      if (!m->GetMIC(rec, false)) {
        GetInfoDesk()->Flush();
        return false;
      }
      T = GetRelativeTrans(nullptr, AddrSystem(o));
      return true;
    }
    case kFlexBodyType: {
      auto* f = dynamic_cast<mvkFlexBody*>(o);
      flex::FlexBodyData* data = f ? f->GetData() : nullptr;
      if (!data || !data->GetMassProperties(rec)) return false;
      T = GetRelativeTrans(nullptr, o);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

void AddObjectMIC(mvkPassport* o, MIC& total, mvkPassport* system) {
  if (!o) return;
  MIC rec;
  trans T;
  if (!OwnRecord(o, rec, T)) return;
  if (auto* node = dynamic_cast<mvkNode*>(system)) T = inverse(node->GetWorldTrans()) * T;
  else if (system) T = inverse(GetRelativeTrans(nullptr, system)) * T;
  rec = rec.Moved(T);
  rec += total;
  total = rec;
}

MIC SumListMIC(const std::vector<mvkPassport*>& objects, mvkPassport* system, mvkPassport* excluded) {
  MIC total;
  for (mvkPassport* o : objects) {
    if (o != excluded) AddObjectMIC(o, total, system);
  }
  return total;
}

NumberFormat DefaultMassFormat() { return NumberFormat{}; }

kvstring FormatMassNumber(double x, const NumberFormat& format) {
  char spec[32];
  std::snprintf(spec, sizeof spec, "%%%d.%d%c", std::clamp(format.width, 0, 60), std::clamp(format.digits, 0, 30),
                format.mode == 1 ? 'e' : 'f');
  char text[128];
  std::snprintf(text, sizeof text, spec, x);
  const char* p = text;
  while (*p == ' ') ++p;
  return kvstring(p);
}

kvstring MassUnitsText() { return kMassUnits.GetUnitsText(); }
kvstring LengthUnitsText() { return kLengthUnits.GetUnitsText(); }
kvstring InertiaUnitsText() { return kInertiaUnits.GetUnitsText(); }

MassFieldTexts MakeMassFieldTexts(const MIC& r, const NumberFormat& f) {
  MassFieldTexts t;
  t.mass = FormatMassNumber(ToCurrentUnits(kMassUnits, r.mass), f) + MassUnitsText();
  const double c[3] = {r.centre.x, r.centre.y, r.centre.z};
  for (int i = 0; i < 3; ++i) t.centre[i] = FormatMassNumber(ToCurrentUnits(kLengthUnits, c[i]), f);
  const double values[6] = {r.tensor(0, 0), r.tensor(0, 1), r.tensor(0, 2),
                            r.tensor(1, 1), r.tensor(1, 2), r.tensor(2, 2)};
  for (int i = 0; i < 6; ++i) t.tensor[i] = FormatMassNumber(ToCurrentUnits(kInertiaUnits, values[i]), f);
  return t;
}

kvstring JoinReportNames(const std::vector<kvstring>& names) {
  kvstring text;
  int line = 0;
  for (const kvstring& name : names) {
    if (line <= 100) {
      if (!text.IsEmpty()) text += ", ";
      text += name;
      line += name.Length();
    } else {
      text += text.IsEmpty() ? "\n" : ",\n\t ";
      text += name;
      line = name.Length();
    }
  }
  return text;
}

kvstring MassReportText(const MassReport& r) {
  kvstring s7, s452, s453, s454, s455;
  LoadResString(s7, 7);
  LoadResString(s452, 452);
  LoadResString(s453, 453);
  LoadResString(s454, 454);
  LoadResString(s455, 455);
  const kvstring L = LengthUnitsText();
  const kvstring I = InertiaUnitsText();
  const MassFieldTexts& f = r.fields;
  kvstring out;
  for (const kvstring& c : r.comments) out += c + "\n";
  out += s7 + ":\n\t" + JoinReportNames(r.names);
  out += "\n" + s452 + " : " + r.system;
  out += "\n" + s453 + " : " + f.mass;
  out += "\n" + s454 + " : \tx=" + f.centre[0] + L + "\ty=" + f.centre[1] + L + "\tz=" + f.centre[2] + L;
  out += "\n" + s455 + " : ";
  // The full symmetric tensor: xx xy xz / xy yy yz / xz yz zz.
  const kvstring* t = f.tensor;
  out += "\n\t" + t[0] + I + "\t" + t[1] + I + "\t" + t[2] + I;
  out += "\n\t" + t[1] + I + "\t" + t[3] + I + "\t" + t[4] + I;
  out += "\n\t" + t[2] + I + "\t" + t[4] + I + "\t" + t[5] + I + "\n";
  return out;
}

bool WriteMassReport(const kvstring& path, const MassReport& report, bool append) {
  const std::string file = path.ToUtf8();
  struct stat st {};
  const bool existed = ::stat(file.c_str(), &st) == 0;
  std::ofstream out(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!out) return false;
  std::string text;
  if (append && existed) text += "\r\n";
  const kvstring body = MassReportText(report);
  for (const char* p = body.c_str(); *p; ++p) {
    if (*p == '\n') text += '\r';
    text += *p;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
}

}  // namespace velto::massview
