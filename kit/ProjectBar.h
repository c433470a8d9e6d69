// The project tool bar: the frame's main tool bar across the top of its client area.
//
// A thin host dialog ("HIDEDIALOG") holds one flat tool bar (child id 1) whose buttons carry the
// frame's most used commands with pictures of strip 209 and hints from the string table. Its whole
// button set follows the program: the start set without a project, the edit set while a project is
// edited, the research set during research (with the run count, run duration and journal step fields
// and the step up-down over separator placeholders) and the journal set while a stored journal is
// viewed. Buttons of commands above 1000 send them to the frame; the bar's own commands (304, 1115,
// 201, 546, 547) stay with it.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>

class manager;

// Which set the bar shows.
enum class ProjectBarSet { None, Start, Edit, Research, Journal };

// One entry of a set: command 0 is a separator (width: the placeholder's width, 0 the usual one).
struct ProjectBarEntry {
  int command;
  int picture;
  BYTE style;
  int tooltip;
  BYTE state;
  int width;
};

// The entries of a set (Start: 9, Edit: 24, Research: 62, Journal: 40).
int GetProjectBarEntries(ProjectBarSet set, const ProjectBarEntry** entries);

namespace ProjectBar {
// Creates the host in the frame when the tool bar does not exist yet; the host window.
HWND Create(HWND frame);
void Destroy();
void ShowStartButtons();
void ShowEditButtons();
void ShowResearchButtons();
ProjectBarSet GetSet();
// The set the program's state asks for, and the switch to it when the bar shows another.
ProjectBarSet WantedSet();
void Follow();
// Lays the host out across the frame's client width (under the menu bar at top); the host's height.
int Size(int width, int top);
void PlaceControls();
// Field 103: the run count (0 or no number: desk 5400/94 and false); stored as the manager's run count.
// Without the field, the manager's run count.
bool ReadCountField(int* count);
// Field 101: the run duration in seconds, a number with its unit or the name of a value of the project
// (desk 5400/54 for an unknown name or a value below or at 0, 5400/0 for a value of another dimension).
// Without the field, the manager's run duration.
bool ReadDuration(double* seconds);
// While the bar's run button (304) runs the current command, the duration comes from the run settings:
// a hundredth of the initial step when the selector (the method index) is 1, else of the maximum step.
double BarRunDuration(const manager& m);
// Writes the duration into field 101 in the current time unit.
void ShowDuration(double seconds);
// The text ShowDuration writes.
kvstring FormatDuration(double seconds);
void UpdateStepRange();
HWND GetHost();
HWND GetToolbar();
HWND GetControl(int id);
}  // namespace ProjectBar

// The position trace's step count (20 until a trace sets it).
int GetPlaybackStepCount();
void SetPlaybackStepCount(int count);
// What the journal buttons do (546 to the first frame, 547 to the last), given by the journal viewer.
std::function<void(int command)>& JournalButtonHandler();
// Frame command 1212: raises the stop request outside the idle states 0 and 1; 1.
LRESULT StopCommand();
// Hooks the bar into the project manager's services (tool bar window, count and duration readers).
void InstallProjectBarServices();
