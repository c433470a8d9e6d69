// The objects the Qt object tree shows below an object.
#pragma once

#include "model/saList.h"

class mvkPassport;

// Adds to `list` (shared with the caller) the objects related to `object` (null: the current project's
// root assembly). Mode 0: for an assembly and a kind code up to 140 the objects of the assembly chosen by
// its assembly filter, otherwise the object's children; mode 1: its users; mode 3: the objects linked to
// it; any other mode adds nothing.
void CollectRelatedObjects(saList<mvkPassport>& list, int kindCode, int mode, mvkPassport* object);
