// The whole platform interface of the program: include this where a caller needs more than one area.
#pragma once

#include "platform/WinTypes.h"
#include "platform/WinUser.h"      // windows, classes, messages, message queue, timers, message boxes
#include "platform/WinControls.h"  // menus, accelerators, MDI, dialogs, controls, drawing objects
#include "platform/WinThread.h"    // threads, events, waits, critical sections
#include "platform/WinRegistry.h"  // the per-user settings store
#include "platform/WinFiles.h"     // files with 64-bit positions, mapping, copy/move/delete
#include "platform/WinLibrary.h"   // dynamic libraries
#include "platform/Resources.h"    // the resource store: strings, messages, menus, accelerators, dialogs
