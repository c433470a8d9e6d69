// The colour page of the display-settings dialog: the program-wide colours of the 3-D views (the drawing
// colour of each visible kind of object, the colour of a highlighted object, the colour of the coordinate
// axes and the views' background), edited on a copy and shown at once in a small 3-D view of a sample
// scene. The colours reach the program at Apply (the coordinate colour at once; Cancel puts it back), and
// every view redraws its objects in them.
#pragma once

#include "model/geometry/GeomPrimitives.h"
#include "platform/WinTypes.h"

#include <QtWidgets/QWidget>

#include <functional>

class QListWidget;
class mvkPassport;
class QPushButton;

namespace velto::render {
class Display3D;
}

namespace velto::iface {

// The program-wide colour of the coordinate axes the 3-D views draw (the "Coord" window colour).
COLORREF GetCoordinateSystemColour();
void SetCoordinateSystemColour(COLORREF colour);

// Asks the user for a colour, starting at *colour; true with the choice stored there, false (unchanged)
// when cancelled. The program's 16 custom colours are offered and kept. Replaceable (tests).
std::function<bool(COLORREF* colour, QWidget* owner)>& ColourChooser();

class DisplayColourPage : public QWidget {
 public:
  // Control ids of the page.
  enum { kPreview = 100, kKindList = 101, kBackground = 102, kCoordinates = 103, kObject = 104, kHighlight = 105 };

  explicit DisplayColourPage(QWidget* parent = nullptr);
  // The sample scene leaves the project with the page.
  ~DisplayColourPage() override;

  // Writes the colours when some were changed: the object colour table, the coordinate and highlight
  // colours and the views' background; every visible object of the project draws itself anew. Answers
  // the change flags (colours or 0).
  int Apply();
  // Cancel: the coordinate colour of the opening is put back; nothing else reached the program.
  void Reset();
  bool IsChanged() const { return changed_; }

  QListWidget* KindList() const { return list_; }
  QPushButton* Button(int id) const;
  // The preview area: a 3-D view of the sample scene, an assembly of the project while the page lives
  // (null when its text could not be read).
  QWidget* Preview() const { return preview_; }
  mvkPassport* Sample() const { return sample_; }
  velto::render::Display3D& PreviewView() const;
  // The page's colours (its copy, not yet the program's).
  COLORREF KindColour(int typeCode) const { return colours_.GetColor(typeCode); }
  COLORREF HighlightColour() const { return colours_.Highlight(); }
  COLORREF BackgroundColour() const { return background_; }
  COLORREF CoordinateColour() const { return coordinates_; }

  // The buttons' actions (a double click on a kind is OnObjectColour).
  void OnBackground();
  void OnCoordinates();
  void OnObjectColour();
  void OnHighlight();

 private:
  void Changed();
  void MakeSample();
  // The sample's objects in the page's colours: each its kind's, the highlighted one the highlight colour.
  void FillSampleColours();
  void SetKindColour(int typeCode, COLORREF colour);
  ObjectColors colours_;
  COLORREF background_ = 0xFFFFFF;
  COLORREF coordinates_ = 0;
  COLORREF openingCoordinates_ = 0;
  bool backgroundChanged_ = false;
  bool changed_ = false;
  QListWidget* list_ = nullptr;
  QWidget* preview_ = nullptr;
  mvkPassport* sample_ = nullptr;
  QPushButton* buttons_[4] = {};
};

}  // namespace velto::iface
