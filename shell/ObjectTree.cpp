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
      // The assembly filter chooses every member until the object browsers give assemblies their own
      // filters; the members of an assembly are its children.
      list.AddList(object->GetChildren());
      (void)kindCode;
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
