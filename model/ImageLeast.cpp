// Visible objects: visibility, colours, display passes, picking and the pointer list of primitives.
#include "model/ImageLeast.h"

#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/FlagString.h"
#include "model/Groups.h"
#include "model/Manager.h"
#include "model/NameTable.h"
#include "model/ObjectLists.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "shapegeo/shapegeo.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

using velto::model::detail::Items;

namespace {

constexpr int kFlagShown = 22;
constexpr int kFlagHidden = 23;
constexpr int kTypeColor = 126;
constexpr int kImageTypeAssembly = 102;
constexpr int kImageTypeGroup = 127;
constexpr int kTypeForceImage = 13;
constexpr int kImageTypeBody = 112;
constexpr int kTypeFlexBody = 137;
constexpr int kArrowKind = 1;
constexpr int kTextKind = 2;
constexpr std::uint32_t kNoColor = static_cast<std::uint32_t>(-1);

// Program-wide drawing values.
int g_segmentExponent = 5;          // 32 segments at start-up
constexpr int kSegmentLimit = 128;
double g_pickTolerance = 0.0;
// The one scratch matrix of PlacePrimitives (used on the UI thread only).
matrix g_placing;

template <class T>
std::vector<T*> ImageItemsOf(const CommonList<T>& list) {
  std::vector<T*> out;
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) out.push_back(static_cast<T*>(n->item));
  return out;
}

template <class T>
void AppendTo(CommonList<T>& list, T* item) {
  ListNode* saved = list.GetCurrent();
  list.Rewind(-1);
  list.Add(item);
  list.SetCursor(saved);
}

bool IsAssembly(mvkPassport* obj) { return obj && obj->GetType(false) == kImageTypeAssembly; }

}  // namespace

// ===================================================================================================
// PtrList
// ===================================================================================================

PtrList::~PtrList() {
  for (Node* n = head_; n;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
}

void PtrList::LinkBefore(Node* at, Node* n) {
  // at null: at the end.
  if (!head_) {
    head_ = n;
  } else if (!at) {
    Node* last = head_;
    while (last->next) last = last->next;
    last->next = n;
    n->prev = last;
  } else {
    n->next = at;
    n->prev = at->prev;
    if (at->prev)
      at->prev->next = n;
    else
      head_ = n;
    at->prev = n;
  }
  ++count_;
  cursor_ = n;
}

void PtrList::Add(void* item) {
  auto* n = new Node{item, nullptr, nullptr};
  if (!cursor_) {
    LinkBefore(head_, n);
    return;
  }
  n->prev = cursor_;
  n->next = cursor_->next;
  if (cursor_->next) cursor_->next->prev = n;
  cursor_->next = n;
  ++count_;
  cursor_ = n;
}

void* PtrList::Next() {
  if (!cursor_) return nullptr;
  void* item = cursor_->item;
  cursor_ = cursor_->next;
  return item;
}

void PtrList::PopFront(void** item) {
  if (!cursor_) {
    if (item) *item = nullptr;
    return;
  }
  Node* n = cursor_;
  if (item) *item = n->item;
  if (n->prev)
    n->prev->next = n->next;
  else
    head_ = n->next;
  if (n->next) n->next->prev = n->prev;
  cursor_ = n->next;
  delete n;
  --count_;
}

void* PtrList::ItemAt(int k) const {
  if (k < 0 || k >= count_) return nullptr;
  Node* n = head_;
  for (int i = 0; i < k; ++i) n = n->next;
  return n->item;
}

void PtrList::InsertSorted(mvkImage* image) {
  Node* at = head_;
  while (at && static_cast<mvkImage*>(at->item)->pickDistance <= image->pickDistance) at = at->next;
  LinkBefore(at, new Node{image, nullptr, nullptr});
}

// ===================================================================================================
// Primitives and the display
// ===================================================================================================

mvkDisplay::~mvkDisplay() = default;

void mvkDisplay::Collect(mvkGeomPrimitive*, bool temporary, mvkGeomPrimitive* owned) {
  (void)temporary;
  delete owned;
}

void mvkDisplay::ExtendSceneBox(const vector3& min, const vector3& max) {
  if (!hasBox_) {
    sceneMin_ = min;
    sceneMax_ = max;
    hasBox_ = true;
    return;
  }
  sceneMin_ = vector3(std::min(sceneMin_.x, min.x), std::min(sceneMin_.y, min.y), std::min(sceneMin_.z, min.z));
  sceneMax_ = vector3(std::max(sceneMax_.x, max.x), std::max(sceneMax_.y, max.y), std::max(sceneMax_.z, max.z));
}

bool mvkDisplay::ShowsObject(mvkPassport* obj) {
  TypeFilter* f = GetTypeFilter();
  return !f || f->ShowsObject(obj);
}

bool mvkDisplay::ShowsLabelOf(mvkPassport* obj) {
  TypeFilter* f = GetTypeFilter();
  return !f || f->ShowsLabel(obj);
}

// ===================================================================================================
// mvkImage: construction, identity, geometry
// ===================================================================================================

mvkImage::mvkImage(int typeCode, int subKind, int parameterCount, int nameIndex, mvkPassport* owner, bool flag)
    : mvkPassport(typeCode, subKind, parameterCount + 1, nameIndex, owner, flag) {}

mvkImage::mvkImage(int typeCode, int subKind) : mvkPassport(typeCode, subKind) {}

mvkImage::~mvkImage() { mvkImage::FreeGeometry(); }

bool mvkImage::IsKindOf(int family) { return family == 1 || mvkPassport::IsKindOf(family); }

int mvkImage::GetDependLevel(bool) { return 2; }

mvkImage* mvkImage::GetImage() { return this; }

void mvkImage::FreeGeometry() {
  delete geometry;
  geometry = nullptr;
}

void mvkImage::SetGeometry(BaseGeometry::Geometry* g) {
  if (g == geometry) return;
  FreeGeometry();
  geometry = g;
}

mvkPassport* mvkImage::ExistingReferent() {
  if (!HasReferent()) return nullptr;
  mvkPassport* r = GetSemantic(false);
  return (r && r != this && IsLiveObject(r)) ? r : nullptr;
}

// ===================================================================================================
// Visibility
// ===================================================================================================

bool mvkImage::IsHidden() {
  project* prj = GetCurrentProject();
  if (!prj) return true;
  const bool inWork = velto::model::detail::InCurrentRoot(this, true);
  if ((prj->IsFixed() || !inWork) && hiddenCache != -1) return hiddenCache == 1;

  // A system reference object answers as the object it refers to.
  if (GetSubtype() == 4 && IsFlag4() && !IsIndirect()) {
    if (mvkPassport* p = GetParameterRaw(0)) {
      mvkPassport* d = p->Dereference();
      mvkImage* image = d && d != this && d->IsKindOf(1) ? d->GetImage() : nullptr;
      if (image) {
        const bool hidden = image->IsHidden();
        hiddenCache = hidden ? 1 : 0;
        return hidden;
      }
    }
  }
  const int last = GetParameterCount() - 1;
  if (last >= 0) {
    if (auto* flag = dynamic_cast<mvkFLAG*>(GetParam(last))) {
      const bool hidden = flag->GetValue() == kFlagHidden;
      hiddenCache = hidden ? 1 : 0;
      return hidden;
    }
  }
  if (IsFlag3() || IsIndirect()) {
    hiddenCache = 1;
    return true;
  }
  hiddenCache = 0;
  return !IsDefined();
}

void mvkImage::SetVisible(bool show) {
  project* prj = GetCurrentProject();
  manager* m = prj ? prj->GetManager() : nullptr;
  if ((m && m->IsProjectBusy()) || !prj || !velto::model::detail::InCurrentRoot(this, true)) {
    hiddenCache = show ? 0 : 1;
    return;
  }
  const int last = GetParameterCount() - 1;
  if (last < 0) return;
  auto* flag = dynamic_cast<mvkFLAG*>(GetParameterRaw(last));
  const int value = show ? kFlagShown : kFlagHidden;
  if (!flag && show && !IsHidden()) return;
  if (flag && flag->GetValue() == value) return;
  if (!flag) {
    flag = new mvkFLAG(8, 0);
    flag->Set(value);
    MarkAnonymous(flag, IsFlag4());
    prj->InsertBefore(this, flag);
    SetParameter(static_cast<std::int16_t>(last), flag, true);
    if (assembly* work = prj->GetRoot()) work->SetChild(flag, false);
  } else {
    flag->Set(value);
    if (!IsFlag4() && flag->IsAnonymousSystem()) flag->ClearPassportFlag4();
  }
  hiddenCache = show ? 0 : 1;
  if (!IsFlag4() && this != prj->GetRoot() && m) m->SetModified(true);
}

// ===================================================================================================
// Colours
// ===================================================================================================

std::uint32_t mvkImage::GetColor() {
  if (IsAssembly(this)) ReportError("assembly::GetColor(image)"_kv);
  // The own colour: the colour key parameter of the kind, else the position before the flag.
  const int position = GetObjectStruct()->FindKeyParamPos(GetType(false), GetSubtype(), catalogue::key::color);
  if (position >= 0)
    if (auto* colour = dynamic_cast<mvkColor*>(GetParam(position))) return colour->GetColorValue();
  const int n = GetParameterCount();
  if (n >= 2) {
    mvkPassport* c = GetParam(n - 2);
    if (c && !c->IsAnonymousSystem() && c->GetType(false) == kTypeColor)
      if (auto* colour = dynamic_cast<mvkColor*>(c)) return colour->GetColorValue();
  }
  // A composite object that draws its workers gives them its colour.
  for (mvkPassport* o = GetContainer(); o && o != this; o = o->GetContainer()) {
    if (!o->IsKindOf(1) || IsAssembly(o)) continue;
    mvkImage* image = o->GetImage();
    if (!image || !image->drawsWorkers) continue;
    const std::uint32_t c = image->GetColor();
    if (c != kNoColor) return c;
  }
  // A reference object takes the colour of the object it refers to.
  if (GetSubtype() == 4) {
    if (mvkPassport* r = GetParam(0); r && r != this) {
      const int rn = r->GetParameterCount();
      mvkPassport* c = rn >= 2 ? r->GetParam(rn - 2) : nullptr;
      if (c && !c->IsFlag4() && c->GetType(false) == kTypeColor)
        if (auto* colour = dynamic_cast<mvkColor*>(c)) return colour->GetColorValue();
    }
  }
  return GetTypeColor(GetType(false));
}

std::uint32_t mvkImage::GetSelectionColor() { return GetObjectColors().words[13]; }

// ===================================================================================================
// Segments, movement, nearest points
// ===================================================================================================

std::int16_t mvkImage::GetSegmentCount() {
  return static_cast<std::int16_t>(std::min(1 << g_segmentExponent, kSegmentLimit));
}

double mvkImage::GetChordFactor() {
  const double a = std::numbers::pi / GetSegmentCount();
  return a * a / 2.0;
}

int mvkImage::GetSegmentExponent() { return g_segmentExponent; }

void mvkImage::SetSegmentExponent(int n) { g_segmentExponent = std::clamp(n, 4, 9); }

double mvkImage::GetPickTolerance() { return g_pickTolerance; }

void mvkImage::SetPickTolerance(double tolerance) { g_pickTolerance = tolerance; }

bool mvkImage::Travel(saList<mvkPassport>&) {
  if (!IsMovable()) ReportError("Image(Travel)::перемещение не перемещаемого объекта"_kv);
  return false;
}

vector3& mvkImage::GetScreenPoint(vector3& out) {
  out = pickPoint;
  return out;
}

void mvkImage::RebuildPrimitives() {
  if (IsAssembly(this)) {
    primitivesBuilt = 0;
    return;
  }
  if (ExistingReferent()) return;
  for (mvkPassport* c : Items(GetChildren()))
    if (c->IsKindOf(1))
      if (mvkImage* image = c->GetImage(); image && image != this) image->RebuildPrimitives();
  primitivesBuilt = 0;
}

bool mvkImage::DependsOnMotion() {
  auto moves = [](mvkPassport* p) {
    return (p->IsKindOf(1) && p->HasContainerOfType(kImageTypeBody)) || (p->GetFlags() & kMassDerived) != 0;
  };
  for (int i = 0; i < GetParameterCount(); ++i) {
    mvkPassport* p = GetParam(i);
    if (!p || p == this) continue;
    if (p->GetType(false) == 3) {
      for (int k = 0; k < p->GetParameterCount(); ++k) {
        mvkPassport* e = p->GetParam(k);
        if (!e || e == this) continue;
        if (moves(e) || !e->IsConstant()) return true;
        if (e->IsKindOf(1))
          if (mvkImage* ei = e->GetImage(); ei && ei->DependsOnMotion()) return true;
      }
      continue;
    }
    if (moves(p) || !p->IsConstant()) return true;
    if (p->IsKindOf(1))
      if (mvkImage* pi = p->GetImage(); pi && pi != this && pi->DependsOnMotion()) return true;
  }
  return false;
}

// ===================================================================================================
// Display passes
// ===================================================================================================

bool mvkImage::ShowsOwnLabel(mvkDisplay& display) {
  if (!display.ShowsLabelOf(this)) return false;
  // Only the members of the root assembly are labelled, not what lies inside them (a body's base point,
  // a joint's nodes, a solid's own points): the level is counted up the owner chain as it stands now.
  int above = 0;
  for (mvkPassport* o = GetOwner(); o && above < 2; o = o->GetOwner()) ++above;
  return above <= 1;
}

mvkGeomText* mvkImage::MakeReferentLabel(mvkPassport* referent) {
  mvkImage* image = referent->IsKindOf(1) ? referent->GetImage() : nullptr;
  PrimitiveList* list = image ? &image->GetPrimitives() : nullptr;
  auto* label = list && list->GetCount() > 0 ? dynamic_cast<mvkGeomText*>(list->At(0)) : nullptr;
  if (!label) return nullptr;
  auto* copy = new mvkGeomText(label->GetOffsetX(), label->GetOffsetY(), label->GetColor(), 0);
  copy->SetStyle(label->GetStyle());
  copy->SetPosition(label->GetPosition());
  copy->SetText(GetName());
  return copy;
}

void mvkImage::Draw(mvkDisplay& display) {
  if (IsHidden() || IsAssembly(this)) return;
  for (mvkPassport* c : Items(GetChildren()))
    if (c->IsKindOf(1) && c->GetType(false) != kTypeForceImage)
      if (mvkImage* image = c->GetImage(); image && image != this) image->Draw(display);
  if (mvkPassport* referent = ExistingReferent()) {
    if (!ShowsOwnLabel(display)) return;
    if (mvkGeomText* label = MakeReferentLabel(referent)) {
      label->Render(display.GetDrawContext());
      delete label;
    }
    return;
  }
  const bool labels = ShowsOwnLabel(display);
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    if (p->GetKind() == kTextKind && !labels) continue;
    p->Render(display.GetDrawContext());
  }
}

void mvkImage::ForEachChildImage(mvkDisplay& display, void (mvkImage::*action)(mvkDisplay&)) {
  if (IsAssembly(this)) return;
  for (mvkPassport* c : Items(GetChildren())) {
    if (!c->IsKindOf(1) || (c->IsFlag3() && c->IsIndirect())) continue;
    if (mvkImage* image = c->GetImage(); image && image != this) (image->*action)(display);
  }
}

void mvkImage::PlacePrimitives(mvkDisplay& display, const matrix* m) {
  const matrix view = display.GetViewMatrix();
  g_placing = m ? iAxA(view, *m) : transpose(view);
  const int level = (display.GetMode() & 1) ? 0 : 1;
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    p->SetLevel(level);
    p->Transform(g_placing);
    display.ExtendSceneBox(p->GetBoxMin(), p->GetBoxMax());
  }
}

void mvkImage::ExtendSceneBox(mvkDisplay& display) {
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    display.ExtendSceneBox(p->GetBoxMin(), p->GetBoxMax());
  }
}

namespace {
// Counted after the flag is set: a reset that reads the count before marking, and sees it unchanged at
// its next reset, marked every image built before that count was read.
std::atomic<std::uint64_t> gPrimitiveBuilds{0};
}  // namespace

void mvkImage::MarkPrimitivesBuilt() {
  primitivesBuilt = 1;
  gPrimitiveBuilds.fetch_add(1, std::memory_order_release);
}

std::uint64_t mvkImage::PrimitiveBuilds() { return gPrimitiveBuilds.load(std::memory_order_acquire); }

void mvkImage::BuildFlexDisplay(mvkDisplay& display, bool place) {
  const bool pending = display.HasPendingFlexChanges();
  if (pending) display.ApplyFlexChanges();
  if (primitivesBuilt && !pending) {
    if (place) ExtendSceneBox(display);
    return;
  }
  UpdatePrimitives();
  MarkPrimitivesBuilt();
  if (place) PlacePrimitives(display, nullptr);
}

void mvkImage::BuildDisplay(mvkDisplay& display) {
  if (IsHidden() || ExistingReferent()) return;
  ForEachChildImage(display, &mvkImage::BuildDisplay);
  const int t = GetType(false);
  if (t == kTypeFlexBody) {
    BuildFlexDisplay(display, true);
    return;
  }
  if (t == kImageTypeBody && GetSubtype() == 56) return;
  if (!primitivesBuilt) {
    UpdatePrimitives();
    MarkPrimitivesBuilt();
    PlacePrimitives(display, nullptr);
  } else {
    ExtendSceneBox(display);
  }
}

void mvkImage::BuildDisplayFull(mvkDisplay& display) {
  if (IsHidden() || ExistingReferent()) return;
  ForEachChildImage(display, &mvkImage::BuildDisplayFull);
  const int t = GetType(false);
  if (t == kTypeFlexBody) {
    BuildFlexDisplay(display, true);
  } else if (!(t == kImageTypeBody && GetSubtype() == 56) && !primitivesBuilt) {
    UpdatePrimitives();
    MarkPrimitivesBuilt();
  }
  if (!IsAssembly(this)) PlacePrimitives(display, nullptr);
}

void mvkImage::ForSelected(mvkDisplay& display, void (mvkImage::*action)(mvkDisplay&)) {
  const int t = GetType(false);
  if (IsHidden() || t == kImageTypeAssembly || GetSubtype() == 4 || t == kImageTypeGroup) return;
  if (IsFlag4()) {
    mvkPassport* holder = nullptr;
    for (mvkPassport* o = GetOwner(); o; o = o->GetOwner())
      if (o->GetImage()) {
        holder = o;
        break;
      }
    if (!holder) return;
    if (IsAssembly(holder)) {
      TypeFilter* f = display.GetTypeFilter();
      if (f && f->mode != 0 && t >= 0 && t < TypeFilter::kTypeCount && f->hidden[t]) return;
    } else if (!display.Contains(holder)) {
      return;
    }
  } else if (!display.Contains(this)) {
    return;
  }
  if (drawsWorkers) {
    saList<mvkPassport> hosted;
    AllWorkers(hosted, 0, nullptr);
    for (mvkPassport* w : Items(hosted))
      if (w->IsKindOf(1) && !IsAssembly(w))
        if (mvkImage* image = w->GetImage(); image && image != this) image->ForSelected(display, action);
  }
  const std::uint32_t selected = GetSelectionColor();
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    p->SetColor(selected);
    p->SetSimplified(true);
  }
  (this->*action)(display);
  const std::uint32_t own = GetColor();
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    p->SetColor(own);
    p->SetSimplified(false);
  }
}

void mvkImage::DrawInView(mvkDisplay& display) { ForSelected(display, &mvkImage::Draw); }

void mvkImage::BuildSelected(mvkDisplay& display) { ForSelected(display, &mvkImage::BuildDisplay); }

void mvkImage::BuildSelectedFull(mvkDisplay& display) { ForSelected(display, &mvkImage::BuildDisplayFull); }

void mvkImage::CollectPrimitives(mvkDisplay& display) {
  if (IsHidden() || display.GetSelected() == this) return;
  for (mvkPassport* c : Items(GetChildren()))
    if (c->IsKindOf(1))
      if (mvkImage* image = c->GetImage(); image && image != this) image->CollectPrimitives(display);
  if (mvkPassport* referent = ExistingReferent()) {
    if (!ShowsOwnLabel(display)) return;
    if (mvkGeomText* label = MakeReferentLabel(referent)) {
      label->SetTemporary(true);
      display.Collect(label, true, label);
    }
    return;
  }
  const bool labels = ShowsOwnLabel(display);
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    if (p->GetKind() == kTextKind && !labels) continue;
    display.Collect(p, false, nullptr);
  }
}

void mvkImage::ScaleArrows(double size) {
  for (mvkPassport* c : Items(GetChildren()))
    if (c->IsKindOf(1))
      if (mvkImage* image = c->GetImage(); image && image != this) image->ScaleArrows(size);
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    mvkGeomPrimitive* p = primitives.At(i);
    if (p->GetKind() == kArrowKind)
      if (auto* arrow = dynamic_cast<mvkGeomArrow*>(p)) arrow->ScaleTo(size);
  }
}

// ===================================================================================================
// Picking
// ===================================================================================================

void mvkImage::GetPickImages(saList<mvkImage>& out) {
  const bool selfIsAssembly = IsAssembly(this);
  for (mvkPassport* q : Items(GetLinked())) {
    mvkPassport* d = q->Dereference();
    if (!d || d == this) continue;
    if (d->IsKindOf(1)) {
      if (mvkImage* image = d->GetImage(); image && !out.Contains(image)) AppendTo(out, image);
      continue;
    }
    if (selfIsAssembly) continue;
    if (auto* g = dynamic_cast<group*>(d)) {
      saList<mvkImage> images;
      g->AllImages(images);
      for (mvkImage* image : ImageItemsOf(images))
        if (!out.Contains(image)) AppendTo(out, image);
    } else if (auto* list = dynamic_cast<mvkObjList*>(d)) {
      for (int i = 0; i < list->GetSize(); ++i) {
        mvkPassport* e = list->GetElement(i, false);
        mvkPassport* x = e ? e->Dereference() : nullptr;
        if (x && x != this && x->IsKindOf(1))
          if (mvkImage* image = x->GetImage(); image && !out.Contains(image))
            AppendTo(out, image);
      }
    }
  }
}

void mvkImage::Pick(mvkDisplay& display, PtrList* hits, double x, double y) {
  inPick = 1;
  pickDistance = kNoHit;
  struct Done {
    mvkImage* self;
    ~Done() { self->inPick = 0; }
  } done{this};
  if (TestPassportFlag1() || IsHidden() || !display.ShowsObject(this)) return;
  saList<mvkImage> subs;
  GetPickImages(subs);
  for (mvkImage* s : ImageItemsOf(subs)) {
    if (s->inPick) continue;  // an image that hosts its own host is picked once
    s->Pick(display, hits, x, y);
    if (pickDistance > s->pickDistance) {
      pickDistance = s->pickDistance;
      pickPoint = s->pickPoint;
    }
  }
  if (IsFlag3()) return;
  if (mvkPassport* referent = ExistingReferent()) {
    if (mvkImage* r = referent->IsKindOf(1) ? referent->GetImage() : nullptr) {
      pickDistance = r->pickDistance;
      pickPoint = r->pickPoint;
    }
  } else {
    EnsurePicture();
    for (int i = 0; i < primitives.GetCount(); ++i) {
      mvkGeomPrimitive* p = primitives.At(i);
      vector3 point;
      // A primitive whose placed box lies beyond the tolerance cannot be hit: the distance from its box
      // (no greater than the distance from anything inside it) stands for its own, and its drawing is
      // not measured (a solid's mesh has thousands of edges).
      const vector3 lo = p->GetBoxMin(), hi = p->GetBoxMax();
      double d;
      if (lo.x <= hi.x && lo.y <= hi.y) {
        const double bx = std::max({lo.x - x, x - hi.x, 0.0}), by = std::max({lo.y - y, y - hi.y, 0.0});
        d = std::max(bx, by);
        if (d > g_pickTolerance) point = vector3(std::clamp(x, lo.x, hi.x), std::clamp(y, lo.y, hi.y), lo.z);
        else d = p->PickDistance(x, y, point);
      } else {
        d = p->PickDistance(x, y, point);
      }
      if (d < pickDistance) {
        pickDistance = d;
        pickPoint = point;
      }
    }
  }
  if (hits && pickDistance <= g_pickTolerance) hits->InsertSorted(this);
}

double mvkImage::NearestDistance(double x, double y) {
  if (IsHidden() || inPick) return kNoHit;
  inPick = 1;
  double best = kNoHit;
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    vector3 point;
    best = std::min(best, primitives.At(i)->PickDistance(x, y, point));
  }
  saList<mvkImage> subs;
  GetPickImages(subs);
  for (mvkImage* s : ImageItemsOf(subs)) best = std::min(best, s->NearestDistance(x, y));
  inPick = 0;
  return best;
}

vector3& mvkImage::FindNearest(vector3& out, double x, double y) {
  double best = kNoHit;
  mvkImage* remembered = nullptr;
  saList<mvkImage> subs;
  GetPickImages(subs);
  for (mvkImage* s : ImageItemsOf(subs)) {
    const double d = s->NearestDistance(x, y);
    if (d < best) {
      best = d;
      remembered = s;
    }
  }
  vector3 point;
  EnsurePicture();
  for (int i = 0; i < primitives.GetCount(); ++i) {
    vector3 p;
    const double d = primitives.At(i)->PickDistance(x, y, p);
    if (d < best) {
      best = d;
      point = p;
      remembered = nullptr;
    }
  }
  if (remembered) remembered->FindNearest(point, x, y);
  pickPoint = point;
  out = point;
  return out;
}
