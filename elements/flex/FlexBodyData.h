// The finite-element data of a flexible body: the grid points and elements of a NASTRAN bulk-data file,
// the superelement matrices of the matching punch file, and what is derived from them (mass properties,
// display scales). One object belongs to one flexible-body template, which creates, loads, rescales and
// deletes it; every flexible body of that template reads the same object.
//
// Degrees of freedom: six per independent grid point (three translations, then three rotations), point
// by point in identifier order. The points of the ASET1 card (the boundary points) have the highest
// identifiers, so the interior degrees of freedom (O-set, nO) come first and the boundary ones (T-set,
// nT) last; the N-set has nN = nO + nT. KAA and MAA are aSetSize × aSetSize, aSetSize = nT + modeCount.
#pragma once

#include "kvcore/kvstring.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "elements/flex/ElementTypes.h"
#include "numerics/TVector_r.h"

#include <memory>
#include <string>
#include <vector>

struct MIC;

namespace velto::flex {

struct Card;
class CardLines;

// A grid point. Independent points carry their 6×6 nodal mass matrix (the lower-left 3×3 block, the
// rotational–translational coupling below the diagonal, has no place and stays zero) and the mass
// summary that the mass properties fill.
struct FlexNode {
  int id = 0;
  vector3 position;
  int index = -1;               // position in the node list
  int master = -1;              // the point this one depends on (an element's lead node); -1: independent
  std::vector<int> elements;    // indices of the elements that use the point
  double massBlock[6][6] = {};  // nodal mass matrix (independent points)
  // Mass summary: scalar mass, offset of its centre from the point, inertia about the point, size.
  double mass = 0.0;
  vector3 offset;
  smatrix inertia;
  double size = 0.0;

  bool IsDependent() const { return master >= 0; }
  // Entry (i, j) of the nodal mass matrix, or null where the matrix has no place (i ≥ 3, j < 3).
  double* MassEntry(int i, int j) { return i >= 3 && j < 3 ? nullptr : &massBlock[i][j]; }
};

// The grid points, in identifier order (when read with checks), with the boundary points last.
class AllFlexNodes {
 public:
  void Clear();
  // Inserts in identifier order (check) or appends (no check); false when check finds the identifier.
  bool InsertNode(const FlexNode& node, bool check);
  // Every point's index = its position; the identifiers are dense when they run without a gap.
  void Renumber();
  int Count() const { return static_cast<int>(list_.size()); }
  FlexNode& NodeAt(int i) { return list_[i]; }
  const FlexNode& NodeAt(int i) const { return list_[i]; }
  bool IsDense() const { return dense_; }
  // The last n points are the boundary points.
  void TakeAsetNodes(int n) { asetCount_ = n; }
  int AsetCount() const { return asetCount_; }
  void MakeDependent(int nodeIndex, int masterIndex) { list_[nodeIndex].master = masterIndex; }
  // The independent points in list order.
  void BuildIndependentList();
  int IndependentCount() const { return static_cast<int>(independent_.size()); }
  FlexNode& Independent(int k) { return list_[independent_[k]]; }
  const FlexNode& Independent(int k) const { return list_[independent_[k]]; }

  int DofCount() const { return 6 * IndependentCount(); }
  // Every point where a displacement field (six entries per independent point; null or empty: none)
  // puts it, in the model frame: an independent point at its rest position plus scale times its
  // translation; a dependent point carried rigidly by its master, at the master's place plus the master's
  // rotation (the field's own, which the scale does not multiply) applied to its rest offset from it.
  std::vector<vector3> Placed(const std::vector<double>* field, double scale) const;
  // Per point the rotation vector (model frame) a displacement field of the layout above gives it: an
  // independent point its own, a dependent point its master's; zero without a field.
  std::vector<vector3> Turns(const std::vector<double>* field) const;
  int AsetDofCount() const { return 6 * asetCount_; }
  int InteriorDofCount() const { return DofCount() - AsetDofCount(); }

 private:
  std::vector<FlexNode> list_;
  std::vector<int> independent_;
  int asetCount_ = 0;
  bool dense_ = true;
};

struct FlexElement {
  int id = 0;
  const ElementType* type = nullptr;  // an entry of the data's element-type list
  std::vector<int> nodeIds;           // card order, lead group first; 0 for an absent node
  std::vector<int> nodeIndices;       // positions in the node list; -1 for an absent node
  // One tensor per stress point of the type, made when the punch file's stresses are read.
  std::vector<StressTenzor> stress;
  double stressValue = 0.0;  // the last value asked for by the display
  int stressFlag = 0;

  // The element's value for a key: point mode 1 the tensor of that point, 2..4 the mean over its
  // tensors; false without tensors or for another point mode.
  bool StressValue(const StressKey& key, bool animated, int frame, double& out);
};

struct ElementSet {
  int id = 0;
  std::vector<int> elementIds;
  std::vector<int> elementIndices;
};

// Five factors in this order: length, angle, mass, time, force (the last is not used by the data).
struct UnitsScaleRecord {
  double length = 1.0;
  double angle = 1.0;
  double mass = 1.0;
  double time = 1.0;
  double force = 1.0;

  bool operator==(const UnitsScaleRecord&) const = default;
  bool IsIdentity() const { return *this == UnitsScaleRecord(); }
};

// A data record kept for a flexible body and journalled with its runs: a list of parts, each a list of
// doubles.
using FlexEntry = std::vector<std::vector<double>>;

// How a body's boundary points are tied by rigid joints: one entry per lone point (no members) or per
// cluster of tied points (every point of the cluster a member, the reference point among them). Two
// structures are equal when their entries agree in order on refPoint and members.
struct LinkEntry {
  int refPoint = -1;
  std::vector<int> members;
  void* atomSlot = nullptr;  // kept for the atom that takes the structure; not compared

  bool operator==(const LinkEntry& o) const { return refPoint == o.refPoint && members == o.members; }
};
using LinkStructure = std::vector<LinkEntry>;
// Deformation shapes over the N-set (then the stress rows, then, once solved, the eigenvalue).
using ModalBasis = std::vector<DVector>;

// One reduction variant: the link structure it was made for and its basis. A variant taken from a
// journal (its basis only) is made for no link structure: a run never takes it for its links.
struct VariantRecord {
  LinkStructure links;
  ModalBasis basis;
  bool fromJournal = false;

  bool IsMadeFor(const LinkStructure& l) const { return !fromJournal && links == l; }
};

// Modal damping settings: 1 one ratio for every mode, 2 one ratio per mode, 3 stiffnessFactor·λ +
// constantTerm.
struct FlexDamping {
  int kind = 1;
  double ratio = 0.1;
  std::vector<double> ratios;
  double stiffnessFactor = 0.0;
  double constantTerm = 0.0;
};

class FlexBodyData;
class FEMGenMassMatrixBlocks;
// What takes the prepared variant for a run (the flexible atom of a computational model).
class FlexAtomTarget {
 public:
  virtual ~FlexAtomTarget() = default;
  // The data (eigenvalues, modal damping, mass invariants of the current variant), links and basis.
  virtual void TakeVariant(const FlexBodyData& data, const LinkStructure& links, const ModalBasis& basis) = 0;
};

class FlexBodyData {
 public:
  // Stores both names, each given its extension when it has none (".bdf", ".pch"); the element-type
  // list is "NastranElemTypes.txt" in the program's folder.
  FlexBodyData(const kvstring& bulkName, const kvstring& punchName);
  ~FlexBodyData();
  FlexBodyData(const FlexBodyData&) = delete;
  FlexBodyData& operator=(const FlexBodyData&) = delete;

  // name without a full stop in its last path component: the extension is appended; otherwise that
  // component's text from its first full stop must equal the extension (case counts), else message
  // (3300, 11) with the name and the name stays.
  static kvstring SetFileExtension(const kvstring& name, const char* extension);
  // The element-type list beside the program.
  static kvstring DefaultElementTypesFile();

  // Element-type list, bulk data, punch file; loaded only when all three succeed.
  bool Load(bool checkBulk, bool checkPunch);
  bool ReadBulkData(const kvstring& path, bool checkBulk);
  bool ReadPunch(const kvstring& path, bool checkPunch);

  // Bounding-box diagonal and the drawing scales derived from it; false when not loaded.
  bool ComputeScales();
  // Rescales the file data by factors relative to the units they are in.
  bool ChangeUnits(const UnitsScaleRecord& factors);
  // The constraint-mode (GOT) columns of boundary degrees of freedom without stiffness are rebuilt so
  // that the interior points next to the boundary point follow it rigidly, through static constraint
  // modes of those neighbours. A neighbour that is itself a boundary point: (3300, 97), false.
  bool RepairZeroStiffnessDofs();
  // Drops the records kept per link structure of the bodies.
  void ClearVariants();

  // x ≤ 0: message (3300, 102) with x, false, and the given mass is forgotten.
  bool SetTotalMass(double x);
  // More modes than the data hold: message (3300, 103) with both counts, false.
  bool SetSelectedModes(const std::vector<int>& modes);

  bool UpdateMassProperties();
  vector3 GetMassCentre();
  // Mass, centre and the inertia tensor about the centre.
  bool GetMassProperties(MIC& out);

  // The data entries a journal records with the runs: the reduction variants, entry i the basis of
  // variant i (one part per shape). GetEntry: false when there is no variant i. AppendEntry: the number
  // of a variant whose basis equals the entry, else of a new variant taken from it (made for no links).
  bool GetEntry(int i, FlexEntry& out) const;
  int AppendEntry(const FlexEntry& entry);
  int EntryCount() const { return VariantCount(); }

  // ---- modal reduction ----
  // Merges the groups of rigidly tied boundary points (pointGroups: per point the numbers of the groups
  // that hold it; groups: per group its points) into a link structure.
  static void BuildLinkStructure(std::vector<std::vector<int>> pointGroups, const std::vector<std::vector<int>>& groups,
                                 LinkStructure& out);
  // The basis of variant i; null out of range.
  const ModalBasis* GetVariant(int i) const;
  int VariantCount() const { return static_cast<int>(variants.size()); }
  // A new record (false with the existing index when one has equal links).
  bool StoreVariant(const LinkStructure& links, const ModalBasis& basis, int& index);
  // For the display outside a run: the cached variant of the links, or a new basis in pending.
  bool SelectVariant(const LinkStructure& links, int& index, bool& isNew, ModalBasis& pending);
  // For a run: selects or computes the variant, fills the modal damping and hands everything to atom
  // (may be null). False when the reduction fails (a new record is dropped again).
  bool PrepareAtom(const LinkStructure& links, FlexAtomTarget* atom, const FlexDamping* damping, int& index,
                   bool& changed, bool linksUnchanged);
  // The frequency (rad/s) of mode b of the current variant, or (fromFile) of the file's normal modes
  // followed by one static mode per boundary degree of freedom.
  bool GetModeFrequency(int b, bool fromFile, double& omega);
  // The scale of the arrows drawn on the body: 1 without eigenvalues; else from the highest frequency
  // ω of the current eigenvalues, 1 up to 100 rad/s, 1.11 − 0.0011·ω up to 1000 rad/s and 10/ω above.
  // False (out untouched) when the eigenvalues are not valid or the highest is zero.
  bool GetArrowScale(double& out) const;
  // 1/ω of that highest frequency (1 without eigenvalues); false as above.
  bool GetInverseMaxFrequency(double& out) const;

  // Steps of the reduction, open for the checks of the data.
  bool BuildVariant(const LinkStructure& links, ModalBasis& basis);
  bool AssembleBasis(const LinkStructure& links, ModalBasis& basis, bool& rigidAdded);
  void FilterBasis(ModalBasis& basis, std::vector<int>& rejected);
  void CompactBasis(ModalBasis& basis, const std::vector<int>& rejected);
  bool SolveReduced(ModalBasis& basis);
  bool FinishVariant(ModalBasis& basis, bool reused);
  bool ComputeInvariants(const ModalBasis& basis);
  void ComputeModalDamping(const FlexDamping* damping);
  bool LoadVariantEigenValues(const ModalBasis* basis);
  // y (n_N) = M x and K x over the first n_N entries of x.
  void MassProduct(const double* x, DVector& y) const;
  void StiffnessProduct(const double* x, DVector& y) const;
  // x·Kx / x·Mx (0 for a negative numerator); false when x·Mx < 1e-32.
  bool RayleighQuotient(const DVector& x, double& out);

  // --- members ---
  bool loaded = false;
  bool kaaModalDiagonal = true;
  bool maaModalDiagonal = true;
  bool totalMassGiven = false;
  bool massPropsValid = false;
  kvstring bulkFileName;
  kvstring punchFileName;
  kvstring elemTypesFileName;
  std::vector<ElementType> elemTypes;
  double totalMass = 0.0;
  vector3 massCentre;
  smatrix inertia;  // about the model's origin
  AllFlexNodes nodes;
  int elementCount = 0;
  std::vector<FlexElement> elements;
  int aSetSize = 0;
  int modeCount = 0;
  int rigidModeCount = 0;
  std::vector<DVector> gotColumns;
  std::vector<DVector> goqColumns;
  int selectedModeCount = 0;
  std::vector<int> selectedModes;
  std::vector<bool> zeroStiffnessDofs;
  std::vector<std::unique_ptr<VariantRecord>> variants;
  int currentVariant = -1;
  std::unique_ptr<FEMGenMassMatrixBlocks> massBlocks;
  bool massBlocksStale = false;
  DMatrix reducedStiffness;
  DVector eigenValues;
  bool eigenValuesValid = false;
  DVector modalDamping;
  DVector staticModeFrequencies;
  // Work done, for the checks of the variant cache: eigen solutions and stiffness products.
  int eigenSolveCount = 0;
  int stiffnessProductCount = 0;
  double bboxDiagonal = 0.0;
  double drawTolerance = 0.0, drawStep = 0.0, drawWeight = 0.0, drawDistanceSq = 0.0;
  bool stressRequested = false;
  std::vector<ElementSet> elementSets;
  int stressSetId = -1;
  std::unique_ptr<ElementSet> stressSet;
  int stressRowCount = 0;
  std::vector<DVector> stressColumns;
  std::vector<DSparseVector> knnColumns;
  DMatrix kbbMatrix;
  DVector modalStiffness;
  DMatrix maaMatrix;
  int stateLength = 0;

 private:
  bool ReadCaseControl(CardLines& lines, const kvstring& path, bool check);
  bool ReadCaseControlLines(CardLines& lines, const kvstring& path, bool check, bool& ended);
  bool ReadGrid(Card& card, CardLines& lines, const kvstring& path, bool check);
  bool ReadAset(Card& card, CardLines& lines, const kvstring& path, bool check, std::vector<int>& ids, int& largest);
  bool ReadElement(Card& card, CardLines& lines, const kvstring& path, bool check, const ElementType& type);
  bool FinishBulk(const kvstring& path, int line, bool check, const std::vector<int>& asetIds);

 public:
  // The elements selected for stress output (the stress set, or all).
  int StressElementCount() const;
  const FlexElement& StressElementAt(int k) const;
  FlexElement& StressElementAt(int k);

  // ---- stresses ----
  // Makes the element's tensors (one per mask of its type) and fills their rows from MES1X at the row
  // cursor (modal columns first, then the boundary ones); false when the type has no masks.
  bool BuildElementStress(FlexElement& element, int& row);
  // Every tensor takes its rows over the basis vectors (the stress rows follow the N-set).
  void LoadVariantStresses(const ModalBasis& basis);
  // The components of every tensor for coordinates q (over the basis, or with useFileRows over the
  // file's coordinates: the modes, then the boundary degrees of freedom), then their values for key.
  void EvaluateStresses(const std::vector<double>& q, bool useFileRows, const StressKey& key);
  // The largest tensor value for key: of the last evaluation, over unit coordinates (ExtremeOverModes),
  // or of the animation tables.
  double StressExtreme(const StressKey& key) const;
  double StressExtremeOverModes(const StressKey& key, bool useFileRows, double scale);
  // Every tensor's table of one mode (index into the basis or the file's coordinates) at N steps.
  void PrepareStressAnimation(bool useFileRows, int mode, int N);
  double StressTableExtreme(const StressKey& key, int frame);
  // Per element its value for key (false where it has none).
  void ElementStressValues(const StressKey& key, bool animated, int frame, std::vector<double>& values,
                           std::vector<bool>& has);

 private:
  template <class F>
  void ForEachStressTensor(F f);
};

}  // namespace velto::flex
