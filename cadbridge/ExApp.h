// The application of the CAD documents: one per process, it knows the program's own binary assembly
// document format "VELTO-BINXCAF" (files *.vbg). The format is bound to the kernel's binary XCAF drivers
// in code, so no resource files or environment settings are needed to store or reopen a document.
#pragma once

#include <TColStd_SequenceOfExtendedString.hxx>
#include <XCAFApp_Application.hxx>

#include "cadbridge/cadbridge.h"

namespace cadbridge {

class ExApp;
using Handle_ExApp = opencascade::handle<ExApp>;

class CADBRIDGE_API ExApp : public XCAFApp_Application {
 public:
  // The process-wide application, made on the first call.
  static Handle_ExApp GetApplication();

  ExApp();
  ~ExApp() override;

  // Appends the name of the program's document format to `formats`.
  void Formats(TColStd_SequenceOfExtendedString& formats);
  Standard_CString ResourcesName() override;

  DEFINE_STANDARD_RTTIEXT(ExApp, XCAFApp_Application)
};

// Name and extension of the program's document format.
CADBRIDGE_API extern const char* const kDocumentFormat;
CADBRIDGE_API extern const char* const kDocumentExtension;

}  // namespace cadbridge
