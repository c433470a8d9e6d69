#include "elements/cad/CadImport.h"

#include "cadbridge/Translator.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Manager.h"
#include "model/ModelLinks.h"
#include "model/NameTable.h"
#include "model/ProjectLeast.h"
#include "model/Values.h"
#include "model/geometry/Node.h"
#include "model/geometry/Point.h"
#include "platform/WinUser.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

namespace velto::cad {

namespace {

constexpr int kDeskGroup = 3300;
constexpr UINT kImportedMessage = velto::broadcast::kObjectChanged;

// obj becomes a child and a worker of the root, anonymous and listed in the project.
void AdoptAnonymous(project* prj, assembly* root, mvkPassport* obj) {
  root->SetChild(obj, false);
  root->RegisterWorker(obj);
  mvkPassport::MarkAnonymous(obj, false);
  prj->Add(obj);
}

bool Failed(assembly** made, assembly* a) {
  GetInfoDesk()->Add(kDeskGroup, 10);
  if (made) *made = a;
  return true;
}

}  // namespace

bool DoImport(int fileType, const kvstring& fileName, assembly** made) {
  if (made) *made = nullptr;
  cadbridge::Translator translator;
  bool read = false;
  if (fileType == 1) {
    read = translator.ReadStepFile(fileName);
  } else if (fileType == 2) {
    read = translator.ReadIgesFile(fileName);
  } else {
    ReportError("manager::DoImport: Incorrect type of file"_kv);
    return false;
  }
  if (!read) {
    // Nothing was imported: say why (the project stays as it was).
    switch (translator.LastFailure()) {
      case cadbridge::Translator::Failure::Damaged:
        GetInfoDesk()->Add(kDeskGroup, 170, fileName);
        break;
      case cadbridge::Translator::Failure::NoShapes:
        GetInfoDesk()->Add(kDeskGroup, 172, fileName);
        break;
      default:
        GetInfoDesk()->Add(kDeskGroup, 171, fileName);
        break;
    }
    return true;
  }
  const kvstring path = translator.GetXDEPath();
  if (!translator.Save()) {
    GetInfoDesk()->Add(kDeskGroup, 2, path);
    return false;
  }
  translator.CloseDocument();
  GetInfoDesk()->Add(kDeskGroup, 8, path);
  GetInfoDesk()->Flush();

  project* prj = GetCurrentProject();
  assembly* root = prj ? prj->GetRoot() : nullptr;
  if (!root) return true;
  kvstring question, caption;
  InfoDesk::Compose(question, kDeskGroup, 9, path);
  LoadResString(caption, 44);
  if (MessageBox(nullptr, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return true;

  auto* document = new mvkStringDef(-1, nullptr);
  AdoptAnonymous(prj, root, document);
  document->SetString(path);
  if (!document->Build()) return Failed(made, nullptr);

  auto* origin = new mvkPointDef();
  auto* node = new mvkNodePoint();
  mvkValue* xyz[3];
  for (mvkValue*& v : xyz) {
    v = new mvkValue();
    v->SetNumber(0.0);
    root->SetChild(v, false);
    root->RegisterWorker(v);
  }
  for (int i = 0; i < 3; ++i) {
    mvkPassport::MarkAnonymous(xyz[i], false);
    prj->Add(xyz[i]);
    origin->SetParameter(static_cast<std::int16_t>(i), xyz[i], true);
  }
  AdoptAnonymous(prj, root, origin);
  if (!origin->Build()) return Failed(made, nullptr);
  node->SetParameter(0, origin, true);
  AdoptAnonymous(prj, root, node);
  if (!node->Build()) return Failed(made, nullptr);

  auto* a = new assembly(2, 3);
  root->SetChild(a, false);
  root->RegisterWorker(a);
  a->SetParameter(0, document, true);
  a->SetParameter(1, node, true);
  prj->Add(a);
  // The assembly is named after its kind, with "_2", "_3", ... while the name is taken.
  mvkTableName* table = root->GetTableObject();
  kvstring name;
  prj->GenerateName(name, table, 102);
  if (table) {
    const kvstring base = name;
    for (int counter = 2; table->Add(name, a, false) != 0; ++counter) name = base + "_" + kvstring(counter);
  }
  if (!a->Build()) return Failed(made, a);
  velto::model::SendAll(kImportedMessage, 0, reinterpret_cast<LPARAM>(a));
  if (manager* m = prj->GetManager()) m->SetModified(true);
  if (made) *made = a;
  return true;
}

}  // namespace velto::cad
