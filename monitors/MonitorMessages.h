// The program's broadcasts that the monitor windows and digital boards answer (see the shell's list of
// message numbers), and the caption text of their message boxes.
#pragma once

#include "platform/WinTypes.h"

namespace velto::monitors::broadcast {

constexpr UINT kProjectOpened = 6025, kProjectClosed = 6026, kResearchBegins = 6027, kJournalTakenUp = 6028,
               kJournalBinding = 6029, kNewState = 6030, kPositions = 6031, kStepDone = 6033, kResearchEnds = 6035,
               kProjectToLoad = 6045, kDrawPicture = 6046, kJournalRange = 6047;

// String-table text: the caption of the monitors' message boxes.
constexpr int kCaptionText = 44;

}  // namespace velto::monitors::broadcast
