#include "model/TypeCodes.h"
#include "desk/Broadcasts.h"
#include "ui/ViewPicker.h"

#include "model/AssemblyLeast.h"
#include "model/ImageLeast.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinUser.h"
#include "render/Display3D.h"
#include "ui/BenchWindow.h"

#include <algorithm>
#include <cstdio>

namespace velto::ui {

namespace {
using velto::kinds::kAssemblyType;
using velto::broadcast::kHighlight;
// The panel keeps this many pixels between the cursor and its near edge.
constexpr int kPanelOffset = 50;
constexpr int kIconSize = 23;
// The average width of a character of the panel's font.
constexpr int kCharWidth = 7;

// Whether the view's picture holds the point strictly.
bool Inside(const vector3& p, const PickQuery& q) {
  return p.x > q.lowerLeft.x && p.x < q.upperRight.x && p.y > q.lowerLeft.y && p.y < q.upperRight.y;
}

// The first object up the container chain (the object included) that the catalogue accepts as the
// wanted type.
mvkPassport* FirstAccepted(mvkPassport* o, int wanted) {
  mvkObjectStruct* catalogue = GetObjectStruct();
  for (mvkPassport* c = o; c; c = c->GetContainer())
    if (catalogue && catalogue->IsCompatible(wanted, c->GetType(false), c)) return c;
  return nullptr;
}

kvstring FormatCoordinate(const char* axis, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s %12.4e", axis, v);
  return kvstring(buffer);
}
}  // namespace

std::vector<mvkImage*> CollectCandidates(const PickQuery& q) {
  std::vector<mvkImage*> out;
  if (!q.shown || !q.display) return out;
  mvkImage* root = q.shown->GetImage();
  if (!root) return out;
  mvkImage::SetPickTolerance(q.tolerance);
  PtrList hits;
  if (q.objects.empty()) {
    root->Pick(*q.display, &hits, q.point.x, q.point.y);
  } else {
    // Member by member: the assembly's own walk would test every member against all the others.
    // An object that a visible host holds is picked with its host (as the assembly's walk would).
    for (mvkImage* o : q.objects) {
      mvkPassport* host = o->GetContainer();
      if (host && host != o && host->IsKindOf(1) && host != static_cast<mvkPassport*>(q.shown)) continue;
      o->Pick(*q.display, &hits, q.point.x, q.point.y);
    }
  }
  mvkObjectStruct* catalogue = GetObjectStruct();
  hits.Rewind();
  for (void* item = hits.Next(); item; item = hits.Next()) {
    auto* o = static_cast<mvkImage*>(item);
    vector3 kept;
    o->GetScreenPoint(kept);
    if (!Inside(kept, q)) continue;
    if (o->GetNameIndex() == -1 && (o->IsFlag4() || !q.shown->Contains(o, true))) continue;
    if (q.limit >= 0 && o->GetNumber() >= q.limit) continue;
    // An object needs a holder: the root assembly itself is never offered.
    if (!o->GetContainer() && !o->GetOwner()) continue;
    mvkPassport* c = nullptr;
    if (q.wantedType == 0 && q.limit < 0) {
      c = o;
    } else if (catalogue && catalogue->IsCompatible(q.wantedType, o->GetType(false), o)) {
      c = o;
    } else if (o->HasContainerOfType(q.wantedType)) {
      c = FirstAccepted(o, q.wantedType);
      if (c && q.limit >= 0 && c->GetNumber() >= q.limit) c = nullptr;
    }
    // Objects the project's access filters keep back are not offered.
    if (c && !IsObjectAdmitted(c)) c = nullptr;
    mvkImage* image = c && c->IsKindOf(1) ? c->GetImage() : nullptr;
    if (image && std::find(out.begin(), out.end(), image) == out.end()) out.push_back(image);
  }
  return out;
}

kvstring PickedName(mvkPassport* object) {
  if (!object) return kvstring();
  if (object->GetType(false) == kAssemblyType && !object->GetOwner()) return kvstring("[root]");
  kvstring name;
  object->GetFullName(name, '.');
  return name;
}

ViewPicker::ViewPicker(BenchWindow& view, int wantedType, int x, int y, int limit, bool showPanel)
    : view_(&view), showPanel_(showPanel) {
  PickQuery q;
  q.shown = view.GetShownAssembly();
  q.display = &view.GetDisplay();
  q.point = view.PixelToView(x, y);
  const SIZE s = view.GetClientSize();
  q.lowerLeft = view.PixelToView(0, s.cy);
  q.upperRight = view.PixelToView(s.cx, 0);
  q.tolerance = 5.0 / view.GetPixelsPerUnit();
  q.objects = view.GetDisplay().GetObjects();
  q.wantedType = wantedType;
  q.limit = limit;
  // The primitives carry the view transform of the display that built its scene last.
  if (!view.GetDisplay().IsCurrent()) view.GetDisplay().RebuildScene(false);
  candidates_ = CollectCandidates(q);
  Choose(true);
  if (current_ && showPanel_) MakePanel(x, y);
}

ViewPicker::ViewPicker(BenchWindow* view, std::vector<mvkImage*> candidates, bool showPanel)
    : view_(view), candidates_(std::move(candidates)), showPanel_(showPanel && view) {
  Choose(true);
}

ViewPicker::~ViewPicker() { DestroyPanel(); }

void ViewPicker::Choose(bool forward) {
  const int count = static_cast<int>(candidates_.size());
  if (count == 0) {
    current_ = nullptr;
    return;
  }
  int i = forward ? index_ + 1 : index_ - 1;
  if (i < 0) i = 0;
  if (i >= count) i = count - 1;
  index_ = i;
  current_ = candidates_[static_cast<std::size_t>(i)];
  shownName_ = PickedName(current_);
  nameWidth_ = kCharWidth * static_cast<int>(shownName_.Length());
  if (nameLabel_) SetWindowText(nameLabel_, shownName_.c_str());
}

mvkImage* ViewPicker::Next() {
  Choose(true);
  return current_;
}

mvkImage* ViewPicker::Prev() {
  Choose(false);
  return current_;
}

mvkImage* ViewPicker::Follow() {
  if (!current_ || !view_) return nullptr;
  vector3 kept;
  current_->GetScreenPoint(kept);
  const vector3 s = view_->WorldToPixel(view_->GetOrientation() * kept);
  MoveTo(static_cast<int>(s.x), static_cast<int>(s.y));
  if (static_cast<mvkImage*>(view_->GetHighlighted()) != current_ && current_->GetType(false) != kAssemblyType) {
    const auto frame = reinterpret_cast<WPARAM>(view_->GetWindow());
    const auto object = reinterpret_cast<LPARAM>(static_cast<mvkPassport*>(current_));
    if ((GetKeyState(VK_CONTROL) & 0x8000) && kvShell) kvShell->SendAll(kHighlight, frame, object);
    else SendMessage(view_->GetWindow(), kHighlight, frame, object);
  }
  return current_;
}

int ViewPicker::PanelWidth() const { return std::max(labelWidth_, nameWidth_ + kIconSize); }

void ViewPicker::MakePanel(int x, int y) {
  if (!view_) return;
  HWND parent = view_->GetWindow();
  nameLabel_ = CreateWindowEx(WS_EX_TRANSPARENT, "STATIC", shownName_.c_str(), WS_CHILD | WS_VISIBLE, 0, 0,
                              nameWidth_ + kCharWidth, labelHeight_, parent, nullptr, nullptr, nullptr);
  if (current_->IsMovable())
    for (HWND& label : coordinateLabels_)
      label = CreateWindowEx(WS_EX_TRANSPARENT, "STATIC", "", WS_CHILD, 0, 0, labelWidth_, labelHeight_, parent,
                             nullptr, nullptr, nullptr);
  MoveTo(x, y);
}

void ViewPicker::DestroyPanel() {
  if (nameLabel_ && IsWindow(nameLabel_)) DestroyWindow(nameLabel_);
  nameLabel_ = nullptr;
  for (HWND& label : coordinateLabels_) {
    if (label && IsWindow(label)) DestroyWindow(label);
    label = nullptr;
  }
}

void ViewPicker::MoveTo(int x, int y) {
  if (!showPanel_ || !current_ || !view_) return;
  const SIZE picture = view_->GetClientSize();
  const bool movable = coordinateLabels_[0] != nullptr;
  const int rows = movable ? 4 : 1;
  const int w = PanelWidth();
  if (picture.cx < w) {
    panelHidden_ = true;
    return;
  }
  int px = x + kPanelOffset, py = y - labelHeight_ - 4;
  if (px + w > picture.cx) px = x - kPanelOffset - w;
  if (py < 0) py = y + 4;
  if (py + rows * labelHeight_ > picture.cy) py = y - rows * labelHeight_ - 4;
  panelX_ = px;
  panelY_ = py;
  if (px < 0) {
    panelHidden_ = true;
    if (nameLabel_) ShowWindow(nameLabel_, SW_HIDE);
    for (HWND label : coordinateLabels_)
      if (label) ShowWindow(label, SW_HIDE);
    return;
  }
  panelHidden_ = false;
  if (nameLabel_) {
    MoveWindow(nameLabel_, px + kIconSize, py, nameWidth_ + kCharWidth, labelHeight_, TRUE);
    ShowWindow(nameLabel_, SW_SHOW);
  }
  for (int i = 0; i < 3; ++i)
    if (coordinateLabels_[i]) MoveWindow(coordinateLabels_[i], px, py + kIconSize + i * labelHeight_, labelWidth_, labelHeight_, TRUE);
  if (movable) ShowCoordinates();
}

void ViewPicker::ShowCoordinates() {
  if (!current_ || panelHidden_ || !showPanel_ || !view_) return;
  vector3 kept;
  current_->GetScreenPoint(kept);
  const vector3 world = view_->GetOrientation() * kept;
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i)
    if (coordinateLabels_[i]) {
      SetWindowText(coordinateLabels_[i], FormatCoordinate(axes[i], world[i]).c_str());
      ShowWindow(coordinateLabels_[i], SW_SHOW);
    }
}

}  // namespace velto::ui
