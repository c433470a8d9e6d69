// The body-force display of a 3-D view: while a project is researched, the forces acting on bodies are
// drawn as arrows at their points (each body's inertia force, its weight and the load of every element
// attached to it, each with its moment). The display makes the force images of a body on demand, puts
// them into the view's picture or takes them out, and keeps the common arrow scales.
//
// Scales are kept per unit of the view's scene size (the half-size of what the view shows), so that an
// arrow keeps its length on the screen while the view zooms: a force F is drawn F·scale·size long.
#pragma once

#include "elements/forces/ForceImage.h"

#include <vector>

class mvkPassport;

namespace velto::ui {

class BenchWindow;

class BodyForceView : public ForceImageView {
 public:
  // The initial scales (per unit of the scene size).
  static constexpr double kInitialScale = 5e-6;

  explicit BodyForceView(BenchWindow& view);
  ~BodyForceView() override;
  BodyForceView(const BodyForceView&) = delete;
  BodyForceView& operator=(const BodyForceView&) = delete;

  // World length per unit of force / moment as the view now shows it.
  double GetForceScale() const override;
  double GetMomentScale() const override;
  // Per unit of the scene size.
  double GetRelativeForceScale() const { return forceScale_; }
  double GetRelativeMomentScale() const { return momentScale_; }
  void SetRelativeScales(double force, double moment);
  // The view's scene size: the half-size of the square the view shows at least (world units).
  double SceneSize() const;

  bool IsOn() const { return on_; }
  // The levels of on-demand force calculation the display holds (one while it shows images).
  int GetCalcLevels() const { return calcLevels_; }
  // The tool bar's force display switch: every shown image is shown or hidden; one level of on-demand
  // force calculation is held while images are shown.
  void SwitchOn();
  void SwitchOff();
  // The images of a body, made when it has none (true), or those it has (false).
  bool BuildBodyImages(mvkPassport* body, std::vector<mvkImageForce*>& out);
  std::vector<mvkImageForce*> ImagesOfBody(mvkPassport* body) const;
  // Puts an image into the view's picture (true when it was not there yet) / takes it out.
  bool Show(mvkImageForce* image);
  void Hide(mvkImageForce* image);
  bool IsShown(const mvkImageForce* image) const;
  // The forces of one body chosen in the view (its inertia force only once asked for): made when it
  // has none, the first images of the view setting the scales.
  void ShowBody(mvkPassport* body);
  // The forces of all bodies of the project.
  void ShowAllBodies();
  // |F| and |M| of the images; with autoscale the longest force and moment arrows become half the scene
  // size.
  void UpdateValues(const std::vector<mvkImageForce*>& images, bool autoscale);
  // Takes every image out of the view and deletes it (research ends, the project closes).
  void RemoveAll();
  // The images shown go into the view's set of objects (the view rebuilds it).
  void AddShownTo(std::vector<mvkImage*>& objects) const;
  void OnObjectRemoved(mvkPassport* object);
  // The arrows are aimed again at the next picture (the forces, the scales or the view changed).
  void MarkForRebuild();
  const std::vector<mvkImageForce*>& GetImages() const { return images_; }
  BenchWindow& GetBench() const { return view_; }
  // The body-force dialog of a body chosen in the view: the open one is activated, else one is opened
  // (without a toolkit the forces are only shown).
  void OpenDialog(mvkPassport* body);
  // Set while a dialog of the view runs a nested dialog (it then stays open when it loses activation).
  void SetBusy(bool busy) { busy_ = busy; }
  bool IsBusy() const { return busy_; }

 private:
  void BeginCalc();
  void EndCalc();

  BenchWindow& view_;
  bool on_ = false;
  bool busy_ = false;
  int calcLevels_ = 0;
  double forceScale_ = kInitialScale;
  double momentScale_ = kInitialScale;
  std::vector<mvkImageForce*> images_;
  std::vector<mvkImageForce*> shown_;
};

}  // namespace velto::ui
