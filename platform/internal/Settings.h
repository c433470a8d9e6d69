// Internal controls of the settings store, for tests.
#pragma once

namespace platform::internal {

// Drops the settings held in memory; the next registry call reads the file again (and takes
// $XDG_CONFIG_HOME afresh). Open key handles stay valid. This is what a restart of the program does.
void ReloadSettings();

}  // namespace platform::internal
