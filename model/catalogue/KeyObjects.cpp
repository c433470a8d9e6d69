#include "model/catalogue/KeyObjects.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Values.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/catalogue/ParameterObjects.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

// Quantity kinds of the named units a default value is shown in.
constexpr int kLengthKind = 1;
constexpr int kMassKind = 2;
constexpr int kTimeKind = 3;
constexpr int kAngleKind = 4;
constexpr int kForceKind = 5;

saUnits Units(int mass, int length, int time, int angle, int kind = 0) {
  return saUnits(1.0, mass, length, time, angle, 0, 0, kind);
}
const saUnits kNone;
const saUnits kLength = Units(0, 1, 0, 0, kLengthKind);
const saUnits kAngle = Units(0, 0, 0, 1, kAngleKind);

// A number as the text of a value: the shortest text that reads back as the same double, or the number as
// a whole number. A number that is not whole (a whole SI number shown in another unit, 1 m as 39.37 in)
// keeps its fraction, so that the text reads back as the value it defines; one that is whole but for the
// rounding of the unit conversion (2.5 N as 249999.99999999997 din) is written whole.
kvstring NumberText(double x, bool real) {
  char buffer[64];
  const double whole = std::nearbyint(x);
  if (!real && std::fabs(x - whole) <= 1e-9 * std::max(1.0, std::fabs(x))) {
    std::snprintf(buffer, sizeof buffer, "%.0f", whole == 0 ? 0.0 : whole);
    return kvstring(buffer);
  }
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, x);
  *end = '\0';
  return kvstring(buffer);
}

// The owner's adoption of a new object: it becomes a child and a worker of the owner.
void Adopt(mvkPassport* owner, mvkPassport* obj) {
  if (!owner) return;
  owner->SetChild(obj, false);
  owner->RegisterWorker(obj);
}

void PlaceBefore(project* p, mvkPassport* before, mvkPassport* obj) {
  if (p) p->InsertBefore(before, obj);
}

mvkPassport* MarkDefault(mvkPassport* obj) { return mvkPassport::MarkAnonymous(obj, true); }

// The default number, units and text of the scalar and function key parameters.
struct KeyValueRow {
  int codes[6];  // ended by 0
  double number;
  saUnits units;
  bool realText;
  bool internal;
};

const std::vector<KeyValueRow>& KeyValueRows() {
  static const saUnits mass = Units(1, 0, 0, 0, kMassKind);
  static const saUnits moment = Units(1, 2, -2, 0);
  static const saUnits force = Units(1, 1, -2, 0);
  static const saUnits length = Units(0, 1, 0, 0);
  static const saUnits time = Units(0, 0, 1, 0);
  static const std::vector<KeyValueRow> rows = {
      {{3}, 1, kNone, false, false},
      {{4}, 7, kNone, false, false},
      {{5}, 0, mass, false, false},
      {{8}, 9.80665, Units(0, 1, -2, 0), true, false},
      {{9, 10}, 0, kAngle, false, false},
      {{11, 12}, 0, length, false, false},
      {{13, 14, 15, 16, 17}, 0, moment, false, false},
      {{18, 19, 20, 21, 22}, 0, force, false, false},
      {{27, 28, 31}, 1, kLength, false, false},
      {{29, 30}, 2, kNone, false, false},
      {{32}, 2 * std::numbers::pi, kAngle, true, false},
      {{33}, 7, kNone, false, false},
      {{34}, 0, Units(1, -3, 0, 0), false, false},
      {{42}, 2, kAngle, true, false},
      {{44}, 0, time, false, false},
      {{46, 47}, 1.1, kNone, true, false},
      {{56}, 0, kLength, false, true},
      {{59}, 0.000001, kNone, true, false},
      {{60}, 0, Units(1, 0, -1, 0), false, false},
      {{64}, 1, kNone, false, false},
      {{65}, 2, kNone, false, false},
      {{74, 75, 76}, 0, kAngle, true, false},
      {{77}, 1.3333333333333333, kNone, true, false},
      {{78, 94, 97, 115, 143}, 1, kNone, false, false},
      {{82}, 0.001, Units(0, 0, 1, 0, kTimeKind), true, false},
      {{90, 150}, 0, kNone, false, false},
      {{95}, 1, length, true, false},
      {{105}, 8, kNone, false, false},
      {{108}, 0.01, length, true, false},
      {{112, 113, 114, 116, 117}, 0, kNone, false, true},
      {{120, 121, 122, 123, 124, 125}, 0, kLength, true, true},
      {{126, 127, 128, 129, 130, 131}, 0, kAngle, true, true},
      {{142, 169}, 0, kNone, false, true},
      {{144}, 5, kNone, false, false},
      {{145}, 500, kNone, false, false},
      {{146}, 1.1, kNone, true, false},
      {{147}, 1.3, kNone, true, false},
      {{148}, DBL_MAX, kLength, true, false},
      {{151, 170}, 0.25, kNone, true, false},
      {{152}, 0.55, kNone, true, false},
      {{153, 155}, 1, kNone, true, false},
      {{154}, 40, kNone, false, false},
      {{159}, 0, kLength, true, false},
      {{161}, 0.15, kNone, true, false},
      {{171}, 0.3, kNone, true, false},
      {{172}, 0.6, kNone, true, false},
      {{175, 176}, 0, kLength, false, false},
  };
  return rows;
}

const KeyValueRow& FindKeyValueRow(int key) {
  static const KeyValueRow other{{}, 0, kNone, false, false};
  for (const KeyValueRow& row : KeyValueRows())
    for (int i = 0; i < 6 && row.codes[i] != 0; ++i)
      if (row.codes[i] == key) return row;
  return other;
}

// A new value object for the scalar or function key parameter `key`.
mvkPassport* MakeKeyValue(project* p, mvkPassport* owner, mvkPassport* obj, int key) {
  if (key == 91 || key == 92 || key == 93 || key == 96) {
    // The friction and damping laws have no number: a bare function placeholder.
    auto* placeholder = new mvkPassport(120, 2, 0, -1, nullptr, false);
    MarkDefault(placeholder);
    if (owner) owner->SetChild(placeholder, false);
    PlaceBefore(p, obj, placeholder);
    return placeholder;
  }
  const KeyValueRow& row = FindKeyValueRow(key);
  auto* value = new mvkValue;
  SetValueWithText(value, row.number, &row.units, row.realText);
  MarkDefault(value);
  if (row.internal) mvkPassport::MarkInternal(value, true);
  Adopt(owner, value);
  PlaceBefore(p, obj, value);
  value->Build();
  return value;
}

// A new value with a number and a defining text, marked, adopted and placed before `before`.
mvkValue* MakeNumber(project* p, mvkPassport* owner, mvkPassport* before, double number, const saUnits& units,
                     bool realText) {
  auto* value = new mvkValue;
  SetValueWithText(value, number, &units, realText);
  MarkDefault(value);
  Adopt(owner, value);
  PlaceBefore(p, before, value);
  return value;
}

// Three zero values (via MakeZeroValue), built and set as parameters first.. first+2 of `target`; the
// first takes `firstNumber` when it is not 0.
void SetZeroTriple(mvkPassport* obj, mvkPassport* target, int first, const saUnits& units, double firstNumber = 0) {
  for (int i = 0; i < 3; ++i) {
    mvkValue* v = MakeZeroValue(obj, &units);
    if (i == 0 && firstNumber != 0) v->SetNumber(firstNumber);
    v->Build();
    target->SetParameter(static_cast<std::int16_t>(first + i), v, true);
  }
}

// The red, green and blue bytes of a colour, as numbers 0..255.
void ColorToVector(double out[3], COLORREF color) {
  out[0] = static_cast<double>(color & 0xFF);
  out[1] = static_cast<double>((color >> 8) & 0xFF);
  out[2] = static_cast<double>((color >> 16) & 0xFF);
}

mvkPassport* MakeKeyColor(project* p, mvkPassport* owner, mvkPassport* obj, bool create) {
  mvkPassport* color = MakeModelObject(126, 209);
  if (!color) return nullptr;
  const auto& source = velto::model::GetModelLinks().keyColor;
  double rgb[3];
  ColorToVector(rgb, source ? source(obj, create) : COLORREF(0));
  for (int i = 0; i < 3; ++i) {
    auto* v = new mvkValue;
    Adopt(owner, v);
    MarkDefault(v);
    PlaceBefore(p, obj, v);
    v->SetNumber(rgb[i]);
    v->SetText(NumberText(rgb[i], false));
    color->SetParameter(static_cast<std::int16_t>(i), v, true);
  }
  MarkDefault(color);
  Adopt(owner, color);
  PlaceBefore(p, obj, color);
  return color;
}

mvkPassport* MakeKeyPoint(project* p, mvkPassport* owner, mvkPassport* obj) {
  mvkPassport* point = MakeModelObject(111, 2);
  if (!point) return nullptr;
  SetZeroTriple(obj, point, 0, kLength);
  point->Build();
  MarkDefault(point);
  Adopt(owner, point);
  PlaceBefore(p, obj, point);
  return point;
}

mvkPassport* MakeKeyVector(project* p, mvkPassport* owner, mvkPassport* obj, int key) {
  mvkPassport* vector = MakeModelObject(110, 2);
  if (!vector) return nullptr;
  mvkPassport* reference = nullptr;
  if (key == 54) {
    reference = MakeModelObject(110, 4);
    if (!reference) {
      delete vector;
      return nullptr;
    }
  }
  SetZeroTriple(obj, vector, 0, kLength, 1.0);  // the direction (1, 0, 0)
  vector->Build();
  MarkDefault(vector);
  Adopt(owner, vector);
  PlaceBefore(p, obj, vector);
  if (!reference) return vector;
  // "projectDirection": the vector stays internal behind a reference to it.
  mvkPassport::MarkInternal(vector, true);
  MarkDefault(reference);
  Adopt(owner, reference);
  reference->SetParameter(0, vector, true);
  PlaceBefore(p, obj, reference);
  reference->Build();
  return reference;
}

mvkPassport* MakeKeyNode(project* p, mvkPassport* owner, mvkPassport* obj) {
  mvkPassport* point = MakeModelObject(111, 2);
  if (!point) return nullptr;
  mvkPassport* node = MakeModelObject(109, 55);
  if (!node) {
    delete point;
    return nullptr;
  }
  SetZeroTriple(obj, point, 0, kLength);
  point->Build();
  MarkDefault(point);
  node->SetParameter(0, point, true);
  SetZeroTriple(obj, node, 1, kAngle);
  node->Build();
  MarkDefault(node);
  if (owner) {
    owner->SetChild(point, false);
    owner->SetChild(node, false);
    owner->RegisterWorker(point);
    owner->RegisterWorker(node);
  }
  PlaceBefore(p, obj, node);
  PlaceBefore(p, node, point);
  return node;
}

mvkPassport* MakeKeyTemplate(project* p, mvkPassport* owner, mvkPassport* obj, int key) {
  if (key == 119) {
    auto* limit = new mvkUserJointLimit;
    MarkDefault(limit);
    Adopt(owner, limit);
    PlaceBefore(p, obj, limit);
    limit->Build();
    return limit;
  }
  if (key != 6 && key != 156) ReportError("Default KeyObject");
  // Friction and contact data: an internal template behind a reference template.
  mvkPassport* data = key == 6 ? static_cast<mvkPassport*>(new mvkUserJointFriction)
                               : static_cast<mvkPassport*>(new mvkContactTemplate);
  MarkDefault(data);
  mvkPassport::MarkInternal(data, true);
  Adopt(owner, data);
  PlaceBefore(p, obj, data);
  auto* reference = new ReferenceTemplate;
  MarkDefault(reference);
  Adopt(owner, reference);
  PlaceBefore(p, obj, reference);
  reference->SetParameter(0, data, true);
  return reference;
}

}  // namespace

bool KeyParamDefaultValue(int keyCode, double* number, saUnits* units) {
  for (const KeyValueRow& row : KeyValueRows())
    for (int i = 0; i < 6 && row.codes[i] != 0; ++i)
      if (row.codes[i] == keyCode) {
        *number = row.number;
        *units = row.units;
        return true;
      }
  return false;
}

int DefaultKeyFlagWord(mvkPassport* object, int keyCode, bool* systemMark) {
  if (systemMark) *systemMark = true;
  if (keyCode == 26) return object->IsIndirect() ? 23 : 22;
  return ::GetObjectStruct()->GetKeyFlagDefault(object->GetType(false), object->GetSubtype(), keyCode);
}

mvkValue* SetValueWithText(mvkValue* value, double number, const saUnits* units, bool realText) {
  value->SetNumber(number);
  const saUnits u = units ? *units : saUnits();
  value->SetUnits(u);
  double shown = ToCurrentUnits(u, number);
  // The largest double in a unit smaller than the SI one would be written as an infinity, which no
  // text reads back: such a number is written as the largest double instead.
  if (!std::isfinite(shown)) shown = std::signbit(shown) ? -DBL_MAX : DBL_MAX;
  value->SetText(NumberText(shown, realText) + u.GetUnitsText());
  mvkPassport::MarkSystem(value);
  return value;
}

mvkValue* MakeZeroValue(mvkPassport* object, const saUnits* units) {
  project* p = GetCurrentProject();
  mvkPassport* owner = object->GetOwner();
  if (!owner && p) owner = p->GetRoot();
  auto* value = new mvkValue;
  const saUnits u = units ? *units : saUnits();
  value->SetNumber(0.0);
  value->SetUnits(u);
  value->SetText(kvstring("0 ") + u.GetUnitsText());
  mvkPassport::MarkAnonymous(value, true);
  Adopt(owner, value);
  PlaceBefore(p, object, value);
  return value;
}

mvkPassport* project::MakeKeyObject(project* p, mvkPassport* obj, int key, bool create) {
  mvkPassport* owner = obj->GetOwner();
  if (!owner && p) owner = p->GetRoot();

  const mvkObjectStruct* catalogue = ::GetObjectStruct();
  const int t = obj->GetType(false);
  const int s = obj->GetSubtype();
  const int position = catalogue->FindKeyParamPos(t, s, key);
  if (position < 0) ReportError("project.MakeKeyObject:недопустимый ключевой параметр"_kv);
  if (!create)
    if (mvkPassport* held = obj->GetParameterRaw(position)) return held;

  switch (catalogue->GetKeyParamType(key)) {
    case 136: {
      bool system = true;
      auto* flag = new mvkFLAG(8, 0);
      flag->Set(DefaultKeyFlagWord(obj, key, &system));
      MarkDefault(flag);
      Adopt(owner, flag);
      PlaceBefore(p, obj, flag);
      return flag;
    }
    case 3: {
      auto* list = new mvkList;
      MarkDefault(list);
      if (owner) owner->SetChild(list, false);
      PlaceBefore(p, obj, list);
      return list;
    }
    case 112:
    case 122:
      return nullptr;
    case 305: {
      auto* damping = new mvkDampMatrixType1;
      MarkDefault(damping);
      Adopt(owner, damping);
      PlaceBefore(p, obj, damping);
      mvkValue* ratio = MakeNumber(p, owner, damping, 0.1, kNone, true);
      ratio->Build();
      damping->SetParameter(0, ratio, true);
      damping->Build();
      return damping;
    }
    case 304: {
      auto* scale = new mvkUnitsScale;
      MarkDefault(scale);
      Adopt(owner, scale);
      PlaceBefore(p, obj, scale);
      const saUnits units[5] = {kLength, kAngle, Units(1, 0, 0, 0, kMassKind), Units(0, 0, 1, 0, kTimeKind),
                                Units(1, 1, -2, 0, kForceKind)};
      for (int i = 0; i < 5; ++i) {
        mvkValue* v = MakeNumber(p, owner, scale, 1.0, units[i], true);
        v->Build();
        scale->SetParameter(static_cast<std::int16_t>(i), v, true);
      }
      scale->Build();
      return scale;
    }
    case 120:
    case 121:
      return MakeKeyValue(p, owner, obj, key);
    case 124: {
      auto* tensor = new mvkTensorMain(-1, nullptr, false);
      SetZeroTriple(obj, tensor, 0, Units(1, 2, 0, 0));
      mvkPassport::MarkSystem(tensor);
      mvkPassport::MarkAnonymous(tensor, false);
      Adopt(owner, tensor);
      PlaceBefore(p, obj, tensor);
      return tensor;
    }
    case 134:
      return MakeKeyTemplate(p, owner, obj, key);
    case 126:
      return MakeKeyColor(p, owner, obj, create);
    case 111:
      return MakeKeyPoint(p, owner, obj);
    case 110:
      return MakeKeyVector(p, owner, obj, key);
    case 109:
      return MakeKeyNode(p, owner, obj);
    default:
      ReportError("Default KeyObject");
  }
  return nullptr;
}
