// Cameras: model objects (type code 302) that give a 3-D view a fixed point of view. A camera sits on a
// node of the model, looks along that node's axes turned by three extra angles, and has a vertical view
// angle and a frame aspect. A display that has a camera takes its eye and axes from it at every
// picture, so a camera on a node of a moving body follows the body through a run or a replay.
//
// Axes of the view: the camera looks along its own -Z axis, with +X to the right and +Y up in the
// picture (the axes of the display's view). The extra rotation is kvcore REPundo of the three angles
// (cameraFiX, cameraFiY, cameraFiZ), applied after the node's own orientation.
//
// BaseCamera (sub-kind 2, keyword "camera"), six positions:
//   0 the node (type code 109)        1 the vertical view angle, 0..π
//   2, 3, 4 cameraFiX/Y/Z (absent 0)  5 frameAspect, width over height (absent 4/3)
// PreviewCamera (sub-kind 3) holds a fixed view for the camera editor's preview picture.
//
// A camera also carries a frame sequence (memory only, never written to the project): while switched
// on, every picture of its view can be written as a numbered picture file (run.png: run_0.png,
// run_1.png, ...), only while the criterion sensor, when there is one, is not negative.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/trans.h"
#include "model/Passport.h"
#include "platform/WinTypes.h"

#include <functional>
#include <vector>

namespace velto::render {
class Display3D;
}

class camera : public mvkPassport {
 public:
  static constexpr int kTypeCode = 302;
  camera(int subtype, int parameterCount);
  ~camera() override;

  // The camera's frame in world coordinates: rotation = the camera's axes, origin = the eye.
  virtual trans GetViewTrans() = 0;
  // The vertical view angle in radians (the asking display, or null).
  virtual double GetAngle(velto::render::Display3D* display) = 0;
  // Frame width over height.
  virtual double GetAspect() = 0;
  // The object the camera sits on (the view leaves its own picture out).
  virtual mvkPassport* GetBaseObject() = 0;

  // ---- frame sequence
  bool IsSequenceOn() const { return sequenceOn_; }
  void SetSequence(bool on, const kvstring& fileName, mvkPassport* criterion);
  // Switches the sequence off and sets the frame counter back.
  void SwitchSequenceOff();
  int GetFrameCounter() const { return frameCounter_; }
  const kvstring& GetSequenceFileName() const { return sequenceFile_; }
  mvkPassport* GetCriterion() const { return criterion_; }
  // Writes one numbered frame with the given writer (which writes the view's picture to the named file;
  // false on failure). Nothing is written, and the counter stays, while the criterion sensor's value is
  // negative or cannot be read. True when a frame was written.
  bool WriteSequenceFrame(const std::function<bool(const kvstring&)>& writePicture);
  // The name of frame k of a sequence file name: "run.png", 3 -> "run_3.png" (no extension: "run_3").
  static kvstring SequenceFrameName(const kvstring& fileName, int k);

  // ---- the windows opened on the camera (closed with it)
  void AddWindow(HWND w) { windows_.push_back(w); }
  const std::vector<HWND>& GetWindows() const { return windows_; }

 private:
  std::vector<HWND> windows_;
  bool sequenceOn_ = false;
  mvkPassport* criterion_ = nullptr;
  kvstring sequenceFile_;
  int frameCounter_ = -1;
};

class BaseCamera : public camera {
 public:
  static constexpr int kSubtype = 2;
  static constexpr double kDefaultAspect = 1.3333333333333333;
  BaseCamera();

  bool Build() override { return Verify(); }
  // Edits the camera in the camera editor (when the program has one); true when the user confirmed.
  bool Edit() override;
  // The camera editor the program installs.
  static std::function<bool(BaseCamera*)>& Editor();
  // Checks the parameters (desk messages 5500/61 angle out of 0..π, 5500/63 not an angle, 5500/7 a
  // dimensioned aspect, 5500/62 an aspect not above zero) and computes the rotation of the three angles.
  bool Verify() override;
  trans GetViewTrans() override;
  // The angle of the display's view when the view's window sets one itself (ViewAngleSource), else
  // the camera's own.
  double GetAngle(velto::render::Display3D* display) override;
  double GetAspect() override;
  mvkPassport* GetBaseObject() override { return GetParam(0); }
  // Asked for the angle a display's window gives its camera view (radians); false: the window gives
  // none. Installed by the program's view windows.
  static std::function<bool(velto::render::Display3D*, double&)>& ViewAngleSource();
  const matrix& GetRotation() const { return rotation_; }

 private:
  matrix rotation_ = matrix::Identity();
};

class PreviewCamera : public camera {
 public:
  PreviewCamera(const trans& view, double angle, mvkPassport* base);
  trans GetViewTrans() override { return view_; }
  double GetAngle(velto::render::Display3D*) override { return angle_; }
  double GetAspect() override { return BaseCamera::kDefaultAspect; }
  mvkPassport* GetBaseObject() override { return base_; }

 private:
  trans view_;
  double angle_;
  mvkPassport* base_;
};

namespace velto::render {
// Installs the maker of BaseCamera in the object factory. Idempotent.
void InstallCameraMaker();
}  // namespace velto::render
