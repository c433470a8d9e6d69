// Evaluation, verification and the compiled form of expressions.
#include "expressions/Expression.h"

#include "expressions/TextScanner.h"
#include "model/Values.h"
#include "numerics/Tolerance.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace velto::expressions {
ExpressionLinks& GetExpressionLinks() {
  static ExpressionLinks links;
  return links;
}
}  // namespace velto::expressions

using velto::expressions::GetExpressionLinks;

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kLn10 = 2.302585092994045684;

bool Truth(double v) { return v > 0.5; }

// A comparison of the first operand with the second, given d = second - first: equal within the zero
// tolerance, otherwise by sign.
double CompareResult(int operation, double d) {
  const bool z = IsZero(d);
  bool r;
  switch (operation) {
    case kOpEq: r = z; break;
    case kOpNe: r = !z; break;
    case kOpLt: r = !z && d > 0; break;
    case kOpLe: r = z || d > 0; break;
    case kOpGt: r = !z && d < 0; break;
    default: r = z || d < 0; break;
  }
  return r ? 1.0 : 0.0;
}

[[noreturn]] void UnknownOperand() { ReportError("Неизвестный тип операнда в представлении выражения"_kv); }
}  // namespace

mvkExpression::mvkExpression(int typeCode, int subtype) : mvkScalar(typeCode, subtype, 1) {
  AddFlags(kFixesParams);
}

mvkExpression::~mvkExpression() {
  // The history is the user's; only the compiled form goes with the object.
  delete tree;
  tree = nullptr;
  ClearDerivatives();
  for (mvkExpression* e : history) delete e;
  history.clear();
}

void mvkExpression::ClearDerivatives() {
  if (derivatives) {
    for (mvkTreeExpr* t : derivatives->first) delete t;
    for (mvkTreeExpr* t : derivatives->second) delete t;
    for (mvkTreeExpr* t : derivatives->third) delete t;
    derivatives.reset();
  }
  innerDerivatives.clear();
  for (std::size_t i = 1; i < programs.size(); ++i) programs[i].reset();
  for (auto& p : pairs) p.reset();
  pairArgument = -1;
}

void mvkExpression::ClearCompiled() {
  if (tree) {
    auto* old = new mvkExpression(9, 2);
    old->SetText(GetText());
    history.push_back(old);
  }
  delete tree;
  tree = nullptr;
  checkFailed = false;
  ClearDerivatives();
  references.clear();
  programs.clear();
}

void mvkExpression::SetTree(mvkTreeExpr* root) {
  ClearCompiled();
  tree = root;
  constant = false;
}

void mvkExpression::SetObjectList(mvkPassport* list) {
  references.clear();
  SetParameter(0, list, false);
}

mvkPassport* mvkExpression::GetListObject(int index) const {
  mvkPassport* list = GetParameterRaw(0);
  return list ? list->GetParam(index) : nullptr;
}

bool mvkExpression::HasHistory(int) { return !history.empty(); }

int mvkExpression::GetDependLevel(bool flag) {
  if (flag) return 6;
  mvkPassport* list = GetParameterRaw(0);
  int level = 0;
  if (!list) return 0;
  for (int i = 0; i < list->GetParameterCount(); ++i) {
    mvkPassport* p = list->GetParam(i);
    if (!p) continue;
    const int l = p->GetDependLevel(flag);
    if (l > level) level = l;
  }
  return level;
}

bool mvkExpression::IsConstant() { return constant; }

void mvkExpression::Refuse(int number, const char* functionName) {
  // An unnamed formula is named by its text.
  kvstring name = MessageName(this);
  if (name.IsEmpty()) name = GetText();
  if (InfoDesk* desk = GetInfoDesk()) {
    if (functionName)
      desk->Add(2000, number, name, kvstring(functionName));
    else
      desk->Add(2000, number, name);
  }
  throw VeltoException();
}

// ===================== Scalar evaluation =====================

double mvkExpression::EvalTree(const mvkTreeExpr* node, int slot, const double* args) {
  if (!node) return 0.0;
  // The flat form of the tree itself is made by verification (evaluations may come from several
  // threads, verification does not); derivative trees get theirs when they are made on first use.
  if (programs.size() != 56) return Eval(node, args);
  std::unique_ptr<TreeProgram>& p = programs[static_cast<std::size_t>(slot)];
  if (!p || p->root != node) {
    if (slot == 0) return Eval(node, args);
    if (!p) p = std::make_unique<TreeProgram>();
    if (p->Compile(node, ValueObjectPositions())) BindValues(*p);
  }
  if (!p->usable) return Eval(node, args);
  if (slot == 0 && pairArgument >= 0) return RunPairValue(args);
  return Run(*p, args);
}

namespace {
// Whether the n numbers at a and b are the same bits (so that 0 and -0 differ, and a NaN equals itself).
bool SameBits(const double* a, const double* b, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    std::uint64_t x, y;
    std::memcpy(&x, a + k, sizeof x);
    std::memcpy(&y, b + k, sizeof y);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

double mvkExpression::RunPairValue(const double* args) {
  using P = TreeProgram;
  PairRun& pair = *pairs[static_cast<std::size_t>(pairArgument)];
  double* r = pair.frame.data();
  pair.filled = false;
  for (int i = 0; i < P::kArgumentSlots; ++i) r[i] = args[i];
  if (!LoadValues(pair.program, r + P::kValueBase)) return Eval(tree, args);
  pair.zero = ZERO;
  Execute(pair.program, 0, r, args);
  pair.filled = true;
  return r[pair.program.result];
}

bool mvkExpression::RunPairDerivative(int i, const mvkTreeExpr* derivative, const double* args, double* out) {
  using P = TreeProgram;
  if (programs.size() != 56 || !programs[0] || !programs[0]->usable || programs[0]->root != tree) return false;
  std::unique_ptr<PairRun>& pair = pairs[static_cast<std::size_t>(i)];
  if (!pair) {
    pair = std::make_unique<PairRun>();
    if (pair->program.CompilePair(tree, derivative, ValueObjectPositions())) {
      BindValues(pair->program);
      pair->frame.assign(P::kFrameSize, 0.0);
      std::copy(pair->program.constants.begin(), pair->program.constants.end(), pair->frame.begin() + P::kConstantBase);
    }
  }
  if (!pair->program.usable) return false;
  // From now on the values of the tree fill this program's frame.
  pairArgument = i;
  double* r = pair->frame.data();
  if (!pair->filled || !SameBits(r, args, P::kArgumentSlots) || pair->zero != ZERO) return false;
  double numbers[P::kMaxValues];
  const std::size_t count = pair->program.values.size();
  if (!LoadValues(pair->program, numbers) || !SameBits(numbers, r + P::kValueBase, count)) return false;
  Execute(pair->program, pair->program.second, r, args);
  *out = r[pair->program.secondResult];
  return true;
}

namespace {
// The refusals of the built-in functions, shared by the walk and the flat form.
bool TgPole(double x) {
  // The poles π/2 + kπ (distance of x/π − 1/2 from the nearest integer).
  const double f = x / kPi - 0.5;
  return IsZero(f - std::nearbyint(f));
}
bool OutsideUnit(double x) { return std::fabs(x) - 1 > 0; }
bool NotPositive(double x) { return x <= 0 || IsZero(x); }
double NormAngle(double x) { return x - 2 * kPi * std::floor((x + kPi) / (2 * kPi)); }
}  // namespace

inline bool mvkExpression::LoadValues(const TreeProgram& program, double* out) {
  const std::size_t valueCount = program.values.size();
  if (valueCount == 0) return true;
  mvkPassport* list = GetParameterCount() > 0 ? GetParameterUnchecked(0) : nullptr;
  if (!list) return false;
  const int listCount = list->GetParameterCount();
  const int* positions = program.values.data();
  const mvkPassport* const* expected = program.valueObjects.data();
  for (std::size_t k = 0; k < valueCount; ++k) {
    const int index = positions[k];
    if (index >= listCount) return false;
    mvkPassport* raw = list->GetParameterUnchecked(static_cast<std::int16_t>(index));
    if (!raw || raw != expected[k] || raw->HasReferent()) return false;
    static_cast<mvkValue*>(raw)->mvkValue::GetCachedValue(&out[k]);
  }
  return true;
}

double mvkExpression::Run(const TreeProgram& program, const double* args) {
  using P = TreeProgram;
  double r[P::kFrameSize];
  for (int i = 0; i < P::kArgumentSlots; ++i) r[i] = args[i];
  // When a value object no longer stands where it stood, the walk resolves every reference afresh.
  if (!LoadValues(program, r + P::kValueBase)) return Eval(program.root, args);
  const std::size_t constantCount = program.constants.size();
  const double* constants = program.constants.data();
  for (std::size_t k = 0; k < constantCount; ++k) r[P::kConstantBase + k] = constants[k];
  Execute(program, 0, r, args);
  return r[program.result];
}

void mvkExpression::BindValues(TreeProgram& program) {
  Execute(program, 0, nullptr, nullptr, &program);
  program.valueObjects.clear();
  for (int index : program.values) {
    const auto i = static_cast<std::size_t>(index);
    program.valueObjects.push_back(i < references.size() && references[i].plainValue ? references[i].raw : nullptr);
  }
}

// The compiler must not merge the dispatch at the end of every handler into one shared jump.
[[gnu::optimize("no-crossjumping", "no-gcse")]] void mvkExpression::Execute(const TreeProgram& program, int start,
                                                                            double* r, const double* args,
                                                                            TreeProgram* bind) {
  using P = TreeProgram;
  // Threaded dispatch: every instruction jumps to the next one's handler itself (the program ends with
  // kEnd), which keeps the jumps predictable; the handlers are listed in the order of the codes.
  static const void* const handlers[] = {
      &&move, &&ref, &&subtree, &&neg, &&add, &&sub, &&mul, &&div, &&compare, &&sin, &&cos, &&tg,
      &&arcsin, &&arccos, &&arctg, &&exp, &&lg, &&ln, &&sqrt, &&sign, &&integer, &&frac, &&abs, &&normAngle,
      &&pow, &&notTrue, &&truth, &&jumpIfFalse, &&jump, &&andShort, &&orShort, &&sinCos, &&cosSin, &&end};
  static_assert(sizeof(handlers) / sizeof(handlers[0]) == P::kEnd + 1);
  const P::Instruction* const code = program.code.data();
  if (bind) {
    for (P::Instruction& i : bind->code) i.handler = handlers[i.code];
    return;
  }
  const P::Instruction* in = code + start;
  double x = r[in->a];
#define VELTO_NEXT()   \
  do {                 \
    ++in;              \
    x = r[in->a];      \
    goto* in->handler; \
  } while (false)
#define VELTO_GO(target)             \
  do {                               \
    in = code + (target);            \
    x = r[in->a];                    \
    goto* in->handler;               \
  } while (false)
#define VELTO_SET(v)   \
  do {                 \
    r[in->d] = (v);    \
    VELTO_NEXT();      \
  } while (false)
  goto* in->handler;
move: VELTO_SET(x);
ref: VELTO_SET(EvalReference(in->index));
subtree: VELTO_SET(Eval(program.subtrees[static_cast<std::size_t>(in->index)], args));
neg: VELTO_SET(-x);
add: VELTO_SET(x + r[in->b]);
sub: VELTO_SET(x - r[in->b]);
mul: VELTO_SET(x * r[in->b]);
div: {
  const double b = r[in->b];
  if (IsZero(b)) [[unlikely]] Refuse(9, nullptr);
  VELTO_SET(x / b);
}
compare: VELTO_SET(CompareResult(in->index, r[in->b] - x));
sin: VELTO_SET(std::sin(x));
cos: VELTO_SET(std::cos(x));
tg:
  if (TgPole(x)) [[unlikely]] Refuse(10, "tg");
  VELTO_SET(std::tan(x));
arcsin:
  if (OutsideUnit(x)) [[unlikely]] Refuse(10, "arcsin");
  VELTO_SET(std::asin(x));
arccos:
  if (OutsideUnit(x)) [[unlikely]] Refuse(10, "arccos");
  VELTO_SET(std::acos(x));
arctg: VELTO_SET(std::atan(x));
exp: VELTO_SET(std::exp(x));
lg:
  if (NotPositive(x)) [[unlikely]] Refuse(10, "lg");
  VELTO_SET(std::log10(x));
ln:
  if (NotPositive(x)) [[unlikely]] Refuse(10, "ln");
  VELTO_SET(std::log(x));
sqrt:
  if (x < 0) [[unlikely]] Refuse(10, "sqrt");
  VELTO_SET(std::sqrt(x));
sign: VELTO_SET(IsZero(x) ? 0.0 : (x < 0 ? -1.0 : 1.0));
integer: VELTO_SET(std::trunc(x));
frac: VELTO_SET(x - std::trunc(x));
abs: VELTO_SET(std::fabs(x));
normAngle: VELTO_SET(NormAngle(x));
pow: VELTO_SET(ApplyPow(x, r[in->b]));
notTrue: VELTO_SET(Truth(x) ? 0.0 : 1.0);
truth: VELTO_SET(Truth(x) ? 1.0 : 0.0);
jumpIfFalse:
  if (!Truth(x)) VELTO_GO(in->index);
  VELTO_NEXT();
jump: VELTO_GO(in->index);
andShort:
  if (!Truth(x)) {
    r[in->d] = 0.0;
    VELTO_GO(in->index);
  }
  VELTO_NEXT();
orShort:
  if (Truth(x)) {
    r[in->d] = 1.0;
    VELTO_GO(in->index);
  }
  VELTO_NEXT();
sinCos: {
  // The same numbers as sin and cos give one by one (the library computes both alike).
  double sine, cosine;
  ::sincos(x, &sine, &cosine);
  r[in->b] = cosine;
  VELTO_SET(sine);
}
cosSin: {
  double sine, cosine;
  ::sincos(x, &sine, &cosine);
  r[in->b] = sine;
  VELTO_SET(cosine);
}
#undef VELTO_SET
#undef VELTO_GO
#undef VELTO_NEXT
end:
  return;
}

std::vector<bool> mvkExpression::ValueObjectPositions() const {
  std::vector<bool> v(references.size(), false);
  for (std::size_t i = 0; i < references.size(); ++i) v[i] = references[i].plainValue;
  return v;
}

void mvkExpression::PrepareEvaluation() {
  programs.resize(56);
  for (auto& p : pairs) p.reset();
  pairArgument = -1;
  references.clear();
  if (mvkPassport* list = GetParameterRaw(0)) {
    references.resize(static_cast<std::size_t>(list->GetParameterCount()));
    for (int i = 0; i < list->GetParameterCount(); ++i) {
      mvkPassport* raw = list->GetParameterRaw(i);
      if (!raw || raw->HasReferent() || list->GetParam(i) != raw) continue;
      const int type = raw->GetType(false);
      // Lists, their elements and reference objects stand for other objects: always resolved afresh.
      if (type == 138 || type == 139 || type == 306 || type == 3) continue;
      ReferenceEntry& e = references[static_cast<std::size_t>(i)];
      e.raw = raw;
      e.obj = raw;
      e.var = dynamic_cast<mvkBaseVariable*>(raw);
      e.fn = dynamic_cast<function*>(raw);
      e.type = type;
      // A value object (of that very class) always answers its number, and never fails.
      e.plainValue = typeid(*raw) == typeid(mvkValue);
    }
  }
  if (tree && (!programs[0] || programs[0]->root != tree)) {
    programs[0] = std::make_unique<TreeProgram>();
    if (programs[0]->Compile(tree, ValueObjectPositions())) BindValues(*programs[0]);
  }
}

double mvkExpression::EvalReference(int index) {
  if (const ReferenceEntry* e = FastReference(index)) return ValueOfReference(e->obj, e->var, e->fn, e->type);
  mvkPassport* obj = GetListObject(index);
  if (!obj) return 0.0;
  return ValueOfReference(obj, dynamic_cast<mvkBaseVariable*>(obj), dynamic_cast<function*>(obj), obj->GetType(false));
}

double mvkExpression::ValueOfReference(mvkPassport* obj, mvkBaseVariable* var, function* fn, int type) {
  if (var) {
    double v = 0.0;
    if (type == 115 && obj->GetSubtype() != 9 && !obj->IsDefined()) throw VeltoException();
    if (!var->GetCachedValue(&v)) throw VeltoException();
    return v;
  }
  if (type == 125) throw VeltoException();  // a record where a scalar is required
  if (fn) return fn->ValueAtZero();
  return 0.0;
}

double mvkExpression::Eval(const mvkTreeExpr* n, const double* args) {
  if (!n) return 0.0;
  mvkTreeExpr* const* c = n->children;
  switch (n->operation) {
    case kOpRef: return EvalReference(n->index);
    case kOpNeg: return -Eval(c[0], args);
    case kOpSum: {
      const double b = Eval(c[1], args);
      return Eval(c[0], args) + b;
    }
    case kOpDiff: {
      const double b = Eval(c[1], args);
      return Eval(c[0], args) - b;
    }
    case kOpMul: {
      const double b = Eval(c[1], args);
      return Eval(c[0], args) * b;
    }
    case kOpDiv: {
      const double b = Eval(c[1], args);
      const double a = Eval(c[0], args);
      if (IsZero(b)) Refuse(9, nullptr);
      return a / b;
    }
    case kOpCond: return Truth(Eval(c[0], args)) ? Eval(c[1], args) : Eval(c[2], args);
    case kOpNot: return Truth(Eval(c[0], args)) ? 0.0 : 1.0;
    case kOpAnd: return !Truth(Eval(c[0], args)) ? 0.0 : (Truth(Eval(c[1], args)) ? 1.0 : 0.0);
    case kOpOr: return Truth(Eval(c[0], args)) ? 1.0 : (Truth(Eval(c[1], args)) ? 1.0 : 0.0);
    case kOpEq: case kOpNe: case kOpLt: case kOpLe: case kOpGt: case kOpGe: {
      const double second = Eval(c[1], args);
      return CompareResult(n->operation, second - Eval(c[0], args));
    }
    case kOpCall: {
      const ReferenceEntry* e = FastReference(n->index);
      function* fn = e ? e->fn : dynamic_cast<function*>(GetListObject(n->index));
      if (!fn) throw VeltoException();
      double x[5] = {0, 0, 0, 0, 0};
      int count = fn->GetArgCount();
      if (count > n->childCount) count = n->childCount;
      if (count > 5) count = 5;
      for (int i = count - 1; i >= 0; --i) x[i] = Eval(c[i], args);
      return fn->Function(x[0], x[1], x[2], x[3], x[4]);
    }
    case kOpArg: return (n->index >= 0 && n->index < 5) ? args[n->index] : 0.0;
    case kOpZero: return 0.0;
    case kOpOne: return 1.0;
    case kOpHalf: return 0.5;
    case kOpLn10: return kLn10;
    default:
      if (n->operation >= 19 && n->operation <= 44) return EvalBuiltin(n, args);
      UnknownOperand();
  }
}

double mvkExpression::EvalBuiltin(const mvkTreeExpr* n, const double* args) {
  const int op = n->operation;
  if (op == kOpD || op == kOpDi) return EvalDerivativeNode(n, args);
  if (op >= kOpWorldX) return EvalGeometric(n);
  if (op == kOpPow) {
    const double x = Eval(n->children[0], args);
    return ApplyPow(x, Eval(n->children[1], args));
  }
  return ApplyFunction(op, Eval(n->children[0], args));
}

double mvkExpression::ApplyPow(double x, double y) {
  if (IsZero(y)) y = 0.0;
  if (x < 0) {
    // A negative base takes only integral exponents; an exponent within the zero tolerance of an
    // integer is taken as that integer.
    const double r = std::nearbyint(y);
    if (!IsZero(y - r)) Refuse(10, "pow");
    y = r;
  }
  if (IsZero(x) && y < 0) Refuse(10, "pow");
  return std::pow(x, y);
}

double mvkExpression::ApplyFunction(int op, double x) {
  switch (op) {
    case kOpSin: return std::sin(x);
    case kOpCos: return std::cos(x);
    case kOpTg:
      if (TgPole(x)) Refuse(10, "tg");
      return std::tan(x);
    case kOpArcsin:
      if (OutsideUnit(x)) Refuse(10, "arcsin");
      return std::asin(x);
    case kOpArccos:
      if (OutsideUnit(x)) Refuse(10, "arccos");
      return std::acos(x);
    case kOpArctg: return std::atan(x);
    case kOpExp: return std::exp(x);
    case kOpLg:
      if (NotPositive(x)) Refuse(10, "lg");
      return std::log10(x);
    case kOpLn:
      if (NotPositive(x)) Refuse(10, "ln");
      return std::log(x);
    case kOpSqrt:
      if (x < 0) Refuse(10, "sqrt");
      return std::sqrt(x);
    case kOpSign: return IsZero(x) ? 0.0 : (x < 0 ? -1.0 : 1.0);
    case kOpInt: return std::trunc(x);
    case kOpFrac: return x - std::trunc(x);
    case kOpAbs: return std::fabs(x);
    case kOpNormAngle: return NormAngle(x);
    default: UnknownOperand();
  }
}

namespace {
// The object of a plain reference child; null for anything else.
const mvkTreeExpr* PlainRef(const mvkTreeExpr* t) { return (t && t->operation == kOpRef) ? t : nullptr; }
}  // namespace

double mvkExpression::EvalGeometric(const mvkTreeExpr* n) {
  const int op = n->operation;
  auto& links = GetExpressionLinks();
  if (op == kOpIsAvailable) {
    const mvkTreeExpr* r = PlainRef(n->children[0]);
    if (!r) Refuse(35, nullptr);
    mvkPassport* obj = GetListObject(r->index);
    return obj && obj->IsDefined() ? 1.0 : 0.0;
  }
  const mvkTreeExpr* r0 = PlainRef(n->children[0]);
  const mvkTreeExpr* r1 = n->childCount > 1 ? PlainRef(n->children[1]) : nullptr;
  const int refusal = op == kOpDistancePP ? 83 : 82;
  if (!r0 || (n->childCount > 1 && !r1)) Refuse(refusal, nullptr);
  mvkPassport* a = GetListObject(r0->index);
  mvkPassport* b = r1 ? GetListObject(r1->index) : nullptr;
  double xyz[3] = {0, 0, 0};
  if (op <= kOpWorldZ) {
    if (!links.worldCoordinates || !a || !links.worldCoordinates(a, this, xyz)) Refuse(refusal, nullptr);
    return xyz[op - kOpWorldX];
  }
  if (op <= kOpLocalZ) {
    if (!links.localCoordinates || !a || !b || !links.localCoordinates(a, b, xyz)) Refuse(refusal, nullptr);
    return xyz[op - kOpLocalX];
  }
  double d = 0.0;
  if (!links.distance || !a || !b || !links.distance(a, b, &d)) Refuse(refusal, nullptr);
  return d;
}

double mvkExpression::EvalDerivativeNode(const mvkTreeExpr* n, const double* args) {
  int numbers[3];
  int depth = 0;
  const mvkTreeExpr* t = n;
  while (t && (t->operation == kOpD || t->operation == kOpDi)) {
    int number = t->index;
    if (t->operation == kOpDi) number = static_cast<int>(Eval(t->children[1], args) - 1);
    if (depth == 3) {
      // Deeper chains than the third order are refused.
      const kvstring empty;
      const std::int32_t d = depth + 1;
      if (InfoDesk* desk = GetInfoDesk()) desk->AddMessage(2000, 37, InfoDesk::kText, &empty, InfoDesk::kInt, &d);
      throw VeltoException();
    }
    if (number < 0 || number > 4) Refuse(51, nullptr);
    numbers[depth++] = number;
    t = t->children[0];
  }
  if (!t) return 0.0;
  if (t->operation == kOpCall) {
    auto* fn = dynamic_cast<function*>(GetListObject(t->index));
    if (!fn) throw VeltoException();
    double x[5] = {0, 0, 0, 0, 0};
    int count = fn->GetArgCount();
    if (count > t->childCount) count = t->childCount;
    for (int i = count - 1; i >= 0; --i) x[i] = Eval(t->children[i], args);
    switch (depth) {
      case 1: return fn->dFunction(static_cast<short>(numbers[0]), x[0], x[1], x[2], x[3], x[4]);
      case 2:
        if (numbers[0] == numbers[1]) return fn->ddFunction(static_cast<short>(numbers[0]), x[0], x[1], x[2], x[3], x[4]);
        return fn->ddFunctionMixed(static_cast<short>(numbers[0]), static_cast<short>(numbers[1]), x[0], x[1], x[2],
                                   x[3], x[4]);
      default:
        return fn->dddFunction(static_cast<short>(numbers[0]), static_cast<short>(numbers[1]),
                               static_cast<short>(numbers[2]), x[0], x[1], x[2], x[3], x[4]);
    }
  }
  // A subtree of arguments: its derivative by the collected numbers, formed symbolically and kept.
  const int i = numbers[0], j = depth > 1 ? numbers[1] : -1, k = depth > 2 ? numbers[2] : -1;
  auto key = std::make_tuple(t, i, j, k);
  auto it = innerDerivatives.find(key);
  if (it == innerDerivatives.end()) {
    std::unique_ptr<mvkTreeExpr> d(Differentiate(t, i));
    if (j >= 0) d.reset(Differentiate(d.get(), j));
    if (k >= 0) d.reset(Differentiate(d.get(), k));
    it = innerDerivatives.emplace(key, std::move(d)).first;
  }
  return Eval(it->second.get(), args);
}

// ===================== Evaluation with mass-inertia records =====================

bool mvkExpression::ListHasRecords() {
  mvkPassport* list = GetParameterRaw(0);
  if (!list) return false;
  for (int i = 0; i < list->GetParameterCount(); ++i) {
    if (const ReferenceEntry* e = FastReference(i)) {
      if (e->type == 125) return true;
      continue;
    }
    mvkPassport* p = list->GetParam(i);
    if (p && p->GetType(false) == 125) return true;
  }
  return false;
}

mvkTreeResult mvkExpression::EvalFull(const mvkTreeExpr* n, const double* args) {
  mvkTreeResult r;
  if (!n) return r;
  mvkTreeExpr* const* c = n->children;
  switch (n->operation) {
    case kOpRef: {
      mvkPassport* obj = GetListObject(n->index);
      if (obj && obj->GetType(false) == 125) {
        auto& links = GetExpressionLinks();
        if (!links.massInertia || !links.massInertia(obj, r.mic)) throw VeltoException();
        r.kind = 1;
        return r;
      }
      if (auto* var = dynamic_cast<mvkBaseVariable*>(obj); var && obj->GetType(false) != 115) {
        r.ok = var->GetCachedValue(&r.value) ? 1 : 0;
        return r;
      }
      r.value = EvalReference(n->index);
      return r;
    }
    case kOpNeg:
      r = EvalFull(c[0], args);
      if (r.kind == 1)
        r.mic = -r.mic;
      else
        r.value = -r.value;
      return r;
    case kOpSum: case kOpDiff: {
      const mvkTreeResult b = EvalFull(c[1], args);
      r = EvalFull(c[0], args);
      if (r.kind != b.kind) {
        if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, 65);
        throw VeltoException();
      }
      if (r.kind == 1)
        r.mic = n->operation == kOpSum ? r.mic + b.mic : r.mic + (-b.mic);
      else
        r.value = n->operation == kOpSum ? r.value + b.value : r.value - b.value;
      r.ok = r.ok && b.ok;
      return r;
    }
    case kOpMul: {
      const mvkTreeResult b = EvalFull(c[1], args);
      r = EvalFull(c[0], args);
      if (r.kind == 1 && b.kind == 1) ReportError("mvkTreeResult:operator*(mvkTreeResult)");
      if (r.kind == 1)
        r.mic *= b.value;
      else if (b.kind == 1) {
        const double k = r.value;
        r = b;
        r.mic *= k;
      } else
        r.value *= b.value;
      r.ok = r.ok && b.ok;
      return r;
    }
    case kOpDiv: {
      const mvkTreeResult b = EvalFull(c[1], args);
      r = EvalFull(c[0], args);
      if (b.kind != 0) ReportError("mvkTreeResult:operator/(mvkTreeResult)");
      if (IsZero(b.value)) Refuse(9, nullptr);
      if (r.kind == 1)
        r.mic *= 1.0 / b.value;
      else
        r.value /= b.value;
      r.ok = r.ok && b.ok;
      return r;
    }
    case kOpCond:
      return Truth(Eval(c[0], args)) ? EvalFull(c[1], args) : EvalFull(c[2], args);
    default:
      r.value = Eval(n, args);
      return r;
  }
}

void mvkExpression::RefuseFailedCheck() {
  // The check runs again so that its message is given with the refusal.
  try {
    DeriveUnits(tree);
  } catch (VeltoException&) {
  }
  throw VeltoException();
}

mvkTreeResult mvkExpression::Evaluate(const mvkTreeExpr* node, double a1, double a2, double a3, double a4,
                                      double a5) {
  RefuseIfCheckFailed();
  const double args[5] = {a1, a2, a3, a4, a5};
  if (ListHasRecords()) return EvalFull(node, args);
  mvkTreeResult r;
  if (node) r.value = node == tree ? EvalTree(node, 0, args) : Eval(node, args);
  return r;
}

bool mvkExpression::calc_value(double* out) {
  if (!constant || cached.kind == 1) {
    if (!constant) {
      try {
        cached = Evaluate(tree);
      } catch (VeltoException&) {
        return false;
      }
    }
    if (cached.kind == 1) ReportError("mvkExpression::GetValue()");
  }
  *out = cached.value;
  return cached.ok != 0;
}

bool mvkExpression::GetCachedValue(double* out) {
  if (!constant || cached.kind == 1 || IsStudyMarked()) return mvkScalar::GetCachedValue(out);
  *out = cached.value;
  return cached.ok != 0;
}

void mvkExpression::GetResult(mvkTreeResult& out) {
  if (constant) {
    out = cached;
    return;
  }
  try {
    out = Evaluate(tree);
  } catch (VeltoException&) {
    out = mvkTreeResult();
    out.ok = 0;
  }
}

int mvkExpression::GetValueKind() {
  if (constant) return cached.kind;
  try {
    return Evaluate(tree).kind;
  } catch (...) {
    return 2;
  }
}

bool mvkExpression::Verify() {
  PrepareEvaluation();
  try {
    constant = true;
    bool strictlyConstant = true;
    if (mvkPassport* list = GetParameterRaw(0)) {
      auto& links = GetExpressionLinks();
      for (int i = 0; i < list->GetParameterCount(); ++i) {
        mvkPassport* p = list->GetParam(i);
        if (!p) continue;
        if (p->IsConstant()) continue;
        strictlyConstant = false;
        if (links.projectPrepared && links.projectPrepared() && p->IsDefined()) continue;
        constant = false;
        break;
      }
    }
    checkFailed = true;
    const TreeUnits u = DeriveUnits(tree);
    checkFailed = false;
    if (u.flag == 1) {
      ClearUnits();
      constant = false;
      cached = Evaluate(tree);
      constant = true;
    } else {
      SetUnits(u.units);
      if (constant) {
        constant = false;
        cached = Evaluate(tree);
        constant = strictlyConstant;
      }
    }
  } catch (VeltoException&) {
    constant = false;
    return false;
  }
  return cached.ok != 0;
}

// ===================== The binary form of the compiled trees =====================

mvkTreeExpr* mvkExpression::GetDerivativeTree(int order, int slot) const {
  if (!derivatives) return nullptr;
  switch (order) {
    case 1: return (slot >= 0 && slot < 5) ? derivatives->first[slot] : nullptr;
    case 2: return (slot >= 0 && slot < 15) ? derivatives->second[slot] : nullptr;
    case 3: return (slot >= 0 && slot < 35) ? derivatives->third[slot] : nullptr;
    default: return nullptr;
  }
}

void mvkExpression::WriteTrees(const std::function<void(const void*, int)>& write) const {
  if (tree) {
    tree->WriteTree(write);
  } else {
    // An expression without a tree is written as the constant 0.
    const mvkTreeExpr zero(kOpZero, 0, 0);
    zero.WriteTree(write);
  }
  const DerivativeTrees none;
  const DerivativeTrees& d = derivatives ? *derivatives : none;
  auto slots = [&](mvkTreeExpr* const* s, int n) {
    for (int i = 0; i < n; ++i) {
      const std::int32_t mark = s[i] ? 1 : 0;
      write(&mark, 4);
      if (s[i]) s[i]->WriteTree(write);
    }
  };
  slots(d.first, 5);
  slots(d.second, 15);
  slots(d.third, 35);
}

bool mvkExpression::ReadTrees(const std::function<bool(void*, int)>& read) {
  ClearCompiled();
  auto* root = new mvkTreeExpr(0, 0, 0);
  if (!root->ReadTree(read)) {
    delete root;
    return false;
  }
  tree = root;
  // The slots are read in order; the derivative trees are made at the first slot that holds a tree.
  auto slots = [&](int order, int n) {
    for (int i = 0; i < n; ++i) {
      std::int32_t mark = 0;
      if (!read(&mark, 4)) return false;
      if (mark == 0) continue;
      if (mark != 1) return false;
      DerivativeTrees& d = Derivatives();
      mvkTreeExpr*& s = (order == 1 ? d.first : order == 2 ? d.second : d.third)[i];
      s = new mvkTreeExpr(0, 0, 0);
      if (!s->ReadTree(read)) return false;
    }
    return true;
  };
  if (!slots(1, 5) || !slots(2, 15) || !slots(3, 35)) {
    ClearDerivatives();
    return false;
  }
  return true;
}
