#include "elements/sensors/CoSimSensor.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ModelBridge.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "elements/sensors/CoordinateSensors.h"
#include "desk/InfoDesk.h"

#include <algorithm>
#include <cmath>

namespace kl = velto::kernel_link;

namespace {

constexpr int kProgramType = 130, kSimulinkSubtype = 328;
enum Position { kLibrary = 0, kInputs = 1, kOutputs = 2, kParameters = 3, kStep = 4 };

velto::sensors::CoSimEditor gEditor;

velto::sensors::CoSimEditor& Editor() { return gEditor; }

double FactorOf(const mvkListItem* units) {
  const saUnits* u = units != nullptr ? units->Units() : nullptr;
  return u != nullptr && u->factor != 0.0 ? u->factor : 1.0;
}

}  // namespace

// ===== outputs =====

bool SimulinkOutput::calc_value(double* out) { return owner_ != nullptr && owner_->Output(index_, out); }

int SimulinkOutput::GetDependLevel(bool resolve) {
  return resolve ? 6 : (owner_ != nullptr ? owner_->GetDependLevel(false) : 0);
}

void SimulinkOutput::AcceptStep() {
  if (owner_ != nullptr && index_ == 0) owner_->AcceptedStep();
}

// ===== the object =====

SensorSimulink::SensorSimulink() : ProgrammDLL(kSimulinkSubtype, 6) {}

std::string SensorSimulink::Text(int position) {
  return GetParameterCount() > position ? velto::model::GetStringText(GetParam(position)).ToUtf8() : std::string();
}

double SensorSimulink::StepNow() {
  auto* step = GetParameterCount() > kStep ? AsVariable(GetParam(kStep)) : nullptr;
  if (step == nullptr) return kDefaultStep;
  const saUnits* u = step->GetUnits();
  const bool time = u != nullptr && u->IsSameDimension(saUnits(1.0, 0, 0, 1, 0, 0, 0, 0));
  double h = 0.0;
  return time && step->GetCachedValue(&h) ? h : 0.0;
}

mvkFLAG* SensorSimulink::MethodFlag() {
  mvkObjectStruct* catalogue = GetObjectStruct();
  const int position =
      catalogue != nullptr ? catalogue->FindKeyParamPos(kProgramType, kSimulinkSubtype, catalogue::key::integrMethod) : -1;
  return position >= 0 && position < GetParameterCount() ? dynamic_cast<mvkFLAG*>(GetParam(position)) : nullptr;
}

int SensorSimulink::MethodNow() {
  mvkFLAG* flag = MethodFlag();
  // The record's method: 0 Runge–Kutta, other Euler; the sub-step's: 1 Runge–Kutta, 0 Euler.
  settings_.method = flag != nullptr && flag->GetValue() == kMethodEuler ? 1 : 0;
  return settings_.method == 0 ? 1 : 0;
}

void SensorSimulink::SetText(int position, const std::string& text) {
  if (auto* string = dynamic_cast<mvkString*>(GetParam(position))) {
    string->SetString(kvstring::FromUtf8(text));
    return;
  }
  auto* string = new mvkStringDef(-1, nullptr);
  string->SetString(kvstring::FromUtf8(text));
  MarkAnonymous(string, false);
  if (project* p = GetCurrentProject()) p->InsertBefore(this, string);
  SetParameter(static_cast<std::int16_t>(position), string, false);
}

bool SensorSimulink::Edit() {
  project* p = GetCurrentProject();
  if (p == nullptr || !Editor()) return false;
  p->Renumber(true);
  settings_.highestNumber = GetNumber();
  bool inRoot = false;
  for (mvkPassport* o = GetOwner(); o != nullptr && !inRoot; o = o->GetOwner())
    inRoot = o == static_cast<mvkPassport*>(p->GetRoot());
  settings_.readOnly = !inRoot;
  settings_.libraryFixed = settings_.readOnly;
  settings_.accepted = false;
  settings_.discarded.clear();
  if (GetParameterCount() > kStep && GetParam(kStep) == nullptr)
    if (mvkPassport* step = velto::model::FindOrMakeScalar("0.0001 [s]", GetOwner()))
      SetParameter(kStep, step, false);
  // The step as the editor shows it: its name, or the text of an unnamed value.
  mvkPassport* step = GetParameterCount() > kStep ? GetParam(kStep) : nullptr;
  settings_.stepText.clear();
  if (step != nullptr && step->GetNameIndex() != -1)
    settings_.stepText = step->GetName().ToUtf8();
  else if (auto* value = AsVariable(step))
    settings_.stepText = value->GetText().ToUtf8();
  // A library that does not load leaves the editor to choose another.
  settings_.Library().Load(Text(kLibrary));
  ReadLists();
  MethodNow();
  Editor()(this, GetOwner(), &settings_);
  // Step scalars the editor made and does not keep leave the project again (an indirect object that no
  // other object uses).
  std::vector<mvkPassport*> removed;
  auto drop = [&](mvkPassport* obj, mvkPassport* kept) {
    if (obj == nullptr || obj == kept || std::find(removed.begin(), removed.end(), obj) != removed.end()) return;
    if (obj->IsIndirect() && obj->IsInProject() && !obj->HasUsers() && p->Remove(obj)) removed.push_back(obj);
  };
  if (!settings_.accepted || settings_.readOnly) {
    for (mvkPassport* obj : settings_.discarded) drop(obj, step);
    drop(settings_.stepObject, step);
    settings_.discarded.clear();
    ReadLists();
    return false;
  }
  std::string inputs, outputs, parameters;
  if (!settings_.WriteInputs(inputs) || !settings_.WriteOutputs(outputs) || !settings_.WriteParameters(parameters))
    return false;
  SetText(kLibrary, settings_.Library().GetFileName());
  SetText(kInputs, inputs);
  SetText(kOutputs, outputs);
  SetText(kParameters, parameters);
  bool renamed = false;
  if (settings_.objectName != GetName().ToUtf8()) ReadObjectNameText(kvstring::FromUtf8(settings_.objectName), this, &renamed);
  const int method = settings_.method == 0 ? kMethodRK4 : kMethodEuler;
  if (mvkFLAG* flag = MethodFlag()) {
    flag->Set(method);
  } else if (mvkObjectStruct* catalogue = GetObjectStruct(); catalogue != nullptr && method != kMethodRK4) {
    const int position = catalogue->FindKeyParamPos(kProgramType, kSimulinkSubtype, catalogue::key::integrMethod);
    if (position >= 0 && position < GetParameterCount()) {
      auto* made = new mvkFLAG(8, 0);
      made->Set(method);
      MarkAnonymous(made, false);
      // Owned like the values the text reader makes, so that the project's text form writes it.
      if (mvkPassport* owner = GetOwner()) owner->SetChild(made, false);
      p->InsertBefore(this, made);
      SetParameter(static_cast<std::int16_t>(position), made, false);
    }
  }
  if (settings_.stepObject != nullptr) SetParameter(kStep, settings_.stepObject, false);
  for (mvkPassport* obj : settings_.discarded) drop(obj, settings_.stepObject);
  settings_.discarded.clear();
  // The record holds the lists as edited.
  MakeOutputs();
  if (manager* m = p->GetManager()) m->SetModified(true);
  velto::model::SendAll(6039, 0, -1);
  return true;
}

bool SensorSimulink::ReadLists() {
  settings_.container = GetOwner();
  settings_.objectName = GetName().ToUtf8();
  settings_.stepObject = GetParameterCount() > kStep ? GetParam(kStep) : nullptr;
  return settings_.ParseInputs(Text(kInputs), false) && settings_.ParseOutputs(Text(kOutputs), true) &&
         settings_.ParseParameters(Text(kParameters));
}

bool SensorSimulink::Build() {
  if (!mvkPassport::Build()) return false;
  return ReadLists() && MakeOutputs();
}

bool SensorSimulink::MakeOutputs() {
  project* p = GetCurrentProject();
  const auto& items = settings_.outputs;
  const int wanted = static_cast<int>(items.size() / 2);
  // Outputs no longer listed go, unless other objects read them (the object then does not fit its
  // library when fixed).
  while (GetOutputCount() > wanted && !outputs_.back()->HasUsers() && p != nullptr && outputs_.back()->IsInProject()) {
    SimulinkOutput* gone = outputs_.back();
    outputs_.pop_back();
    p->Remove(gone);
  }
  for (int index = 0; index < wanted; ++index) {
    const kvstring name = kvstring::FromUtf8(items[2 * static_cast<std::size_t>(index)]->text);
    mvkTableName* table = GetTableObject();
    const int at = table != nullptr ? table->Find(name) : -1;
    mvkPassport* holder = at >= 0 ? table->GetObject(at) : nullptr;
    SimulinkOutput* output = index < GetOutputCount() ? outputs_[index] : nullptr;
    if (holder != nullptr && holder != output) {
      GetInfoDesk()->Add(5400, 5, name);
      return false;
    }
    if (output == nullptr) {
      output = new SimulinkOutput(this, index);
      outputs_.push_back(output);
      JoinCoordinateOwner(this, output, name, true);
      if (p != nullptr && IsInProject() && !output->IsInProject()) p->InsertAfter(this, output);
    } else if (holder == nullptr && table != nullptr) {
      // Renamed.
      if (const int old = table->FindObject(output); old >= 0) table->Delete(old);
      table->Add(name, output, false);
    }
    if (const saUnits* u = items[2 * static_cast<std::size_t>(index) + 1]->Units()) output->SetUnits(*u);
  }
  return true;
}

bool SensorSimulink::SetLibraryParameters() {
  SimulinkDll& library = settings_.Library();
  std::vector<double> values;
  library.GetParameters(values);
  bool changed = false;
  // Rows of name, (default,) new value, units.
  std::vector<mvkListItem*> row;
  for (const auto& item : settings_.parameters) {
    row.push_back(item.get());
    if (item->kind != mvkListItem::kUnits) continue;
    mvkListItem* value = row.size() >= 3 ? row[row.size() - 2] : nullptr;
    auto* variable = value != nullptr ? AsVariable(value->Object()) : nullptr;
    if (variable != nullptr) {
      int index = -1;
      library.GetParameterIndex(row.front()->text, index);
      double x = 0.0;
      if (index < 0 || index >= static_cast<int>(values.size()) || !variable->GetCachedValue(&x)) return false;
      values[index] = x / FactorOf(row.back());
      changed = true;
    }
    row.clear();
  }
  if (changed) library.SetParameters(values);
  return true;
}

bool SensorSimulink::Fixation() {
  ready_ = false;
  SimulinkDll& library = settings_.Library();
  const std::string file = Text(kLibrary);
  if (!library.IsLoaded() || library.GetFileName() != file) {
    if (!library.Load(file)) {
      // With the loader's own words for it.
      GetInfoDesk()->Add(5500, 51, kvstring::FromUtf8(file), kvstring::FromUtf8(library.GetErrorText()));
      return false;
    }
  }
  // The lists were read when the object was built; now they must fit the library.
  if (!settings_.MatchesLibrary() || GetOutputCount() != library.GetNumY()) {
    GetInfoDesk()->Add(5500, 92, FullNameOf(this), kvstring::FromUtf8(file));
    return false;
  }
  const double h = StepNow();
  if (!(h > 0.0) || !std::isfinite(h)) {
    GetInfoDesk()->Add(5500, 93, FullNameOf(this));
    return false;
  }
  if (!SetLibraryParameters()) {
    GetInfoDesk()->Add(5500, 92, FullNameOf(this), kvstring::FromUtf8(file));
    return false;
  }
  SetMethod(h, MethodNow());
  if (!IntegralSub::Reset()) return false;
  ready_ = true;
  return true;
}

int SensorSimulink::GetDependLevel(bool resolve) {
  if (resolve) return 6;
  // The sub-step integrates in time even with constant inputs.
  int level = 1;
  for (std::size_t i = 0; i < settings_.inputs.size(); i += 2)
    if (mvkPassport* p = settings_.inputs[i]->Object()) level = std::max(level, p->GetDependLevel(false));
  return level;
}

bool SensorSimulink::Output(int i, double* out) {
  *out = 0.0;
  if (!ready_ || !kl::IsResearch() || i < 0 || i >= GetOutputCount()) return false;
  double t = 0.0;
  if (!ReadInputs(&t, U_) || !IntegralSub::GetOutput(t, U_, Y_) || i >= Y_.n) return false;
  *out = Y_[i] * FactorOf(settings_.outputs[2 * i + 1].get());
  return std::isfinite(*out);
}

void SensorSimulink::AcceptedStep() {
  if (ready_) PushInput();
}

bool SensorSimulink::InitSizes() {
  SimulinkDll& library = settings_.Library();
  if (!library.IsLoaded()) return false;
  nU = library.GetNumU();
  nY = library.GetNumY();
  nX = library.GetNumX();
  U_.setN(nU, 0.0);
  Y_.setN(nY, 0.0);
  return true;
}

bool SensorSimulink::GetInitialState(NVector& X) {
  settings_.Library().GetX(x_);
  if (static_cast<int>(x_.size()) != nX) return false;
  X.setN(nX);
  for (int k = 0; k < nX; ++k) X[k] = x_[k];
  return true;
}

bool SensorSimulink::CalcDerivatives(double t, const NVector& U, const NVector& X, NVector& dX) {
  u_.assign(nU, 0.0);
  x_.assign(nX, 0.0);
  for (int k = 0; k < nU; ++k) u_[k] = U[k];
  for (int k = 0; k < nX; ++k) x_[k] = X[k];
  std::vector<double> dx(nX, 0.0);
  settings_.Library().GetDX(t, u_, x_, dx);
  dX.setN(nX);
  for (int k = 0; k < nX; ++k) dX[k] = dx[k];
  return dX.FindNonFinite() < 0;
}

bool SensorSimulink::CalcOutputs(double t, const NVector& U, const NVector& X, NVector& Y) {
  u_.assign(nU, 0.0);
  x_.assign(nX, 0.0);
  for (int k = 0; k < nU; ++k) u_[k] = U[k];
  for (int k = 0; k < nX; ++k) x_[k] = X[k];
  y_.assign(nY, 0.0);
  settings_.Library().GetY(t, u_, x_, y_);
  Y.setN(nY);
  for (int k = 0; k < nY; ++k) Y[k] = y_[k];
  return Y.FindNonFinite() < 0;
}

bool SensorSimulink::ReadInputs(double* t, NVector& U) {
  *t = kl::GetModelTime();
  U.setN(nU, 0.0);
  for (int k = 0; k < nU; ++k) {
    const std::size_t at = 2 * static_cast<std::size_t>(k);
    if (at + 1 >= settings_.inputs.size()) return false;
    auto* variable = AsVariable(settings_.inputs[at]->Object());
    double x = 0.0;
    if (variable == nullptr || !variable->GetCachedValue(&x)) return false;
    U[k] = x / FactorOf(settings_.inputs[at + 1].get());
  }
  return true;
}

namespace velto::sensors {

void SetCoSimEditor(CoSimEditor editor) { Editor() = std::move(editor); }

void InstallCoSimMakers() {
  velto::model::InstallBridgeCallbacks();
  velto::model::SetClassMaker("SensorSimulink", &velto::model::MakeDefault<SensorSimulink>);
}

}  // namespace velto::sensors
