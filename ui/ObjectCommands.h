// The object context menu as the windows that show model objects reach it. The menu, its commands and
// their tests live above this library (the program installs them at start-up through ObjectMenuHooks);
// the views, trees and boards call the functions below.
//
// The graph commands of the vibration-exposure sensors (10039 axis x, 10040 axis y, 10041 axis z) are
// carried out here, because their windows belong to this library's users as well.
#pragma once

#include "kvcore/kvstring.h"

#include <functional>

class mvkPassport;

namespace velto::ui {

constexpr int kVibrationGraphX = 10039, kVibrationGraphY = 10040, kVibrationGraphZ = 10041;

// What the program installs: showing the menu of an object (the context names the caller: "bench",
// "benchcontents", "refTree", "usageTree", "workerTree", "group", "desktop", ...), running one of its
// commands and testing whether a command is offered.
struct ObjectMenuService {
  std::function<void(mvkPassport*, const kvstring&)> show;
  std::function<bool(int, mvkPassport*)> run;
  std::function<bool(int, mvkPassport*)> enabled;
};
ObjectMenuService& ObjectMenuHooks();

// Shows the object's context menu at the cursor and returns when it closed (the chosen command has run).
// Nothing for a null object or without an installed menu.
void ShowObjectPopupMenu(mvkPassport* object, const kvstring& context);
// Whether the command may be offered for the object now; runs the command on the object (false when it
// is refused or is none of the object's). Without an installed menu only the graph commands answer.
bool IsObjectCommandEnabled(int command, mvkPassport* object);
bool RunObjectCommand(int command, mvkPassport* object);

// The graph commands: offered while the project is busy, outside a running computation (program state
// 2), for a vibration-exposure sensor that has values or while a journal is viewed.
bool IsVibrationGraphEnabled(int command, mvkPassport* object);
// Opens the graph of the command's axis; false for another command or object.
bool RunVibrationGraph(int command, mvkPassport* object);

}  // namespace velto::ui
