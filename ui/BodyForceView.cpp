#include "ui/BodyForceView.h"

#include "elements/bodies/Body.h"
#include "kvcore/kvmath.h"
#include "model/Manager.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/geometry/GeometryCommon.h"
#include "numerics/Tolerance.h"
#include "render/Display3D.h"
#include "ui/BenchWindow.h"
#include "ui/BodyForceDialog.h"

#include <algorithm>
#include <cmath>

namespace velto::ui {

namespace {

bool ForceResearchOn(project* p) { return p && velto::geometry::InResearch() && p->GetRunState() > 3; }

}  // namespace

BodyForceView::BodyForceView(BenchWindow& view) : view_(view) {}

BodyForceView::~BodyForceView() { RemoveAll(); }

double BodyForceView::SceneSize() const { return view_.GetScale(); }

double BodyForceView::GetForceScale() const { return forceScale_ * SceneSize(); }
double BodyForceView::GetMomentScale() const { return momentScale_ * SceneSize(); }

void BodyForceView::SetRelativeScales(double force, double moment) {
  forceScale_ = force;
  momentScale_ = moment;
}

// The display holds one level of force calculation while it shows images, however many bodies were
// added to it (a level per addition would outlive the display's last switch-off).
void BodyForceView::BeginCalc() {
  if (calcLevels_ > 0) return;
  if (manager* m = view_.GetManager()) m->BeginForceCalc();
  ++calcLevels_;
}

void BodyForceView::EndCalc() {
  if (calcLevels_ <= 0) return;
  --calcLevels_;
  if (manager* m = view_.GetManager()) m->CancelForceCalc();
}

bool BodyForceView::IsShown(const mvkImageForce* image) const {
  return std::find(shown_.begin(), shown_.end(), image) != shown_.end();
}

void BodyForceView::SwitchOn() {
  if (on_) return;
  on_ = true;
  for (mvkImageForce* image : shown_) image->Show();
  if (!shown_.empty()) BeginCalc();
  RepaintBodyForceDialogs(*this);
  view_.Rebuild(false);
}

void BodyForceView::SwitchOff() {
  if (!on_) return;
  on_ = false;
  for (mvkImageForce* image : shown_) image->Hide();
  if (!shown_.empty()) EndCalc();
  RepaintBodyForceDialogs(*this);
  view_.Rebuild(false);
}

std::vector<mvkImageForce*> BodyForceView::ImagesOfBody(mvkPassport* body) const {
  std::vector<mvkImageForce*> out;
  for (mvkImageForce* image : images_)
    if (image->GetParameterRaw(0) == body) out.push_back(image);
  return out;
}

bool BodyForceView::BuildBodyImages(mvkPassport* b, std::vector<mvkImageForce*>& out) {
  out = ImagesOfBody(b);
  if (!out.empty() || !b) return false;
  manager* m = view_.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!p || b != p->GetGround()) {
    out.push_back(new mvkImageForce(b, this));  // inertia
    out.push_back(new mvkImageForce(this, b));  // weight
  }
  if (auto* attached = dynamic_cast<body*>(b))
    for (const auto* list : {&attached->GetJoints(), &attached->GetForces(), &attached->GetMotions()})
      for (const auto& record : *list)
        if (record && record->element) out.push_back(new mvkImageForce(this, b, record->element, record->pointIndex));
  images_.insert(images_.end(), out.begin(), out.end());
  return true;
}

bool BodyForceView::Show(mvkImageForce* image) {
  if (!image || IsShown(image)) return false;
  shown_.push_back(image);
  image->Show();
  return true;
}

void BodyForceView::Hide(mvkImageForce* image) {
  const auto at = std::find(shown_.begin(), shown_.end(), image);
  if (at == shown_.end()) return;
  shown_.erase(at);
  image->Hide();
}

void BodyForceView::ShowBody(mvkPassport* body) {
  if (!body) return;
  const bool wasEmpty = images_.empty();
  std::vector<mvkImageForce*> made;
  if (BuildBodyImages(body, made)) {
    bool first = true;
    for (mvkImageForce* image : made)
      if (image->GetKind() != mvkImageForce::kInertiaKind && Show(image) && first) {
        first = false;
        if (on_) BeginCalc();
      }
  }
  UpdateValues(made, wasEmpty);
  view_.Rebuild(false);
}

void BodyForceView::ShowAllBodies() {
  manager* m = view_.GetManager();
  project* p = m ? m->GetProject() : nullptr;
  if (!p) return;
  const bool wasEmpty = images_.empty();
  bool any = false;
  for (int i = 0; i < p->GetBodyCount(); ++i) {
    std::vector<mvkImageForce*> made;
    BuildBodyImages(p->GetBodyAt(i), made);
    for (mvkImageForce* image : made) any = Show(image) || any;
  }
  if (any && on_) BeginCalc();
  if (wasEmpty) UpdateValues(images_, true);
  RepaintBodyForceDialogs(*this);
  view_.Rebuild(false);
}

void BodyForceView::UpdateValues(const std::vector<mvkImageForce*>& images, bool autoscale) {
  double largestF = 0.0, largestM = 0.0;
  for (mvkImageForce* image : images) {
    vector3 f, mo;
    image->GetForce(f, mo);
    largestF = std::max(largestF, EuclidNorm(f));
    largestM = std::max(largestM, EuclidNorm(mo));
  }
  if (!autoscale) return;
  // The longest arrow measures half the scene size.
  if (!IsGeomZero(largestF)) forceScale_ = 0.5 / largestF;
  if (!IsGeomZero(largestM)) momentScale_ = 0.5 / largestM;
}

void BodyForceView::RemoveAll() {
  // The dialogs list the images: they go first.
  CloseBodyForceDialogs(*this);
  const bool had = !shown_.empty() && on_;
  for (mvkImageForce* image : images_) {
    view_.GetDisplay().RemoveObject(image);
    if (mvkPassport::IsLiveObject(image)) delete image;
  }
  images_.clear();
  shown_.clear();
  if (had) EndCalc();
  while (calcLevels_ > 0) EndCalc();
}

void BodyForceView::AddShownTo(std::vector<mvkImage*>& objects) const {
  manager* m = view_.GetManager();
  if (!on_ || !ForceResearchOn(m ? m->GetProject() : nullptr)) return;
  for (mvkImageForce* image : shown_) objects.push_back(image);
}

void BodyForceView::MarkForRebuild() {
  for (mvkImageForce* image : shown_) image->RebuildPrimitives();
}

void BodyForceView::OnObjectRemoved(mvkPassport* object) {
  if (!object) return;
  // A body or an element that goes takes its images along.
  std::vector<mvkImageForce*> keep;
  for (mvkImageForce* image : images_) {
    if (image->GetParameterRaw(0) == object || image->GetElement() == object) {
      Hide(image);
      view_.GetDisplay().RemoveObject(image);
      if (mvkPassport::IsLiveObject(image)) delete image;
    } else {
      keep.push_back(image);
    }
  }
  images_.swap(keep);
}

}  // namespace velto::ui
