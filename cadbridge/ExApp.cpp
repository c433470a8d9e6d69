#include "cadbridge/ExApp.h"

#include <BinXCAFDrivers_DocumentRetrievalDriver.hxx>
#include <BinXCAFDrivers_DocumentStorageDriver.hxx>

IMPLEMENT_STANDARD_RTTIEXT(cadbridge::ExApp, XCAFApp_Application)

namespace cadbridge {

const char* const kDocumentFormat = "VELTO-BINXCAF";
const char* const kDocumentExtension = "vbg";

Handle_ExApp ExApp::GetApplication() {
  static const Handle_ExApp application = [] {
    Handle_ExApp app = new ExApp();
    app->DefineFormat(kDocumentFormat, "Velto binary assembly document", kDocumentExtension,
                      new BinXCAFDrivers_DocumentRetrievalDriver, new BinXCAFDrivers_DocumentStorageDriver);
    return app;
  }();
  return application;
}

ExApp::ExApp() = default;
ExApp::~ExApp() = default;

void ExApp::Formats(TColStd_SequenceOfExtendedString& formats) { formats.Append(kDocumentFormat); }

Standard_CString ExApp::ResourcesName() { return "Resources"; }

}  // namespace cadbridge
