// The program's entry point.
#include "Interface/InterfaceMain.h"
#include "platform/Allocator.h"
#include "platform/CacheFolder.h"
#include "platform/WinUser.h"
#include "shell/CommandLine.h"
#include "shell/Startup.h"
#include "desk/VeltoError.h"

#include <cstdio>

// Under LeakSanitizer: memory that the font configuration and Qt's platform plugins keep until the
// process ends is theirs, not the program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libQt5Gui.so\nleak:libQt5XcbQpa.so\n";
}

int main(int argc, char** argv) {
  // Before the first allocation: work memory freed by one step is kept for the next.
  platform::TuneAllocator();
  // Before anything else: the geometry kernel reads its environment when it first starts.
  SetKernelEnvironment();
  platform::InitApplication(argc, argv);
  // The Qt dialogs: the application, number conversions and the bridge to the model.
  InitInterface(nullptr);
  // The journals that programs killed in the middle of a run left in the user's cache.
  platform::RemoveAbandonedCaches();

  const kvstring line = velto::KeepQuotedPart(velto::MakeCommandLine(argc, argv));
  // The hide option starts the program without showing its frame: no splash, no welcome; a hidden
  // frame ends the message loop as soon as the program would wait for the user.
  const int show = velto::ParseCommandOption(GetCommandOption(line)).hide ? SW_HIDE : SW_SHOWNORMAL;

  int code = kStartupFailed;
  try {
    code = ProgramMain(nullptr, line, show);
  } catch (const VeltoProgException& e) {
    std::fprintf(stderr, "VeltoW: %s\n", e.Text().ToUtf8().c_str());
    code = kStartupFailed;
  } catch (const VeltoException& e) {
    std::fprintf(stderr, "VeltoW: %s\n", e.Text().ToUtf8().c_str());
    code = kStartupFailed;
  }
  try {
    ShutdownProgram();
  } catch (const VeltoProgException&) {
  }
  platform::ShutdownApplication();
  // Whatever journals of this process are still in the cache go with it.
  platform::RemoveProcessCache();
  return code;
}
