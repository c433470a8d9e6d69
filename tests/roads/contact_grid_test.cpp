// The wheel–road contact grid: the sectors a wheel casts onto a flat piece, the penetrated volume against
// the closed form of the discs' segments, the sector ranges that wrap past the last sector, the rules
// between overlapping pieces, the pruning of pieces without hits, and the grid's size check.
#include "elements/roads/ContactGrid.h"
#include "elements/roads/RoadGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velto::test {
namespace {

constexpr double kR = 0.3, kRp = 0.15, kB = 0.2;

double SegmentArea(double d, double r) {
  if (d >= r) return 0.0;
  return r * r * std::acos(d / r) - d * std::sqrt(r * r - d * d);
}

// Five strips of a crowned tread (outer radius 0.3 m, crown radius 0.15 m, width 0.2 m) and n sectors.
StripGeometry Strips(int n, int sectors) {
  StripGeometry s;
  s.strips = n;
  s.w = kB / n;
  for (int i = 0; i < n; ++i) {
    const double y = (s.w - kB) / 2 + i * s.w;
    s.y.push_back(y);
    s.Rs.push_back(std::sqrt(kRp * kRp - y * y) + kR - kRp);
  }
  s.theta.assign(static_cast<std::size_t>(n + 1), 0.0);
  s.theta.front() = -1.4834861;
  s.theta.back() = 1.4834861;
  s.outerDiag = std::sqrt(kR * kR + kB * kB / 4);
  s.SetSectors(sectors);
  return s;
}

// A flat piece 10 m long, 4 m wide, its frame at the origin unless placed.
std::unique_ptr<geomPlaneRoad> Piece(int index, double mu = 1.1, double kr = 1.3) {
  auto g = std::make_unique<geomPlaneRoad>();
  g->L = 10;
  g->h = 2;
  g->mu_s = mu;
  g->k_r = kr;
  g->geometryIndex = index;
  g->bodyIndex = 0;
  return g;
}

trans Upright(double height) {
  trans W;
  W.origin = vector3(5, 0, height);
  return W;
}

double Analytic(const StripGeometry& s, double height) {
  double V = 0;
  for (int i = 0; i < s.strips; ++i) V += s.w * SegmentArea(height, s.Rs[static_cast<std::size_t>(i)]);
  return V;
}

// 1 mm into the road: only the sectors around the downward one (N/4) are cast and touched; the rows'
// volumes sum to the total. 20 mm in: the volume converges to the segments' closed form as N grows.
TEST(ContactGrid, VolumeOfAnUprightWheelOnAFlatPiece) {
  auto piece = Piece(0);
  const std::vector<trans> at{trans()};
  {
    const StripGeometry s = Strips(5, 500);
    trans T;
    std::vector<int> first, last;
    velto::roads::ComputeSectorRanges(Upright(kR - 0.001), s, piece.get(), trans(), T, first, last);
    EXPECT_EQ(first[2], 119);
    EXPECT_EQ(last[2], 132);
    // The outer strips are not lower than 1 mm less their crown drop: nothing to cast.
    EXPECT_EQ(last[0], -1);
    EXPECT_EQ(last[4], -1);
    ContactGrid grid;
    grid.Resize(5, 500);
    std::vector<geomRoad*> candidates{piece.get()};
    ASSERT_TRUE(velto::roads::ComputeContactVolumes(Upright(kR - 0.001), s, candidates, grid, &at));
    ASSERT_TRUE(grid.touched);
    double sum = 0;
    for (int j = 0; j < 500; ++j) {
      const ContactSector& row = grid.rows[static_cast<std::size_t>(j)];
      if (!row.touched) continue;
      EXPECT_NEAR(j, 125, 9);
      EXPECT_GT(row.volume, 0.0);
      sum += row.volume;
    }
    EXPECT_DOUBLE_EQ(sum, grid.totalVolume);
  }
  double previous = 1.0;
  for (int n : {100, 250, 500, 1000}) {
    const StripGeometry s = Strips(5, n);
    ContactGrid grid;
    grid.Resize(5, n);
    std::vector<geomRoad*> candidates{piece.get()};
    ASSERT_TRUE(velto::roads::ComputeContactVolumes(Upright(kR - 0.02), s, candidates, grid, &at));
    const double want = Analytic(s, kR - 0.02);
    const double error = std::fabs(grid.totalVolume / want - 1);
    EXPECT_LT(error, previous) << n;
    if (n == 500) {
      EXPECT_LT(error, 1e-3);
    }
    previous = error;
    // The centroid of every row lies on its ray, below the road line's distance.
    for (const ContactSector& row : grid.rows)
      if (row.touched) {
        EXPECT_LT(row.radialArm, -(kR - 0.02) + 1e-12);
      }
  }
}

// A wheel turned so that sector 0 points down casts a range from the last sectors over to the first and
// finds the same volume as the upright wheel, whose down sector is N/4.
TEST(ContactGrid, SectorRangeWrapsPastTheLastSector) {
  auto piece = Piece(0);
  const StripGeometry s = Strips(5, 500);
  trans W = Upright(kR - 0.01);
  W.rotation = matrix(0, 0, -1, 0, 1, 0, 1, 0, 0);
  trans T;
  std::vector<int> first, last;
  velto::roads::ComputeSectorRanges(W, s, piece.get(), trans(), T, first, last);
  EXPECT_GT(first[2], 400);
  EXPECT_LT(last[2], 100);
  ContactGrid turned, upright;
  turned.Resize(5, 500);
  upright.Resize(5, 500);
  std::vector<geomRoad*> c1{piece.get()}, c2{piece.get()};
  ASSERT_TRUE(velto::roads::ComputeContactVolumes(W, s, c1, turned));
  ASSERT_TRUE(velto::roads::ComputeContactVolumes(Upright(kR - 0.01), s, c2, upright));
  EXPECT_TRUE(turned.rows[0].touched);
  EXPECT_TRUE(turned.rows[499].touched);
  EXPECT_NEAR(turned.totalVolume / upright.totalVolume, 1.0, 1e-12);
  // first 0, last −1 casts nothing.
  ContactGrid grid;
  grid.Resize(5, 500);
  auto high = Piece(0);
  std::vector<geomRoad*> none{high.get()};
  ASSERT_TRUE(velto::roads::ComputeContactVolumes(Upright(kR + 0.01), s, none, grid));
  EXPECT_FALSE(grid.touched);
}

// Two pieces under one wheel: a strictly nearer later hit replaces the earlier one; one less than 1e-4
// farther replaces it when the earlier piece grips more (μ), or grips as much and has the greater k_r. A
// piece that is hit nowhere leaves the candidates; a grid of other counts refuses.
TEST(ContactGrid, OverlappingPiecesAndPruning) {
  const StripGeometry s = Strips(5, 500);
  struct Case {
    double mu1, kr1, mu2, kr2, lift2;
    int want;  // 1 or 2: the piece of the middle cell of the down sector
  } cases[] = {
      {1.1, 1.3, 0.9, 1.3, 0.0, 2},      {0.9, 1.3, 1.1, 1.3, 0.0, 1},  {1.0, 1.5, 1.0, 1.2, 0.0, 2},
      {1.0, 1.2, 1.0, 1.5, 0.0, 1},      {0.9, 1.3, 1.1, 1.3, 1e-3, 2}, {1.1, 1.3, 0.9, 1.3, -1e-3, 1},
      {1.1, 1.3, 0.9, 1.3, -0.5e-4, 2},
  };
  for (const Case& c : cases) {
    auto a = Piece(0, c.mu1, c.kr1);
    auto b = Piece(1, c.mu2, c.kr2);
    trans lifted;
    lifted.origin = vector3(0, 0, c.lift2);
    const std::vector<trans> at{trans(), lifted};
    ContactGrid grid;
    grid.Resize(5, 500);
    std::vector<geomRoad*> candidates{a.get(), b.get()};
    ASSERT_TRUE(velto::roads::ComputeContactVolumes(Upright(kR - 0.01), s, candidates, grid, &at));
    const geomRoad* got = grid.rows[125].cells[2].piece;
    EXPECT_EQ(got, c.want == 1 ? a.get() : b.get()) << c.mu1 << " " << c.kr1 << " " << c.lift2;
  }
  auto a = Piece(0);
  auto far = Piece(1);
  trans below;
  below.origin = vector3(0, 0, -0.2);
  const std::vector<trans> at{trans(), below};
  ContactGrid grid;
  grid.Resize(5, 500);
  std::vector<geomRoad*> candidates{far.get(), a.get()};
  ASSERT_TRUE(velto::roads::ComputeContactVolumes(Upright(kR - 0.01), s, candidates, grid, &at));
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0], a.get());
  ContactGrid wrong;
  wrong.Resize(5, 400);
  EXPECT_FALSE(velto::roads::ComputeContactVolumes(Upright(kR - 0.01), s, candidates, wrong, &at));
}

}  // namespace
}  // namespace velto::test
