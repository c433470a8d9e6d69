// Triangulation and mass properties of the geometry library, in microseconds per operation.
#include "shapegeo/shapegeo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

using Geo = std::unique_ptr<BaseGeometry::Geometry>;

// The deflection of a solid drawn with the default 32 segments: 1000·(π/32)²/2 mm.
const double kDefaultDeflection = 1000.0 * (M_PI / 32) * (M_PI / 32) / 2;

Geo CutBox() {
  Geo box(BaseGeometry::MakeGeomBox(100, 100, 100));
  Geo hole(BaseGeometry::MakeGeomCylinder(20, 200));
  hole->SetTransform(BaseDraw3D::Transform(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -100));
  return Geo(BaseGeometry::MakeCutShape(box.get(), hole.get()));
}

void BM_TriangulateSphere(benchmark::State& state) {
  Geo sphere(BaseGeometry::MakeGeomSphere(100));
  for (auto _ : state) benchmark::DoNotOptimize(sphere->Triangulate(kDefaultDeflection));
}
BENCHMARK(BM_TriangulateSphere)->Unit(benchmark::kMicrosecond);

void BM_TriangulateCutBox(benchmark::State& state) {
  Geo cut = CutBox();
  for (auto _ : state) benchmark::DoNotOptimize(cut->Triangulate(kDefaultDeflection));
}
BENCHMARK(BM_TriangulateCutBox)->Unit(benchmark::kMicrosecond);

void BM_MassPropertiesCutBox(benchmark::State& state) {
  Geo cut = CutBox();
  auto* shape = dynamic_cast<BaseGeometry::Shape*>(cut.get());
  BaseDraw3D::XYZ centre;
  double ixx, ixy, ixz, iyy, iyz, izz;
  for (auto _ : state) {
    shape->MassProperties(6.82, centre, ixx, ixy, ixz, iyy, iyz, izz);
    benchmark::DoNotOptimize(izz);
  }
}
BENCHMARK(BM_MassPropertiesCutBox)->Unit(benchmark::kMicrosecond);

}  // namespace
