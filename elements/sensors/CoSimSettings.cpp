#include "elements/sensors/CoSimSettings.h"

#include "model/ModelBridge.h"
#include "model/Units.h"

#include <cstdio>

namespace {

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

const BridgeCallbacks& Bridge() {
  velto::model::InstallBridgeCallbacks();
  return velto::model::GetBridgeCallbacks();
}

std::unique_ptr<mvkListItem> Item(int kind, const std::string& text, void* object) {
  auto item = std::make_unique<mvkListItem>(kind);
  item->text = text;
  item->object = object;
  return item;
}

// The units record the description gives for an object (null without one).
saUnits* UnitsOf(mvkPassport* object) {
  ObjectDescription d;
  d.wantValue = true;
  Bridge().describeForTables(object, &d);
  return d.units;
}

// The rows of a list: each ends at its units cell.
std::vector<std::vector<mvkListItem*>> Rows(const CoSimSettings::Items& items) {
  std::vector<std::vector<mvkListItem*>> rows(1);
  for (const auto& item : items) {
    rows.back().push_back(item.get());
    if (item->kind == mvkListItem::kUnits) rows.emplace_back();
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace

// ===== items =====

mvkListItem::mvkListItem(int kind) : kind(kind) {}

mvkListItem::~mvkListItem() = default;

void mvkListItem::OwnUnits(saUnits* units) {
  own_.reset(units);
  object = units;
}

std::unique_ptr<mvkListItem> mvkListItem::Clone() const {
  auto copy = std::make_unique<mvkListItem>(kind);
  copy->text = text;
  copy->freeUnits = freeUnits;
  if (own_ != nullptr && object == own_.get())
    copy->OwnUnits(new saUnits(*own_));
  else
    copy->object = object;
  return copy;
}

// ===== the record =====

CoSimSettings::CoSimSettings() : library(NewSimulinkDll()) {}

CoSimSettings::~CoSimSettings() = default;

void CoSimSettings::CopyFrom(const CoSimSettings& source) {
  if (library->Load(source.library->GetFileName())) {
    accepted = source.accepted;
    objectName = source.objectName;
    method = source.method;
    auto copy = [](const Items& from, Items& to) {
      to.clear();
      for (const auto& item : from) to.push_back(item->Clone());
      // Links between cells of a row follow the copies.
      for (std::size_t i = 0; i + 1 < to.size(); ++i)
        if (!from[i]->linked.empty()) to[i]->linked.push_back(to[i + 1].get());
    };
    copy(source.parameters, parameters);
    copy(source.inputs, inputs);
    copy(source.outputs, outputs);
    discarded = source.discarded;
  }
  stepObject = source.stepObject;
  stepText = source.stepText;
  highestNumber = source.highestNumber;
  container = source.container;
  readOnly = source.readOnly;
  libraryFixed = source.libraryFixed;
}

bool CoSimSettings::ParseInputs(const std::string& text, bool freeUnits) {
  inputs.clear();
  const BridgeCallbacks& bridge = Bridge();
  Items made;
  std::string field;
  mvkPassport* object = nullptr;
  for (char c : text) {
    if (c == ',') {
      if (object != nullptr) return false;
      const std::string name = Trimmed(field);
      object = bridge.findOrMakeScalar(name, container);
      if (object == nullptr) return false;
      made.push_back(Item(mvkListItem::kObject, name, object));
      field.clear();
    } else if (c == ';') {
      const std::string units = Trimmed(field);
      if (object == nullptr || !bridge.parseUnitsText(units, nullptr)) return false;
      saUnits* record = UnitsOf(object);
      if (!bridge.checkUnitsText(record, units)) return false;
      auto item = Item(mvkListItem::kUnits, units, record);
      item->freeUnits = freeUnits;
      made.back()->linked.push_back(item.get());
      made.push_back(std::move(item));
      object = nullptr;
      field.clear();
    } else {
      field += c;
    }
  }
  if (object != nullptr || !Trimmed(field).empty()) return false;
  if (library->IsLoaded() && made.size() != 2 * static_cast<std::size_t>(library->GetNumU())) return false;
  inputs = std::move(made);
  return true;
}

bool CoSimSettings::ParseOutputs(const std::string& text, bool freeUnits) {
  outputs.clear();
  const BridgeCallbacks& bridge = Bridge();
  Items made;
  std::string field;
  bool named = false;
  for (char c : text) {
    if (c == ',') {
      const std::string name = Trimmed(field);
      if (named || !bridge.validateName(name.c_str(), nullptr)) return false;
      made.push_back(Item(mvkListItem::kName, name, nullptr));
      named = true;
      field.clear();
    } else if (c == ';') {
      const std::string units = Trimmed(field);
      saUnits* record = nullptr;
      if (!named || !bridge.parseUnitsText(units, &record)) return false;
      auto item = Item(mvkListItem::kUnits, units, nullptr);
      item->OwnUnits(record);
      item->freeUnits = freeUnits;
      made.back()->linked.push_back(item.get());
      made.push_back(std::move(item));
      named = false;
      field.clear();
    } else {
      field += c;
    }
  }
  if (named || !Trimmed(field).empty()) return false;
  if (library->IsLoaded() && made.size() != 2 * static_cast<std::size_t>(library->GetNumY())) return false;
  outputs = std::move(made);
  return true;
}

bool CoSimSettings::ParseParameters(const std::string& text) {
  std::vector<double> values;
  if (library->IsLoaded()) library->GetParameters(values);
  parameters.clear();
  const BridgeCallbacks& bridge = Bridge();
  Items made;
  std::string field;
  int commas = 0;
  mvkPassport* object = nullptr;
  for (char c : text) {
    if (c == ',') {
      const std::string value = Trimmed(field);
      if (commas == 0) {
        made.push_back(Item(mvkListItem::kText, value, nullptr));
        std::string shown;
        for (int i = 0; !values.empty() && i < library->GetNumParameters() && i < static_cast<int>(values.size()); ++i) {
          std::string name;
          library->GetParametersName(i, name);
          if (name != value) continue;
          char buffer[32];
          std::snprintf(buffer, sizeof buffer, "%.7e", values[i]);
          shown = buffer;
          break;
        }
        made.push_back(Item(mvkListItem::kText, shown, nullptr));
      } else if (commas == 1) {
        object = value.empty() ? nullptr : bridge.findOrMakeScalar(value, container);
        if (!value.empty() && object == nullptr) return false;
        made.push_back(Item(mvkListItem::kObject, value, object));
      } else {
        return false;
      }
      ++commas;
      field.clear();
    } else if (c == ';') {
      const std::string units = Trimmed(field);
      if (commas != 2 || !bridge.parseUnitsText(units, nullptr)) return false;
      saUnits* record = object != nullptr ? UnitsOf(object) : nullptr;
      if (object != nullptr && !bridge.checkUnitsText(record, units)) return false;
      auto item = Item(mvkListItem::kUnits, units, record);
      item->freeUnits = object == nullptr;
      made.back()->linked.push_back(item.get());
      made.push_back(std::move(item));
      commas = 0;
      object = nullptr;
      field.clear();
    } else {
      field += c;
    }
  }
  if (commas != 0 || !Trimmed(field).empty()) return false;
  if (library->IsLoaded() && made.size() != 4 * static_cast<std::size_t>(library->GetNumParameters())) return false;
  parameters = std::move(made);
  return true;
}

bool CoSimSettings::MatchesLibrary() {
  if (!library->IsLoaded()) return false;
  const auto u = static_cast<std::size_t>(library->GetNumU());
  const auto y = static_cast<std::size_t>(library->GetNumY());
  const auto p = static_cast<std::size_t>(library->GetNumParameters());
  // Parameter rows hold 4 cells when read from text, 3 once an editor has handed them back.
  const std::size_t rows = Rows(parameters).size();
  return inputs.size() == 2 * u && outputs.size() == 2 * y && rows == p &&
         (parameters.size() == 3 * p || parameters.size() == 4 * p);
}

bool CoSimSettings::WriteInputs(std::string& out) {
  if (!MatchesLibrary()) return false;
  for (std::size_t i = 0; i + 1 < inputs.size(); i += 2) out += inputs[i]->text + "," + inputs[i + 1]->text + ";";
  return true;
}

bool CoSimSettings::WriteOutputs(std::string& out) {
  if (!MatchesLibrary()) return false;
  for (std::size_t i = 0; i + 1 < outputs.size(); i += 2)
    out += outputs[i]->text + "," + outputs[i + 1]->text + ";";
  return true;
}

bool CoSimSettings::WriteParameters(std::string& out) {
  if (!MatchesLibrary()) return false;
  // Name, new value and units of each row (a row read from text also holds the library's default).
  for (const auto& row : Rows(parameters)) {
    if (row.size() < 3) return false;
    out += row.front()->text + "," + row[row.size() - 2]->text + "," + row.back()->text + ";";
  }
  return true;
}

bool CoSimSettings::CheckStepText(const std::string& text) {
  if (text == stepText) return true;
  const BridgeCallbacks& bridge = Bridge();
  mvkPassport* object = bridge.findOrMakeScalar(text, container);
  if (object == nullptr) return false;
  if (!bridge.checkUnitsText(UnitsOf(object), "[ s ]")) {
    discarded.push_back(object);
    return false;
  }
  if (stepObject != nullptr && stepObject != object) discarded.push_back(stepObject);
  stepObject = object;
  return true;
}
