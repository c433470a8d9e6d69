#include "elements/soil/SoilObject.h"

#include "desk/InfoDesk.h"
#include "elements/soil/Soil.h"
#include "elements/soil/SoilParams.h"
#include "elements/soil/SoilSurface.h"
#include "model/KernelLink.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeomPrimitives.h"
#include "model/geometry/Plane.h"

mvkSoil::mvkSoil() : BaseRoad(325) {}

mvkSoil::~mvkSoil() { delete soil_; }

bool mvkSoil::Verify() {
  body_ = GetBody(0);
  kvstring name;
  GetFullName(name, '.');
  mvkPassport* s = GetParam(1);
  mvkPassport* st = s ? s->GetTemplate() : nullptr;
  if (!st) return false;
  auto* surf = dynamic_cast<mvkSoilSurfT*>(st);
  if (!surf) {
    GetInfoDesk()->Add(3500, 18, name);
    return false;
  }
  mvkPassport* c = GetParam(2);
  mvkPassport* ct = c ? c->GetTemplate() : nullptr;
  if (!ct) return false;
  auto* coeff = dynamic_cast<BaseSoilParamsT*>(ct);
  if (!coeff) {
    GetInfoDesk()->Add(3500, 19, name);
    return false;
  }
  surfaceTemplate_ = surf;
  soilParams_ = coeff;
  const int dimensionKind = surf->IsTwoDimensional() ? 1 : 0;
  const bool notPlain = !surf->IsPlain();
  const double L = surf->GetParameterValue(0), W = surf->GetParameterValue(1), h = surf->GetParameterValue(2);
  if (soil_ && soil_->Matches(dimensionKind, notPlain ? 1 : 0, L, h, W, h)) return true;
  pictureOutdated = true;
  delete soil_;
  soil_ = new Soil(dimensionKind, notPlain);
  soil_->Setup(L, h, W, h);
  return true;
}

bool mvkSoil::Fixation() {
  if (!soil_ || !soilParams_) return false;
  soilParams_->MakeSoilLaws(*soil_);
  changedThisStep_ = false;
  RefreshPlacement();
  soil_->placement = &placement;
  soil_->ClearColumnsOnce();
  soil_->CommitTouched();
  committed_ = false;
  return true;
}

void mvkSoil::Reset() {
  pictureOutdated = true;
  if (!soil_) return;
  soil_->MarkColumnsForClearing();
  soil_->ClearTrack();
  soil_->FreeLaws();
  soil_->CommitTouched();
  committed_ = false;
}

void mvkSoil::AcceptStep() {
  if (!changedThisStep_) return;
  changedThisStep_ = false;
  if (soil_) soil_->ApplySoilLaw();
}

void mvkSoil::CommitTouched() {
  if (soil_) soil_->CommitTouched();
}

void mvkSoil::CommitForTime(double t) {
  if (committed_ && t == commitTime_) return;
  committed_ = true;
  commitTime_ = t;
  CommitTouched();
}

int mvkSoil::GetMeshRows() { return soil_ ? soil_->GetNodeCountX() : 2; }
int mvkSoil::GetMeshColumns() { return soil_ ? soil_->GetNodeCountY() : 2; }

double mvkSoil::GetWidth() const { return surfaceTemplate_ ? surfaceTemplate_->GetParameterValue(1) : 0.0; }
bool mvkSoil::HasBaseSurface() const { return surfaceTemplate_ && surfaceTemplate_->HasBaseSurface(); }
bool mvkSoil::IsResearchState() const { return velto::kernel_link::IsResearch(); }

mvkGeomRectMesh* mvkSoil::Mesh() const {
  return primitives.GetCount() > 1 ? dynamic_cast<mvkGeomRectMesh*>(primitives.At(1)) : nullptr;
}

void mvkSoil::UpdatePrimitives() {
  const int style = GetStyleCode();
  mvkGeomRectMesh* mesh = Mesh();
  const bool kindChanged = style * styleCode <= 0 && style != styleCode;
  if (primitives.GetCount() == 0 || pictureOutdated || kindChanged || !mesh || mesh->GetRows() != std::max(2, GetMeshRows()) ||
      mesh->GetPointsPerRow() != std::max(2, GetMeshColumns()))
    RebuildPrimitives();
  styleCode = style;
  RefreshPlacement();
  colour = static_cast<int>(GetColor());
  if (soil_) soil_->UpdatePicture(*this);
  auto* label = primitives.GetCount() > 0 ? dynamic_cast<mvkGeomText*>(primitives.At(0)) : nullptr;
  if (label) {
    label->SetText(GetName());
    label->SetColor(static_cast<std::uint32_t>(colour));
    if (mvkGeomRectMesh* m = Mesh()) label->SetPosition(m->GetPoint(0, 0));
  }
}

namespace velto::soil {
namespace {
using velto::model::ClassMakerEntry;
using velto::model::MakeDefault;
const std::vector<ClassMakerEntry>& Entries() {
  static const std::vector<ClassMakerEntry> entries = {
      {"mvkSoilSurfT", &MakeDefault<mvkSoilSurfT>},
      {"mvkSoilCoeffParamsT", &MakeDefault<mvkSoilCoeffParamsT>},
      {"mvkSoil", &MakeDefault<mvkSoil>},
  };
  return entries;
}
}  // namespace
const std::vector<std::string>& SoilMakerClasses() {
  static const std::vector<std::string> names = velto::model::ClassMakerNames(Entries());
  return names;
}
void InstallSoilMakers() { velto::model::SetClassMakers(Entries()); }
}  // namespace velto::soil
