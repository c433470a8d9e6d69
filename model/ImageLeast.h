// Visible objects: the base of every model object that can appear in a 3-D view.
//
// An image extends the passport with:
//  - the drawing primitives it owns (model/geometry/GeomPrimitives.h; a label first, by convention) that
//    its class fills in UpdatePrimitives and the display passes place, draw and collect;
//  - visibility, stored as a flag object (22 shown, 23 hidden) in the object's last positional parameter,
//    which the image adds to its class's positions, with a cached answer;
//  - a colour: its own colour parameter, the colour of the composite object that draws it, the colour of
//    the object it refers to, or the program's colour of its type code;
//  - mouse picking with a tolerance, and the nearest point of an object;
//  - an optional geometry object of the geometry library, owned;
//  - the program-wide number of segments used to draw curved shapes.
//
// The display (mvkDisplay) belongs to the 3-D view: here it is an interface with neutral defaults, so that
// the model can be built, drawn and picked against test doubles. Colours are COLORREF values
// (0x00BBGGRR); -1 stands for "no colour found".
#pragma once

#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "model/Passport.h"
#include "model/geometry/GeomPrimitives.h"

#include <cstdint>
#include <limits>

namespace BaseGeometry {
class Geometry;
}
class mvkImage;
struct TypeFilter;

// A list of pointers with a cursor (the pick list of the 3-D view). The list owns its nodes, not its
// items.
class PtrList {
 public:
  PtrList() = default;
  ~PtrList();
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  // A new node after the cursor node (at the front without a cursor); it becomes the cursor.
  void Add(void* item);
  void Rewind() { cursor_ = head_; }
  // The cursor's item, the cursor moving on; null (cursor null) at the end.
  void* Next();
  // Takes out the node under the cursor (null and nothing removed without a cursor); the cursor moves to
  // the following node.
  void PopFront(void** item);
  // The k-th item from the head; null when k is not below the count.
  void* ItemAt(int k) const;
  int GetCount() const { return count_; }
  // Inserts an image before the first one of strictly greater pick distance (equal distances keep the
  // order of insertion); it becomes the cursor.
  void InsertSorted(mvkImage* image);

 private:
  struct Node {
    void* item;
    Node* next;
    Node* prev;
  };
  void LinkBefore(Node* at, Node* n);
  Node* head_ = nullptr;
  Node* cursor_ = nullptr;
  std::int32_t count_ = 0;
};

// What a visible object asks of the 3-D display that draws it. The defaults describe an empty,
// unfiltered display without a draw context.
class mvkDisplay {
 public:
  virtual ~mvkDisplay();
  virtual matrix GetViewMatrix() { return matrix::Identity(); }
  // Mode bit 0: reduced detail.
  virtual int GetMode() { return 0; }
  virtual mvkPassport* GetSelected() { return nullptr; }
  // Whether the display shows the object at all (the view's own choice of objects).
  virtual bool Contains(mvkPassport*) { return true; }
  virtual TypeFilter* GetTypeFilter() { return nullptr; }
  // The draw context primitives render through.
  virtual void* GetDrawContext() { return nullptr; }
  // The sorted primitive list that collects primitives for drawing. A temporary primitive (a label made
  // for the pass) comes with `owned` set to it: the display deletes it after drawing it.
  virtual void Collect(mvkGeomPrimitive* p, bool temporary, mvkGeomPrimitive* owned);
  // The finite-element visualisation (flexible bodies): pending changes, applied on request.
  virtual bool HasPendingFlexChanges() { return false; }
  virtual void ApplyFlexChanges() {}

  // The scene box, extended by primitives as they are placed.
  void ExtendSceneBox(const vector3& min, const vector3& max);
  bool HasSceneBox() const { return hasBox_; }
  // Forgets the scene box (a new build gathers it again).
  void ResetSceneBox() { hasBox_ = false; }
  const vector3& GetSceneMin() const { return sceneMin_; }
  const vector3& GetSceneMax() const { return sceneMax_; }

  // The type filter's object and label tests (everything shown without a filter).
  bool ShowsObject(mvkPassport* obj);
  bool ShowsLabelOf(mvkPassport* obj);

 private:
  bool hasBox_ = false;
  vector3 sceneMin_, sceneMax_;
};

class mvkImage : public mvkPassport {
 public:
  static constexpr double kNoHit = std::numeric_limits<double>::max();

  // The passport gets one position more than the class asks for: the last one holds the visibility flag.
  mvkImage(int typeCode, int subKind, int parameterCount, int nameIndex, mvkPassport* owner, bool flag);
  // The catalogue's position count (which counts the flag position), no owner.
  mvkImage(int typeCode, int subKind);
  // The primitives go with the list; the geometry object is released.
  ~mvkImage() override;

  bool IsKindOf(int family) override;
  int GetDependLevel(bool resolve) override;
  mvkImage* GetImage() override;

  // Hidden: no current project; a flag of value 23; without a flag an internal or anonymous object; an
  // object whose definition is incomplete. Cached (see the .cpp for when the cache answers).
  virtual bool IsHidden();
  // Shows or hides through the visibility flag, made (anonymous, before the object) on first need; only
  // the cached answer while the project is busy or for objects outside the work assembly.
  virtual void SetVisible(bool show);
  // Marks the primitives stale: the next display pass rebuilds them (children too; not for objects that
  // stand for another object).
  virtual void RebuildPrimitives();
  // The object's colour (COLORREF): its colour parameter, else the colour of the composite object that
  // draws it, else the colour of the object a reference object refers to, else the program's colour of
  // its type code. On an assembly: the programming error "assembly::GetColor(image)".
  virtual std::uint32_t GetColor();
  // Brings the primitives up to date with the object's current state (nothing in the base).
  virtual void UpdatePrimitives() {}
  // Where the object is shown (its label's anchor), in world axes; the origin in the base.
  virtual vector3 GetPosition() { return vector3(); }
  // Whether the 3-D views may drag the object, and the drag itself (the move tool's list of values); the
  // base is not movable, and dragging an immovable object is the programming error
  // "Image(Travel)::перемещение не перемещаемого объекта".
  virtual bool IsMovable() { return false; }
  virtual bool Travel(saList<mvkPassport>& values);
  // Segments of a full circle: the program's count, at most the segment limit (128).
  virtual std::int16_t GetSegmentCount();
  virtual void Draw(mvkDisplay& display);
  // Draws the object as the display's selected object.
  virtual void DrawInView(mvkDisplay& display);
  virtual vector3& GetScreenPoint(vector3& out);
  // The nearest point of the object to the view point (x, y).
  virtual vector3& FindNearest(vector3& out, double x, double y);
  virtual bool MakeGeometry() { return false; }
  virtual void FreeGeometry();

  // ===== Display passes =====
  void BuildDisplay(mvkDisplay& display);
  void BuildDisplayFull(mvkDisplay& display);
  void BuildSelected(mvkDisplay& display);
  void BuildSelectedFull(mvkDisplay& display);
  void CollectPrimitives(mvkDisplay& display);
  void ScaleArrows(double size);
  void ForEachChildImage(mvkDisplay& display, void (mvkImage::*action)(mvkDisplay&));
  // Places every primitive with the view matrix (times m when given) and extends the scene box.
  void PlacePrimitives(mvkDisplay& display, const matrix* m);
  void ExtendSceneBox(mvkDisplay& display);

  // ===== Picking =====
  // Lists the object in hits, by distance, when it lies within the pick tolerance.
  void Pick(mvkDisplay& display, PtrList* hits, double x, double y);
  double NearestDistance(double x, double y);
  // The sub-images that take part in picking (hosted images, groups' images, object lists' images).
  void GetPickImages(saList<mvkImage>& out);

  // Whether the object's placement can change while a run goes on.
  bool DependsOnMotion();
  // (π / GetSegmentCount())² / 2: the relative chord error of the segment count.
  double GetChordFactor();
  static int GetSegmentExponent();
  // Clamps n to 4..9; the segment count becomes 2ⁿ.
  static void SetSegmentExponent(int n);
  static double GetPickTolerance();
  static void SetPickTolerance(double tolerance);
  // The colour selected objects are drawn in (the object-colour table's word 13).
  static std::uint32_t GetSelectionColor();

  PrimitiveList& GetPrimitives() {
    EnsurePicture();
    return primitives;
  }
  BaseGeometry::Geometry* GetGeometry() const { return geometry; }
  // Takes ownership; a previous geometry object is released.
  void SetGeometry(BaseGeometry::Geometry* g);

  double pickDistance = kNoHit;
  vector3 pickPoint;
  std::uint8_t inPick = 0;
  // 1 once the primitives are made for the object's current state (a display pass reads it), 0 when they
  // are to be made again. A pass that makes them sets it through MarkPrimitivesBuilt.
  std::uint8_t primitivesBuilt = 0;
  // primitivesBuilt = 1, counted: a project's reset of its images that follows no build since the last
  // reset finds every image marked already (project::ResetImages).
  void MarkPrimitivesBuilt();
  // The builds marked so far, over every image of the process.
  static std::uint64_t PrimitiveBuilds();
  std::uint8_t drawsWorkers = 0;
  // The object's own primitives are still to be made (MakePicture): a large project holds many points
  // and nodes that are never drawn, so they get their primitives when something first reads them.
  std::uint8_t picturePending = 0;
  std::int32_t hiddenCache = -1;  // -1 not yet computed, 0 visible, 1 hidden

 protected:
  // The referent when it exists (bit 0x200 set and the object found).
  mvkPassport* ExistingReferent();
  // Applies an action to the display's selected object in the selection colour.
  void ForSelected(mvkDisplay& display, void (mvkImage::*action)(mvkDisplay&));
  // Flexible bodies: their nodes follow the display's finite-element settings.
  void BuildFlexDisplay(mvkDisplay& display, bool place);
  // A new label like the referent's label, with this object's name; null when the referent has none.
  mvkGeomText* MakeReferentLabel(mvkPassport* referent);
  bool ShowsOwnLabel(mvkDisplay& display);
  // Makes the primitives put off by picturePending, once, before they are read.
  void EnsurePicture() {
    if (picturePending) {
      picturePending = 0;
      MakePicture();
    }
  }
  // Adds the object's own primitives, for objects that set picturePending (nothing in the base).
  virtual void MakePicture() {}

  PrimitiveList primitives;
  BaseGeometry::Geometry* geometry = nullptr;
};

namespace velto::model {
// Whether every bit of mask is set in a 32-bit flags word.
inline bool TestBits(std::int32_t word, std::int32_t mask) { return (word & mask) == mask; }
// Sets (on) or clears the bits of mask in word.
inline void SetBits(std::int32_t& word, std::int32_t mask, bool on) { word = on ? (word | mask) : (word & ~mask); }
}  // namespace velto::model
