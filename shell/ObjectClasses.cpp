#include "shell/ObjectClasses.h"

#include "elements/bodies/BodyMakers.h"
#include "elements/cad/OCAssembly.h"
#include "elements/flex/FlexBody.h"
#include "elements/flex/FlexMakers.h"
#include "elements/forces/ForceMakers.h"
#include "elements/joints/JointMakers.h"
#include "elements/lines/LineMakers.h"
#include "elements/roads/RoadMakers.h"
#include "elements/sensors/MotionSensors.h"
#include "elements/soil/SoilObject.h"
#include "elements/special/SpecialMakers.h"
#include "elements/tires/TireMakers.h"
#include "experiments/DynamicsCommands.h"
#include "expressions/ExpressionCompiler.h"
#include "kernel/KernelShell.h"
#include "model/BuiltinVariables.h"
#include "model/FlagString.h"
#include "model/Gravity.h"
#include "model/Groups.h"
#include "model/ObjectLists.h"
#include "model/Scalars.h"
#include "model/geometry/GeometryMakers.h"
#include "monitors/Monitor.h"
#include "render/Camera.h"
#include "render/FEDisplay.h"
#include "spectra/Scales.h"
#include "studies/StudyMakers.h"

namespace velto::startup {

namespace {
// The monitor windows of the flexible bodies: rows are queued for the window's thread, which takes them
// in batches (the run does not wait for it).
void InstallFlexMonitorWindows() {
  velto::flex::FlexMonitorWindows& windows = velto::flex::GetFlexMonitorWindows();
  windows.open = [](const kvstring& title, const Table& columns) { return velto::monitors::CreateFedMonitor(title, columns); };
  windows.append = [](HWND window, const std::vector<double>& values) {
    velto::monitors::QueueMonitorRecord(window, values);
  };
  windows.exists = [](HWND window) {
    const auto& exists = velto::kernel::GetKernelShell().isWindow;
    return exists && exists(window);
  };
}
}  // namespace

void InstallObjectClasses() {
  velto::expressions::InstallExpressionMakers();
  velto::model::InstallScalarMakers();
  velto::model::InstallFlagStringMakers();
  velto::model::InstallObjectListMakers();
  velto::model::InstallGroupMaker();
  velto::model::InstallBuiltinVariableMakers();
  velto::model::InstallGeometryMakers();
  velto::model::InstallBodyMakers();
  velto::cad::InstallCadMakers();
  velto::lines::InstallLineMakers();
  velto::flex::InstallFlexMakers();
  velto::joints::InstallJointMakers();
  velto::sensors::InstallSensorMakers();
  velto::forces::InstallForceMakers();
  velto::roads::InstallRoadMakers();
  velto::soil::InstallSoilMakers();
  velto::tires::InstallTireMakers();
  velto::special::InstallSpecialMakers();
  velto::model::InstallGravityMaker();
  velto::spectra::InstallSpectrumMakers();
  velto::experiments::InstallExperimentMakers();
  velto::studies::InstallStudyMakers();
  velto::render::InstallCameraMaker();
  velto::render::InstallFlexBodyDrawing();
  InstallFlexMonitorWindows();
}

}  // namespace velto::startup
