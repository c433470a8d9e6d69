// The program's start and end: the geometry kernel's environment, the command line, the ordered
// start-up of the shell and its services, the project named on the command line (and the command object
// to run in it), the welcome dialog, the message loop and the shutdown.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinControls.h"

#include <string>

// "8.00.82 BETA".
const char* GetVersionText();
// "Velto " followed by the version text: the caption of the frame and of the shell's boxes.
const char* GetProgramTitle();

// Records the program folder and sets the five variables the geometry kernel reads, even when the
// folders do not exist. Nothing is written: standard output carries only what the command line asks for.
void SetKernelEnvironment();
const kvstring& GetKernelProgramFolder();

// A relative file name of the command line (the project, "series=", "massReport="): the name in the folder
// the program was started in (the shell moves to the last project's folder as it starts).
kvstring AbsoluteFromStart(const kvstring& file);
// The whole life of the program after the application object exists; the exit code.
int ProgramMain(HINSTANCE instance, const kvstring& commandLine, int showCommand);
// Creates the shell and the services; returns the splash window, or null when no splash was shown.
// A failed shell is reported through the error routine (VeltoProgException).
HWND InitVelto(HINSTANCE instance, int showCommand);
// How long a shown start leaves the splash alone before it goes on (the windows paint meanwhile):
// 1500 ms unless set otherwise. Test programs, which start the shell over and over, set none.
void SetSplashPause(int milliseconds);
// Releases what InitVelto created.
void ShutdownProgram();

// The dialog procedure of "CaptionDlg": the start-up splash (creation parameter 0) or a title box.
INT_PTR SplashDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetSplashWindow();

// Set while the welcome dialog runs; drops onto the frame are refused meanwhile.
void SetModalFlag(bool on);
bool GetModalFlag();

// Exit codes of a run that names a command object with the flag "1" (a batch run). Such a run never
// enters the message loop: it ends with 0 after a successful run, or with one of these codes and a
// message on standard error. A hidden start ("[hide]") whose file is no project file or cannot be
// opened ends with the same codes.
enum BatchExitCode {
  kBatchOk = 0,
  kStartupFailed = 1,
  kBatchNotProjectFile = 2,
  kBatchOpenFailed = 3,
  kBatchObjectMissing = 4,
  kBatchNotCommand = 5,
  kBatchResearchFailed = 6,
  kBatchRunFailed = 7,
};
