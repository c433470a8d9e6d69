// Picking objects in a 3-D project view: the candidates under a picture point, nearest first, the
// current one of them, and the small panel beside the cursor that names it (and, for an object that can
// be dragged, shows its coordinates). Tab and Shift+Tab step through the candidates without wrapping.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/vector3.h"
#include "platform/WinTypes.h"

#include <vector>

class mvkDisplay;
class mvkImage;
class mvkPassport;
class assembly;

namespace velto::ui {

class BenchWindow;

// What the candidates are collected from: the shown assembly drawn on a display, the pressed point and
// the corners of the picture in view axes (x right, y up, world units), and the pick tolerance (the
// world length of five pixels).
struct PickQuery {
  assembly* shown = nullptr;
  mvkDisplay* display = nullptr;
  vector3 point;
  vector3 lowerLeft, upperRight;
  double tolerance = 0.0;
  // The objects the view draws (the members of the shown assembly): each is picked with what it hosts.
  // Empty: the shown assembly is picked whole.
  std::vector<mvkImage*> objects;
  int wantedType = 0;  // 0: any kind
  int limit = -1;      // ≥ 0: only objects numbered below it
};

// The candidates, nearest first, each once.
std::vector<mvkImage*> CollectCandidates(const PickQuery& query);
// The name a picking panel shows: the full dotted name, "[root]" for an assembly without an owner.
kvstring PickedName(mvkPassport* object);

class ViewPicker {
 public:
  // Collects the candidates under the picture point (x, y) of the view and makes the nearest current;
  // with showPanel and a current candidate the panel is made.
  ViewPicker(BenchWindow& view, int wantedType, int x, int y, int limit, bool showPanel);
  // Made from a list of candidates (the nearest first).
  ViewPicker(BenchWindow* view, std::vector<mvkImage*> candidates, bool showPanel);
  ~ViewPicker();
  ViewPicker(const ViewPicker&) = delete;
  ViewPicker& operator=(const ViewPicker&) = delete;

  mvkImage* Next();
  mvkImage* Prev();
  mvkImage* GetCurrent() const { return current_; }
  const std::vector<mvkImage*>& GetCandidates() const { return candidates_; }
  // Highlights the current candidate in its view and moves the panel to it; the candidate or null.
  mvkImage* Follow();
  // Places the panel beside the picture point (x, y): right of it, or left of it where the right side
  // has no room.
  void MoveTo(int x, int y);
  void ShowCoordinates();
  bool HasPanel() const { return nameLabel_ != nullptr; }
  bool IsPanelHidden() const { return panelHidden_; }
  // The panel's place (picture pixels).
  POINT GetPanelPosition() const { return POINT{panelX_, panelY_}; }
  kvstring GetShownName() const { return shownName_; }

 private:
  void Choose(bool forward);
  void MakePanel(int x, int y);
  void DestroyPanel();
  int PanelWidth() const;

  BenchWindow* view_;
  std::vector<mvkImage*> candidates_;
  int index_ = -1;
  mvkImage* current_ = nullptr;
  bool showPanel_;
  bool panelHidden_ = false;
  HWND nameLabel_ = nullptr;
  HWND coordinateLabels_[3] = {nullptr, nullptr, nullptr};
  int panelX_ = 0, panelY_ = 0;
  int labelWidth_ = 110, labelHeight_ = 18, nameWidth_ = 0;
  kvstring shownName_;
};

}  // namespace velto::ui
