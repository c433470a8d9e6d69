#include "model/ImageLeast.h"

mvkImage::mvkImage(int typeCode, int subKind, int parameterCount, int nameIndex, mvkPassport* owner, bool flag)
    : mvkPassport(typeCode, subKind, parameterCount + 1, nameIndex, owner, flag) {}

bool mvkImage::IsKindOf(int family) { return family == 1 || mvkPassport::IsKindOf(family); }

int mvkImage::GetDependLevel(bool) { return 2; }

mvkImage* mvkImage::GetImage() { return this; }

bool mvkImage::IsHidden() { return hiddenCache == 1; }

void mvkImage::SetVisible(bool show) { hiddenCache = show ? 0 : 1; }

void mvkImage::RebuildPrimitives() { primitivesBuilt = 0; }
