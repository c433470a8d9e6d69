// The object menu's commands that act on one object of the project: whether a command is offered for an
// object now, and running it. The commands handled here are the graph commands of the vibration-exposure
// sensors (10039 axis x, 10040 axis y, 10041 axis z).
#pragma once

class mvkPassport;

namespace velto::ui {

constexpr int kVibrationGraphX = 10039, kVibrationGraphY = 10040, kVibrationGraphZ = 10041;

// A graph command is offered while the project is busy, outside a running computation (program state
// 2), for a vibration-exposure sensor that has values or while a journal is viewed.
bool IsObjectCommandEnabled(int command, mvkPassport* object);
// Runs the command on the object; false when it is not one of the object's commands.
bool RunObjectCommand(int command, mvkPassport* object);

}  // namespace velto::ui
