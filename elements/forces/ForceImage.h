// Force images: what the body-force view of the 3-D windows draws for one body, one load each as arrows:
// the load that a connecting element (joint, force element, prescribed motion, ...) puts on the body at
// one of its attachment points, with its moment; the body's weight; or its inertia force. The view makes
// the images of a body, shows and hides them together and gives the force and moment scales; an element
// image may have a reduction point, about which its moment is taken.
//
// Positions: 0 the body; element images also 1, an optional reduction point. Images are children of their
// body, internal, and named "<element>_<point index + 1>", "gravity" and "inertia" in the body's name table.
// They are shown only in the research state once accelerations are computed (run state 4 or more).
#pragma once

#include "model/ImageLeast.h"

#include <cstdint>

class KVCBase;

// What an image reads from the view that made it.
class ForceImageView {
 public:
  virtual ~ForceImageView() = default;
  virtual double GetForceScale() const = 0;
  virtual double GetMomentScale() const = 0;
};

class mvkImageForce : public mvkImage {
 public:
  static constexpr int kTypeCode = 13;
  static constexpr int kGravityKind = 104;
  static constexpr int kInertiaKind = 112;
  static constexpr int kShown = 22;
  static constexpr int kHidden = 23;

  // The load of an element at its attachment point `pointIndex`; its kind is the element's type code.
  mvkImageForce(ForceImageView* view, mvkPassport* body, mvkPassport* element, int pointIndex);
  // The body's weight.
  mvkImageForce(ForceImageView* view, mvkPassport* body);
  // The body's inertia force.
  mvkImageForce(mvkPassport* body, ForceImageView* view);

  // The load, world axes: force and the moment about the display point (zero moment for weight and
  // inertia).
  void GetForce(vector3& force, vector3& moment);
  // Same body, element, point index and kind.
  bool IsSame(const mvkImageForce& other) const;
  void Show() { display_ = kShown; }
  void Hide() { display_ = kHidden; }

  void Reset() override;
  void UpdatePrimitives() override;
  bool IsHidden() override;
  std::uint32_t GetColor() override { return colour_; }
  void SetColor(std::uint32_t colour) { colour_ = colour; }
  void DrawInView(mvkDisplay& display) override;
  // The mass centre (weight, inertia) or the display point of an element image.
  vector3 GetPosition() override;

  int GetKind() const { return kind_; }
  mvkPassport* GetElement() const { return element_; }
  int GetPointIndex() const { return point_; }
  int GetDisplayCode() const { return display_; }

 private:
  void Join(mvkPassport* body, const kvstring& name);
  mvkPassport* Body() const;
  // The body's mass centre in world and its mass; false without a mass model.
  bool MassCentre(vector3& centre, double& mass) const;
  // The node's world point and the display point.
  bool ElementPoints(vector3& node, vector3& display);

  ForceImageView* view_;
  int kind_;
  mvkPassport* element_ = nullptr;
  int point_ = -1;
  int display_ = kHidden;
  std::uint32_t colour_ = 0;
};
