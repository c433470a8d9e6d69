// The reaction solve A λ = b (A = J·W·Jᵀ) of two models: a chain of N links hinged end to end, and a
// closed loop (N links hinged into a ring that hangs from the ground at one corner: planar loops of
// spatial hinges are redundant, so A is singular and both solvers get the same regularised matrix).
//   BM_OwnBlocks   ReactionSolver::Solve: fill A, block LU of the block sparse matrix, refinement.
//   BM_Cholmod     the same A filled into compressed columns (upper triangle) and solved by CHOLMOD's
//                  Cholesky factorisation with its symbolic analysis made once.
// The argument is N; the second argument 0 is the chain, 1 the loop.
#include <benchmark/benchmark.h>

#include "kernel/GearModel.h"
#include "kernel/KernelShell.h"
#include "kernel/Reactions.h"
#include "model/KernelLink.h"
#include "tests/kernel/ConstrainedTestSupport.h"

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

using velto::test::PairElement;

struct Linkage {
  velto::test::DownGravity gravity;
  std::vector<std::unique_ptr<PairElement>> hinges;
  mvkGearModel model;

  Linkage(int n, bool loop) {
    velto::kernel::InstallNullKernelShell();
    velto::kernel_link::SetModelTime(0.0);
    model.SetGravity(&gravity);
    // Corners of the chain (a line) or of the ring (a regular polygon in the x–z plane).
    std::vector<vector3> corner(n + 1);
    for (int i = 0; i <= n; ++i) {
      if (!loop) {
        corner[i] = vector3(0.1 * i, 0, 0);
      } else {
        const double a = 2.0 * kvPI * i / n, radius = 0.1 * n / (2.0 * kvPI);
        corner[i] = vector3(radius * std::sin(a), 0, -radius * (1.0 - std::cos(a)));
      }
    }
    std::vector<IAtom*> links;
    for (int i = 0; i < n; ++i)
      links.push_back(model.AddRigidAtom(nullptr, 1.0, vector3(1e-3, 1e-3, 1e-4),
                                         velto::test::Frame(0.5 * (corner[i] + corner[i + 1]))));
    auto hinge = [&](IAtom* a, IAtom* b, const vector3& p) {
      hinges.push_back(velto::test::MakeHinge(a, b, p, vector3(0, 1, 0)));
      model.AddElement(hinges.back().get());
    };
    hinge(&model.GetGround(), links[0], corner[0]);
    for (int i = 1; i < n; ++i) hinge(links[i - 1], links[i], corner[i]);
    if (loop) hinge(links[n - 1], links[0], corner[n]);
    model.InitStateAssembler();
    std::vector<double> y;
    model.GetStateAssembler()->GetState(y);
    model.Evaluate(0.0, y.data());  // rows, Jacobians and the solver's structure
  }
};

// The reactions under gravity alone: b = −h − J·a₀.
struct GravityRows : ReactionSolver::RowRhs {
  double Value(KVCBase& e, int r, double jg) override {
    return -(e.atomAccTerms.v[r] + e.ownAccTerms.v[r] - e.subtractedAccTerms.v[r]) - jg;
  }
};

// The free accelerations under gravity, atom axes.
std::vector<strength> FreeAccelerations(mvkGearModel& model) {
  std::vector<strength> g(model.GetAtomCount());
  for (int i = 0; i < model.GetAtomCount(); ++i)
    g[i].force = VxM(vector3(0, 0, -velto::test::kGravity), model.GetAtom(i)->GetRotation());
  return g;
}

void BM_OwnBlocks(benchmark::State& state) {
  Linkage m(static_cast<int>(state.range(0)), state.range(1) != 0);
  ReactionSolver solver(ReactionSolver::AllRows);
  std::vector<KVCBase*> elements;
  for (auto& h : m.hinges) elements.push_back(h.get());
  solver.Prepare(elements, m.model.GetAtomCount());
  const std::vector<strength> free = FreeAccelerations(m.model);
  std::vector<strength> g;
  GravityRows rhs;
  for (auto _ : state) {
    g = free;
    if (!solver.Solve(g, rhs, 1e-10, false)) state.SkipWithError("solve failed");
    benchmark::DoNotOptimize(g.data());
  }
  state.counters["rows"] = solver.RowCount();
  state.counters["refinements"] = solver.RefinementPasses();
}
BENCHMARK(BM_OwnBlocks)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A in compressed columns (upper triangle) from the rows of the hinges, with the same regularisation.
struct ScalarRows {
  struct Node {
    const ConstraintNode* node;
    int atom;
  };
  struct Row {
    KVCBase* element;
    int row;
    std::vector<Node> nodes;
  };
  std::vector<Row> rows;
  std::vector<std::vector<std::pair<int, int>>> byAtom;  // (row, node index in the row)

  explicit ScalarRows(Linkage& m) {
    byAtom.resize(m.model.GetAtomCount());
    for (auto& h : m.hinges)
      for (int r = 0; r < h->RowCount(); ++r) {
        Row row{h.get(), r, {}};
        for (int k = 0; k < 2; ++k) {
          const int a = h->Node(k).atom->positionIndex < 0 ? -1 : h->Node(k).atom->positionIndex / 7;
          row.nodes.push_back({&h->Node(k), a});
          if (a >= 0) byAtom[a].push_back({static_cast<int>(rows.size()), k});
        }
        rows.push_back(std::move(row));
      }
  }
};

double Dot(const strength& a, const strength& b) { return VxV(a.force, b.force) + VxV(a.moment, b.moment); }

void BM_Cholmod(benchmark::State& state) {
  Linkage m(static_cast<int>(state.range(0)), state.range(1) != 0);
  ScalarRows s(m);
  const int n = static_cast<int>(s.rows.size());
  // Pattern: upper triangle of the rows meeting at an atom.
  std::vector<std::map<int, int>> columns(n);  // column → (row → value index)
  for (const auto& list : s.byAtom)
    for (auto [i, ni] : list)
      for (auto [j, nj] : list)
        if (i <= j) columns[j].emplace(i, 0);
  cholmod_common c;
  cholmod_start(&c);
  std::size_t nnz = 0;
  for (auto& col : columns) nnz += col.size();
  cholmod_sparse* A = cholmod_allocate_sparse(n, n, nnz, 1, 1, 1, CHOLMOD_REAL, &c);
  auto* Ap = static_cast<int*>(A->p);
  auto* Ai = static_cast<int*>(A->i);
  auto* Ax = static_cast<double*>(A->x);
  int k = 0;
  for (int j = 0; j < n; ++j) {
    Ap[j] = k;
    for (auto& [i, index] : columns[j]) {
      index = k;
      Ai[k++] = i;
    }
  }
  Ap[n] = k;
  // Value slots of every product of a row's generalised row and a column's response row at an atom.
  struct Product {
    const strength* g;
    const strength* w;
    int slot;
  };
  std::vector<Product> products;
  // The response rows of the rigid atoms are made when asked: made once here, as the rows are fixed.
  std::vector<std::vector<strength>> responses(s.rows.size());
  for (std::size_t i = 0; i < s.rows.size(); ++i)
    for (const auto& node : s.rows[i].nodes) responses[i].push_back(node.node->ResponseRow(s.rows[i].row));
  for (const auto& list : s.byAtom)
    for (auto [i, ni] : list)
      for (auto [j, nj] : list)
        if (i <= j)
          products.push_back({&s.rows[i].nodes[ni].node->GeneralisedRow(s.rows[i].row),
                              &responses[j][nj], columns[j][i]});
  std::vector<int> diagonal(n);
  for (int j = 0; j < n; ++j) diagonal[j] = columns[j][j];
  cholmod_factor* L = cholmod_analyze(A, &c);
  cholmod_dense* b = cholmod_ones(n, 1, CHOLMOD_REAL, &c);
  for (auto _ : state) {
    std::fill(Ax, Ax + nnz, 0.0);
    for (const Product& p : products) Ax[p.slot] += Dot(*p.g, *p.w);
    double largest = 0.0;
    for (int j = 0; j < n; ++j) largest = std::max(largest, Ax[diagonal[j]]);
    for (int j = 0; j < n; ++j) Ax[diagonal[j]] += 1e-10 * (Ax[diagonal[j]] + 1e-8 * largest);
    cholmod_factorize(A, L, &c);
    if (c.status != CHOLMOD_OK) state.SkipWithError("factorisation failed");
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, b, &c);
    benchmark::DoNotOptimize(x->x);
    cholmod_free_dense(&x, &c);
  }
  state.counters["rows"] = n;
  cholmod_free_dense(&b, &c);
  cholmod_free_factor(&L, &c);
  cholmod_free_sparse(&A, &c);
  cholmod_finish(&c);
}
BENCHMARK(BM_Cholmod)->ArgsProduct({{100, 1000, 10000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
