#include "model/ImageLeast.h"

#include "model/FactoryProducts.h"
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/ObjectStruct.h"

mvkImage::mvkImage(int typeCode, int subKind, int parameterCount, int nameIndex, mvkPassport* owner, bool flag)
    : mvkPassport(typeCode, subKind, parameterCount + 1, nameIndex, owner, flag) {}

bool mvkImage::IsKindOf(int family) { return family == 1 || mvkPassport::IsKindOf(family); }

int mvkImage::GetDependLevel(bool) { return 2; }

mvkImage* mvkImage::GetImage() { return this; }

bool mvkImage::IsHidden() { return hiddenCache == 1; }

void mvkImage::SetVisible(bool show) { hiddenCache = show ? 0 : 1; }

void mvkImage::RebuildPrimitives() { primitivesBuilt = 0; }

std::uint32_t mvkImage::GetColor() {
  const int position = GetObjectStruct()->FindKeyParamPos(GetType(false), GetSubtype(), catalogue::key::color);
  if (position >= 0)
    if (auto* colour = dynamic_cast<mvkColor*>(GetParam(position))) return colour->GetColorValue();
  if (mvkImage* host = GetContainer() ? GetContainer()->GetImage() : nullptr)
    if (host != this) return host->GetColor();
  return GetTypeColor(GetType(false));
}
