#include "shell/ObjectTree.h"

#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"

void CollectRelatedObjects(saList<mvkPassport>& list, int kindCode, int mode, mvkPassport* object) {
  if (!object) {
    project* p = GetCurrentProject();
    object = p ? p->GetRoot() : nullptr;
  }
  if (!object) return;
  switch (mode) {
    case 0:
      // An assembly offers what its filter admits, its sub-assemblies as branches of their own.
      if (auto* a = dynamic_cast<assembly*>(object); a && kindCode <= 140) {
        saList<mvkPassport> admitted;
        CollectAssemblyObjects(a, 0, admitted, true);
        list.AddList(admitted);
      } else {
        list.AddList(object->GetChildren());
      }
      break;
    case 1:
      list.AddList(object->GetUsers());
      break;
    case 3:
      list.AddList(object->GetLinked());
      break;
    default:
      break;
  }
}
