// Expressions: scalar variables defined by a formula, and functions of named arguments defined by one.
//
// mvkExpression holds the evaluation tree and the object list (parameter 0) that the compiler made from
// its text. It computes its value by walking the tree, derives and checks the units of the result when
// verified, caches the value of a constant expression and keeps earlier definitions as history. It also
// forms partial derivatives by the arguments symbolically (55 derivative slots: 5 first, 15 second,
// 35 third order), built on first use.
//
// mvkFunctionExpression is a function of up to five named arguments ("#x") with their units.
#pragma once

#include "expressions/TreeExpr.h"
#include "expressions/TreeProgram.h"
#include "expressions/Variable.h"
#include "kvcore/mechanics.h"
#include "model/Units.h"

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

// The value of a tree node: a scalar (kind 0) or a mass-inertia record (kind 1).
struct mvkTreeResult {
  int ok = 1;
  int kind = 0;
  double value = 0.0;
  MIC mic;
};

class mvkExpression : public mvkScalar {
 public:
  // The dimension of a node during unit derivation: flag 1 for a mass-inertia record.
  struct TreeUnits {
    int flag = 0;
    saUnits units;
  };

  mvkExpression(int typeCode = 9, int subtype = 2);
  ~mvkExpression() override;

  // ===== Compiled form =====
  // Takes the tree (the previous compiled form is cleared first, see ClearCompiled).
  void SetTree(mvkTreeExpr* root);
  mvkTreeExpr* GetTree() const { return tree; }
  // The object list: tree nodes of codes 1 and 46 index into its parameters.
  void SetObjectList(mvkPassport* list);
  mvkPassport* GetObjectList() const { return GetParameterRaw(0); }
  mvkPassport* GetListObject(int index) const;
  // Forgets the compiled form: the current text goes into the history (when a tree exists), the tree
  // and the derivative trees are deleted.
  virtual void ClearCompiled();

  // ===== Evaluation =====
  // A formula whose check (Verify) failed gives no value: every evaluation of it, of its value, its
  // derivatives or its function values, gives the check's desk message again and throws VeltoException.
  mvkTreeResult Evaluate(const mvkTreeExpr* node, double a1 = 0, double a2 = 0, double a3 = 0, double a4 = 0,
                         double a5 = 0);
  // The value of the tree with no arguments (the cached result of a constant expression).
  bool calc_value(double* out) override;
  // A constant formula (one of numbers and scalars) is in no list of variables a run refreshes: its value
  // is the result kept by its last check, which the scalars it reads renew when they change.
  bool GetCachedValue(double* out) override;
  void GetResult(mvkTreeResult& out);
  int GetValueKind();
  bool IsLogical() const { return tree && tree->IsLogical(); }
  bool IsConstant() override;
  // Building (after reading a project) verifies.
  bool Build() override { return Verify(); }
  bool Verify() override;
  int GetDependLevel(bool flag) override;
  bool HasHistory(int position) override;
  int GetHistoryCount() const { return static_cast<int>(history.size()); }
  mvkExpression* GetHistoryEntry(int i) const { return history[static_cast<std::size_t>(i)]; }

  // ===== Units =====
  TreeUnits DeriveUnits(const mvkTreeExpr* node);

  // ===== Symbolic derivatives =====
  mvkTreeExpr* Differentiate(const mvkTreeExpr* node, int argument);
  short GetDerivOrder(const mvkTreeExpr* node);
  // Order 1 uses i, order 2 i ≥ j, order 3 i ≥ j ≥ k.
  double EvaluateDerivative(const mvkTreeExpr* node, int order, int i, int j, int k, double a1, double a2,
                            double a3, double a4, double a5);
  static int SecondOrderSlot(int i, int j) { return i * (i + 1) / 2 + j; }
  static int ThirdOrderSlot(int i, int j, int k);
  // The tree in a derivative slot (order 1..3), null while empty.
  mvkTreeExpr* GetDerivativeTree(int order, int slot) const;

  // The binary record of the trees: the tree, then the 5 + 15 + 35 derivative slots (int32 0, or int32 1
  // and the tree). Reading replaces the compiled form; false on a short or malformed read.
  void WriteTrees(const std::function<void(const void*, int)>& write) const;
  bool ReadTrees(const std::function<bool(void*, int)>& read);

  // The record in a project image, in place of the passport's: int32 object number, the defining text
  // and its NUL, the trees (WriteTrees), int32 parameter count and one object reference each. Reading
  // builds the object and, when that succeeds, enters it among the objects read.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;

 protected:
  bool WriteExpressionRecord(ProjectBinFile& file);
  bool ReadExpressionRecord(ProjectBinFile& file);
  double Eval(const mvkTreeExpr* node, const double* args);
  mvkTreeResult EvalFull(const mvkTreeExpr* node, const double* args);
  // The value of the tree `node` that program `slot` (0 the tree, 1..5 first-order, 6..20 second-order,
  // 21..55 third-order derivatives) holds in flat form; the form is made on first use.
  double EvalTree(const mvkTreeExpr* node, int slot, const double* args);
  double Run(const TreeProgram& program, const double* args);
  // The numbers of the program's value objects, into out; false when one of them no longer stands
  // where it stood (the walk then resolves every reference afresh).
  bool LoadValues(const TreeProgram& program, double* out);
  // Readies a program that was just made: which value objects its positions hold now, and where its
  // instructions are handled.
  void BindValues(TreeProgram& program);
  // Runs the program's code from instruction `start` to the next kEnd in frame r; with bind, sets the
  // handlers of bind's instructions instead (a program runs only after that).
  void Execute(const TreeProgram& program, int start, double* r, const double* args, TreeProgram* bind = nullptr);
  // The value of the tree by the program that also holds its derivative by the argument last asked for.
  double RunPairValue(const double* args);
  // The first derivative by argument i from that program, when its frame holds the value at the same
  // arguments and value objects; false otherwise.
  bool RunPairDerivative(int i, const mvkTreeExpr* derivative, const double* args, double* out);
  double ApplyFunction(int operation, double x);
  double ApplyPow(double x, double y);
  double EvalReference(int index);
  // The value of a referenced object (obj resolved from the list, var and fn its variable and function
  // faces, type its type code).
  double ValueOfReference(mvkPassport* obj, mvkBaseVariable* var, function* fn, int type);

  // What verification prepares for the evaluations that follow: the flat form of the tree, and what
  // each position of the object list stands for, so that an evaluation need not resolve and classify
  // the object again. An entry serves only while the list still holds the same object there and that
  // object stands for itself.
  struct ReferenceEntry {
    mvkPassport* raw = nullptr;
    mvkPassport* obj = nullptr;
    mvkBaseVariable* var = nullptr;
    function* fn = nullptr;
    int type = 0;
    bool plainValue = false;  // a value object: read directly
  };
  void PrepareEvaluation();
  // Which list positions hold value objects, for the flat forms.
  std::vector<bool> ValueObjectPositions() const;
  const ReferenceEntry* FastReference(int index) const {
    if (static_cast<std::size_t>(index) >= references.size()) return nullptr;
    const ReferenceEntry& e = references[static_cast<std::size_t>(index)];
    mvkPassport* list = GetParameterRaw(0);
    if (!e.raw || !list || list->GetParameterRaw(index) != e.raw || e.raw->HasReferent()) return nullptr;
    return &e;
  }
  double EvalBuiltin(const mvkTreeExpr* node, const double* args);
  double EvalDerivativeNode(const mvkTreeExpr* node, const double* args);
  double EvalGeometric(const mvkTreeExpr* node);
  [[noreturn]] void Refuse(int number, const char* functionName);
  // Throws (after the check's message) when the last check of the formula failed.
  void RefuseIfCheckFailed() {
    if (checkFailed) [[unlikely]] RefuseFailedCheck();
  }
  [[noreturn]] void RefuseFailedCheck();
  void ClearDerivatives();
  bool ListHasRecords();
  virtual saUnits ArgumentUnits(int index);

  // The derivative trees by order and slot, made when the first one is formed or read (most formulas
  // are never differentiated).
  struct DerivativeTrees {
    mvkTreeExpr* first[5] = {};
    mvkTreeExpr* second[15] = {};
    mvkTreeExpr* third[35] = {};
  };
  DerivativeTrees& Derivatives() {
    if (!derivatives) derivatives = std::make_unique<DerivativeTrees>();
    return *derivatives;
  }

  mvkTreeExpr* tree = nullptr;
  std::unique_ptr<DerivativeTrees> derivatives;
  std::vector<mvkExpression*> history;
  std::vector<ReferenceEntry> references;
  std::vector<std::unique_ptr<TreeProgram>> programs;
  // A formula is usually evaluated with its derivative at the same arguments: the program of the tree
  // with its first derivative by argument i, and the frame it last ran in (TreeProgram::CompilePair).
  struct PairRun {
    TreeProgram program;
    std::vector<double> frame;
    double zero = 0.0;    // the zero tolerance the frame was computed with
    bool filled = false;  // the formula's code ran to its end in the frame
  };
  std::unique_ptr<PairRun> pairs[5];
  int pairArgument = -1;  // the argument of the last first derivative of the tree
  mvkTreeResult cached;
  bool constant = false;
  bool checkFailed = false;  // the last Verify refused the formula (its units or its result kind)
  // Derivatives of inner subtrees under "_D"/"_Di" nodes, by (node, argument numbers).
  std::map<std::tuple<const mvkTreeExpr*, int, int, int>, std::unique_ptr<mvkTreeExpr>> innerDerivatives;
};

class mvkFunctionExpression : public mvkExpression {
 public:
  mvkFunctionExpression();
  ~mvkFunctionExpression() override;

  // Stores the count and the units of the arguments, in order.
  void SetArguments(int count, std::vector<saUnits> units);
  bool MarkUsedArguments();
  bool IsArgumentUsed(int i) const { return i >= 0 && i < static_cast<int>(used.size()) && used[i]; }

  bool Verify() override;
  void ClearCompiled() override;
  // The record: int16 passport flags, int32 name index (and the name with its NUL when not negative),
  // int32 comment mark (1 and the text with its NUL, or 0), int32 argument count, the 40-byte units
  // record of each argument, then the record of the expression.
  bool WritePassport(ProjectBinFile& file) override;
  bool ReadPassport(ProjectBinFile& file) override;
  double Function(double a1, double a2, double a3, double a4, double a5) override;
  double dFunction(short i, double a1, double a2, double a3, double a4, double a5) override;
  double ddFunction(short i, double a1, double a2, double a3, double a4, double a5) override;
  double ddFunctionMixed(short i, short j, double a1, double a2, double a3, double a4, double a5) override;
  double dddFunction(short i, short j, short k, double a1, double a2, double a3, double a4, double a5) override;
  short GetDerivOrderByArg() override { return derivOrder; }
  short GetArgCount() override { return static_cast<short>(argCount); }
  saUnits* GetArgUnits(short i) override;
  double GetArgMax(short) override { return 0.0; }
  double GetValueMax() override { return 0.0; }
  double GetValueMin() override { return 0.0; }
  bool IsConstant() override { return false; }

 protected:
  saUnits ArgumentUnits(int index) override;

 private:
  std::vector<bool> used;
  short derivOrder = 0;
  int argCount = 0;
  std::vector<saUnits> argUnits;
};

namespace velto::expressions {

// What the expressions ask of the model around them: geometry of nodes, points and vectors, mass-inertia
// records, and the project's prepared-for-computation state. An empty entry answers "not available".
struct ExpressionLinks {
  // Type codes: 109 node, 110 vector, 111 point. world: coordinates of obj in the frame of the nearest
  // assembly that holds `expression`; local: coordinates of obj in the frame of `frame`; distance: of
  // two nodes or points. False when the object cannot give them.
  std::function<bool(mvkPassport* obj, mvkPassport* expression, double xyz[3])> worldCoordinates;
  std::function<bool(mvkPassport* frame, mvkPassport* obj, double xyz[3])> localCoordinates;
  std::function<bool(mvkPassport* a, mvkPassport* b, double* d)> distance;
  // The mass-inertia record of a characteristic (type 125), in the root frame.
  std::function<bool(mvkPassport* obj, MIC& out)> massInertia;
  std::function<bool()> projectPrepared;
};
ExpressionLinks& GetExpressionLinks();

}  // namespace velto::expressions
