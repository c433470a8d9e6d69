// Imported CAD solids: one part of a CAD assembly document standing in the model as a solid.
//
// The solid finds the document of the CAD assembly above it (an assembly of storage mode 2), binds to
// its label by the label entry of parameter 0 ("0:1:1:2"), takes shape, placement, colour and
// visibility from the document, and keeps colour and visibility of model and document in step both
// ways. Its placement node (a constant node made by Build) carries the label's location, millimetres
// turned to metres. As a solid of the model it carries no mass (its record is zero); the mass
// properties of its shape at a density are answered by ShapeMassProperties.
//
// It is drawn as a triangle mesh of its shape, made face by face with a deflection that follows the
// program's drawing quality (16 → 10 mm, 32 → 1 mm, 64 → 0.1 mm, finer → 0.01 mm) and kept until the
// quality moves to another level. A face's nodes are stored in the part's own frame (the face's
// location within the part applied), so that a part made of located solids is drawn whole.
//
// The kernel's types stay out of this header: label and shape live in the solid's binding.
#pragma once

#include "elements/bodies/SolidPrimitives.h"
#include "elements/bodies/Solids.h"
#include "model/geometry/GeomPrimitives.h"
#include "shapegeo/shapegeo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cadbridge {
class ExDoc;
}
class TDF_Label;

class mvkImportedSolid : public mvkSolid {
 public:
  mvkImportedSolid();
  ~mvkImportedSolid() override;

  // Verify, the placement node when missing, the placement, and the common solid checks; what the
  // geometry kernel throws over a damaged document fails the build with (3300, 3).
  bool Build() override;
  // Clears the in-body flag and places the node again.
  void Reset() override;
  // Binds to the document: (3300, 5) without a CAD assembly above, (3300, 3) for a missing document,
  // label, prototype or shape, (3300, 4) for a shape that is neither a compound nor a solid. Then the
  // colour (from the document unless the user chose one, which goes into the document) and the
  // visibility.
  bool Verify() override;
  bool IsImported() override { return true; }
  void UpdatePrimitives() override;
  // Visibility in the document (with the label's comment "VISIBLE" or "HIDE") and in the model.
  void SetVisible(bool show) override;
  std::uint32_t GetColor() override;
  void RebuildPrimitives() override;
  // Imported solids carry no mass: the record is zero.
  bool MakeMIC() override;
  bool UpdateFrameNode() override { return PlaceNode(); }
  // The shape (without its placement) as the library's solid, for the operations on solids.
  bool MakeGeometry() override;

  // The label's location (millimetres) as the placement node's transform (metres). False before binding.
  bool PlaceNode();
  // Removes the solid's component from the document, and its prototype once nothing refers to it.
  void RemoveFromDocument();
  // Sets the surface colour of the label in the document to (r, g, b) / 255.
  static void WriteColorToDocument(cadbridge::ExDoc* doc, const TDF_Label& label, std::int16_t red,
                                   std::int16_t green, std::int16_t blue);
  // Meshes the shape at the deflection of detailLevel and refills the per-face nodes and triangles.
  bool MakeTriangulation();

  // The mass properties of the shape filled with material of the density (kg/m³), in the solid's frame:
  // mass (kg), centre (m) and the tensor about the centre (kg·m², products of inertia negative). False
  // before binding or for a shape without volume.
  bool ShapeMassProperties(double density, MIC& out) const;
  // The shape's volume in m³ (0 before binding, or when the geometry kernel cannot measure it).
  double ShapeVolume() const;

  cadbridge::ExDoc* GetCadDocument() const { return cadDocument; }
  const FaceNodes& GetFaceNodes() const { return faceNodes; }
  const FaceTriangles& GetFaceTriangles() const { return faceTriangles; }
  bool IsTriangulated() const { return triangulated; }
  std::int16_t GetDetailLevel() const { return detailLevel; }
  // The base deflection (mm) of a level code: 10^(2 − level).
  static double BaseDeflection(int level);

  struct Binding;

 private:
  void Desk(int number);
  bool BuildFromDocument();
  bool TakeColor();
  void TakeVisibility();

  cadbridge::ExDoc* cadDocument = nullptr;
  std::unique_ptr<Binding> binding;  // label, referred label and shape
  FaceNodes faceNodes;
  FaceTriangles faceTriangles;
  bool triangulated = false;
  std::int16_t detailLevel = 0;
};

// The enclosing CAD assembly's document for an imported object: the owner chain is walked through
// assemblies (type code 102) up to the first of storage mode 2. Null when there is none (an owner that is
// not an assembly ends the walk); `found` tells whether such an assembly was met.
cadbridge::ExDoc* FindCadDocument(mvkPassport* object, bool& found);
