// How often MessageBeep has sounded in this process: a refusal that only beeps can be heard by a test.
#pragma once

namespace platform {

// The number of MessageBeep calls so far (counted on every thread, headless or not).
long GetBeepCount();

}  // namespace platform
