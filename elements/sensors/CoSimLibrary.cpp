#include "elements/sensors/CoSimLibrary.h"

#include "kvcore/kvstring.h"
#include "elements/sensors/ProgramSensors.h"
#include "desk/VeltoError.h"
#include "platform/SharedLibrary.h"

#include <type_traits>

namespace {

// A loaded library with an unbound export.
void Require(const void* entry, const char* member) {
  if (entry == nullptr) ReportError(kvstring::FromUtf8(std::string("SimulinkDll::") + member + ": no entry point"));
}

// The library on Qt's loader (through the platform layer, which keeps Qt to itself).
class SimulinkDllQt final : public SimulinkDll {
 public:
  ~SimulinkDllQt() override { Unload(); }

  bool Load(const std::string& file) override {
    if (IsLoaded()) Unload();
    fileName_ = file;
    // Only a library inside the project's folder, never one found through the loader's search path.
    const std::string path = velto::sensors::ProjectLibraryPath(kvstring::FromUtf8(file));
    if (path.empty()) {
      error_ = file + ": the library is not inside the project's folder";
      return false;
    }
    if (!library_.Load(path)) {
      error_ = library_.ErrorText();
      return false;
    }
    // The first export that is missing stops the binding; its text is the loader's.
    const auto bind = [&](auto& entry, const char* name) {
      void* symbol = library_.Resolve(name);
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
      return symbol != nullptr;
    };
    const bool bound = bind(initialize_, "SML_Initialize") && bind(numU_, "SML_GetNumU") &&
                       bind(numX_, "SML_GetNumX") && bind(numY_, "SML_GetNumY") &&
                       bind(numParameters_, "SML_GetNumParameters") && bind(numDiscX_, "SML_GetNumDiscX") &&
                       bind(modelName_, "SML_GetModelName") && bind(parameterName_, "SML_GetParameterName") &&
                       bind(getParameters_, "SML_GetParameters") && bind(setParameters_, "SML_SetParameters") &&
                       bind(deltaT_, "SML_DeltaT") && bind(getX_, "SML_GetX") && bind(getDX_, "SML_GetDX") &&
                       bind(getY_, "SML_GetY");
    if (!bound) {
      error_ = library_.ErrorText();
      Unload();
      return false;
    }
    int status = 0;
    initialize_(&status);
    error_ = status == 0 ? std::string() : file + ": SML_Initialize reported status " + std::to_string(status);
    return status == 0;
  }
  std::string GetFileName() override { return fileName_; }
  bool IsLoaded() override { return library_.IsLoaded(); }
  bool Unload() override { return library_.Unload(); }
  std::string GetErrorText() override { return error_; }

 private:
  platform::SharedLibrary library_;
  std::string fileName_;
  std::string error_;
};

}  // namespace

std::unique_ptr<SimulinkDll> NewSimulinkDll() { return std::make_unique<SimulinkDllQt>(); }

int SimulinkDll::Number(Count entry, const char* member) {
  if (!IsLoaded()) return 0;
  Require(reinterpret_cast<const void*>(entry), member);
  int count = 0, status = 0;
  entry(&count, &status);
  return count;
}

int SimulinkDll::GetNumU() { return Number(numU_, "GetNumU"); }
int SimulinkDll::GetNumY() { return Number(numY_, "GetNumY"); }
int SimulinkDll::GetNumX() { return Number(numX_, "GetNumX"); }
int SimulinkDll::GetNumDiscX() { return Number(numDiscX_, "GetNumDiscX"); }
int SimulinkDll::GetNumParameters() { return Number(numParameters_, "GetNumParameters"); }

std::string SimulinkDll::GetModelName() {
  if (!IsLoaded()) return {};
  Require(reinterpret_cast<const void*>(modelName_), "GetModelName");
  char buffer[1024] = {};
  int status = 0;
  modelName_(buffer, &status);
  buffer[1023] = 0;
  return buffer;
}

double SimulinkDll::DeltaT(double t) {
  if (!IsLoaded()) return 0.0;
  Require(reinterpret_cast<const void*>(deltaT_), "DeltaT");
  double dt = 0.0;
  int status = 0;
  deltaT_(t, &dt, &status);
  return dt;
}

void SimulinkDll::GetParametersName(int index, std::string& name) {
  if (!IsLoaded()) return;
  Require(reinterpret_cast<const void*>(parameterName_), "GetParametersName");
  char buffer[1024] = {};
  int status = 0;
  parameterName_(index, buffer, &status);
  buffer[1023] = 0;
  if (status == 0) name = buffer;
}

void SimulinkDll::GetParameterIndex(const std::string& name, int& index) {
  index = -1;
  if (!IsLoaded()) return;
  const int n = GetNumParameters();
  for (int i = 0; i < n; ++i) {
    std::string own;
    GetParametersName(i, own);
    if (own == name) {
      index = i;
      return;
    }
  }
}

void SimulinkDll::GetParameters(std::vector<double>& values) {
  values.clear();
  if (!IsLoaded()) return;
  const int n = GetNumParameters();
  if (n <= 0) return;
  Require(reinterpret_cast<const void*>(getParameters_), "GetParameters");
  std::vector<double> read(static_cast<std::size_t>(n), 0.0);
  int status = 0;
  getParameters_(read.data(), &status);
  if (status == 0) values = std::move(read);
}

void SimulinkDll::SetParameters(const std::vector<double>& values) {
  if (!IsLoaded()) return;
  const int n = GetNumParameters();
  if (n <= 0) return;
  Require(reinterpret_cast<const void*>(setParameters_), "SetParameters");
  if (values.size() != static_cast<std::size_t>(n))
    ReportError(kvstring::FromUtf8("SimulinkDll::SetParameters: the number of values differs from the model's"));
  std::vector<double> copy(values);
  int status = 0;
  setParameters_(n, copy.data(), &status);
}

void SimulinkDll::GetX(std::vector<double>& x) {
  x.clear();
  if (!IsLoaded()) return;
  const int n = GetNumX();
  if (n <= 0) return;
  Require(reinterpret_cast<const void*>(getX_), "GetX");
  std::vector<double> read(static_cast<std::size_t>(n), 0.0);
  int status = 0;
  getX_(read.data(), &status);
  if (status == 0) x = std::move(read);
}

void SimulinkDll::GetDX(double t, const std::vector<double>& u, const std::vector<double>& x, std::vector<double>& dx) {
  Require(reinterpret_cast<const void*>(getDX_), "GetDX");
  std::vector<double> uu(u), xx(x), out(dx.size(), 0.0);
  int status = 0;
  getDX_(t, uu.data(), xx.data(), out.data(), &status);
  dx = std::move(out);
}

void SimulinkDll::GetY(double t, const std::vector<double>& u, const std::vector<double>& x, std::vector<double>& y) {
  Require(reinterpret_cast<const void*>(getY_), "GetY");
  std::vector<double> uu(u), xx(x), out(y.size(), 0.0);
  int status = 0;
  getY_(t, uu.data(), xx.data(), out.data(), &status);
  y = std::move(out);
}
