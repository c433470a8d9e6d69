// The soil ground object ("soil", type code 135, sub-kind 325): a strip of deformable soil on which tires
// of the soil kind run. Positions: the placement node (its host body carries the soil), the surface set
// ("soilSurf"), the coefficient set ("soilCoeffParams"); then the road family's surfaceStyle, pointStyle,
// lineStyle, color and visible.
//
// The soil owns one `Soil` container, which keeps its columns through every check that leaves the strip's
// length, step, dimension and plainness as they were. Before a run the laws are made from the coefficient
// set and the columns cleared on the first fixation after the soil was made or reset; the columns the
// tires wrote become permanent at every accepted step (after the tires' own acceptance); the touched range
// is committed once for each new model time the tires evaluate. After a reset the ruts stay visible until
// the next fixation clears them.
#pragma once

#include "elements/roads/Roads.h"

#include <cstdint>

class Soil;
class mvkSoilSurfT;
class BaseSoilParamsT;

class mvkSoil : public BaseRoad {
 public:
  mvkSoil();
  ~mvkSoil() override;

  bool Build() override { return Verify(); }
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  void AcceptStep() override;
  void UpdatePrimitives() override;
  bool IsMovable() override { return false; }

  int GetMeshRows() override;
  int GetMeshColumns() override;
  int GetBodyCount() override { return 1; }
  mvkPassport* GetBodyAt(int) override { return body_; }

  Soil* GetSoil() const { return soil_; }
  void RequestPictureRebuild() { pictureOutdated = true; }
  void MarkChanged() { changedThisStep_ = true; }
  bool IsChangedThisStep() const { return changedThisStep_; }
  double GetWidth() const;
  bool HasBaseSurface() const;
  void CommitTouched();
  // Commits the touched range when the model time differs from that of the last commit: called by every
  // tire on this soil before it reads the columns, so that all tires of one evaluation share one commit.
  void CommitForTime(double t);

  // ===== picture =====
  mvkGeomRectMesh* Mesh() const;
  int GetCachedColour() const { return colour; }
  bool IsResearchState() const;

 private:
  mvkPassport* body_ = nullptr;
  Soil* soil_ = nullptr;
  mvkSoilSurfT* surfaceTemplate_ = nullptr;
  BaseSoilParamsT* soilParams_ = nullptr;
  bool changedThisStep_ = false;
  bool committed_ = false;
  double commitTime_ = 0.0;
};

namespace velto::soil {
// Installs the makers of the soil parameter sets and the soil ground object. Idempotent.
void InstallSoilMakers();
const std::vector<std::string>& SoilMakerClasses();
}  // namespace velto::soil
