// The eight kinds of MDI child window the shell registers at start-up.
#pragma once

class WindowShell;

// Constructs and registers the kinds in the order "Monitor", "bench", "camera", "digitalboard",
// "VeltoOutputWindow", "RefBookMDI", "ObjectManager", "FunctionMonitor".
void RegisterWindowKinds(WindowShell& shell);

// The message tables of the kinds whose windows belong to later parts of the program (monitors, views,
// boards, the reference book, the object manager, function monitors) are least forms: their windows
// switch the frame's menu to the kind's menu while active and delete their window object when they go.
void InstallWindowKindLeastForms();
