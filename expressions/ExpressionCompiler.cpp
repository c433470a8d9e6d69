#include "expressions/ExpressionCompiler.h"

#include "expressions/Expression.h"
#include "expressions/TreeExpr.h"
#include "expressions/Variable.h"
#include "model/catalogue/Factory.h"
#include "desk/VeltoError.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {
using TreePtr = std::unique_ptr<mvkTreeExpr>;

TreePtr Node2(int op, TreePtr a, TreePtr b) {
  TreePtr t(new mvkTreeExpr(op, 2, 0));
  t->children[0] = a.release();
  t->children[1] = b.release();
  return t;
}

// Raised inside a primary for the number limit: never turned into error 0.
struct NumberLimitError {};

// The number of levels of a tree (a leaf is 1), without recursion.
int TreeDepth(const mvkTreeExpr* root) {
  if (!root) return 0;
  int deepest = 0;
  std::vector<std::pair<const mvkTreeExpr*, int>> open{{root, 1}};
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    deepest = std::max(deepest, depth);
    for (const mvkTreeExpr* c : node->children)
      if (c) open.emplace_back(c, depth + 1);
  }
  return deepest;
}
}  // namespace

ExpressionCompiler::NestingGuard::NestingGuard(ExpressionCompiler& c) : compiler_(c) {
  if (compiler_.nesting_ >= kMaxTextNesting) compiler_.Raise(kErrorTextTooDeep);
  ++compiler_.nesting_;
}

ExpressionCompiler::ExpressionCompiler(TextScanner& s) : scanner(s) {}
ExpressionCompiler::~ExpressionCompiler() = default;

// ===================== Default hooks =====================

mvkPassport* ExpressionCompiler::FindObjectByName(const kvstring&, int) {
  pendingError = 17;
  return nullptr;
}
mvkPassport* ExpressionCompiler::FindObjectByPath(const kvstring&, int) {
  pendingError = 17;
  return nullptr;
}
void ExpressionCompiler::AttachObject(mvkPassport*) {}
void ExpressionCompiler::InsertObject(mvkPassport*) {}
mvkPassport* ExpressionCompiler::MakeObject(int type, int subtype) {
  velto::expressions::InstallExpressionMakers();
  return MakeModelObject(type, subtype);
}
bool ExpressionCompiler::IsAcceptable(mvkPassport* obj, int type) {
  if (!obj) return false;
  if (type == 120) return dynamic_cast<function*>(obj) != nullptr;
  if (type == 115 || type == 121) return dynamic_cast<mvkBaseVariable*>(obj) != nullptr;
  return obj->GetType(false) == type;
}
mvkPassport* ExpressionCompiler::ReadListElement(const kvstring&) { Raise(17); }

// ===================== Driver =====================

void ExpressionCompiler::Advance() {
  try {
    scanner.Next();
  } catch (mvkErrorTF& e) {
    // The end of the text ends the definition.
    if (e.code != 15) throw;
  }
}

void ExpressionCompiler::DiscardCreated() {
  for (auto it = created.rbegin(); it != created.rend(); ++it) delete *it;
  created.clear();
}

mvkPassport* ExpressionCompiler::CompileExpression(int type, const std::vector<ExpressionArgument>* args,
                                                   mvkPassport* existing, int limit, bool functionFlag) {
  typeCode = type;
  arguments = args;
  numberLimit = args ? (existing ? existing->GetNumber() : -1) : limit;
  objects.clear();
  created.clear();
  pendingError = 0;
  firstToken = true;
  const bool keep = scanner.GetKeepComments();
  scanner.SetKeepComments(false);
  TreePtr tree;
  try {
    nesting_ = 0;
    tree.reset(ParseConditional());
    // Long sums and products deepen the tree without nesting in the text.
    if (TreeDepth(tree.get()) > kMaxFormulaDepth) Raise(kErrorTextTooDeep);
  } catch (...) {
    scanner.SetKeepComments(keep);
    DiscardCreated();
    objects.clear();
    throw;
  }
  scanner.SetKeepComments(keep);
  const kvstring text = scanner.GetMarkedText();

  const bool asFunction = args != nullptr || functionFlag;
  if (!asFunction && tree && (tree->operation == kOpRef ||
                              (tree->operation == kOpNeg && tree->children[0]->operation == kOpRef))) {
    const bool negated = tree->operation == kOpNeg;
    mvkPassport* obj = objects[static_cast<std::size_t>(negated ? tree->children[0]->index : tree->index)];
    auto* value = dynamic_cast<mvkValue*>(obj);
    bool ownValue = false;
    for (mvkPassport* c : created) ownValue = ownValue || c == obj;
    if (value && obj->GetType(false) == 7 && (!negated || ownValue)) {
      if (negated) value->SetNumber(-value->GetValueField());
      value->SetText(text);
      for (mvkPassport* c : created)
        if (c != obj) delete c;
      created.clear();
      return value;
    }
    if (!negated && IsAcceptable(obj, type) && type != 120) {
      mvkPassport* ref = MakeObject(type, 4);
      if (!ref && type == 121) ref = new mvkScalarRef();
      if (ref) {
        ref->SetParameter(0, obj, false);
        // The object referred to stays, even when this compilation made it (the cycle variable "~").
        for (mvkPassport* c : created)
          if (c != obj) delete c;
        created.clear();
        return ref;
      }
    }
  }

  // The object list.
  // A list of the factory's list class, which project files write and read as lists.
  mvkPassport* list = MakeObject(3, 2);
  if (!list) list = new mvkPassport(3, 2, 0, -1, nullptr, false);
  mvkPassport::MarkAnonymous(list, false);
  list->SetFlag1();
  for (std::size_t i = 0; i < objects.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), objects[i], false);
  AttachObject(list);
  InsertObject(list);

  mvkExpression* expr = nullptr;
  if (asFunction) {
    expr = dynamic_cast<mvkFunctionExpression*>(existing);
    if (!expr) expr = dynamic_cast<mvkFunctionExpression*>(MakeObject(120, 2));
    if (!expr) expr = new mvkFunctionExpression();
  } else {
    expr = dynamic_cast<mvkExpression*>(MakeObject(9, 2));
    if (!expr) expr = new mvkExpression(9, 2);
  }
  expr->SetObjectList(list);
  expr->SetTree(tree.release());
  expr->SetText(text);
  if (asFunction) {
    std::vector<saUnits> units;
    if (args)
      for (const auto& a : *args) units.push_back(a.units);
    const int count = static_cast<int>(units.size());
    static_cast<mvkFunctionExpression*>(expr)->SetArguments(count, std::move(units));
  }
  created.clear();
  return expr;
}

// ===================== Recursive descent =====================

mvkTreeExpr* ExpressionCompiler::ParseConditional() {
  bool logical = false;
  TreePtr cond(ParseOr(&logical));
  if (!logical) return cond.release();
  if (scanner.GetKind() != kTokLessEqual) Raise(47);
  Advance();
  TreePtr yes(ParseSum());
  if (scanner.GetKind() != kTokComma) Raise(7);
  Advance();
  NestingGuard nested(*this);
  TreePtr no(ParseConditional());
  TreePtr t(new mvkTreeExpr(kOpCond, 3, 0));
  t->children[0] = cond.release();
  t->children[1] = yes.release();
  t->children[2] = no.release();
  return t.release();
}

mvkTreeExpr* ExpressionCompiler::ParseOr(bool* logical) {
  bool l = false;
  TreePtr a(ParseAnd(&l));
  *logical = l;
  if (!l) return a.release();
  if (scanner.GetKind() == kTokOr) {
    firstToken = false;
    Advance();
    NestingGuard nested(*this);
    bool r = false;
    TreePtr b(ParseOr(&r));
    if (!r) Raise(48);
    a = Node2(kOpOr, std::move(a), std::move(b));
  }
  return a.release();
}

mvkTreeExpr* ExpressionCompiler::ParseAnd(bool* logical) {
  bool l = false;
  TreePtr a(ParseNot(&l));
  *logical = l;
  if (!l) return a.release();
  if (scanner.GetKind() == kTokAnd) {
    firstToken = false;
    Advance();
    NestingGuard nested(*this);
    bool r = false;
    TreePtr b(ParseAnd(&r));
    if (!r) Raise(48);
    a = Node2(kOpAnd, std::move(a), std::move(b));
  }
  return a.release();
}

mvkTreeExpr* ExpressionCompiler::ParseNot(bool* logical) {
  if (scanner.GetKind() == kTokGreater) {
    firstToken = false;
    Advance();
    bool l = false;
    TreePtr a(ParseComparison(&l));
    if (!l) Raise(48);
    TreePtr t(new mvkTreeExpr(kOpNot, 1, 0));
    t->children[0] = a.release();
    *logical = true;
    return t.release();
  }
  return ParseComparison(logical);
}

mvkTreeExpr* ExpressionCompiler::ParseComparison(bool* logical) {
  TreePtr left;
  if (scanner.GetKind() == kTokLParen) {
    NestingGuard nested(*this);
    Advance();
    bool l = false;
    TreePtr inner(ParseOr(&l));
    if (scanner.GetKind() != kTokRParen) Raise(27);
    Advance();
    if (l) {
      firstToken = false;
      *logical = true;
      return inner.release();
    }
    left.reset(ParseSum(inner.release()));
  } else {
    left.reset(ParseSum());
  }
  int op = 0;
  switch (scanner.GetKind()) {
    case kTokLess: op = kOpLt; break;
    case kTokLessEqual: op = kOpLe; break;
    case kTokGreater: op = kOpGt; break;
    case kTokGreaterEqual: op = kOpGe; break;
    case kTokEqual: op = kOpEq; break;
    case kTokNotEqual: op = kOpNe; break;
    default: break;
  }
  if (!op) {
    *logical = false;
    return left.release();
  }
  firstToken = false;
  Advance();
  TreePtr right(ParseSum());
  *logical = true;
  return Node2(op, std::move(left), std::move(right)).release();
}

mvkTreeExpr* ExpressionCompiler::ParseSum(mvkTreeExpr* firstFactor) {
  TreePtr acc(ParseProduct(firstFactor));
  std::vector<TreePtr> subtracted;
  int terms = 1;
  while (scanner.GetKind() == kTokPlus || scanner.GetKind() == kTokMinus) {
    if (++terms > kMaxFormulaDepth) Raise(kErrorTextTooDeep);
    const bool plus = scanner.GetKind() == kTokPlus;
    Advance();
    TreePtr operand(ParseProduct(nullptr));
    // Added operands join the accumulated sum at once; subtracted ones are summed apart:
    // a - b + c - d becomes (a + c) - (b + d).
    if (plus)
      acc = Node2(kOpSum, std::move(acc), std::move(operand));
    else
      subtracted.push_back(std::move(operand));
  }
  if (subtracted.empty()) return acc.release();
  TreePtr sub = std::move(subtracted[0]);
  for (std::size_t i = 1; i < subtracted.size(); ++i) sub = Node2(kOpSum, std::move(sub), std::move(subtracted[i]));
  return Node2(kOpDiff, std::move(acc), std::move(sub)).release();
}

mvkTreeExpr* ExpressionCompiler::ParseProduct(mvkTreeExpr* firstFactor) {
  TreePtr acc;
  if (firstFactor) {
    acc.reset(firstFactor);
  } else {
    acc.reset(ParseSigned());
    Advance();
  }
  // Products and quotients associate to the left, so that every divisor is tested as it stands
  // (a / b * c / d is ((a / b) * c) / d).
  int factors = 1;
  while (scanner.GetKind() == kTokStar || scanner.GetKind() == kTokSlash) {
    if (++factors > kMaxFormulaDepth) Raise(kErrorTextTooDeep);
    const int op = scanner.GetKind() == kTokStar ? kOpMul : kOpDiv;
    Advance();
    TreePtr operand(ParseSigned());
    Advance();
    acc = Node2(op, std::move(acc), std::move(operand));
  }
  return acc.release();
}

mvkTreeExpr* ExpressionCompiler::ParseSigned() {
  if (scanner.GetKind() == kTokPlus) {
    firstToken = false;
    Advance();
    return ParsePrimary();
  }
  if (scanner.GetKind() == kTokMinus) {
    firstToken = false;
    Advance();
    TreePtr t(new mvkTreeExpr(kOpNeg, 1, 0));
    t->children[0] = ParsePrimary();
    return t.release();
  }
  return ParsePrimary();
}

mvkTreeExpr* ExpressionCompiler::ParsePrimary() {
  const bool first = firstToken;
  firstToken = false;
  if (!first || arguments) {
    try {
      return ParsePrimaryBody();
    } catch (NumberLimitError&) {
      Raise(17);
    }
  }
  // The very first primary of a definition: any error there lets the reader try the text another way.
  try {
    return ParsePrimaryBody();
  } catch (NumberLimitError&) {
    Raise(17);
  } catch (mvkErrorTF& e) {
    // Too deep a text is refused as such, whatever else it might be read as.
    if (e.code != kErrorTextTooDeep) e.code = 0;
    throw;
  }
}

int ExpressionCompiler::AddToList(mvkPassport* obj) {
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i] == obj) return static_cast<int>(i);
  objects.push_back(obj);
  return static_cast<int>(objects.size() - 1);
}

mvkPassport* ExpressionCompiler::LookUp(const kvstring& name, bool dotted) {
  static const int kScalar[] = {120, 111, 109, 110};
  static const int kVariable[] = {120, 115, 111, 109, 110};
  static const int kMassInertia[] = {120, 125};
  const int* tries = kScalar;
  int n = 4;
  if (typeCode == 115) {
    tries = kVariable;
    n = 5;
  } else if (typeCode == 125) {
    tries = kMassInertia;
    n = 2;
  }
  for (int t = 0; t < n; ++t) {
    if (typeCode == 125 && t == 1) pendingError = 0;
    mvkPassport* obj = dotted ? FindObjectByPath(name, tries[t]) : FindObjectByName(name, tries[t]);
    if (obj && IsAcceptable(obj, tries[t])) return obj;
  }
  return nullptr;
}

mvkTreeExpr* ExpressionCompiler::ParsePrimaryBody() {
  switch (scanner.GetKind()) {
    case kTokNumber: {
      auto* value = dynamic_cast<mvkValue*>(MakeObject(7, 7));
      if (!value) ReportError("Не хочу создавать объект VALUE"_kv);
      created.push_back(value);
      value->SetUnits(scanner.GetTokenUnits());
      value->SetRawValue(scanner.GetNumber());
      if (!value->Build()) Raise(38);
      AttachObject(value);
      InsertObject(value);
      return new mvkTreeExpr(kOpRef, 0, AddToList(value));
    }
    case kTokName: case kTokDottedName: {
      mvkPassport* obj = LookUp(scanner.GetText(), scanner.GetKind() == kTokDottedName);
      if (!obj) Raise(17);
      return ReferenceTo(obj, true);
    }
    case kTokLParen: {
      NestingGuard nested(*this);
      Advance();
      TreePtr t(ParseSum());
      if (scanner.GetKind() != kTokRParen) Raise(27);
      return t.release();
    }
    case kTokBuiltin: {
      const int code = scanner.GetFunctionCode();
      const bool two = code == 30 || code == 36 || code == 40 || code == 41 || code == 42 || code == 43;
      NestingGuard nested(*this);
      Advance();
      TreePtr a(ParseSum());
      TreePtr t(new mvkTreeExpr(code, two ? 2 : 1, 0));
      if (two) {
        if (scanner.GetKind() != kTokComma) Raise(7);
        Advance();
        TreePtr b(ParseSum());
        t->children[1] = b.release();
      }
      t->children[0] = a.release();
      if (scanner.GetKind() != kTokRParen) Raise(27);
      return t.release();
    }
    case kTokArgument: {
      if (arguments) {
        for (std::size_t i = 0; i < arguments->size(); ++i)
          if ((*arguments)[i].name == scanner.GetText()) return new mvkTreeExpr(kOpArg, 0, static_cast<int>(i));
      }
      Raise(32);
    }
    case kTokLBracket: {
      mvkPassport* element = ReadListElement(scanner.GetText());
      if (!element) Raise(17);
      return ReferenceTo(element, false);
    }
    case kTokRBracket: {
      mvkPassport* obj = FindObjectByName(scanner.GetText(), 121);
      if (!obj || !IsAcceptable(obj, 121)) obj = FindObjectByPath(scanner.GetText(), 121);
      if (!obj || !IsAcceptable(obj, 121)) Raise(17);
      return new mvkTreeExpr(kOpRef, 0, AddToList(obj));
    }
    case kTokTilde: {
      auto* cycle = dynamic_cast<mvkCycleVar*>(MakeObject(7, 316));
      if (!cycle) ReportError("Не хочу создавать объект VALUE"_kv);
      created.push_back(cycle);
      if (!cycle->Build()) Raise(38);
      AttachObject(cycle);
      InsertObject(cycle);
      return new mvkTreeExpr(kOpRef, 0, AddToList(cycle));
    }
    default: Raise(28);
  }
}

mvkTreeExpr* ExpressionCompiler::ReferenceTo(mvkPassport* obj, bool) {
  if (numberLimit >= 0 && obj->GetNumber() >= numberLimit) throw NumberLimitError();
  if (obj->GetType(false) == 120) return ParseCall(obj, 0);
  return new mvkTreeExpr(kOpRef, 0, AddToList(obj));
}

mvkTreeExpr* ExpressionCompiler::ParseCall(mvkPassport* fnObj, int) {
  // Whether this is the first primary of a definition without arguments is known to ParsePrimary; the
  // bare name there becomes error 0 through it.
  Advance();
  if (scanner.GetKind() != kTokLParen) {
    scanner.PushBack();
    Raise(37);
  }
  NestingGuard nested(*this);
  mvkPassport* target = fnObj->HasReferent() ? fnObj->GetSemantic(true) : fnObj;
  auto* fn = dynamic_cast<function*>(target);
  const int n = fn ? fn->GetArgCount() : 0;
  TreePtr call(new mvkTreeExpr(kOpCall, n, AddToList(fnObj)));
  Advance();
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (scanner.GetKind() != kTokComma) Raise(7);
      Advance();
    }
    call->children[i] = ParseSum();
  }
  if (scanner.GetKind() != kTokRParen) Raise(27);
  return call.release();
}
