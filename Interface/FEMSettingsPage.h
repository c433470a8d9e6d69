// The finite-element page of a 3-D view's display settings: whether flexible bodies are drawn whole or by
// their boundary, colouring by deformation or by stress (one at a time) with palette, fill and legend
// factor, and the magnification of the drawn deformations. The page edits a copy of the view's options;
// Apply writes a changed copy into the view and draws it anew.
#pragma once

#include "render/DisplaySettings.h"

#include <QtWidgets/QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velto::render {
class Display3D;
}

namespace velto::iface {

class FEMSettingsPage : public QWidget {
 public:
  explicit FEMSettingsPage(velto::render::Display3D& view, QWidget* parent = nullptr);

  // Whether the page's values differ from the view's.
  bool HasChanges();
  // Writes changed values into the view (the flexible bodies drawn anew); true when something changed.
  bool Apply();
  // The spin of a factor (0 deformation legend, 1 stress legend, 2 deformation scale) one step up or down.
  void Spin(int which, bool up);
  // The two colouring switches; the stress one is refused (message) without stresses in the view.
  void DeformationSwitch();
  void StressSwitch();

  QRadioButton* WholeButton() const { return whole_; }
  QRadioButton* BoundaryButton() const { return boundary_; }
  QCheckBox* DeformationBox() const { return deformation_; }
  QCheckBox* StressBox() const { return stress_; }
  QRadioButton* ByFacesButton() const { return byFaces_; }
  QRadioButton* StressByFacesButton() const { return stressByFaces_; }
  // Deformation colouring by the translations alone.
  QRadioButton* TranslationsButton() const { return translations_; }
  QLineEdit* DeformationFactorEdit() const { return deformationFactor_; }
  QLineEdit* ScaleEdit() const { return scale_; }
  QCheckBox* ScaleBox() const { return scaleOn_; }
  QPushButton* ParametersButton() const { return parameters_; }
  const velto::render::FEMDisplaySettings& Copy() const { return copy_; }

 private:
  // The controls into the copy (a factor that is no positive number keeps the copy's value) and back.
  void TakeControls();
  void ShowCopy();

  velto::render::Display3D& view_;
  velto::render::FEMDisplaySettings copy_;
  bool boundaryOnly_ = false;
  QRadioButton *whole_ = nullptr, *boundary_ = nullptr;
  QCheckBox* deformation_ = nullptr;
  QRadioButton *deformationFull_ = nullptr, *deformationTwo_ = nullptr;
  QRadioButton *byNodes_ = nullptr, *byFaces_ = nullptr;
  QRadioButton *both_ = nullptr, *translations_ = nullptr, *rotations_ = nullptr;
  QLineEdit* deformationFactor_ = nullptr;
  QCheckBox* stress_ = nullptr;
  QPushButton* parameters_ = nullptr;
  QRadioButton *stressFull_ = nullptr, *stressTwo_ = nullptr;
  QRadioButton *stressByNodes_ = nullptr, *stressByFaces_ = nullptr;
  QLineEdit* stressFactor_ = nullptr;
  QCheckBox* scaleOn_ = nullptr;
  QLineEdit* scale_ = nullptr;
};

}  // namespace velto::iface
