// The makers of the experiment classes in the object factory.
#include "experiments/Builders.h"
#include "experiments/Command.h"
#include "experiments/CommandSequence.h"
#include "experiments/ConditionCommands.h"
#include "experiments/ConditionReforms.h"
#include "experiments/DynamicsCommands.h"
#include "experiments/Events.h"
#include "experiments/FileCommands.h"
#include "experiments/Reforms.h"
#include "experiments/SensorsTable.h"
#include "kernel/Run.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/Factory.h"
#include "elements/sensors/BoolObject.h"
#include "elements/sensors/MotionSensors.h"

namespace velto::experiments {

namespace {

// The built-in condition change is made with the extra argument 1 (a system command).
mvkPassport* MakeCondChange(int, int, int system) { return new ComCondChange(system == 1); }

template <class T>
mvkPassport* MakeWithSubKind(int, int subtype, int) {
  return new T(subtype);
}

const std::vector<velto::model::ClassMakerEntry>& Entries() {
  using velto::model::MakeDefault;
  static const std::vector<velto::model::ClassMakerEntry> entries = {
      {"ComDynamicsSys", &MakeDefault<ComDynamicsSys>},
      {"ComDynamicsAuto", &MakeWithSubKind<ComDynamicsAuto>},
      {"ComDynamicsConst", &MakeWithSubKind<ComDynamicsConst>},
      {"ComStartingLine", &MakeDefault<ComStartingLine>},
      {"ComForceAndAcc", &MakeDefault<ComForceAndAcc>},
      {"ComEquilibrium", &MakeDefault<ComEquilibrium>},
      {"ComReference", &MakeDefault<ComReference>},
      {"ComList", &MakeDefault<ComList>},
      {"ComCondChange", &MakeCondChange},
      {"ComPosTrace", &MakeDefault<ComPosTrace>},
      {"CPT_Element3", &MakeDefault<CPT_Element3>},
      {"MovingPoint", &MakeDefault<MovingPoint>},
      {"eventReformsBySensor", &MakeWithSubKind<eventReformsBySensor>},
      {"eventPointSwitch", &MakeWithSubKind<eventPointSwitch>},
      {"eventIntervalSwitch", &MakeWithSubKind<eventIntervalSwitch>},
      {"localExtremum", &MakeWithSubKind<localExtremum>},
      {"mvkRelativeTime", &MakeDefault<mvkRelativeTime>},
      {"ReformStop", &MakeDefault<ReformStop>},
      {"ReformComplex", &MakeWithSubKind<ReformComplex>},
      {"ForceOn", &MakeWithSubKind<ReformForces>},
      {"ForceOff", &MakeWithSubKind<ReformForces>},
      {"ForcesOn", &MakeWithSubKind<ReformForces>},
      {"ForcesOff", &MakeWithSubKind<ReformForces>},
      {"EventOn", &MakeWithSubKind<ReformEvents>},
      {"EventOff", &MakeWithSubKind<ReformEvents>},
      {"EventsOn", &MakeWithSubKind<ReformEvents>},
      {"EventsOff", &MakeWithSubKind<ReformEvents>},
      {"JointOn", &MakeWithSubKind<ReformJoints>},
      {"JointOff", &MakeWithSubKind<ReformJoints>},
      {"JointsOn", &MakeWithSubKind<ReformJoints>},
      {"JointsOff", &MakeWithSubKind<ReformJoints>},
      {"JointDel", &MakeWithSubKind<ReformJoints>},
      {"JointsDel", &MakeWithSubKind<ReformJoints>},
      {"ReformIntgrNull", &MakeWithSubKind<ReformIntgrNull>},
      {"ReformIntgrsNull", &MakeWithSubKind<ReformIntgrNull>},
      {"ReformTimerOn", &MakeDefault<ReformTimerOn>},
      {"ReformChangeMass", &MakeDefault<ReformChangeMass>},
      {"MotionOn", &MakeWithSubKind<ReformMotions>},
      {"MotionOff", &MakeWithSubKind<ReformMotions>},
      {"MotionsOn", &MakeWithSubKind<ReformMotions>},
      {"MotionsOff", &MakeWithSubKind<ReformMotions>},
      {"MIPcontrolsOn", &MakeWithSubKind<ReformMassControls>},
      {"MIPcontrolsOff", &MakeWithSubKind<ReformMassControls>},
      {"ReformRef", &MakeDefault<ReformRef>},
      {"UpdateSensor", &MakeDefault<UpdateSensor>},
      {"UpdateSensorsDLL", &MakeDefault<UpdateSensorsDLL>},
      {"VibrationAct1On", &MakeWithSubKind<ReformVibration>},
      {"VibrationAct1Off", &MakeWithSubKind<ReformVibration>},
      {"VibrationAct1Compute", &MakeWithSubKind<ReformVibration>},
      {"VibrationAct1Reset", &MakeWithSubKind<ReformVibration>},
      {"ComSensorsTable", &MakeDefault<ComSensorsTable>},
      {"ComReadFromFile", &MakeDefault<ComReadFromFile>},
      {"ComWriteToFile", &MakeDefault<ComWriteToFile>},
      {"mvkConditionBefore", &MakeDefault<mvkConditionBefore>},
      {"mvkBoolObj", &MakeDefault<mvkBoolObj>},
      {"mvkConditionAfter", &MakeDefault<mvkConditionAfter>},
  };
  return entries;
}

}  // namespace

void InstallExperimentMakers() {
  velto::model::SetClassMakers(Entries());
  velto::sensors::InstallSensorMakers();
  velto::kernel::GetRunHooks().resultRows = [] { mvkCommand::WriteAllResultRows(); };
  velto::kernel::GetRunHooks().startRows = [] { mvkCommand::WriteAllStartRows(); };
  // The manager names the running command in its journals.
  GetManagerServices().runningTask = []() -> mvkPassport* { return GetRunningTask(); };
  GetManagerServices().equilibriumCommand = [] { return std::unique_ptr<mvkPassport>(new ComReference()); };
  GetManagerServices().runRootCommand = [](assembly* root, const kvstring& name) {
    auto* command = dynamic_cast<mvkCommand*>(root ? root->FindChild(name) : nullptr);
    if (!command || !command->CanExecute()) return false;
    if (const auto& clear = GetManagerServices().statusClear) clear();
    return command->Execute(true);
  };
  velto::model::GetProjectServices().mainDynamicsCommand = [](mvkPassport* command) {
    SetActiveDynamicsCommand(dynamic_cast<mvkCommand*>(command));
  };
}

std::vector<std::string> ExperimentMakerClasses() { return velto::model::ClassMakerNames(Entries()); }

}  // namespace velto::experiments
