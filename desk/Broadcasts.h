// The numbers of the messages that parts of the program send to every window (WindowShell::SendAll and
// PostAll) or to one chosen window, named once for every sender and receiver. wParam and lParam as
// noted; "object" is the mvkPassport* the message is about.
#pragma once

#include "platform/WinTypes.h"

namespace velto::broadcast {

constexpr UINT kProjectOpened = 6025;     // a project was opened or made current (1, or 0: views reset camera)
constexpr UINT kProjectClosing = 6026;    // the project is being closed; its windows close
constexpr UINT kResearchBegins = 6027;    // research begins: the model state is prepared
constexpr UINT kJournalTakenUp = 6028;    // a stored journal is taken up for viewing
constexpr UINT kJournalBinding = 6029;    // the project's file or journal binding changed
constexpr UINT kNewState = 6030;          // a new model state was accepted (lParam: time as float bits)
constexpr UINT kPositionsChanged = 6031;  // positions changed without a new step
constexpr UINT kMonitorsLayout = 6032;    // monitors lay themselves out again
constexpr UINT kStepDone = 6033;          // step wParam was computed or played
constexpr UINT kResearchEnds = 6035;      // research ends; back to editing
constexpr UINT kObjectChanged = 6036;     // an object was created or changed (wParam: 0 or the sender)
constexpr UINT kObjectRemoved = 6037;     // an object is being removed
constexpr UINT kPickedObject = 6038;      // the current picked object changed
constexpr UINT kKindToCreate = 6039;      // the kind of object to create next changed (wParam: type code)
constexpr UINT kManyChanged = 6041;       // many objects changed at once
constexpr UINT kWorkAssembly = 6042;      // the work assembly or the units changed
constexpr UINT kObjectMoved = 6043;       // an object was moved in 3-D
constexpr UINT kFontChanged = 6044;       // the program font changed
constexpr UINT kProjectToLoad = 6045;     // a project is about to be loaded
constexpr UINT kDrawPicture = 6046;       // draw your picture (one window; wParam: device context)
constexpr UINT kJournalRange = 6047;      // the journal range shown changed
constexpr UINT kHighlight = 6048;         // highlight an object (wParam: 0 or the sender)
constexpr UINT kEditObject = 6050;        // edit an object (to the frame)
constexpr UINT kHighlightCleared = 6051;  // highlight cleared (wParam: 0 or the sender)
constexpr UINT kObjectRebuilt = 6052;     // an object was rebuilt by the editor
constexpr UINT kCellEdited = 6053;        // a value edited in place asks to be accepted (one window)
constexpr UINT kSubprojectSwitched = 6054;
constexpr UINT kPaletteChoice = 6055;     // a creation palette choice
constexpr UINT kPaletteHover = 6056;      // the pointer moves over a creation palette item
constexpr UINT kKindChosen = 6057;        // a kind was chosen in the reference book, object bar or palette
constexpr UINT kLanguageChanged = 6058;   // the interface language changed (to the MDI client's windows)
constexpr UINT kRunFinished = 6059;       // a run on the run thread has finished (one window)
constexpr UINT kPlaybackTick = 6060;
constexpr UINT kShowDeskMessage = 6061;   // show the desk's last message, write the answer (to the frame)
constexpr UINT kShowObjectHint = 6062;
constexpr UINT kHideObjectHint = 6063;
constexpr UINT kPrecisionDialog = 6064;   // the run thread asks the frame for the precision dialog

}  // namespace velto::broadcast
