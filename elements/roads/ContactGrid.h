// Where a wheel's tire touches a road, and the contact that stands for it.
//
// The tire's cross-section is cut into strips across the tread (discs of their own radius side by side
// along the wheel axis) and the circle of every strip into sectors around the wheel. A sector's ray points,
// in wheel axes, along cos θ_j·x_w − sin θ_j·z_w (θ_j = j·Δθ: sector N/4 points down when z_w is up); the
// ray of strip i starts at the strip centre, the wheel centre moved by y_i along the wheel axis y_w, and is
// r_i long. For one wheel placement and one road the search keeps the road pieces within the wheel's reach,
// casts for every strip the rays of the sectors that can reach a piece (the nearest hit of every cell
// kept), and turns the hits into the penetrated volume of every cell and sector with the centroid of each
// sector's volume (areas in the strip plane times the strip width: m³).
//
// The grid forces give every touched sector a load from its volume along its own ray, tilted by the
// camber of the road line in its section, and sum them; the equivalent contact replaces the whole contact
// by one: its camber, deflection, distance of the wheel centre from the road plane, lateral offset, a
// wheel frame and a contact frame.
//
// Road pieces are placed by the caller: `placements` (indexed by the piece's geometry index) gives each
// piece's world placement for the state being evaluated, so that a road on a moving body is read where the
// run has it; null takes the pieces' own node placements.
//
// The search keeps scratch storage shared by every wheel: evaluations must not overlap.
#pragma once

#include "kvcore/trans.h"
#include "kvcore/vector3.h"

#include <cstdint>
#include <utility>
#include <vector>

class geomRoad;
class mvkPassport;
class mvkRoad;

// What the contact search reads of a tire's cross-section.
struct StripGeometry {
  int strips = 0;
  int sectors = 0;
  std::vector<double> y, Rs;
  // (cos θ_k, −sin θ_k).
  std::vector<std::pair<double, double>> directions;
  // Camber boundary angles of the strips (strips + 1).
  std::vector<double> theta;
  double w = 0.0;
  double dTheta = 0.0;
  double outerDiag = 0.0;
  // Fills the sector directions for `count` sectors.
  void SetSectors(int count);
};

struct ContactCell {
  geomRoad* piece = nullptr;
  double t = 0.0;
  double volume = 0.0;
};

struct ContactSector {
  std::vector<ContactCell> cells;
  double sinCamber = 0.0, cosCamber = 1.0, planeDistance = 0.0, sinHalfCamber = 0.0, cosHalfCamber = 1.0;
  double volume = 0.0;
  double load = 0.0;
  double lateralArm = 0.0;
  double radialArm = 0.0;
  bool touched = false;
  void Reset();
  bool UsesRoad(const geomRoad* piece) const;
};

struct ContactGrid {
  int strips = 0;
  int sectors = 0;
  std::vector<ContactSector> rows;
  bool touched = false;
  double totalVolume = 0.0;
  void Resize(int stripCount, int sectorCount);
  void Reset();
  bool UsesRoad(const geomRoad* piece) const;
};

// The characteristic tables of a tire that the grid forces and the equivalent contact read.
class ContactTables {
 public:
  virtual ~ContactTables() = default;
  // Distance from the wheel centre to the lowest point of the tire along the road normal at camber φ ≥ 0.
  virtual double FreeRadius(double phi) const = 0;
  // Load per pressure integral of a penetrated volume.
  virtual double PressureCoef(double V) const = 0;
  // The camber of a section of area S whose centroid lies ē off the centre plane (ē ≥ 0).
  virtual double SectionCamber(double e, double S) const = 0;
  // The deflection of a section of area S at camber φ ≥ 0.
  virtual double SectionDeflection(double phi, double S) const = 0;
  // The deflection of a penetrated volume V at camber φ ≥ 0.
  virtual double VolumeDeflection(double phi, double V) const = 0;
};

namespace velto::roads {

// Geometry i of the road's geometry list; null out of range.
geomRoad* GetRoadPiece(mvkRoad* road, int i);
// A piece's world placement: from `placements` by its geometry index, else its node's.
trans PiecePlacement(const geomRoad* piece, const std::vector<trans>* placements);

// The pieces whose bounding sphere reaches within the wheel's reach of its centre, in segment order;
// true when there is one.
bool FindRoadCandidates(mvkRoad* road, const trans& W, const StripGeometry& strips,
                        std::vector<geomRoad*>& candidates, const std::vector<trans>* placements = nullptr);
// The wheel in the piece's road frame, and per strip the range of sectors that can reach the top of the
// piece (first 0, last −1: none).
void ComputeSectorRanges(const trans& W, const StripGeometry& strips, geomRoad* piece, const trans& piecePlacement,
                         trans& T, std::vector<int>& first, std::vector<int>& last);
void CastRaysOnRoad(const trans& W, const StripGeometry& strips, geomRoad* piece, const trans& piecePlacement,
                    ContactGrid& grid);
// False only when the grid is sized for other counts than the strips'. The candidates keep only the
// pieces that were hit.
bool ComputeContactVolumes(const trans& W, const StripGeometry& strips, std::vector<geomRoad*>& candidates,
                           ContactGrid& grid, const std::vector<trans>* placements = nullptr);
// Where the line through the hits of two neighbouring cells crosses the bisector of their rays.
double BisectorDistance(const ContactCell& a, const ContactCell& b, double c, double r);

// The penetration of a row of cells (one per strip, t the distance of the road line from the strip
// centre): its area across the width and the lateral position of its centroid; false for a zero area.
bool SectionIntegral(const StripGeometry& strips, const std::vector<ContactCell>& row, double* S, double* e);
// One strip in contact at camber φ: the triangles of the road line across the neighbouring strips
// (k = −tan φ, e = (h − δ)/cos φ).
bool SingleStripSection(const StripGeometry& strips, int s, const std::vector<ContactCell>& row, double k, double e,
                        double* S, double* ybar);

// Loads, cambers and arms of the touched sectors; the centroid c of the penetrated volume and the contact
// force F, both in wheel axes.
void ComputeGridForces(const trans& W, const StripGeometry& strips, const ContactTables& tables, ContactGrid& grid,
                       vector3& c, vector3& F, const std::vector<trans>* placements = nullptr);
// The equivalent contact; false when the force is zero.
bool EquivalentContact(const trans& W, const ContactGrid& grid, const vector3& c, const vector3& F,
                       const ContactTables& tables, double* gamma, double* q, double* d, double* y, trans& Wf,
                       trans& Cf);
// Origin copied; axes: the second along the axle, the third the part of n across it.
void MakeWheelFrame(const vector3& origin, const vector3& axle, const vector3& n, trans& frame);
// The wheel centre seen from the contact point: origin (0, −d·tan γ − y, d), the rotation by γ about x.
void MakeContactFrame(double d, double cosG, double sinG, double y, trans& frame);

struct WheelContact {
  bool touched = false;
  mvkPassport* body = nullptr;  // the carrying body
  vector3 point;
  vector3 direction;
};
// The whole chain for a wheel with the tire's cross-section: touched or not, on which body, the contact
// point and the rolling direction; false when the grid or the equivalent contact fails. R and rp: the
// outer and the crown radius.
bool WheelRoadContact(mvkRoad* road, const trans& W, const StripGeometry& strips, const ContactTables& tables,
                      double R, double rp, WheelContact& out);

}  // namespace velto::roads
