// The mode-shape dialog of a 3-D view: the list of a flexible body's modes (number, frequency in Hz),
// the amplitude and frequency scales of the swing, and the buttons that start or stop it, pause or
// continue it and step to the next mode. The dialog keeps the user's choices in flags that its timer reads
// on every tick to drive the view's finite-element animation. Closed while the swing stands, it ends the
// animation, puts the body back undeformed and closes the view that was opened for the body alone; closed
// while the swing plays, it only goes out of sight and the swing plays on in the view. The dialog lives no
// longer than its view: a view that goes first closes it (the dialog is a companion of the view).
#pragma once

#include <QtWidgets/QDialog>

#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class mvkFlexBody;

namespace velto::ui {
class BenchWindow;
}
namespace velto::render {
class Display3D;
class FEMAnimation;
struct FlexModeRow;
}  // namespace velto::render

namespace velto::iface {

class ModeShapeDialog : public QDialog {
 public:
  // redraw draws the view anew (its scene built with the animation's frame); modeShapes: the rows are the
  // body's mode shapes, else its present deformation.
  ModeShapeDialog(velto::render::Display3D& view, mvkFlexBody& body, std::function<void()> redraw,
                  bool modeShapes = true, QWidget* parent = nullptr);
  ~ModeShapeDialog() override;

  // False when the body offers no modes (the dialog then closes at once).
  bool HasRows() const { return !rows_.empty(); }

  // The commands of the buttons (start/stop, pause/continue, next mode).
  void StartStop();
  void PauseContinue();
  void NextMode();
  // One tick of the animation timer.
  void OnTick();
  // The view goes: the animation stops (the body's nodes back) while the view still stands, and the
  // dialog lets go of it.
  void Detach();
  // Closing the dialog also closes this view window (the one opened for the body alone).
  void SetViewWindow(HWND window) { viewWindow_ = window; }
  // Closed while the swing plays, the dialog only goes out of sight and the swing goes on in the view
  // (without its controls) until the view goes or the body's dialog is opened again; closed while it
  // stands, the swing ends. True while it plays on out of sight.
  bool PlaysOn() const { return playingOn_; }
  // Ends the swing: the body back undeformed in the view; closeView: the view opened for it alone closed.
  void EndSwing(bool closeView);

  int selectedMode = 0;
  double amplitudeScale = 1.0;
  double frequencyScale = 1.0;
  bool restartRequested = true;
  bool changeRequested = false;
  bool playing = false;
  bool paused = false;

  // For the program's tests.
  QTreeWidget* List() const { return list_; }
  QLineEdit* AmplitudeEdit() const { return amplitude_; }
  QLineEdit* FrequencyEdit() const { return frequency_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* PauseButton() const { return pause_; }
  QPushButton* NextButton() const { return next_; }
  QTimer* Timer() const { return timer_; }
  velto::render::FEMAnimation& Animation() { return *animation_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // The edits' values into the scales (a value outside 1e-10 … 1e10 or no number keeps the old one).
  void TakeControls();
  bool playingOn_ = false;
  // The members into the controls.
  void ShowMembers();
  int SelectedRow() const;

  velto::render::Display3D* view_;
  std::function<void()> redraw_;
  HWND viewWindow_ = nullptr;
  std::unique_ptr<velto::render::FEMAnimation> animation_;
  std::vector<velto::render::FlexModeRow> rows_;
  QTreeWidget* list_ = nullptr;
  QLineEdit* amplitude_ = nullptr;
  QLineEdit* frequency_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* next_ = nullptr;
  QTimer* timer_ = nullptr;
};

// Opens the dialog for a body shown in a view (modeless; it deletes itself when closed, and is closed with
// the view). Null when the body has no modes: the message "no modes" is shown instead.
ModeShapeDialog* OpenModeShapeDialog(velto::ui::BenchWindow& view, mvkFlexBody& body, bool modeShapes = true);
// Makes the views opened for a flexible body open the dialog.
void InstallModeShapeDialog();

}  // namespace velto::iface
