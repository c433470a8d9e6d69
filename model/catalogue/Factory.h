// The object factory: a new, empty model object of any kind from its type code and subtype code.
//
// MakeModelObject (project::MakeObject) only constructs: the object gets no name, no owner and no place
// in any list, and the catalogue is not consulted. Kinds that belong to a family are made by the
// family's factory (MakeCommand, MakeJoint, ...), which selects the class on the subtype code; the other
// kinds are made directly. A pair that names nothing gives null; the factories of builders, mass-inertia
// objects and templates treat an unknown subtype code as a programming error instead.
//
// Every case names the class it makes. The classes live with the subsystems that define them: each one
// installs its maker under its class name (SetClassMaker) when it becomes part of the program, and a case
// whose class has no maker yet gives null. The classes of this library (parameter objects, assemblies)
// have theirs built in.
#pragma once

#include <string>
#include <vector>

class mvkPassport;

namespace velto::model {

// Constructs an object of one class: typeCode and subtype are those the class is to be built with (the
// requested ones unless the case says otherwise), count the case's extra constructor argument (a
// parameter count or a flag; -1 when the case has none).
using ObjectMaker = mvkPassport* (*)(int typeCode, int subtype, int count);

// Installs (or, with null, removes) the maker of a class.
void SetClassMaker(const std::string& className, ObjectMaker maker);
ObjectMaker GetClassMaker(const std::string& className);

// A maker that only default-constructs its class.
template <class T>
mvkPassport* MakeDefault(int, int, int) {
  return new T();
}

// A subsystem's table of makers: SetClassMakers installs each under its class name; ClassMakerNames gives
// the table's class names (tests save and restore those makers).
struct ClassMakerEntry {
  const char* className;
  ObjectMaker maker;
};
void SetClassMakers(const std::vector<ClassMakerEntry>& entries);
std::vector<std::string> ClassMakerNames(const std::vector<ClassMakerEntry>& entries);

// One case of a factory: the class it makes for (type code, subtype code).
struct FactoryCase {
  int typeCode;
  int subtype;            // kAnySubtype: every subtype code of the type
  const char* className;
  int builtSubtype;       // 0: the requested subtype code; otherwise the one the object is built with
  int count;              // extra constructor argument, -1 for none
  bool anonymous;         // marked as having no name of its own (without the system mark)
};
constexpr int kAnySubtype = -1;

// The cases of the master factory and of every family factory, for tests and for the subsystems that
// install their makers.
const std::vector<FactoryCase>& GetFactoryCases();

}  // namespace velto::model

// The master factory (project::MakeObject).
mvkPassport* MakeModelObject(int typeCode, int subtype);

// Family factories: a new object for a subtype code, or null.
mvkPassport* MakeCommand(int subtype);       // 301
mvkPassport* MakeEvent(int subtype);         // 118
mvkPassport* MakeReform(int subtype);        // 119
// The builder factory (303): any code but 217 is the programming error "mvkBuilder.MakeObject:error
// method".
mvkPassport* MakeBuilderObject(int subtype);
mvkPassport* MakeCondition(int subtype);     // 103
// 125: a code outside the mass-inertia kinds is the programming error "MICmvk:недопустимый метод".
mvkPassport* MakeMassInertia(int subtype);
mvkPassport* MakeRoad(int subtype);          // 135
// 133: every scale made is marked as having no name of its own.
mvkPassport* MakeSpectrumScale(int subtype);
mvkPassport* MakeSolid(int subtype);         // 105
mvkPassport* MakeJoint(int subtype);         // 113
mvkPassport* MakeForceElement(int subtype);  // 114
mvkPassport* MakeSensor(int subtype);        // 115
mvkPassport* MakeActuator(int subtype);      // 116
