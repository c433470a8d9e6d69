#include "elements/sensors/ProgramSensors.h"

#include "model/AssemblyLeast.h"
#include "model/KernelLink.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/Factory.h"
#include "elements/sensors/CoordinateSensors.h"
#include "elements/sensors/ProcessingSensors.h"
#include "desk/InfoDesk.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;
namespace kl = velto::kernel_link;

namespace {

constexpr int kProgramSensorType = 130, kProgramSubtype = 188;

// The folder of the current project's file; empty when the project has no file.
fs::path ProjectFolder() {
  project* p = GetCurrentProject();
  manager* m = p != nullptr ? p->GetManager() : nullptr;
  if (m == nullptr || m->GetFileName().IsEmpty()) return {};
  std::string file = m->GetFileName().ToUtf8();
  std::replace(file.begin(), file.end(), '\\', '/');
  return fs::path(file).parent_path();
}

// `name` inside the project's folder; empty when it is absolute, leaves the folder or there is none.
fs::path InsideProjectFolder(const kvstring& name) {
  std::string text = name.ToUtf8();
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path relative(text);
  const fs::path folder = ProjectFolder();
  if (text.empty() || folder.empty() || relative.is_absolute() || relative.has_root_name()) return {};
  const fs::path normal = relative.lexically_normal();
  if (normal.empty() || *normal.begin() == "..") return {};
  return folder / normal;
}

std::vector<mvkBaseVariable*> Inputs(mvkPassport* list) {
  std::vector<mvkBaseVariable*> out;
  for (mvkPassport* e : SensorListElements(list)) out.push_back(AsVariable(e));
  return out;
}

}  // namespace

// ===== outputs =====

bool ProgramOutput::calc_value(double* out) { return owner_ != nullptr && owner_->Output(index_, out); }

bool ProgramOutput::calc_dValue(double* out) {
  *out = 0.0;
  return false;
}

int ProgramOutput::GetDependLevel(bool resolve) { return resolve ? 6 : (owner_ != nullptr ? owner_->GetInputLevel() : 0); }

bool ProgramOutput::IsDefined() { return owner_ != nullptr; }

// ===== the library =====

ProgrammDLL::ProgrammDLL(int subtype, int positions) : mvkPassport(kProgramSensorType, subtype, positions, -1, nullptr, false) {}

ProgrammDLL::~ProgrammDLL() { FreeLibrary(); }

void ProgrammDLL::FreeLibrary() {
  velto::sensors::CloseProjectLibrary(handle_);
  handle_ = nullptr;
  libraryName_ = kvstring();
}

namespace velto::sensors {

void* OpenProjectLibrary(const kvstring& file) {
  const fs::path path = InsideProjectFolder(file);
  // A path with a separator keeps the loader from its search path.
  return path.empty() ? nullptr : dlopen(fs::absolute(path).string().c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string ProjectLibraryPath(const kvstring& file) {
  const fs::path path = InsideProjectFolder(file);
  return path.empty() ? std::string() : fs::absolute(path).string();
}

void* FindLibrarySymbol(void* library, const kvstring& name) {
  if (library == nullptr || name.IsEmpty()) return nullptr;
  return dlsym(library, name.ToUtf8().c_str());
}

void CloseProjectLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace velto::sensors

bool ProgrammDLL::LoadLibrary(const kvstring& file) {
  if (handle_ != nullptr && file == libraryName_) return true;
  FreeLibrary();
  handle_ = velto::sensors::OpenProjectLibrary(file);
  if (handle_ == nullptr) {
    GetInfoDesk()->Add(5500, 51, file);
    return false;
  }
  libraryName_ = file;
  return true;
}

void* ProgrammDLL::FindSymbol(const kvstring& name) { return velto::sensors::FindLibrarySymbol(handle_, name); }

// ===== the program object =====

SensorProgramm::SensorProgramm() : ProgrammDLL(kProgramSubtype, 4), IntegralTime(1, this, false) {}

bool SensorProgramm::GetIntegrand(std::int16_t, double* out) {
  *out = 0.0;
  // The outputs were evaluated with the state: their call's outcome stands; without outputs, call now.
  return outputs_.empty() ? Call() : resultsValid_;
}

std::vector<std::string> SensorProgramm::OutputNames() {
  std::vector<std::string> names;
  const std::string text = GetParameterCount() > 3 ? velto::model::GetStringText(GetParam(3)).ToUtf8() : std::string();
  std::string word;
  for (char c : text + " ") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) names.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return names;
}

bool SensorProgramm::Build() {
  if (!mvkPassport::Build()) return false;
  const std::vector<std::string> names = OutputNames();
  project* p = GetCurrentProject();
  for (std::size_t i = outputs_.size(); i < names.size(); ++i) {
    auto* output = new ProgramOutput(this, static_cast<int>(i));
    outputs_.push_back(output);
    JoinCoordinateOwner(this, output, kvstring::FromUtf8(names[i]), true);
    if (p != nullptr && IsInProject() && !output->IsInProject()) p->InsertAfter(this, output);
  }
  fresh_.assign(outputs_.size(), false);
  results_.assign(outputs_.size(), 0.0);
  resultsValid_ = false;
  return true;
}

bool SensorProgramm::Fixation() {
  entry_ = nullptr;
  calls_ = 0;
  resultsValid_ = false;
  std::fill(fresh_.begin(), fresh_.end(), false);
  const kvstring library = GetParameterCount() > 0 ? velto::model::GetStringText(GetParam(0)) : kvstring();
  functionName_ = GetParameterCount() > 1 ? velto::model::GetStringText(GetParam(1)) : kvstring();
  if (!LoadLibrary(library)) return false;
  entry_ = reinterpret_cast<Entry>(FindSymbol(functionName_));
  if (entry_ == nullptr) {
    GetInfoDesk()->Add(5500, 52, GetLibraryName(), functionName_);
    FreeLibrary();
    return false;
  }
  return true;
}

int SensorProgramm::GetInputLevel() {
  int level = 1;
  for (mvkBaseVariable* v : Inputs(GetParameterCount() > 2 ? GetParam(2) : nullptr))
    if (v != nullptr) level = std::max(level, v->GetDependLevel(false));
  return level;
}

int SensorProgramm::GetDependLevel(bool resolve) { return resolve ? 6 : GetInputLevel(); }

bool SensorProgramm::Call() {
  resultsValid_ = false;
  if (entry_ == nullptr) return false;
  const std::vector<mvkBaseVariable*> inputs = Inputs(GetParameterCount() > 2 ? GetParam(2) : nullptr);
  inputs_.assign(inputs.size(), 0.0);
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i] == nullptr || !inputs[i]->GetCachedValue(&inputs_[i])) return false;
  results_.assign(outputs_.size(), 0.0);
  ++calls_;
  const int code = entry_(static_cast<int>(inputs_.size()), inputs_.data(), static_cast<int>(results_.size()),
                          results_.data());
  if (code != 0) {
    const kvstring name = FullNameOf(this);
    GetInfoDesk()->AddMessage(5500, 54, InfoDesk::kText, &name, InfoDesk::kText, &functionName_, InfoDesk::kInt, &code);
    return false;
  }
  for (double r : results_)
    if (!std::isfinite(r)) return false;
  resultsValid_ = true;
  std::fill(fresh_.begin(), fresh_.end(), true);
  return true;
}

bool SensorProgramm::Output(int i, double* out) {
  *out = 0.0;
  if (i < 0 || i >= GetOutputCount()) return false;
  if (!fresh_[i] && !Call()) return false;
  fresh_[i] = false;
  *out = results_[i];
  return resultsValid_;
}

namespace velto::sensors {

void InstallProgramMakers() {
  velto::model::SetClassMaker("SensorProgramm", &velto::model::MakeDefault<SensorProgramm>);
}

}  // namespace velto::sensors
