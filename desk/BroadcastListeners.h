// Which windows inside the MDI children the shell's broadcasts reach.
#pragma once

namespace velto {

// The windows inside an MDI child of the kind (its controls, panes, bars) answer none of the program's
// broadcasts: they are not told them, which spares every broadcast (one at each output step of a run)
// the walk through them.
void InnerWindowsHearNoBroadcasts(const char* kindName);
// False for a kind named to InnerWindowsHearNoBroadcasts.
bool InnerWindowsHearBroadcasts(const char* kindName);

}  // namespace velto
