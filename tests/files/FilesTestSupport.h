// The object factory's makers in the tests of the file formats.
//
// The makers are program-wide: a test that installs the real classes (or stand-ins) changes what every
// later test makes, and assemblies make their system objects only when the value class is present. Each
// fixture therefore holds a MakerScope, sets up the makers it relies on through it, and the scope puts
// back what it found when the test ends.
#pragma once

#include "expressions/ExpressionCompiler.h"
#include "model/FlagString.h"
#include "model/Groups.h"
#include "model/ObjectLists.h"
#include "model/Scalars.h"
#include "model/catalogue/Factory.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace velto::test {

// The classes whose makers the program installs at start-up (the expression, scalar, flag and string
// classes, and what their install calls bring along).
inline const std::set<std::string>& ProgramMakerClasses() {
  static const std::set<std::string> names = {
      "mvkValue",     "mvkCycleVar",   "mvkExpression", "mvkFunctionExpression", "mvkScalarRef", "mvkScalarExp",
      "SinFunction",  "JumpFunction",  "SwingFunction", "RefFunction",           "mvkColorIndex", "mvkColorRef",
      "mvkColorRGB",  "mvkPair",       "mvkFLAG",       "mvkRefFLAG",            "mvkStringDef", "mvkStringRef",
      "mvkStringCat", "mvkList",       "mvkComment",    "mvkScalarDef",          "mvkScalarDist", "ScalarIntegral",
      "ScalarListSum", "mvkAlias",      "mvkEnumList",   "mvkTypeList",           "mvkRefToListElem", "group"};
  return names;
}

// Every class name a maker may stand under.
inline std::set<std::string> AllMakerClasses() {
  std::set<std::string> names = ProgramMakerClasses();
  for (const auto& c : velto::model::GetFactoryCases())
    if (c.className) names.insert(c.className);
  names.insert("mvkNodeConst");
  return names;
}

// The makers of the program's install calls. Those calls install once per process, so their makers are
// taken once and handed out from here afterwards; the factory is left as it was found.
inline const std::map<std::string, velto::model::ObjectMaker>& ProgramMakers() {
  static const std::map<std::string, velto::model::ObjectMaker> makers = [] {
    std::map<std::string, velto::model::ObjectMaker> before;
    for (const std::string& n : ProgramMakerClasses()) before[n] = velto::model::GetClassMaker(n);
    velto::expressions::InstallExpressionMakers();
    velto::model::InstallScalarMakers();
    velto::model::InstallFlagStringMakers();
    velto::model::InstallObjectListMakers();
    velto::model::InstallGroupMaker();
    std::map<std::string, velto::model::ObjectMaker> after;
    for (const std::string& n : ProgramMakerClasses()) after[n] = velto::model::GetClassMaker(n);
    for (const auto& [n, m] : before) velto::model::SetClassMaker(n, m);
    return after;
  }();
  return makers;
}

// The program's makers are taken before the first test of every program that uses this header: a maker
// scope that began before the first take would put back the empty places of the classes that the install
// calls bring along, and those calls install only once.
class ProgramMakersEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ProgramMakers(); }
};
inline ::testing::Environment* const kProgramMakersEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProgramMakersEnvironment);

class MakerScope {
 public:
  MakerScope() {
    for (const std::string& n : AllMakerClasses()) saved_[n] = velto::model::GetClassMaker(n);
  }
  ~MakerScope() { Restore(); }
  MakerScope(const MakerScope&) = delete;
  MakerScope& operator=(const MakerScope&) = delete;

  // Installs a maker (null removes it) for the rest of the test.
  void Use(const std::string& className, velto::model::ObjectMaker maker) {
    if (!saved_.count(className)) saved_[className] = velto::model::GetClassMaker(className);
    velto::model::SetClassMaker(className, maker);
  }
  // The real classes the program installs at start-up.
  void UseProgramMakers() {
    for (const auto& [n, m] : ProgramMakers()) Use(n, m);
    // The string classes' text accessor comes with them.
    velto::model::InstallFlagStringMakers();
  }
  // None of the classes the program installs: the factory has only the model's own.
  void RemoveProgramMakers() {
    for (const std::string& n : ProgramMakerClasses()) Use(n, nullptr);
  }
  // Puts back every maker as the scope found it.
  void Restore() {
    for (const auto& [n, m] : saved_) velto::model::SetClassMaker(n, m);
  }

 private:
  std::map<std::string, velto::model::ObjectMaker> saved_;
};

}  // namespace velto::test
