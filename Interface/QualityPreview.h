// The picture of the quality page of the display-settings dialog: a fat cylinder drawn in a small 3-D
// view of its own, with round surfaces made of as many segments as a quality level gives (2^level). The
// program-wide level is not touched.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

namespace velto::render {
class Display3D;
}

namespace velto::iface {

class QualityPreview : public QWidget {
 public:
  explicit QualityPreview(int level, QWidget* parent = nullptr);
  ~QualityPreview() override;
  // Draws the cylinder at the level (4..9).
  void SetLevel(int level);
  int Level() const { return level_; }
  // The segments of the cylinder's circles as drawn at the level.
  int SegmentCount() const;
  velto::render::Display3D* Display() const { return display_.get(); }
  // Draws the picture now (nothing until the view has its OpenGL context).
  void Draw();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Sample;
  int level_;
  std::unique_ptr<Sample> sample_;
  std::unique_ptr<velto::render::Display3D> display_;
};

}  // namespace velto::iface
