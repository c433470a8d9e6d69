// Precompiled OpenCASCADE headers of the CAD translator library.
#pragma once
#include <Standard.hxx>
#include <Standard_Handle.hxx>
#include <TopoDS_Shape.hxx>
#include <TDocStd_Document.hxx>
#include <TDF_Label.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
