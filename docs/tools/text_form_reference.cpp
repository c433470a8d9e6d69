// Writes the reference of the project text form (docs/text-form.md) from the type catalogue itself:
// every kind with its methods, their positional parameters (kind, units, allowed words), key parameters
// (kind, units, default), the children an object of the method is made with (joint coordinates, for
// instance), the settings of the "set" statement and the words of flags; between the hand-written
// introduction and the example projects.
//
//   text_form_reference <source folder> <output file>          writes the reference
//   text_form_reference <source folder> --check <file>         fails when the file differs from it
//   text_form_reference <source folder> --help-data <file>     writes the catalogue for the help pages
//                                                              (JSON: kinds, their ways and help topics)
#include "shell/ObjectClasses.h"
#include "experiments/DynamicsCommands.h"
#include "studies/StudyMakers.h"
#include "expressions/ExpressionCompiler.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Gravity.h"
#include "model/Groups.h"
#include "model/ObjectLists.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/Scalars.h"
#include "model/UnitSystem.h"
#include "elements/bodies/BodyMakers.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/KeyObjects.h"
#include "model/catalogue/ObjectStruct.h"
#include "elements/flex/FlexMakers.h"
#include "elements/forces/ForceMakers.h"
#include "elements/roads/RoadMakers.h"
#include "elements/tires/TireMakers.h"
#include "elements/special/SpecialMakers.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/lines/LineMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "platform/Resources.h"
#include "shell/HelpTopics.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Utf8(const kvstring& text) { return text.ToUtf8(); }

// The prompt text `id` of the catalogue in a language (English unless asked; empty when none).
std::string Prompt(int id, const char* language = "en") {
  if (id <= 0 || id == mvkObjectStruct::kGenericPrompt) return {};
  std::string text;
  if (!platform::FindResourceText(platform::ResourceSet::Prompts, static_cast<UINT>(id), text, language)) return {};
  return Utf8(kvstring(text));
}

std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

// The default of key parameter `code` of a way of making: its flag word (between `quote`s) or its value
// with units; empty when it has none.
std::string KeyDefaultText(const mvkObjectStruct& c, const mvkMethodType& m, const mvkKeyParamType* k, int code,
                           const std::string& quote) {
  if (k->valueType == 136) {
    const int w = c.GetKeyFlagDefault(m.typeCode, m.subtype, code);
    return w > 0 ? quote + Utf8(c.GetWord(w)) + quote : std::string();
  }
  double number = 0;
  saUnits units;
  if (!KeyParamDefaultValue(code, &number, &units)) return {};
  std::string text = Number(number);
  if (!units.IsDimensionless()) text += " " + Utf8(units.GetUnitsText());
  return text;
}

// A kind required at a position or by a key parameter, in words.
std::string KindText(const mvkObjectStruct& c, int kind, int element) {
  const auto name = [&](int t) {
    if (t == 0) return std::string("any kind");
    const std::string k = Utf8(c.GetKeyword(t));
    return k.empty() ? "kind " + std::to_string(t) : "`" + k + "`";
  };
  if (kind == 3) return "list of " + name(element);
  if (kind == 8) return "one existing " + name(element);
  if (kind == 136) return "flag";
  return name(kind);
}

std::string Words(const mvkObjectStruct& c, const mvkSignature* allowed) {
  if (!allowed) return {};
  std::string out;
  for (int w = 1; w < kSignatureSize; ++w) {
    if (!allowed->Has(w)) continue;
    if (!out.empty()) out += ", ";
    out += "`" + Utf8(c.GetWord(w)) + "`";
  }
  return out;
}

// Field i of a units template ("[m];[kg];;"), empty without units.
std::string UnitsField(const kvstring& units, int i) {
  const std::string t = Utf8(units);
  std::size_t start = 0;
  for (int k = 0; k < i; ++k) {
    const std::size_t semicolon = t.find(';', start);
    if (semicolon == std::string::npos) return {};
    start = semicolon + 1;
  }
  const std::size_t end = t.find(';', start);
  return t.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Cell(std::string s) { return s.empty() ? "—" : s; }

// The named children an object of the method is made with (joint coordinates and the like).
std::string Children(const mvkObjectStruct& c, int type, int subtype) {
  mvkPassport* object = nullptr;
  try {
    object = MakeModelObject(type, subtype);
  } catch (...) {
    return {};
  }
  if (!object) return {};
  std::string out;
  for (mvkPassport* child : velto::model::detail::Items(object->GetChildren())) {
    if (!child) continue;
    const std::string name = Utf8(child->GetName());
    if (name.empty()) continue;
    if (!out.empty()) out += ", ";
    const std::string kind = Utf8(c.GetKeyword(child->GetType(false)));
    out += "`" + name + "`" + (kind.empty() ? "" : " (" + kind + ")");
  }
  return out;
}

void WriteMethod(std::ostream& out, const mvkObjectStruct& c, const mvkObjectType& type, const mvkMethodType& m) {
  const int n = m.paramCount;
  out << "### " << Utf8(type.keyword) << " = " << Utf8(m.keyword) << "(…)\n\n";
  if (const std::string caption = Prompt(m.promptId); !caption.empty()) out << caption << "\n\n";
  out << "`" << Utf8(type.keyword) << " name=" << Utf8(m.keyword) << "(";
  for (int i = 0; i < n; ++i) out << (i ? ", " : " ") << "p" << i + 1 << (i + 1 == n ? " " : "");
  out << ");`\n\n";
  if (n > 0) {
    out << "| Position | Kind | Units | Words |\n|---|---|---|---|\n";
    for (int i = 0; i < n; ++i) {
      const int kind = m.positions(i);
      const int element = m.positions(n + i);
      std::string label = "p" + std::to_string(i + 1);
      if (const std::string p = m.promptId > 0 && m.promptId != mvkObjectStruct::kGenericPrompt
                                    ? Prompt(m.promptId + 1 + i)
                                    : std::string();
          !p.empty())
        label += " " + p;
      out << "| " << label << " | " << KindText(c, kind, element) << " | " << Cell(UnitsField(m.units, i)) << " | "
          << Cell(Words(c, i < kRegionSize ? m.flagRegion(i) : nullptr)) << " |\n";
    }
    out << "\n";
  }
  bool keys = false;
  for (int j = n; j < kSignatureSize; ++j) {
    const int code = m.keyParams(j);
    if (code == 0) continue;
    const mvkKeyParamType* k = c.FindKeyParamRecord(code);
    if (!k) continue;
    if (!keys) {
      out << "| Key parameter | Kind | Units | Default | Words |\n|---|---|---|---|---|\n";
      keys = true;
    }
    const std::string fallback = KeyDefaultText(c, m, k, code, "`");
    out << "| `" << Utf8(k->keyword) << "` | " << KindText(c, k->valueType, k->elemType) << " | "
        << Cell(UnitsField(k->units, 0)) << " | " << Cell(fallback) << " | " << Cell(Words(c, k->flagRegion(0)))
        << " |\n";
  }
  if (keys) out << "\n";
  if (const std::string children = Children(c, m.typeCode, m.subtype); !children.empty())
    out << "Children (dotted names `name.child`): " << children << ".\n\n";
}

std::string Reference(const fs::path& source) {
  const mvkObjectStruct& c = *GetObjectStruct();
  std::ostringstream out;
  out << "<!-- Generated by docs/tools/text_form_reference.cpp from the type catalogue; do not edit by hand:"
         " edit docs/text-form-intro.md or the catalogue and generate it again. -->\n\n";
  out << ReadFile(source / "docs" / "text-form-intro.md") << "\n";
  out << "## Kinds\n\n";
  for (int t = 0; t < c.GetTypeCount(); ++t) {
    const mvkObjectType& type = c.GetTypeAt(t);
    if (type.keyword.IsEmpty()) continue;
    std::vector<const mvkMethodType*> methods;
    for (int i = 0; i < c.GetMethodCount(); ++i) {
      const mvkMethodType& m = c.GetMethodAt(i);
      if (m.typeCode == type.typeCode && !m.keyword.IsEmpty()) methods.push_back(&m);
    }
    if (methods.empty()) continue;
    out << "## " << Utf8(type.keyword) << "\n\n";
    if (const std::string p = Prompt(type.promptId); !p.empty()) out << p << ". ";
    out << "Type code " << type.typeCode << "; methods:";
    for (const mvkMethodType* m : methods) out << " `" << Utf8(m->keyword) << "`";
    out << ".\n\n";
    for (const mvkMethodType* m : methods) WriteMethod(out, c, type, *m);
  }
  out << "## Settings of the `set` statement\n\n| Keyword | Value |\n|---|---|\n";
  for (int i = 0; i < c.GetSettingCount(); ++i) {
    const mvkSettingType& s = c.GetSettingAt(i);
    if (s.keyword.IsEmpty()) continue;
    out << "| `" << Utf8(s.keyword) << "` | "
        << (s.valueType == 1 ? "a number above zero" : s.valueType ? KindText(c, s.valueType, 0) : "a value or a name")
        << " |\n";
  }
  out << "\n## Words of flags\n\n| Word | Code |\n|---|---|\n";
  for (int i = 0; i < c.GetWordCount(); ++i) {
    const mvkWordType& w = c.GetWordAt(i);
    if (w.word.IsEmpty()) continue;
    out << "| `" << Utf8(w.word) << "` | " << w.code << " |\n";
  }
  out << "\n## Examples\n\n";
  std::vector<fs::path> examples;
  for (const auto& e : fs::directory_iterator(source / "examples"))
    if (e.path().extension() == ".vlr") examples.push_back(e.path());
  std::sort(examples.begin(), examples.end());
  for (const fs::path& e : examples) out << "### " << e.filename().string() << "\n\n```\n" << ReadFile(e) << "```\n\n";
  return out.str();
}


// ---- the catalogue for the help pages

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// A prompt in both languages: {"en": ..., "ru": ...}.
std::string Prompts(int id) { return "{\"en\": " + Json(Prompt(id, "en")) + ", \"ru\": " + Json(Prompt(id, "ru")) + "}"; }

// The kind a position or key parameter takes: {"form": "any|kind|list|existing|flag", "kind": keyword}.
std::string KindJson(const mvkObjectStruct& c, int kind, int element) {
  const auto keyword = [&](int t) { return t == 0 ? std::string() : Utf8(c.GetKeyword(t)); };
  if (kind == 3) return "{\"form\": \"list\", \"kind\": " + Json(keyword(element)) + "}";
  if (kind == 8) return "{\"form\": \"existing\", \"kind\": " + Json(keyword(element)) + "}";
  if (kind == 136) return "{\"form\": \"flag\", \"kind\": \"\"}";
  return std::string("{\"form\": \"") + (kind == 0 ? "any" : "kind") + "\", \"kind\": " + Json(keyword(kind)) + "}";
}

std::string WordsJson(const mvkObjectStruct& c, const mvkSignature* allowed) {
  std::string out = "[";
  if (allowed)
    for (int w = 1; w < kSignatureSize; ++w) {
      if (!allowed->Has(w)) continue;
      if (out.size() > 1) out += ", ";
      out += Json(Utf8(c.GetWord(w)));
    }
  return out + "]";
}

std::string MethodJson(const mvkObjectStruct& c, const mvkMethodType& m) {
  std::ostringstream out;
  const int n = m.paramCount;
  out << "{\"keyword\": " << Json(Utf8(m.keyword)) << ", \"subtype\": " << m.subtype
      << ", \"topic\": " << Json(Utf8(velto::frame::ParameterHelpTopic(m.typeCode, m.subtype)))
      << ", \"caption\": " << Prompts(m.promptId) << ", \"params\": [";
  for (int i = 0; i < n; ++i) {
    const bool named = m.promptId > 0 && m.promptId != mvkObjectStruct::kGenericPrompt;
    out << (i ? ", " : "") << "{\"label\": " << (named ? Prompts(m.promptId + 1 + i) : std::string("{\"en\": \"\", \"ru\": \"\"}"))
        << ", \"kind\": " << KindJson(c, m.positions(i), m.positions(n + i)) << ", \"units\": " << Json(UnitsField(m.units, i))
        << ", \"words\": " << WordsJson(c, i < kRegionSize ? m.flagRegion(i) : nullptr) << "}";
  }
  out << "], \"keys\": [";
  bool first = true;
  for (int j = n; j < kSignatureSize; ++j) {
    const int code = m.keyParams(j);
    if (code == 0) continue;
    const mvkKeyParamType* k = c.FindKeyParamRecord(code);
    if (!k) continue;
    const std::string fallback = KeyDefaultText(c, m, k, code, "");
    out << (first ? "" : ", ") << "{\"keyword\": " << Json(Utf8(k->keyword)) << ", \"kind\": " << KindJson(c, k->valueType, k->elemType)
        << ", \"units\": " << Json(UnitsField(k->units, 0)) << ", \"default\": " << Json(fallback)
        << ", \"words\": " << WordsJson(c, k->flagRegion(0)) << "}";
    first = false;
  }
  out << "], \"children\": [";
  first = true;
  mvkPassport* object = nullptr;
  try {
    object = MakeModelObject(m.typeCode, m.subtype);
  } catch (...) {
    object = nullptr;
  }
  if (object)
    for (mvkPassport* child : velto::model::detail::Items(object->GetChildren())) {
      if (!child || child->GetName().IsEmpty()) continue;
      out << (first ? "" : ", ") << "{\"name\": " << Json(Utf8(child->GetName())) << ", \"kind\": "
          << Json(Utf8(c.GetKeyword(child->GetType(false)))) << "}";
      first = false;
    }
  out << "]}";
  return out.str();
}

std::string HelpData() {
  const mvkObjectStruct& c = *GetObjectStruct();
  std::ostringstream out;
  out << "{\"kinds\": [\n";
  bool firstKind = true;
  for (int t = 0; t < c.GetTypeCount(); ++t) {
    const mvkObjectType& type = c.GetTypeAt(t);
    if (type.keyword.IsEmpty()) continue;
    std::vector<const mvkMethodType*> methods;
    for (int i = 0; i < c.GetMethodCount(); ++i) {
      const mvkMethodType& m = c.GetMethodAt(i);
      if (m.typeCode == type.typeCode && !m.keyword.IsEmpty()) methods.push_back(&m);
    }
    out << (firstKind ? "" : ",\n") << "{\"keyword\": " << Json(Utf8(type.keyword)) << ", \"code\": " << type.typeCode
        << ", \"topic\": " << Json(Utf8(velto::frame::KindHelpTopic(type.typeCode))) << ", \"caption\": " << Prompts(type.promptId)
        << ", \"methods\": [";
    for (std::size_t i = 0; i < methods.size(); ++i) out << (i ? ",\n  " : "\n  ") << MethodJson(c, *methods[i]);
    out << "]}";
    firstKind = false;
  }
  out << "\n]}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 4 && std::string(argv[2]) == "--check";
  const bool helpData = argc == 4 && std::string(argv[2]) == "--help-data";
  if (argc != 3 && !check && !helpData) {
    std::cerr << "usage: text_form_reference <source folder> <output file> | --check <file> | --help-data <file>\n";
    return 2;
  }
  velto::startup::InstallObjectClasses();
  BuildTypeCatalogue();
  InitUnitSystems();
  if (helpData) {
    std::ofstream out(argv[3], std::ios::binary);
    out << HelpData();
    return out ? 0 : 1;
  }
  const std::string text = Reference(argv[1]);
  if (check) {
    if (ReadFile(argv[3]) == text) return 0;
    std::cerr << argv[3] << " is not what the type catalogue gives; generate it again:\n"
              << "  text_form_reference <source folder> " << argv[3] << "\n";
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary) << text;
  return 0;
}
