#include "Interface/QualityPreview.h"

#include "desk/WindowShell.h"
#include "elements/bodies/SolidPrimitives.h"
#include "elements/bodies/Solids.h"
#include "model/ImageLeast.h"
#include "model/geometry/GeomPrimitives.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace velto::iface {

// The sample: a cylinder of radius 2 from (-1, 0, 0) to (0, 1, 5) in the solids' colour, drawn with the
// preview's level. It belongs to no project.
class QualityPreview::Sample : public mvkImage {
 public:
  Sample() : mvkImage(105, 219, 1, -1, nullptr, false) {}
  bool IsHidden() override { return false; }
  std::uint32_t GetColor() override { return GetObjectColors().GetColor(105); }
  void UpdatePrimitives() override {
    if (primitives.GetCount() == 0) primitives.Add(std::make_unique<mvkGeomCylinder>(GetColor(), false));
    auto* c = static_cast<mvkGeomCylinder*>(primitives.At(0));
    const vector3 bottom(-1.0, 0.0, 0.0), top(0.0, 1.0, 5.0);
    const vector3 d = top - bottom;
    const double h = EuclidNorm(d);
    const vector3 z = d * (1.0 / h);
    const vector3 x = EuclidNorm(VvV(z, vector3(1, 0, 0))) > 0.1 ? VvV(z, vector3(1, 0, 0)) : VvV(z, vector3(0, 1, 0));
    const vector3 xn = x * (1.0 / EuclidNorm(x));
    c->Set(trans(bottom, matrix(xn, VvV(z, xn), z)), 2.0, h, mvkSolid::QualityIndex(1 << level));
    c->SetColor(GetColor());
  }
  int level = 6;
};

QualityPreview::QualityPreview(int level, QWidget* parent)
    : QWidget(parent), level_(std::clamp(level, 4, 9)), sample_(std::make_unique<Sample>()) {
  setMinimumSize(160, 120);
  // The views' background.
  const COLORREF back = GetWindowColor("bench");
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
  setPalette(palette);
  setAutoFillBackground(true);
  sample_->level = level_;
  display_ = std::make_unique<velto::render::Display3D>(
      std::unique_ptr<velto::render::GLSurface>(new velto::render::QtGLSurface(this)), 4, 0);
  display_->AddObject(sample_.get());
}

QualityPreview::~QualityPreview() {
  display_->ClearScene();
  display_.reset();
}

void QualityPreview::SetLevel(int level) {
  level_ = std::clamp(level, 4, 9);
  sample_->level = level_;
  sample_->primitivesBuilt = 0;
  Draw();
}

int QualityPreview::SegmentCount() const {
  return 4 << std::clamp(mvkSolid::QualityIndex(1 << level_), 0, 4);
}

void QualityPreview::Draw() {
  if (!display_->GetCanvas().IsReady()) return;
  sample_->primitivesBuilt = 0;
  display_->GetCanvas().UpdateViewport();
  display_->RebuildScene(false);
  display_->FitToScene();
  display_->BuildScene(true, false);
  display_->ShowScene();
}

void QualityPreview::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The OpenGL widget has its context once it is shown.
  QTimer::singleShot(0, this, [this] { Draw(); });
}

void QualityPreview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isVisible()) QTimer::singleShot(0, this, [this] { Draw(); });
}

}  // namespace velto::iface
