// ExDoc: a saved assembly document (*.vbg) opened by its path, with its tools and top labels.
// Two wrappers of one path share the one open document; it is closed when the last of them goes.
#pragma once

#include <TDF_Label.hxx>
#include <TDocStd_Document.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "cadbridge/cadbridge.h"
#include "kvcore/kvstring.h"

class TopoDS_Shape;

namespace cadbridge {

class CADBRIDGE_API ExDoc {
 public:
  ExDoc();
  explicit ExDoc(kvstring path);
  explicit ExDoc(Handle(TDocStd_Document) doc);
  ~ExDoc();
  ExDoc(const ExDoc&) = delete;
  ExDoc& operator=(const ExDoc&) = delete;

  void Init(kvstring newPath);
  // Opens the document of the path (or takes the one already open) and fills tools and labels.
  // False for an empty path, a missing, foreign or damaged file; tools and labels then stay as they were.
  bool Perform();

  Handle(TDocStd_Document) GetDocument() const { return document; }
  Handle(XCAFDoc_ShapeTool) GetRootNode() const { return shapeTool; }
  Handle(XCAFDoc_ColorTool) GetColorNode() const { return colorTool; }
  TDF_Label GetRootLabel() const { return rootLabel; }
  TDF_Label GetShapesLabel() const { return shapesLabel; }
  TDF_Label GetColorsLabel() const { return colorsLabel; }
  TDF_Label GetLayersLabel() const { return layersLabel; }
  TDF_Label GetDGTsLabel() const { return dgtsLabel; }
  TDF_Label GetMaterialsLabel() const { return materialsLabel; }

  // The shape of a label; a component comes with its placement.
  bool GetShape(const TDF_Label& label, TopoDS_Shape& out) const;
  bool GetReferredShape(TDF_Label label, TDF_Label& out) const;
  bool IsComponent(TDF_Label label) const;
  // The location stored on the label, or on its prototype for a component.
  TopLoc_Location GetLocation(const TDF_Label& label) const;
  // The label's name in the program's text encoding: 1 with the name in `out`, 0 (out untouched) without.
  int GetKvstringFromLabel(TDF_Label label, kvstring& out) const;
  // The name usable as an object name: "-", ".", " ", "/", "(" and ")" become "_".
  static kvstring ReplaceMinus(const kvstring& name);
  // Saves the held document in place; false on any store failure.
  bool Save();

 private:
  void Release();

  kvstring path;
  Handle(TDocStd_Document) document;
  TDF_Label rootLabel;
  Handle(XCAFDoc_ShapeTool) shapeTool;
  Handle(XCAFDoc_ColorTool) colorTool;
  TDF_Label shapesLabel;
  TDF_Label colorsLabel;
  TDF_Label layersLabel;
  TDF_Label dgtsLabel;
  TDF_Label materialsLabel;
  bool opened = false;  // this wrapper counts as a holder of the path's open document
};

}  // namespace cadbridge
