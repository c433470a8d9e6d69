// The dialogs of cameras: the camera editor "CAMERABASE" (name, node, view angle, the three extra turns
// and the frame aspect of a camera, each field a name of a model object or a value text), the camera
// list "CAMERAALL" (edit, open a view on, delete), the frame's new-camera command and the views opened
// on a camera.
#pragma once

#include "platform/WinTypes.h"

class BaseCamera;
class camera;

namespace velto::ui {

class BenchWindow;

// Runs the camera editor on the camera (a new one is entered into the project while it is edited) and
// returns when its window has gone; true when the user confirmed. Cancelled, an existing camera keeps the parameters and remark it had.
bool EditCamera(BaseCamera* c);
// The window of the camera editor while one is open (one at a time), else null. The editor is modeless:
// objects picked in the views meanwhile fill its active field.
HWND CameraEditorWindow();
// The frame's new-camera command: refused (message 5400/55) while the project has no node; a camera
// whose editor is cancelled goes again with what was made for it.
LRESULT NewCamera(HWND frame);
// The modal camera list; the chosen action (edit, open a view) runs after the list has closed.
void RunCameraList();
// Opens a 3-D view that shows the model from the camera, its picture at the camera's frame aspect
// (0.6 of the client area's width, or of its height for an aspect not above 1); null on failure.
HWND OpenCameraWindow(camera* c);
// The frame-sequence command of a view on a camera: a sequence that is on is switched off; otherwise
// "VIDEOFRAME" asks for the pictures' file name and the criterion sensor and switches it on when
// confirmed (off when cancelled). Nothing for a view without a camera.
void ToggleFrameSequence(BenchWindow& view);
// After a picture of a run or a replay: the next numbered frame of the camera's sequence, when it is on.
void FeedFrameSequence(BenchWindow& view);
// Gives the cameras their editor.
void InstallCameraEditor();

}  // namespace velto::ui
