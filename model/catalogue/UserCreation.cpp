#include "model/catalogue/UserCreation.h"

#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/ModelLinks.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"

#include <algorithm>

using velto::model::GetModelLinks;

// The project kinds have the texts the frame's file dialogs show for them.
std::string MakeFileNameFilter() {
  struct Entry {
    int textId;
    const char* pattern;
  };
  static const Entry kEntries[] = {{426, "*.*"},   {11, "*.vlr"},  {431, "*.vbp"}, {432, "*.vpp"},
                                   {26, "*.tbl"},  {167, "*.tb2"}, {420, "*.vbg"}, {427, "*.dll"}};
  std::string filter;
  for (const Entry& e : kEntries) {
    kvstring name;
    LoadResString(name, e.textId);
    filter += name.str();
    filter += '#';
    filter += e.pattern;
    filter += '#';
  }
  std::replace(filter.begin(), filter.end(), '#', '\0');
  return filter;
}

mvkPassport* MakeFileNameString() {
  const auto& choose = GetModelLinks().chooseFileToOpen;
  if (!choose) return nullptr;
  velto::model::ModelLinks::FileOpenRequest request;
  LoadResString(request.title, 25);
  if (kvShell) request.initialFolder = kvShell->GetDefaultFolder();
  request.defaultExtension = "vlr";
  request.filter = MakeFileNameFilter();
  const kvstring path = choose(request);
  if (path.IsEmpty()) return nullptr;
  auto* text = new mvkStringDef(-1, nullptr);
  text->SetString(path);
  return text;
}

void project::PlaceNewObject(mvkPassport* obj) {
  if (!obj) return;
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  if (!root) return;

  // The place the user is looking at: the object editor's last row, else the insertion point.
  const bool editorOpen = velto::model::ObjectEditorExists();
  mvkPassport* reference = nullptr;
  if (editorOpen) {
    if (const auto& lastRow = GetModelLinks().editorLastRowObject) reference = lastRow();
  } else {
    reference = p->GetInsertionPoint();
  }
  saList<mvkPassport> children = root->GetChildren();
  if ((editorOpen || p->GetInsertionPoint()) && children.Contains(obj)) return;

  // The object joins the project's list too, so that it is written, found and deleted with the project.
  if (!obj->IsInProject()) p->Insert(obj);
  root->SetChild(obj, false);
  if (!reference || reference == obj || !children.Contains(reference)) return;
  children.RemoveItem(obj);
  children.Find(reference);
  children.InsertAtCursor(obj);
  children.Rewind(-1);
}

mvkPassport* project::NewObject(int typeCode, int subtype) {
  if (typeCode == 102 && subtype == 5) {
    // An assembly formed from objects of the project: the dialog has done the editing.
    const auto& form = GetModelLinks().runAssemblyForm;
    mvkPassport* formed = form ? form() : nullptr;
    PlaceNewObject(formed);
    return formed;
  }

  mvkPassport* obj = nullptr;
  if (typeCode == 122 && subtype == 3) {
    obj = MakeFileNameString();
  } else {
    obj = MakeObject(typeCode, subtype);
    if (!obj && typeCode != 102 && typeCode != 122) {
      const kvstring keyword = ::GetObjectStruct()->GetKeyword(typeCode);
      GetInfoDesk()->AddMessage(5400, 51, InfoDesk::kText, &keyword);
      GetInfoDesk()->Flush();
    }
  }
  if (!obj) return nullptr;

  PlaceNewObject(obj);
  if (::GetObjectStruct()->EditOnCreate(typeCode, subtype) && !obj->Edit()) {
    // The user cancelled the first edit: the object goes again.
    if (project* p = GetCurrentProject())
      p->Remove(obj);
    else
      delete obj;
    return nullptr;
  }
  return obj;
}
