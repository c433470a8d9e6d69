#include "expressions/Expression.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <algorithm>

mvkFunctionExpression::mvkFunctionExpression() : mvkExpression(120, 2) {}

mvkFunctionExpression::~mvkFunctionExpression() = default;

void mvkFunctionExpression::SetArguments(int count, std::vector<saUnits> units) {
  argCount = count;
  argUnits = std::move(units);
  argUnits.resize(static_cast<std::size_t>(std::max(count, 0)));
}

saUnits* mvkFunctionExpression::GetArgUnits(short i) {
  if (i < 0 || i >= static_cast<int>(argUnits.size())) return nullptr;
  return &argUnits[static_cast<std::size_t>(i)];
}

saUnits mvkFunctionExpression::ArgumentUnits(int index) {
  saUnits* u = GetArgUnits(static_cast<short>(index));
  return u ? *u : saUnits{};
}

namespace {
void MarkArgs(const mvkTreeExpr* t, std::vector<bool>& used, int& count) {
  if (!t || count == static_cast<int>(used.size())) return;
  if (t->operation == kOpArg && t->index >= 0 && t->index < static_cast<int>(used.size()) && !used[t->index]) {
    used[t->index] = true;
    ++count;
  }
  for (int i = 0; i < t->childCount && i < 5; ++i) MarkArgs(t->children[i], used, count);
}
}  // namespace

bool mvkFunctionExpression::MarkUsedArguments() {
  used.assign(static_cast<std::size_t>(std::max(argCount, 0)), false);
  int count = 0;
  MarkArgs(tree, used, count);
  return count == argCount;
}

void mvkFunctionExpression::ClearCompiled() {
  if (tree) {
    auto* old = new mvkFunctionExpression();
    old->SetText(GetText());
    history.push_back(old);
  }
  used.clear();
  mvkExpression::ClearCompiled();
}

bool mvkFunctionExpression::Verify() {
  const kvstring name = MessageName(this);
  if (argCount > 5) {
    if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, 11, name);
    return false;
  }
  mvkTreeExpr* t = tree;
  tree = nullptr;
  ClearCompiled();
  tree = t;
  PrepareEvaluation();
  try {
    derivOrder = GetDerivOrder(tree);
    checkFailed = true;
    const TreeUnits u = DeriveUnits(tree);
    if (u.flag == 1) {
      if (!name.IsEmpty())
        if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, 63, name);
      return false;
    }
    checkFailed = false;
    SetUnits(u.units);
  } catch (VeltoException&) {
    if (!name.IsEmpty())
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(2000, 60, name);
    return false;
  }
  constant = false;
  return true;
}

double mvkFunctionExpression::Function(double a1, double a2, double a3, double a4, double a5) {
  RefuseIfCheckFailed();
  const double args[5] = {a1, a2, a3, a4, a5};
  return EvalTree(tree, 0, args);
}

double mvkFunctionExpression::dFunction(short i, double a1, double a2, double a3, double a4, double a5) {
  if (derivOrder < 1) ReportError("mvkFunctionExpression::dFunction : выражение недифференцируемо"_kv);
  return EvaluateDerivative(tree, 1, i, 0, 0, a1, a2, a3, a4, a5);
}

double mvkFunctionExpression::ddFunction(short i, double a1, double a2, double a3, double a4, double a5) {
  return ddFunctionMixed(i, i, a1, a2, a3, a4, a5);
}

double mvkFunctionExpression::ddFunctionMixed(short i, short j, double a1, double a2, double a3, double a4,
                                              double a5) {
  if (derivOrder <= 1) throw VeltoException();
  if (i < j) std::swap(i, j);
  return EvaluateDerivative(tree, 2, i, j, 0, a1, a2, a3, a4, a5);
}

double mvkFunctionExpression::dddFunction(short i, short j, short k, double a1, double a2, double a3, double a4,
                                          double a5) {
  if (derivOrder < 3) throw VeltoException();
  short s[3] = {i, j, k};
  std::sort(s, s + 3, [](short a, short b) { return a > b; });
  return EvaluateDerivative(tree, 3, s[0], s[1], s[2], a1, a2, a3, a4, a5);
}
