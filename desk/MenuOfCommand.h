// Finding the menu that holds a command.
#pragma once

#include "platform/WinTypes.h"

// The menu that holds an item with the command id: the menu itself, or with recurse the first of its
// pop-ups (depth first, in position order) that does; null when none does.
HMENU FindMenuOfCommand(HMENU menu, int id, bool recurse);
