// The dialog "ASSEMBLYCHANGE" of a project view: the project's assemblies (the root first, each under
// its owner), the chosen one's name ("[file]" for an unnamed one) and its picture as the view would show
// it, and OK makes the view show it.
#pragma once

namespace velto::ui {

class BenchWindow;

// Runs the dialog for the view; true when the user confirmed a choice.
bool RunAssemblyChoice(BenchWindow& view);

}  // namespace velto::ui
