// The object bar: a narrow bar along the right-hand edge of the frame's client area with a check button
// per object kind the user can create, a create button (419) and a help-pick button (415).
//
// The checked kind is the current kind for creation: the create command opens its creation palette.
// A click into the marked top-left corner of a kind button creates at once; elsewhere it only chooses
// the kind (broadcast 6039). The bar follows the kind others announce (6039, 6057). Its buttons stand
// in one column when the bar is tall enough, otherwise in as many columns as the height needs (at least
// two, the create and help buttons side by side).
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <vector>

class Toolbar;

namespace ObjectBar {
// Creates the palettes' chooser and the bar ("TYPEBAR") in the frame.
HWND Create(HWND frame);
void Destroy();
HWND GetWindow();
// Frame command 1318: hides or shows the bar.
void Toggle();
// Lays the bar out along the right edge x, from top to bottom; its width.
int Place(int x, int top, int bottom);
void BuildButtons();
int GetColumnCount(int height);
int GetWidthForHeight(int height);
// The kinds with buttons (compacted at the first build when the catalogue has types).
const std::vector<int>& GetKinds();
void CompactKinds();
int GetCheckedKind();
void CheckKindButton(int kind);
void UpdateCreateButton(bool enable);
// Command 419: 1 when handled.
int CreateObject(HWND window);
// The bar's commands and kind broadcasts as its window receives them.
LRESULT OnCommand(int id);
LRESULT OnKindMessage(UINT message, WPARAM kind, LPARAM object);
bool IsHelpPick();
int GetLastChosenKind();
Toolbar* GetToolbar();
// The three brushes the bars share: slots 0 and 1 of the button face, slot 2 of the button shadow; made
// when the bar is first made (null before).
HBRUSH GetBarBrush(int slot);
// The system's colours changed: the shared brushes are made again in the new colours, and the kind
// buttons' pictures with their corner in the new highlight colour.
void SysColorChanged();
}  // namespace ObjectBar

// What the bar asks of the rest of the program; the shell installs it. showKindHelp: the help topic of
// a kind; projectOpen/projectBusy/editorModified: the conditions of the create button.
struct ObjectBarServices {
  std::function<void(int kind)> showKindHelp;
  std::function<bool()> projectOpen;
  std::function<bool()> projectBusy;
};
ObjectBarServices& GetObjectBarServices();
