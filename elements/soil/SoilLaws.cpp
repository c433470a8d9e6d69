#include "elements/soil/SoilLaws.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kStep = std::numbers::pi / 36.0;  // 5°
constexpr double kDeg = std::numbers::pi / 180.0;

BearingCapacityRow MakeRow(std::vector<CapacityFactors> entries, double limitDeg, CapacityFactors limit) {
  BearingCapacityRow row;
  row.entries = std::move(entries);
  row.limitSteps = limitDeg * kDeg / kStep;
  row.limitTangent = std::tan(limitDeg * kDeg);
  row.limitFactors = limit;
  return row;
}
}  // namespace

double SoilGrip_Letoshnev::Evaluate(double h) const {
  if (h < 1e-16) return 0.0;
  return coefficient * std::pow(h, exponent);
}

double SoilShift_Komarov::Evaluate(double j, double sigma) const {
  const double x = j / peakDisplacement - 1.0;
  if (x < 0.0) {
    const double e = -x * x * x;
    double tau = MaxTau(sigma) * (1.0 - e);
    if (initialStress != 0.0) tau += initialStress * e;
    return tau;
  }
  double tau = sigma * frictionTangent;
  if (x < softeningRatio) {
    const double y = 1.0 - x / softeningRatio;
    tau += cohesion * y * y * (3.0 - 2.0 * y);
  }
  return tau;
}

CapacityFactors BearingCapacityRow::Factors(double sigma, double tau) const {
  if (sigma < 1e-8) return limitFactors;
  const double t = tau / sigma;
  // A shear stress against the direction taken as positive bears as one of the same size along it.
  const double ta = std::fabs(t);
  if (ta >= limitTangent || entries.empty()) return limitFactors;
  const double u = std::atan(ta) / kStep;
  const int e = static_cast<int>(std::floor(u));
  const double f = u - e;
  const int last = static_cast<int>(entries.size()) - 1;
  if (e >= last) {
    const CapacityFactors& a = entries[static_cast<std::size_t>(last)];
    const double span = limitSteps - last;
    const double fr = span > 0.0 ? (u - last) / span : 1.0;
    return {a[0] + (limitFactors[0] - a[0]) * fr, a[1] + (limitFactors[1] - a[1]) * fr,
            a[2] + (limitFactors[2] - a[2]) * fr};
  }
  const CapacityFactors& a = entries[static_cast<std::size_t>(e)];
  const CapacityFactors& b = entries[static_cast<std::size_t>(e + 1)];
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

BearingCapacityTable::BearingCapacityTable() {
  rows_.push_back(MakeRow({}, 0.0, {0, 1, 5.14}));
  rows_.push_back(MakeRow({{0.2, 1.57, 6.49}}, 4.9, {0.05, 1.26, 2.93}));
  rows_.push_back(MakeRow({{0.6, 2.47, 8.34}, {0.42, 2.16, 6.57}}, 9.8, {0.12, 1.6, 3.38}));
  rows_.push_back(MakeRow({{1.35, 3.94, 10.98}, {1.02, 3.45, 9.13}, {0.61, 2.84, 6.88}}, 14.5, {0.21, 2.06, 3.94}));
  rows_.push_back(MakeRow({{2.88, 6.4, 14.84}, {2.18, 5.56, 12.53}, {1.47, 4.64, 10.02}, {0.82, 3.64, 7.26}}, 18.9,
                          {0.36, 2.69, 4.65}));
  rows_.push_back(MakeRow(
      {{5.87, 10.66, 20.72}, {4.5, 9.17, 17.53}, {3.18, 7.65, 14.26}, {2, 6.13, 10.99}, {1.05, 4.58, 7.68}}, 22.9,
      {0.58, 3.6, 5.58}));
  rows_.push_back(MakeRow({{12.39, 18.4, 30.14},
                           {9.43, 15.63, 25.34},
                           {6.72, 12.94, 20.68},
                           {4.44, 10.37, 16.23},
                           {2.63, 7.96, 12.05},
                           {1.29, 5.67, 8.09}},
                          26.5, {0.95, 4.95, 6.85}));
  rows_.push_back(MakeRow({{27.5, 33.3, 46.12},
                           {20.58, 27.86, 38.36},
                           {14.63, 22.77, 31.09},
                           {9.79, 18.12, 24.45},
                           {6.08, 13.94, 18.48},
                           {3.38, 10.24, 13.19}},
                          29.8, {1.6, 7.04, 8.63}));
  rows_.push_back(MakeRow({{66.01, 64.19, 75.31},
                           {48.3, 52.71, 61.63},
                           {33.84, 42.37, 49.31},
                           {22.56, 33.26, 38.45},
                           {14.18, 25.39, 29.07},
                           {8.26, 18.7, 21.1},
                           {4.3, 13.11, 14.43}},
                          32.7, {2.79, 10.46, 11.27}));
  rows_.push_back(MakeRow({{177.61, 134.87, 133.87},
                           {126.09, 108.24, 107.23},
                           {86.2, 85.16, 84.16},
                           {56.5, 65.58, 64.58},
                           {32.26, 49.26, 48.26},
                           {20.73, 35.93, 34.93},
                           {11.26, 25.24, 24.24},
                           {5.45, 16.42, 15.82}},
                          35.2, {5.22, 16.42, 15.82}));
}

const BearingCapacityTable& BearingCapacityTable::Get() {
  static const BearingCapacityTable table;
  return table;
}

const BearingCapacityRow& BearingCapacityTable::RowFor(double phi) const {
  const double u = phi / kStep + 0.5;
  if (!(u >= 0.0) || u >= 10.0) return rows_.back();
  return rows_[static_cast<std::size_t>(std::floor(u))];
}

SoilSkid_Bekker::SoilSkid_Bekker(double cohesion, double frictionAngle, double specificWeight)
    : SoilMaxTauShift_Kulon(cohesion, std::tan(frictionAngle)),
      capacityRow(BearingCapacityTable::Get().RowFor(frictionAngle)),
      specificWeight(specificWeight) {}

double SoilSkid_Bekker::BearingCapacity(double sigma, double tau, double z, double L) const {
  const CapacityFactors f = capacityRow.Factors(sigma, tau);
  return cohesion * f[2] + specificWeight * (z * f[1] + L * f[0]);
}

double SoilSkid_Bekker::Evaluate(double j, double sigma, double tau, double z, double L) const {
  const double q = BearingCapacity(sigma, tau, z, L);
  if (q + 1e-8 > sigma) return 0.0;
  const CapacityFactors f = capacityRow.Factors(sigma, tau);
  const double tm = MaxTau(sigma);
  const double den = specificWeight * f[1] * j + tm;
  return (sigma - q) * tm / (den * den);
}
