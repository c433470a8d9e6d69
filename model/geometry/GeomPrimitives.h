// Drawing primitives of the geometric elements, as data.
//
// A visible object keeps a list of primitives (PrimitiveList) that its UpdatePrimitives fills with what
// it shows: a text label, markers at points, arrows along axes. The primitives hold what the 3-D view
// needs to draw them (model coordinates, colour as COLORREF 0x00BBGGRR, style) and their view-dependent
// copies (view point, view axis, depth, box) that Transform computes. Drawing itself goes through
// the draw-context hooks of the 3-D view; without a view, Render does nothing.
//
// Slot order of mvkGeomPrimitive: destructor, SetTemporary, SetStyle, SetColor, GetKind, GetBoxMax,
// GetBoxMin, Transform, Render, PickDistance, SetSimplified, SetLevel.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class mvkGeomPrimitive;

// What a 3-D view hands its primitives as their draw context (mvkDisplay::GetDrawContext): the view
// draws each primitive it is given on its canvas.
class PrimitiveDrawContext {
 public:
  virtual ~PrimitiveDrawContext() = default;
  virtual void DrawPrimitive(mvkGeomPrimitive& p) = 0;
};

// The base of the 3-D drawing primitives.
class mvkGeomPrimitive {
 public:
  // Two zero bytes (temporary, simplified), the largest double as depth and an empty box.
  mvkGeomPrimitive(std::uint32_t colour, int style, int flag);
  virtual ~mvkGeomPrimitive() = default;
  mvkGeomPrimitive(const mvkGeomPrimitive&) = delete;
  mvkGeomPrimitive& operator=(const mvkGeomPrimitive&) = delete;

  virtual void SetTemporary(bool on) { temporary = on ? 1 : 0; }
  // Stores the style; the answer is what the kind says (true in the base).
  virtual bool SetStyle(int s);
  virtual void SetColor(std::uint32_t c) { colour = c; }
  // 0 marker, 1 arrow, 2 text; other kinds give their own codes.
  virtual int GetKind() const = 0;
  virtual vector3 GetBoxMax() const { return boxMax; }
  virtual vector3 GetBoxMin() const { return boxMin; }
  // Computes the view copies from the view matrix (view = M · model).
  virtual void Transform(const matrix& view) {}
  // Draws the primitive through the 3-D view's draw context (a PrimitiveDrawContext); nothing without one.
  virtual void Render(void* drawContext) {
    if (drawContext) static_cast<PrimitiveDrawContext*>(drawContext)->DrawPrimitive(*this);
  }
  // The distance of the screen point (x, y) from the primitive; out gets the nearest view point.
  virtual double PickDistance(double x, double y, vector3& out) const;
  virtual void SetSimplified(bool on) { simplified = on ? 1 : 0; }
  virtual void SetLevel(int) {}

  std::uint32_t GetColor() const { return colour; }
  int GetStyle() const { return style; }
  double GetDepth() const { return depth; }

 protected:
  // Empties the box (its corners at the far ends of the doubles) before view points are taken into it.
  void ClearBox();
  // Widens the box to hold the view point v.
  void Enclose(const vector3& v);
  // The view copies of model points: out gets view · p for every point, the box spans them and the depth
  // key is the box's near side (the largest double when there are none).
  void TransformPoints(const matrix& view, const std::vector<vector3>& points, std::vector<vector3>& out);

  std::uint8_t flag;
  std::uint8_t temporary = 0;
  std::uint8_t simplified = 0;
  std::uint32_t colour;
  int style;
  double depth;
  vector3 boxMax;
  vector3 boxMin;
};

class mvkGeomArrow;

// A text label drawn at an anchor with a display offset in pixels, in its colour word; its style word is 0.
class mvkGeomText : public mvkGeomPrimitive {
 public:
  mvkGeomText(int offsetX, int offsetY, std::uint32_t colour, int flag);
  int GetKind() const override { return 2; }
  void SetPosition(const vector3& anchor) { position = anchor; }
  void SetText(const kvstring& t) { text = t; }
  // The anchor: the head of the arrow the label names when it follows one (an arrow of the same
  // object's primitives, aimed), else the position set.
  vector3 GetPosition() const;
  // The label of an arrow stands at the arrow's head, wherever the view's arrow size puts it (vectors
  // that start at one point are told apart by their labels).
  void FollowArrow(mvkGeomArrow* a) { arrow = a; }
  mvkGeomArrow* GetArrow() const { return arrow; }
  const kvstring& GetText() const { return text; }
  int GetOffsetX() const { return offsetX; }
  int GetOffsetY() const { return offsetY; }

 private:
  int offsetX;
  int offsetY;
  vector3 position;
  kvstring text;
  mvkGeomArrow* arrow = nullptr;
};

// A marker drawn at a model point (points and mass objects); the base of the arrow.
class mvkGeomMarker : public mvkGeomPrimitive {
 public:
  // Any style above 5 is stored as 4.
  mvkGeomMarker(std::uint32_t colour, int style);
  bool SetStyle(int s) override;
  int GetKind() const override { return 0; }
  vector3 GetBoxMax() const override { return viewPoint; }
  vector3 GetBoxMin() const override { return viewPoint; }
  // view point = M · model point; both box corners = view point; depth = its z.
  void Transform(const matrix& view) override;
  // max(|view x − x|, |view y − y|); out = the view point.
  double PickDistance(double x, double y, vector3& out) const override;
  void SetPoint(const vector3& p) { modelPoint = p; }
  const vector3& GetPoint() const { return modelPoint; }
  const vector3& GetViewPoint() const { return viewPoint; }

 protected:
  vector3 modelPoint;
  vector3 viewPoint;
};

// An arrow from a start point (the marker's model point) along an axis (nodes and vectors).
class mvkGeomArrow : public mvkGeomMarker {
 public:
  mvkGeomArrow(std::uint32_t colour, int style);
  // Stores the style (above 5 as 4); the standard-style flag = style < 6, which is the answer.
  bool SetStyle(int s) override;
  int GetKind() const override { return 1; }
  vector3 GetBoxMax() const override { return boxMax; }
  vector3 GetBoxMin() const override { return boxMin; }
  // View start and view axis from the view matrix; the box spans both ends.
  void Transform(const matrix& view) override;
  // The distance of (x, y) from the drawn segment in the view plane; out = the nearest view point.
  double PickDistance(double x, double y, vector3& out) const override;

  // Aims the arrow. Once aimed, a new axis keeps the old axis length unless the style is above 3 or
  // the old length is below the program-wide threshold (kRescaleThreshold).
  void SetAxis(const vector3& start, const vector3& newAxis);
  // Gives an aimed arrow of kinds 0..3 the length s (axis and view axis keep their directions): a view's
  // arrow size. Thick arrows (kinds above 3) keep their true length; nothing for s below 1e-16.
  void ScaleTo(double s);
  bool IsScaled() const { return scaled != 0; }
  const vector3& GetAxis() const { return axis; }
  const vector3& GetViewAxis() const { return viewAxis; }
  bool IsAimed() const { return aimed != 0; }
  bool IsStandardStyle() const { return standardStyle != 0; }

  static constexpr double kRescaleThreshold = 1e-9;

 private:
  vector3 axis;
  vector3 viewAxis;
  std::uint8_t fitted = 0;
  std::uint8_t aimed = 0;
  std::uint8_t standardStyle;
  std::uint8_t scaled = 0;
};

// The primitives of one visible object, in drawing order; the list owns them.
class PrimitiveList {
 public:
  void Add(std::unique_ptr<mvkGeomPrimitive> p) { items.push_back(std::move(p)); }
  int GetCount() const { return static_cast<int>(items.size()); }
  mvkGeomPrimitive* At(int i) const { return items[static_cast<std::size_t>(i)].get(); }
  // Takes the first primitive out of the list and hands it over; null when empty.
  std::unique_ptr<mvkGeomPrimitive> PopFront();
  void Clear() { items.clear(); }

 private:
  std::vector<std::unique_ptr<mvkGeomPrimitive>> items;
};

// The program-wide table of default object colours (COLORREF words, red in the low byte), words in
// order: 0 points (111), 1 nodes (109), 2 vectors (110), 3 planes (108), 4 (106), 5 bodies (112), 6 force
// elements (114), 7 (no code), 8 joints (113), 9 (1), 10 lines (107), 11 (105), 12 (125), 13 the highlight
// colour; then 19 object slots, null at first.
struct ObjectColors {
  static constexpr int kColorWords = 14;
  static constexpr int kWords = 33;
  std::uint32_t words[kWords] = {};
  ObjectColors();
  // The colour of a type code; a code without a word (or outside 1..125) gives the palette's grey
  // (entry 5 of the fixed palette).
  std::uint32_t GetColor(int code) const;
  // Writes the word of a type code; codes without a word are ignored.
  void SetColor(int code, std::uint32_t color);
  // The slot word of a type code (4, 105, 106, 108..114, 135, 201..203, 205); null for other codes.
  std::uint32_t* GetSlot(int code);
  // The colour in which the 3-D view draws the geometric elements it shows, and in which picked
  // objects are drawn: word 13.
  std::uint32_t GeometryViewColor() const { return words[13]; }
  std::uint32_t Highlight() const { return words[13]; }
  void SetHighlight(std::uint32_t c) { words[13] = c; }
};

// The program-wide counter from which bodies without a colour of their own take theirs; the
// construction of a project sets it to 1.
void SetBodyColorCounter(int value);
int GetBodyColorCounter();

// The fixed palette of 100 colours (index = row * 10 + column), read through a record with the printing
// flag: while it is set white comes out as black (drawing on white paper).
struct CustomColor {
  static constexpr int kCount = 100;
  bool printing = false;
  // An index outside 0..99 is the program error "CustomColor::некорректное значение индекса цвета".
  std::uint32_t GetColor(int index) const;
  // With the printing flag white becomes black; any other colour is unchanged.
  std::uint32_t Filter(std::uint32_t color) const;
  static int GetColorCount() { return kCount; }
};
// (red, green, blue) of a colour, each 0..255.
vector3 ColorToVector(std::uint32_t color);
ObjectColors& GetObjectColors();

// The project's default drawing colour for a type code (COLORREF).
std::uint32_t GetTypeColor(int typeCode);
