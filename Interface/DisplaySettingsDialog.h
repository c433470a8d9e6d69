// The display-settings sheet of a 3-D view as a Qt dialog: the image page (font, wire frame or shaded
// picture, motion trail, arrow size, projection, material, depth and trail shading) and the quality page
// (the program-wide fineness of round primitives). A camera's picture has the filter, image and
// finite-element pages only. OK and Apply write the pages into the view through the sheet state
// (render/DisplaySettingsSheet.h), which rebuilds the view once; Cancel discards.
#pragma once

#include "platform/WinTypes.h"

#include <QtWidgets/QDialog>

#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;

namespace velto::render {
class Display3D;
struct ImagePageValues;
}

namespace velto::iface {

class DisplayColourPage;
class DisplayCompositionPage;
class DisplayFilterPage;
class DisplayGridPage;
class DisplayStereoPage;
class FEMSettingsPage;
class QualityPreview;

class DisplaySettingsDialog : public QDialog {
 public:
  explicit DisplaySettingsDialog(velto::render::Display3D& view, QWidget* parent = nullptr);
  ~DisplaySettingsDialog() override;

  // Writes every changed page into the view (what OK does before it closes); false when a page refused
  // its values (the dialog then stays open).
  bool Apply();
  // Whether some page differs from the view.
  bool HasChanges() const;

  // The controls, for the program's tests.
  QTabWidget* Tabs() const { return tabs_; }
  DisplayFilterPage* FilterPage() const { return filter_; }
  // The grid page (only for the view of a project's 3-D window; else null).
  DisplayGridPage* GridPage() const { return grid_; }
  DisplayCompositionPage* CompositionPage() const { return composition_; }
  // The stereo page (a project's 3-D window) and the colour page (left out while the model is busy or
  // the project is researched); null when the dialog has none.
  DisplayStereoPage* StereoPage() const { return stereo_; }
  DisplayColourPage* ColourPage() const { return colour_; }
  // The tab of a page of the sheet (-1 when the dialog has none).
  int TabOfPage(int page) const;
  QSlider* ArrowSlider() const { return arrow_; }
  QSlider* ProjectionSlider() const { return projection_; }
  QSlider* MaterialSlider() const { return material_; }
  QSlider* DepthSlider() const { return depth_; }
  QSlider* TrailShadingSlider() const { return trailShading_; }
  QSlider* QualitySlider() const { return quality_; }
  QualityPreview* QualityPicture() const { return qualityPreview_; }
  QRadioButton* WireFrameButton() const { return wire_; }
  QRadioButton* ShadedButton() const { return shaded_; }
  QCheckBox* TrailBox() const { return trail_; }
  QPushButton* ApplyButton() const { return apply_; }
  FEMSettingsPage* FEMPage() const { return fem_; }
  // Takes a font as if the user had chosen it in the font dialog.
  void ChooseFont(HFONT font);

 private:
  QWidget* MakeImagePage();
  QWidget* MakeQualityPage();
  void ImageEdited();
  void ColourEdited();
  void QualityEdited();
  void OnFontButton();
  void DiscardFont();
  void UpdateApply();
  // The image page's values as its controls show them (the font apart).
  velto::render::ImagePageValues ImageValues() const;

  velto::render::Display3D& view_;
  std::vector<int> pageOfTab_;
  DisplayFilterPage* filter_ = nullptr;
  DisplayGridPage* grid_ = nullptr;
  DisplayCompositionPage* composition_ = nullptr;
  DisplayStereoPage* stereo_ = nullptr;
  DisplayColourPage* colour_ = nullptr;
  HFONT pendingFont_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  int shownTab_ = -1;  // the tab shown last
  QLineEdit* face_ = nullptr;
  QRadioButton* wire_ = nullptr;
  QRadioButton* shaded_ = nullptr;
  QCheckBox* trail_ = nullptr;
  QSlider* arrow_ = nullptr;
  QSlider* projection_ = nullptr;
  QSlider* material_ = nullptr;
  QSlider* depth_ = nullptr;
  QSlider* trailShading_ = nullptr;
  QSlider* quality_ = nullptr;
  QualityPreview* qualityPreview_ = nullptr;
  QPushButton* apply_ = nullptr;
  FEMSettingsPage* fem_ = nullptr;
};

// Makes the dialog the program's editor of display settings.
void InstallDisplaySettingsDialog();

}  // namespace velto::iface
