// The program's broadcasts that the monitor windows and digital boards answer (named in the desk's list of
// message numbers), and the caption text of their message boxes.
#pragma once

#include "desk/Broadcasts.h"

namespace velto::monitors::broadcast {

using velto::broadcast::kDrawPicture;
using velto::broadcast::kJournalBinding;
using velto::broadcast::kJournalRange;
using velto::broadcast::kJournalTakenUp;
using velto::broadcast::kNewState;
using velto::broadcast::kProjectOpened;
using velto::broadcast::kProjectToLoad;
using velto::broadcast::kResearchBegins;
using velto::broadcast::kResearchEnds;
using velto::broadcast::kStepDone;
constexpr UINT kProjectClosed = velto::broadcast::kProjectClosing;
constexpr UINT kPositions = velto::broadcast::kPositionsChanged;

// String-table text: the caption of the monitors' message boxes.
constexpr int kCaptionText = 44;

}  // namespace velto::monitors::broadcast
