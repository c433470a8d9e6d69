#include "model/catalogue/KeyObjects.h"

#include "model/Passport.h"
#include "model/catalogue/ObjectStruct.h"

int DefaultKeyFlagWord(mvkPassport* object, int keyCode, bool* systemMark) {
  if (systemMark) *systemMark = true;
  if (keyCode == 26) return object->IsIndirect() ? 23 : 22;
  return GetObjectStruct()->GetKeyFlagDefault(object->GetType(false), object->GetSubtype(), keyCode);
}
