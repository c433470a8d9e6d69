// Sub-assemblies of a CAD document in the model, and the reading of a CAD document into an assembly.
//
// An assembly whose file is a CAD document (*.vbg, storage mode 2) owns the document and makes one
// member per top-level component: an OCAssembly for a sub-assembly, an imported solid for a part. An
// OCAssembly finds its label again by the entry of parameter 0, places itself where the document places
// the component (its own constant node, millimetres turned to metres) and makes its own members the same
// way, so the CAD tree unfolds as the objects are built. Members are named after their parts
// (ReplaceMinus; a name that is not an identifier becomes a generated one; a taken name gets "_2",
// "_3", ...). Nothing of the document is stored in the project: the members are made again from the
// document whenever the assembly is read.
#pragma once

#include "model/AssemblyLeast.h"

#include <memory>
#include <string>
#include <vector>

namespace cadbridge {
class ExDoc;
}

class OCAssembly : public assembly {
 public:
  OCAssembly();
  ~OCAssembly() override;

  // Verify, the placement node when missing, a fresh name table and the members; what the geometry
  // kernel throws over a damaged document fails the build with (3300, 3).
  bool Build() override;
  // Binds to the label: (3300, 7) without a CAD assembly above, (3300, 3) for a missing document, label,
  // prototype or shape.
  bool Verify() override;
  bool IsImported() override { return true; }
  // The world position of the assembly's origin.
  vector3 GetPosition() override;
  // The placement of its own node (not the file assembly's parameter 1).
  trans GetPlacement() override { return PlacementFromNode(definingNode); }
  // An imported sub-assembly is never read from a file of its own.
  void Unload() override {}

  // Makes a member for every direct component; false when a component's prototype has no name.
  bool BuildComponents();
  // Removes the assembly's label from the document.
  void RemoveFromDocument();

  cadbridge::ExDoc* GetCadDocument() const { return document; }

  struct Binding;

 private:
  bool BuildFromDocument();

  cadbridge::ExDoc* document = nullptr;
  std::unique_ptr<Binding> binding;
};

namespace velto::cad {

// Reads the CAD document at path into the assembly (the assembly takes the document): (3300, 6) when it
// cannot be opened or the geometry kernel throws over it, (3300, 1) when its members cannot be made, the
// warning (3300, 62) when it holds no part.
bool ReadCadDocument(assembly* a, const kvstring& path);

// Installs the classes of imported objects in the object factory, and the CAD document reader, the
// document saver and the removal of deleted imported objects from their documents in the model's links.
// Idempotent.
void InstallCadMakers();
const std::vector<std::string>& CadMakerClasses();

}  // namespace velto::cad
