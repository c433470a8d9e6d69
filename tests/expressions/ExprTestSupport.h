// Helpers of the expression tests: a small unit table, a compiler with a name table of its own, and
// access to the message desk.
#pragma once

#include "expressions/Expression.h"
#include "expressions/ExpressionCompiler.h"
#include "expressions/TextScanner.h"
#include "expressions/Variable.h"
#include "model/saFile.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace exprtest {

inline saUnits Units(double factor, int mass, int length, int time, int angle = 0) {
  saUnits u;
  u.factor = factor;
  u.mass = mass;
  u.length = length;
  u.time = time;
  u.angle = angle;
  return u;
}

inline void InstallTestUnits() {
  TextScanner::SetUnitLookup([](const kvstring& name, saUnits* out) {
    static const std::map<std::string, saUnits> table = {
        {"kg", Units(1, 1, 0, 0)}, {"m", Units(1, 0, 1, 0)},   {"mm", Units(1e-3, 0, 1, 0)},
        {"s", Units(1, 0, 0, 1)},  {"N", Units(1, 1, 1, -2)}, {"rad", Units(1, 0, 0, 0, 1)},
        {"deg", Units(0.017453292519943295, 0, 0, 0, 1)},
    };
    auto it = table.find(name.str());
    if (it == table.end()) return false;
    *out = it->second;
    return true;
  });
}

// Silences program-error boxes and gives a desk to inspect.
class ExprFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    if (!GetInfoDesk()) CreateInfoDesk();
    GetInfoDesk()->SetTop(0);
    InstallTestUnits();
    velto::expressions::InstallExpressionMakers();
  }
  void TearDown() override {
    GetInfoDesk()->SetTop(0);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) delete *it;
    velto::SetErrorBoxHandler({});
  }
  int DeskCount() { return GetInfoDesk()->GetCount(); }
  InfoDesk::Pending LastMessage() { return GetInfoDesk()->GetPending(GetInfoDesk()->GetCount() - 1); }

  // A value object named `name` for the compiler's name table.
  mvkValue* AddValue(const std::string& name, double v, saUnits u = saUnits{}) {
    auto* value = new mvkValue();
    value->SetNumber(v);  // SI
    value->SetUnits(u);
    names[name] = value;
    owned.push_back(value);
    return value;
  }
  void AddObject(const std::string& name, mvkPassport* obj) {
    names[name] = obj;
    owned.push_back(obj);
  }

  struct Compiler : ExpressionCompiler {
    Compiler(TextScanner& s, std::map<std::string, mvkPassport*>& names) : ExpressionCompiler(s), names(names) {}
    mvkPassport* FindObjectByName(const kvstring& name, int type) override {
      auto it = names.find(name.str());
      if (it == names.end()) {
        pendingError = 17;
        return nullptr;
      }
      if (!IsAcceptable(it->second, type)) {
        pendingError = 21;
        return nullptr;
      }
      return it->second;
    }
    mvkPassport* FindObjectByPath(const kvstring& name, int type) override { return FindObjectByName(name, type); }
    void InsertObject(mvkPassport* obj) override { made.push_back(obj); }
    std::map<std::string, mvkPassport*>& names;
    std::vector<mvkPassport*> made;
  };

  // Compiles the text; the result and every object made are deleted with the fixture.
  mvkPassport* Compile(const std::string& text, int typeCode = 121,
                       const std::vector<ExpressionArgument>* args = nullptr, bool functionFlag = false,
                       mvkPassport* existing = nullptr, int numberLimit = -1) {
    saSFile file(kvstring(text), "r");
    file.Open();
    TextScanner scanner(&file);
    scanner.MarkTextStart();
    scanner.Next();
    Compiler compiler(scanner, names);
    mvkPassport* result = compiler.CompileExpression(typeCode, args, existing, numberLimit, functionFlag);
    for (mvkPassport* p : compiler.made)
      if (p != result) owned.push_back(p);
    if (result != existing) {
      bool known = false;
      for (mvkPassport* p : owned) known = known || p == result;
      if (!known) owned.push_back(result);
    }
    return result;
  }
  // The error code of compiling the text (-1 when it compiles).
  int CompileError(const std::string& text, int typeCode = 121, const std::vector<ExpressionArgument>* args = nullptr,
                   int* line = nullptr, int* column = nullptr) {
    try {
      Compile(text, typeCode, args);
    } catch (mvkErrorTF& e) {
      if (line) *line = e.line;
      if (column) *column = e.column;
      return e.code;
    }
    return -1;
  }
  mvkFunctionExpression* CompileFunction(const std::string& text, const std::vector<ExpressionArgument>& args) {
    auto* f = dynamic_cast<mvkFunctionExpression*>(Compile(text, 120, &args));
    EXPECT_NE(f, nullptr) << text;
    return f;
  }

  static std::string Dump(const mvkTreeExpr* t) {
    if (!t) return "null";
    char buf[1024];
    t->Dump(buf, sizeof buf);
    return buf;
  }

  std::map<std::string, mvkPassport*> names;
  std::vector<mvkPassport*> owned;
};

}  // namespace exprtest
