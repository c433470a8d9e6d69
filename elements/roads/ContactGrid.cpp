#include "elements/roads/ContactGrid.h"

#include "desk/InfoDesk.h"
#include "elements/roads/RoadGeometry.h"
#include "elements/roads/Roads.h"
#include "kvcore/kvmath.h"
#include "kvcore/kvtolerance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

bool IsZeroValue(double x) { return std::fabs(x) < GetZERO(); }
bool IsGeomZeroValue(double x) { return std::fabs(x) < GetGeomZERO(); }
double Z(double x) { return IsZeroValue(x) ? 0.0 : x; }
double SignOf(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

// Scratch of the ray casting: the sector directions of the current piece in road coordinates.
struct CastScratch {
  std::vector<vector3> directions;
  std::vector<char> made;
  std::vector<int> first, last;
};
CastScratch& Scratch() {
  static CastScratch s;
  return s;
}

}  // namespace

void StripGeometry::SetSectors(int count) {
  sectors = count;
  dTheta = 2.0 * kPi / count;
  directions.resize(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double th = k * dTheta;
    directions[static_cast<std::size_t>(k)] = {std::cos(th), -std::sin(th)};
  }
}

void ContactSector::Reset() {
  for (ContactCell& c : cells) c.piece = nullptr;
  touched = false;
  radialArm = lateralArm = volume = 0.0;
}

bool ContactSector::UsesRoad(const geomRoad* piece) const {
  for (const ContactCell& c : cells)
    if (c.piece == piece) return true;
  return false;
}

void ContactGrid::Resize(int stripCount, int sectorCount) {
  strips = stripCount;
  sectors = sectorCount;
  rows.assign(static_cast<std::size_t>(sectorCount), ContactSector());
  for (ContactSector& r : rows) r.cells.assign(static_cast<std::size_t>(stripCount), ContactCell());
  touched = false;
  totalVolume = 0.0;
}

void ContactGrid::Reset() {
  for (ContactSector& r : rows) r.Reset();
  touched = false;
}

bool ContactGrid::UsesRoad(const geomRoad* piece) const {
  if (!touched) return false;
  for (const ContactSector& r : rows)
    if (r.touched && r.UsesRoad(piece)) return true;
  return false;
}

namespace velto::roads {

geomRoad* GetRoadPiece(mvkRoad* road, int i) { return road ? road->GetGeometryAt(i) : nullptr; }

trans PiecePlacement(const geomRoad* piece, const std::vector<trans>* placements) {
  if (placements && piece->geometryIndex >= 0 && piece->geometryIndex < static_cast<int>(placements->size()))
    return (*placements)[static_cast<std::size_t>(piece->geometryIndex)];
  return piece->GetWorldTrans();
}

bool FindRoadCandidates(mvkRoad* road, const trans& W, const StripGeometry& strips,
                        std::vector<geomRoad*>& candidates, const std::vector<trans>* placements) {
  candidates.clear();
  const int n = road ? road->GetRoadSegmentCount() : 0;
  for (int i = 0; i < n; ++i) {
    geomRoad* piece = GetRoadPiece(road, i);
    if (!piece) continue;
    const trans P = PiecePlacement(piece, placements);
    const vector3 centre = P.origin + (piece->L / 2.0) * P.rotation.col(1);
    if (strips.outerDiag + piece->GetBoundingRadius() >= EuclidNorm(centre - W.origin)) candidates.push_back(piece);
  }
  return !candidates.empty();
}

void ComputeSectorRanges(const trans& W, const StripGeometry& strips, geomRoad* piece, const trans& piecePlacement,
                         trans& T, std::vector<int>& first, std::vector<int>& last) {
  T = iAxA(piecePlacement, W);
  const trans P = inverse(T);
  const vector3 n = P.rotation.col(3);
  const vector3& b = P.origin;
  const int ns = strips.strips, nr = strips.sectors;
  const double dt = strips.dTheta;
  first.assign(static_cast<std::size_t>(ns), 0);
  last.assign(static_cast<std::size_t>(ns), nr - 1);
  if (piece->GetKind() == 1 && !piece->HasHeightLimit()) return;
  const double hmax = piece->GetHeightLimit();
  for (int i = 0; i < ns; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double ri = strips.Rs[k];
    const double e = std::min(0.0, VxV(n, b) + hmax - n.y * strips.y[k]);
    const double D = ri * ri * (1.0 - n.y * n.y) - e * e;
    if (D <= 0.0) {
      if (e < 0.0) {
        first[k] = 0;
        last[k] = -1;
      }
      continue;
    }
    const double q = std::sqrt(D);
    const double Pk[2] = {n.x * e - n.z * q, n.x * e + n.z * q};
    const double Qk[2] = {n.z * e + n.x * q, n.z * e - n.x * q};
    double th[2];
    for (int m = 0; m < 2; ++m) {
      double a;
      if (IsGeomZeroValue(Pk[m])) {
        a = (e / n.z > 0.0) ? -kPi / 2 : kPi / 2;
      } else {
        a = std::atan(-Qk[m] / Pk[m]);
        if (Pk[m] < 0.0) a += kPi;
      }
      if (a < 0.0) a += 2.0 * kPi;
      th[m] = a;
    }
    const double mid = (th[0] + th[1]) / 2.0;
    const double F = n.z * std::sin(mid) - n.x * std::cos(mid);
    if ((F > 0.0 && th[0] > th[1]) || (F < 0.0 && th[0] < th[1])) std::swap(th[0], th[1]);
    int f = static_cast<int>(std::floor((th[0] + dt / 2.0) / dt));
    int l = static_cast<int>(std::ceil((th[1] + dt / 2.0) / dt));
    if (f == nr) f = 0;
    if (l == nr) l = 0;
    if (f < 0 || l < 0 || f > nr - 1 || l > nr - 1) {
      f = 0;
      l = nr - 1;
    }
    first[k] = f;
    last[k] = l;
  }
}

void CastRaysOnRoad(const trans& W, const StripGeometry& strips, geomRoad* piece, const trans& piecePlacement,
                    ContactGrid& grid) {
  CastScratch& s = Scratch();
  trans T;
  ComputeSectorRanges(W, strips, piece, piecePlacement, T, s.first, s.last);
  const double mu = piece->mu_s, kr = piece->k_r;
  const int nr = strips.sectors;
  s.directions.resize(static_cast<std::size_t>(nr));
  s.made.assign(static_cast<std::size_t>(nr), 0);
  const vector3 tx = T.rotation.col(1), ty = T.rotation.col(2), tz = T.rotation.col(3);
  for (int i = 0; i < strips.strips; ++i) {
    const auto si = static_cast<std::size_t>(i);
    const vector3 o = T.origin + strips.y[si] * ty;
    const double length = strips.Rs[si];
    double guess = length;
    const int f = s.first[si], l = s.last[si];
    if (l < 0) continue;
    int j = f;
    for (int count = 0; count < nr; ++count) {
      const auto sj = static_cast<std::size_t>(j);
      if (!s.made[sj]) {
        const auto& dir = strips.directions[sj];
        s.directions[sj] = tx * dir.first + tz * dir.second;
        s.made[sj] = 1;
      }
      double t = 0.0;
      const int hit = piece->IntersectSegment(o, s.directions[sj], &length, &t, &guess);
      if (hit == 1) {
        guess = t;
        ContactSector& row = grid.rows[sj];
        ContactCell& cell = row.cells[si];
        bool take = cell.piece == nullptr || t < cell.t;
        if (!take && t < cell.t + 1e-4) {
          const double cmu = cell.piece->mu_s;
          take = cmu > mu || (mu < cmu + 1e-4 && cell.piece->k_r > kr);
        }
        if (take) {
          cell.piece = piece;
          cell.t = t;
          row.touched = true;
          grid.touched = true;
        }
      } else {
        if (hit == -1 && !piece->reportedNoProfile) {
          piece->reportedNoProfile = true;
          GetInfoDesk()->AddMessage(1100, 120, InfoDesk::kText);
        }
        guess = length;
      }
      if (j == l) break;
      j = j + 1 == nr ? 0 : j + 1;
    }
  }
}

double BisectorDistance(const ContactCell& a, const ContactCell& b, double c, double r) {
  if (!a.piece || !b.piece) return r;
  if (std::fabs(a.t) < 1e-8 && std::fabs(b.t) < 1e-8) return 0.0;
  return c * a.t * b.t / (a.t + b.t);
}

bool ComputeContactVolumes(const trans& W, const StripGeometry& strips, std::vector<geomRoad*>& candidates,
                           ContactGrid& grid, const std::vector<trans>* placements) {
  if (grid.strips != strips.strips || grid.sectors != strips.sectors) return false;
  grid.Reset();
  for (geomRoad* piece : candidates) CastRaysOnRoad(W, strips, piece, PiecePlacement(piece, placements), grid);
  if (!grid.touched) {
    grid.totalVolume = 0.0;
    return true;
  }
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [&](geomRoad* p) { return !grid.UsesRoad(p); }),
                   candidates.end());
  const int nr = strips.sectors;
  const double s = std::sin(strips.dTheta / 2.0), c = std::cos(strips.dTheta / 2.0);
  const double w = strips.w;
  for (int i = 0; i < strips.strips; ++i) {
    const auto si = static_cast<std::size_t>(i);
    const double r = strips.Rs[si];
    const double A0 = r * r * strips.dTheta / 2.0, M0 = (2.0 / 3.0) * r * r * r * s;
    double dPrev = BisectorDistance(grid.rows[0].cells[si], grid.rows[static_cast<std::size_t>(nr - 1)].cells[si],
                                    2.0 * c, r);
    for (int j = 0; j < nr; ++j) {
      ContactSector& row = grid.rows[static_cast<std::size_t>(j)];
      ContactCell& cell = row.cells[si];
      if (!cell.piece) {
        dPrev = r;
        continue;
      }
      const double dNext =
          BisectorDistance(cell, grid.rows[static_cast<std::size_t>((j + 1) % nr)].cells[si], 2.0 * c, r);
      const double S = (dPrev + dNext) * cell.t;
      cell.volume = (A0 - (s / 2.0) * S) * w;
      row.lateralArm += cell.volume * strips.y[si];
      row.radialArm -= M0 - (s / 6.0) * cell.t * ((dPrev * dPrev + dNext * dNext) * c + S);
      row.volume += cell.volume;
      dPrev = dNext;
    }
  }
  grid.totalVolume = 0.0;
  for (ContactSector& row : grid.rows) {
    if (!row.touched) continue;
    row.lateralArm /= row.volume;
    row.radialArm *= w / row.volume;
    grid.totalVolume += row.volume;
  }
  return true;
}

bool SectionIntegral(const StripGeometry& st, const std::vector<ContactCell>& rec, double* S, double* e) {
  const int n = st.strips;
  const double w = st.w;
  auto in = [&](int k) { return rec[static_cast<std::size_t>(k)].piece != nullptr; };
  auto u = [&](int k) { return rec[static_cast<std::size_t>(k)].t; };
  auto Rs = [&](int k) { return st.Rs[static_cast<std::size_t>(k)]; };
  auto y = [&](int k) { return st.y[static_cast<std::size_t>(k)]; };
  auto p = [&](int k) { return Rs(k) - u(k); };
  double area = 0.0, M = 0.0;
  for (int s = 0; s + 1 < n; ++s) {
    const bool a = in(s), b = in(s + 1);
    if (a && b) {
      const double T = w * (p(s) + p(s + 1)) / 2.0;
      area += T;
      M += T * (w / 3.0 + y(s)) + p(s + 1) * w * w / 6.0;
    } else if (a) {
      double t = -1.0;
      if (s > 0 && in(s - 1)) t = p(s) * w / ((u(s) - u(s - 1)) + (Rs(s) - Rs(s + 1)));
      if (t > 0.0 && t < w) {
        const double T = t * p(s) / 2.0;
        area += T;
        M += T * (y(s) + t / 3.0);
      } else {
        const double T = p(s) * w / 2.0;
        area += T;
        M += T * (y(s) + w / 3.0);
      }
    } else if (b) {
      double t = -1.0;
      if (s + 2 < n && in(s + 2)) t = -p(s + 1) * w / ((u(s + 2) - u(s + 1)) + (Rs(s) - Rs(s + 1)));
      if (t > 0.0 && t < w) {
        const double T = t * p(s + 1) / 2.0;
        area += T;
        M += T * (y(s + 1) - t / 3.0);
      } else {
        const double T = p(s + 1) * w / 2.0;
        area += T;
        M += T * (y(s + 1) - w / 3.0);
      }
    }
  }
  if (IsZeroValue(area)) return false;
  *S = area;
  *e = M == 0.0 ? 0.0 : M / area;
  return true;
}

bool SingleStripSection(const StripGeometry& st, int s, const std::vector<ContactCell>& rec, double k, double e,
                        double* S, double* ybar) {
  const int n = st.strips;
  const double w = st.w;
  const auto ss = static_cast<std::size_t>(s);
  const double ys = st.y[ss], Rs = st.Rs[ss];
  const double v = k * ys + e - Rs;
  double L = 0.0, M = 0.0;
  if (s > 0) {
    const double t1 = v / ((st.Rs[ss - 1] - Rs) / w + k);
    L += t1;
    M = t1 * (ys - t1 / 3.0);
  }
  if (s + 1 != n) {
    const double t2 = v / ((st.Rs[ss + 1] - Rs) / w - k);
    L += t2;
    M += t2 * (t2 / 3.0 + ys);
  }
  if (IsZeroValue(L)) return false;
  *ybar = M == 0.0 ? 0.0 : M / L;
  *S = (Rs - rec[ss].t) * 0.5 * L;
  return true;
}

void ComputeGridForces(const trans& W, const StripGeometry& st, const ContactTables& tables, ContactGrid& grid,
                       vector3& c, vector3& F, const std::vector<trans>* placements) {
  const double k = tables.PressureCoef(grid.totalVolume);
  c = vector3();
  F = vector3();
  const int nr = st.sectors;
  for (int j = 0; j < nr; ++j) {
    ContactSector& row = grid.rows[static_cast<std::size_t>(j)];
    if (!row.touched) continue;
    const double a = st.directions[static_cast<std::size_t>(j)].first;
    const double b = st.directions[static_cast<std::size_t>(j)].second;
    c.x -= a * row.radialArm * row.volume;
    c.z -= b * row.radialArm * row.volume;
    row.load = row.volume * k;
    if (st.strips == 1) {
      row.cosCamber = 1.0;
      row.sinCamber = 0.0;
      row.cosHalfCamber = 1.0;
      row.sinHalfCamber = 0.0;
      row.planeDistance = row.cells[0].t;
      row.lateralArm = 0.0;
      row.radialArm = -row.planeDistance;
      F.x -= row.load * a;
      F.z -= row.load * b;
      continue;
    }
    c.y += row.lateralArm * row.volume;
    int hits = 0, m = -1;
    for (int i = 0; i < st.strips; ++i)
      if (row.cells[static_cast<std::size_t>(i)].piece) {
        if (m < 0) m = i;
        ++hits;
      }
    double g = 0.0;
    if (hits == 1) {
      const auto sm = static_cast<std::size_t>(m);
      const ContactCell& cell = row.cells[sm];
      const trans T = iAxA(PiecePlacement(cell.piece, placements), W);
      const vector3 o = T.origin + st.y[sm] * T.rotation.col(2);
      const vector3 ray = T.rotation.col(1) * a + T.rotation.col(3) * b;
      const double r = st.Rs[sm], t = cell.t, w = st.w;
      g = cell.piece->GetInclination(o, ray, &r, &t, T.rotation.col(2), &w);
      g = std::clamp(g, -st.theta[sm + 1], -st.theta[sm]);
      row.planeDistance = t * std::cos(g) - st.y[sm] * std::sin(g);
    } else {
      double S = 0.0, e = 0.0;
      if (!SectionIntegral(st, row.cells, &S, &e)) {
        S = 0.0;
        e = 0.0;
      }
      g = -SignOf(e) * tables.SectionCamber(std::fabs(e), S);
      row.planeDistance = tables.FreeRadius(std::fabs(g)) - tables.SectionDeflection(std::fabs(g), S);
    }
    const double cg = std::cos(g), sg = std::sin(g), ch = std::cos(g / 2.0), sh = std::sin(g / 2.0);
    row.cosCamber = cg;
    row.sinCamber = sg;
    row.cosHalfCamber = ch;
    row.sinHalfCamber = sh;
    row.lateralArm =
        (row.lateralArm * cg * ch - (row.radialArm * cg + row.planeDistance) * sh) / (cg * ch + sg * sh);
    row.radialArm = -(row.lateralArm * sg + row.planeDistance) / cg;
    F.x -= row.load * a * cg;
    F.y += row.load * sg;
    F.z -= row.load * b * cg;
  }
  if (grid.totalVolume > 0.0) c = c / grid.totalVolume;
}

void MakeWheelFrame(const vector3& origin, const vector3& axle, const vector3& n, trans& frame) {
  frame.origin = origin;
  frame.rotation = Lambda(2, axle, n);
}

void MakeContactFrame(double d, double cosG, double sinG, double y, trans& frame) {
  frame.origin = vector3(0.0, -d * (sinG / cosG) - y, d);
  frame.rotation = matrix(1, 0, 0, 0, cosG, sinG, 0, -sinG, cosG);
}

bool EquivalentContact(const trans& W, const ContactGrid& grid, const vector3& c, const vector3& F,
                       const ContactTables& tables, double* gamma, double* q, double* d, double* y, trans& Wf,
                       trans& Cf) {
  vector3 n = W.rotation * F;
  const double len = EuclidNorm(n);
  if (IsGeomZeroValue(len)) return false;
  n = n / len;
  n = vector3(Z(n.x), Z(n.y), Z(n.z));
  MakeWheelFrame(W.origin, W.rotation.col(2), n, Wf);
  const vector3 g = VxM(n, Wf.rotation);
  double gam;
  if (IsGeomZeroValue(g.z))
    gam = g.y > 0.0 ? kPi / 2 : -kPi / 2;
  else
    gam = IsZeroValue(g.y) ? 0.0 : std::atan(g.y / g.z);
  gam = Z(gam);
  const double a = std::fabs(gam);
  *q = Z(tables.VolumeDeflection(a, grid.totalVolume));
  *d = Z(tables.FreeRadius(a) - *q);
  const vector3 u = VxM(W.rotation * c, Wf.rotation);
  const double cg = std::cos(gam), sg = std::sin(gam);
  *y = Z(u.y * cg - (*d / cg + u.z) * sg);
  *gamma = gam;
  MakeContactFrame(*d, cg, sg, *y, Cf);
  return true;
}

bool WheelRoadContact(mvkRoad* road, const trans& W, const StripGeometry& strips, const ContactTables& tables,
                      double R, double rp, WheelContact& out) {
  out = WheelContact();
  std::vector<geomRoad*> candidates;
  if (!FindRoadCandidates(road, W, strips, candidates)) return true;
  ContactGrid grid;
  grid.Resize(strips.strips, strips.sectors);
  if (!ComputeContactVolumes(W, strips, candidates, grid)) return false;
  out.touched = grid.touched;
  if (!grid.touched) return true;
  if (road->GetBodyCount() == 1) {
    out.body = road->GetBodyAt(0);
  } else if (road->GetBodyCount() > 1) {
    std::vector<double> byPiece(static_cast<std::size_t>(road->GetGeometryCount()), 0.0);
    for (const ContactSector& row : grid.rows)
      for (const ContactCell& cell : row.cells)
        if (cell.piece) byPiece[static_cast<std::size_t>(cell.piece->geometryIndex)] += cell.volume;
    std::vector<double> byBody(static_cast<std::size_t>(road->GetBodyCount()), 0.0);
    for (geomRoad* p : candidates)
      if (p->bodyIndex >= 0) byBody[static_cast<std::size_t>(p->bodyIndex)] += byPiece[static_cast<std::size_t>(p->geometryIndex)];
    int best = 0;
    for (int b = 1; b < static_cast<int>(byBody.size()); ++b)
      if (byBody[static_cast<std::size_t>(b)] > byBody[static_cast<std::size_t>(best)]) best = b;
    out.body = road->GetBodyAt(best);
  }
  vector3 c, F;
  ComputeGridForces(W, strips, tables, grid, c, F);
  double gam = 0, q = 0, d = 0, y = 0;
  trans Wf, Cf;
  if (!EquivalentContact(W, grid, c, F, tables, &gam, &q, &d, &y, Wf, Cf)) return false;
  const vector3 u = VxM(Cf.origin, Cf.rotation);
  const double Ry = std::fabs(u.y) < 1e-8 ? R : std::sqrt(std::max(0.0, rp * rp - u.y * u.y)) - rp + R;
  const double r = std::fabs(u.z) < 1e-8 ? 0.0 : 3.0 / (1.0 / std::fabs(u.z) + 2.0 / Ry);
  out.point = Wf.origin - r * Wf.rotation.col(3);
  out.direction = Wf.rotation * Cf.rotation.GetRow(0);
  return true;
}

}  // namespace velto::roads
