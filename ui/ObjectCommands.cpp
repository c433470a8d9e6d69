#include "ui/ObjectCommands.h"

#include "elements/sensors/VibrationSensor.h"
#include "kit/StatusLine.h"
#include "model/Manager.h"

namespace velto::ui {

namespace {

mvkVibrationActionSen* VibrationSensorOf(mvkPassport* object) {
  if (!object || (object->GetSubtype() != 267 && object->GetSubtype() != 284)) return nullptr;
  return dynamic_cast<mvkVibrationActionSen*>(object);
}

}  // namespace

ObjectMenuService& ObjectMenuHooks() {
  static ObjectMenuService service;
  return service;
}

void ShowObjectPopupMenu(mvkPassport* object, const kvstring& context) {
  if (object && ObjectMenuHooks().show) ObjectMenuHooks().show(object, context);
}

bool IsObjectCommandEnabled(int command, mvkPassport* object) {
  if (ObjectMenuHooks().enabled) return ObjectMenuHooks().enabled(command, object);
  return IsVibrationGraphEnabled(command, object);
}

bool RunObjectCommand(int command, mvkPassport* object) {
  if (ObjectMenuHooks().run) return ObjectMenuHooks().run(command, object);
  return RunVibrationGraph(command, object);
}

bool IsVibrationGraphEnabled(int command, mvkPassport* object) {
  if (command < kVibrationGraphX || command > kVibrationGraphZ) return false;
  manager* m = GetCurrentManager();
  mvkVibrationActionSen* sensor = VibrationSensorOf(object);
  if (!m || !sensor || !m->IsProjectBusy() || StatusLine::GetState() == 2) return false;
  return m->IsJournalView() || sensor->IsDefined();
}

bool RunVibrationGraph(int command, mvkPassport* object) {
  mvkVibrationActionSen* sensor = VibrationSensorOf(object);
  if (!sensor) return false;
  switch (command) {
    case kVibrationGraphX:
      sensor->ShowDialogX();
      return true;
    case kVibrationGraphY:
      sensor->ShowDialogY();
      return true;
    case kVibrationGraphZ:
      sensor->ShowDialogZ();
      return true;
    default:
      return false;
  }
}

}  // namespace velto::ui
