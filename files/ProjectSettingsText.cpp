// The "set" statements of the text form: what the project does with them when a text is read, the lines
// of the settings block the writer puts after the objects, and the report of text-form errors.
#include "files/TextForm.h"

#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

using velto::model::detail::Items;

namespace {

// The unit index (1..16 of a unit set) of the unit setting codes 2..17.
int UnitIndexOfCode(int code) {
  static const int kIndex[] = {0, 0, 1, 2, 4, 3, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
  return code >= 2 && code <= 17 ? kIndex[code] : 0;
}

bool IsCommandCode(int code) { return code >= 25 && code <= 27; }

bool CommandFits(int code, mvkPassport* obj) {
  if (!obj || obj->GetType(false) != 301) return false;
  const int s = obj->GetSubtype();
  if (code == 25) return s >= 224 && s <= 239;
  if (code == 26) return s == 242;
  return s == 245;
}

kvstring FullName(mvkPassport* obj) {
  kvstring n;
  obj->GetFullName(n);
  return n;
}

kvstring Banner(int textId) {
  kvstring title;
  LoadResString(title, textId);
  kvstring line("\n/\\");
  line += kvstring(std::string(83, '/'));
  line += "\n/\\   ";
  line += title;
  return line;
}

// The public kinds in their fixed order.
const int kPublicKinds[] = {111, 109, 110, 107, 108, 105, 106, 125, 131, 102, 120, 121, 124, 123, 127, 112,
                            113, 114, 115, 103, 104, 117, 118, 119, 128, 126, 122, 133, 134, 138, 139, 136};

bool IsPublicKind(int t) {
  for (int k : kPublicKinds)
    if (k == t) return true;
  return false;
}

// The shortest of 15 to 17 significant digits that reads back as the same number.
kvstring ExactNumberText(double v) {
  char text[40];
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return kvstring(text);
}

assembly* ContextOf(project* prj, assembly* context) { return context ? context : prj->GetRoot(); }

bool ApplyCommand(project* prj, int code, mvkPassport* obj) {
  if (!obj) throw 17;
  if (!CommandFits(code, obj)) throw 12;
  prj->AddCommand(obj);
  prj->RescanCommands();
  if (const auto chosen = velto::model::GetProjectServices().mainDynamicsCommand; chosen && code == 25) chosen(obj);
  return true;
}

}  // namespace

bool project::ApplySettingText(int kind, int code, const kvstring& argument, assembly* context) {
  if (kind != 401) {
    ReportError("Некорректный тип оператора"_kv);
    return true;
  }
  assembly* ctx = ContextOf(this, context);
  if (!ctx) throw 17;
  const bool sub = ctx->GetOwner() != nullptr;
  mvkObjectStruct* cat = GetObjectStruct();
  switch (code) {
    case 1: {
      mvkPassport* body = ctx->FindChild(argument);
      if (!body) throw 17;
      if (body->GetType(false) != 112) throw 12;
      ctx->SetGroundBody(body);
      if (!sub) SetGround(body);
      return true;
    }
    case 18:
      if (!FindUnitSystem(argument)) throw 36;
      SelectUnitSystem(argument);
      return true;
    case 19: {
      mvkPassport* obj = ctx->FindChild(argument);
      if (!obj) throw 17;
      if (!cat->IsReferable(obj->GetType(false))) {
        GetInfoDesk()->Add(2800, 12, cat->GetKeyword(obj->GetType(false)));
        throw 23;
      }
      mvkPassport* host = obj->GetContainer();
      if (host && host->GetType(false) != 102) {
        GetInfoDesk()->Add(2800, 5, FullName(obj), FullName(host));
        throw 38;
      }
      obj->MarkFormal();
      ctx->AddIndirectObject(obj);
      return true;
    }
    case 20:
      ctx->SetRemark(argument);
      return true;
    case 21: case 22: {
      const bool makePublic = code == 22;
      std::set<std::int32_t>& types = ctx->GetFilter().types;
      std::vector<int> codes;
      if (argument.ToUpper() == "ALL") {
        for (int t = 100; t <= 139; ++t) codes.push_back(t);
      } else {
        const int t = cat->FindType(argument);
        if (t < 100 || t > 140) throw 12;
        codes.push_back(t);
        for (int c = 101; c <= 139; ++c)
          if (c != t && cat->IsCompatible(t, c)) codes.push_back(c);
      }
      for (int t : codes) {
        if (makePublic)
          types.insert(t);
        else
          types.erase(t);
      }
      return true;
    }
    default:
      break;
  }
  if (code >= 2 && code <= 17) {
    if (sub) return true;
    if (!SetUnitOfKind(UnitIndexOfCode(code), argument)) throw 35;
    return true;
  }
  if (IsCommandCode(code)) {
    if (sub) return true;
    return ApplyCommand(this, code, ctx->FindChild(argument));
  }
  ReportError("Некорректный тип оператора set"_kv);
  return true;
}

bool project::ApplySettingObject(int kind, int code, mvkPassport* obj, assembly* context) {
  if (kind != 401) {
    ReportError("Некорректный тип оператора"_kv);
    return true;
  }
  assembly* ctx = ContextOf(this, context);
  if (!ctx || !obj) return false;
  mvkObjectStruct* cat = GetObjectStruct();
  switch (code) {
    case 1:
      if (obj->GetType(false) != 112) {
        ReportError("Вместо звена в операторе set ground стоит объект другого типа"_kv);
        return true;
      }
      SetGround(obj);
      return true;
    case 19: case 24: {
      if (!cat->IsReferable(obj->GetType(false))) {
        GetInfoDesk()->Add(2800, 12, cat->GetKeyword(obj->GetType(false)));
        return false;
      }
      if (obj->IsFlag4()) {
        GetInfoDesk()->Add(2800, 13, FullName(obj));
        return false;
      }
      mvkPassport* host = obj->GetContainer();
      if (host && host->GetType(false) != 102) {
        GetInfoDesk()->Add(2800, 5, FullName(obj), FullName(host));
        return false;
      }
      obj->MarkFormal();
      ctx->AddIndirectObject(obj);
      return true;
    }
    case 23: {
      if (obj->IsFlag4()) {
        GetInfoDesk()->Add(5400, 91, FullName(obj));
        return false;
      }
      auto& objects = ctx->GetFilter().objects;
      if (std::find(objects.begin(), objects.end(), obj) == objects.end()) objects.push_back(obj);
      return true;
    }
    default:
      break;
  }
  if (IsCommandCode(code)) {
    if (ctx->GetOwner()) return true;
    return ApplyCommand(this, code, obj);
  }
  ReportError("Некорректный тип оператора set"_kv);
  return true;
}

bool project::ApplySettingNumber(int kind, int code, double value, assembly* context) {
  if (kind != 401) {
    ReportError("Некорректный тип оператора"_kv);
    return true;
  }
  assembly* ctx = ContextOf(this, context);
  if (!ctx) throw 17;
  if (code < 28 || code > 30) {
    ReportError("Некорректный тип оператора set"_kv);
    return true;
  }
  if (!std::isfinite(value) || !(value > 0.0)) return false;
  // The run settings are the main project's: a sub-assembly's file keeps its own to itself.
  if (ctx->GetOwner()) return true;
  EquilibriumTolerances t = readEquilibrium_;
  (code == 28 ? t.absolute : code == 29 ? t.relative : t.rest) = value;
  readEquilibrium_ = t;
  return true;
}

bool project::SetUnitOfKind(int unitIndex, const kvstring& unitName) {
  if (unitIndex < 1 || unitIndex > 16) return false;
  const UnitKindRow& row = GetUnitKinds()[unitIndex - 1];
  saUnits expected(1.0, row.mass, row.length, row.time, row.angle, row.temperature, row.current, unitIndex);
  saUnits read;
  kvstring text("[ ");
  text += unitName;
  text += " ]";
  if (unitName.IsEmpty() || !TextToUnitValue(text, &read)) return false;
  if (!read.IsSameDimension(expected)) return false;
  SetCurrentUnit(unitIndex, unitName);
  return true;
}

void project::WriteSettings(std::vector<kvstring>& lines) {
  assembly* root = GetRoot();
  if (!root) return;
  mvkObjectStruct* cat = GetObjectStruct();

  // Parameters: the root's children that stand for other objects.
  kvstring params;
  const saList<mvkPassport> children = root->GetChildren();
  for (ListNode* node = children.GetHeadNode(); node; node = node->next) {
    auto* c = static_cast<mvkPassport*>(node->item);
    if (!c->HasReferent()) continue;
    if (!params.IsEmpty()) params += ", ";
    params += FullName(c);
  }
  if (!params.IsEmpty()) {
    lines.push_back(Banner(191));
    lines.push_back(kvstring("set parameters = (") + params + ")");
  }

  // The chosen commands.
  bool commandBanner = false;
  const struct {
    mvkPassport* cmd;
    const char* text;
  } commands[] = {{GetActiveDynamicsCommand(), "set dynamics = "},
                  {GetActiveCondChangeCommand(), "set conditionChange = "},
                  {GetActivePosTraceCommand(), "set positionTrace = "}};
  for (const auto& c : commands) {
    if (!c.cmd || c.cmd->IsFlag4() || !root->Contains(c.cmd, false)) continue;
    if (!commandBanner) lines.push_back(Banner(295));
    commandBanner = true;
    lines.push_back(kvstring(c.text) + FullName(c.cmd));
  }

  // The equilibrium search's tolerances, when they are not the defaults (a text without them reads the
  // defaults).
  const EquilibriumTolerances tolerances = GetEquilibriumTolerances();
  const EquilibriumTolerances defaults;
  const struct {
    double value, standard;
    const char* text;
  } tolerancesLines[] = {{tolerances.absolute, defaults.absolute, "set equilibriumAbsTolerance = "},
                         {tolerances.relative, defaults.relative, "set equilibriumRelTolerance = "},
                         {tolerances.rest, defaults.rest, "set equilibriumRestTolerance = "}};
  for (const auto& t : tolerancesLines) {
    if (t.value == t.standard || !std::isfinite(t.value)) continue;
    lines.push_back(kvstring(t.text) + ExactNumberText(t.value));
  }

  // Public and private kinds.
  AssemblyFilter& filter = root->GetFilter();
  bool anyPrivate = false;
  for (int t = 100; t <= 139; ++t)
    if (t != 102 && cat->HasIcon(t) && cat->FindTypeRecord(t) && !filter.types.count(t)) anyPrivate = true;
  bool kindsBanner = false;
  if (anyPrivate) {
    lines.push_back(Banner(202));
    kindsBanner = true;
    lines.push_back(kvstring("set privateType = ALL"));
    for (int t = 100; t <= 139; ++t)
      if (t != 102 && cat->HasIcon(t) && IsPublicKind(t) && filter.types.count(t))
        lines.push_back(kvstring("set publicType = ") + cat->GetKeyword(t));
  }
  if (!filter.objects.empty()) {
    if (!kindsBanner) lines.push_back(Banner(202));
    kvstring list;
    for (mvkPassport* o : filter.objects) {
      if (!mvkPassport::IsLiveObject(o)) continue;
      if (!list.IsEmpty()) list += ", ";
      list += FullName(o);
    }
    lines.push_back(kvstring("set publicObjects = (") + list + ")");
  }

  // Units.
  lines.push_back(Banner(81));
  const saUnitSystem* current = GetCurrentUnitNames();
  if (current && current->GetName() == kUserUnitSystemName) {
    static const struct {
      const char* keyword;
      unsigned index;
    } kOrder[] = {{"length", 1},     {"angle", 4},     {"mass", 2},       {"time", 3},
                  {"force", 5},      {"work", 6},      {"pressure", 7},   {"power", 8},
                  {"frequency", 9},  {"temperature", 10}, {"current", 11}, {"voltage", 12},
                  {"resistance", 13}, {"capacity", 14}, {"charge", 15},    {"induction", 16}};
    for (const auto& u : kOrder)
      lines.push_back(kvstring("set ") + u.keyword + " = " + (*current)[u.index]);
  } else {
    lines.push_back(kvstring("set units = ") + (current ? current->GetName() : kvstring("SI")));
  }
}

// ===================== Reporting reader errors =====================

namespace {
std::function<bool(const kvstring&, int, int)>& EditorOpener() {
  static std::function<bool(const kvstring&, int, int)> opener;
  return opener;
}
int g_editorPauses = 0;
}  // namespace

ReadErrorsWithoutEditor::ReadErrorsWithoutEditor() { ++g_editorPauses; }
ReadErrorsWithoutEditor::~ReadErrorsWithoutEditor() { --g_editorPauses; }

void SetTextEditorOpener(std::function<bool(const kvstring& file, int line, int column)> opener) {
  EditorOpener() = std::move(opener);
}

bool OpenTextEditorAt(const kvstring& file, int line, int column) {
  return EditorOpener() ? EditorOpener()(file, line, column) : false;
}

bool project::ReportReadError(const mvkErrorTF& error) {
  InfoDesk* desk = GetInfoDesk();
  if (!desk) return false;
  const kvstring source = error.fileName;
  const bool fromText = source.Find(';') != 0;
  std::int32_t line = error.line;
  std::int32_t column = error.column;
  const int code = error.code;
  int number = -1;
  if ((code >= 1 && code <= 14) || (code >= 16 && code <= 30) || code == 32 || code == 33 ||
      (code >= 35 && code <= 38)) {
    number = code + 1;
  } else if (code == 39) {
    number = 1;
  } else if (code >= 40 && code <= 46) {
    static const int kMap[] = {50, 51, 42, 52, 53, 54, 49};
    number = kMap[code - 40];
  } else if (code >= 47 && code <= 52) {
    static const int kMap[] = {43, 44, 46, 45, 47, 48};
    number = kMap[code - 47];
  } else if (code == kErrorTextTooDeep) {
    number = 56;
  } else if (code == 53) {
    number = column + 70;
    column = 1;
    desk->AddMessage(5100, number, InfoDesk::kText, &source, InfoDesk::kInt, &line);
  } else if (fromText) {
    // 15, 31, 34 and codes outside 1..53 for a text read from a string.
    desk->AddMessage(5100, 55, InfoDesk::kText, &source, InfoDesk::kInt, &column);
  } else {
    number = 1;
  }
  if (number >= 0 && code != 53)
    desk->AddMessage(5100, number, InfoDesk::kText, &source, InfoDesk::kInt, &line, InfoDesk::kInt, &column);
  if (fromText) return false;
  if (!EditorOpener() || g_editorPauses > 0) return false;
  // Once the user saved a correction the file is read again: the reading error's messages, put right,
  // leave the message window and the status line (a new error is reported anew).
  const std::vector<kvstring> shown = desk->FlushLines();
  const bool corrected = OpenTextEditorAt(source, line, column);
  if (corrected) desk->Withdraw(shown);
  return corrected;
}
