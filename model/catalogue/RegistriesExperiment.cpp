// Registries of the experiment scenario: commands (with their random values and condition items),
// events, reforms and builders; and the integration-method tables of the dynamics commands.
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

namespace {

// {method index, subtype, keyword, menu command}. "explicitVELTO" steps with the explicit first-order
// method of constant step (index 0); no menu command creates it directly. The implicit first-order
// (backward Euler) methods 7 and 8 have their commands in the text form only.
const IntegrationMethodRow kConstStep[] = {
    {1, 226, "constRK4", 3019},
    {3, 231, "constNEWMARK", 3026},
    {5, 230, "constPARK", 3025},
    {0, 227, "explicitVELTO", 0},
    {7, 232, "constBACKEULER", 0},
    {0, 0, nullptr, 0},
};
const IntegrationMethodRow kAutoStep[] = {
    {2, 225, "autoRKF5", 3018},
    {4, 229, "autoNEWMARK", 3028},
    {6, 228, "autoPARK", 3027},
    {8, 233, "autoBACKEULER", 0},
    {0, 0, nullptr, 0},
};

const IntegrationMethodRow* FindIn(const IntegrationMethodRow* rows, int subtype) {
  for (; rows->subtype != 0; ++rows)
    if (rows->subtype == subtype) return rows;
  return nullptr;
}

}  // namespace

const IntegrationMethodRow* GetConstStepMethods() { return kConstStep; }
const IntegrationMethodRow* GetAutoStepMethods() { return kAutoStep; }

const IntegrationMethodRow* FindIntegrationMethod(int subtype) {
  if (subtype == 0) return nullptr;
  if (const IntegrationMethodRow* r = FindIn(kConstStep, subtype)) return r;
  return FindIn(kAutoStep, subtype);
}

int GetMethodIndexForKind(int subtype) {
  const IntegrationMethodRow* r = FindIntegrationMethod(subtype);
  return r ? r->methodIndex : 2;
}

int GetSubtypeForMenuCommand(int commandId) {
  if (commandId == 0) return 0;
  for (const IntegrationMethodRow* table : {kConstStep, kAutoStep})
    for (const IntegrationMethodRow* r = table; r->subtype != 0; ++r)
      if (r->menuCommand == commandId) return r->subtype;
  return 0;
}

// Commands (301), then the random values of a Monte Carlo run (15) and the condition items (14).
void RegisterCommands(MethodList& list) {
  Method("constRK4", tCommand, 226).Pos({tScalar, tScalar}).Prompt(5005).Menu().AppendTo(list);
  Method("autoRKF5", tCommand, 225).Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar}).Prompt(5005)
      .Menu().AppendTo(list);
  Method("explicitVELTO", tCommand, 227).Pos({tScalar, tScalar}).Prompt(5005).Menu().AppendTo(list);
  Method("constNEWMARK", tCommand, 231).Pos({tScalar, tScalar}).Prompt(5005).Menu().AppendTo(list);
  Method("autoNEWMARK", tCommand, 229).Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Prompt(5005).Menu().AppendTo(list);
  Method("constPARK", tCommand, 230).Pos({tScalar, tScalar}).Prompt(5005).Menu().AppendTo(list);
  Method("autoPARK", tCommand, 228).Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar}).Prompt(5005)
      .Menu().AppendTo(list);
  Method("constBACKEULER", tCommand, 232).Pos({tScalar, tScalar}).Prompt(5005).Menu().AppendTo(list);
  Method("autoBACKEULER", tCommand, 233).Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Prompt(5005).Menu().AppendTo(list);
  Method("posTrace", tCommand, 242).Pos({tScalar, List(tConditionItem)})
      .Keys({key::time1step, key::traceResult}).Prompt(5005).Menu().AppendTo(list);
  Method("condChange", tCommand, 245).Pos({List(tConditionItem)}).Prompt(5005).Menu().AppendTo(list);
  Method("sequence", tCommand, 246).Pos({List(tCommand)}).Prompt(5005).Menu().AppendTo(list);
  Method("MonteCarlo", tCommand, 247).Pos({List(tRandomValue), List(tSensor), tString, One(tCommand)})
      .Prompt(5005).Menu().AppendTo(list);
  Method("plotFx", tCommand, 21).Pos({List(tScalar), List(tScalar), List(tScalar), List(tSensor), tCommand})
      .Prompt(5005).Menu().AppendTo(list);
  Method("optimizeCoord", tCommand, 248)
      .Pos({tFlag, tSensor, List(tScalar), List(tScalar), List(tScalar), List(tScalar), tScalar, tScalar,
          tCommand})
      .Flag(0, {91, 92}).Prompt(5005).Menu().AppendTo(list);
  Method("normal", tRandomValue, 254).Pos({tScalar, tScalar}).Prompt(5005).AppendTo(list);
  Method("equilibrium", tRandomValue, 253).Pos({tScalar, tScalar}).Prompt(5005).AppendTo(list);
  Method("", tConditionItem, 7).Pos({tCondition, tScalar}).Keys({key::dataType}).Prompt(5005).AppendTo(list);
  Method("", tConditionItem, 3).Pos({tCondition}).Prompt(5005).AppendTo(list);
  Method("boundaryProblem", tCommand, 249)
      .Pos({List(tScalar), List(tSensor), List(tScalar), tScalar, tScalar, tScalar, tCommand})
      .Keys({key::nRandPoints, key::bottomBound, key::topBound, key::logCondition, key::restriction})
      .Prompt(5005).Menu().AppendTo(list);
  Method("identification", tCommand, 250)
      .Pos({List(tScalar), List(tScalar), List(tSensor), List(tFunction), List(tScalar), tSensor, tScalar,
          tScalar, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Prompt(5005).Menu().AppendTo(list);
  Method("readFromFile", tCommand, 251).Pos({tString, tScalar, List(tScalar)}).Prompt(5005).Menu()
      .AppendTo(list);
  Method("writeToFile", tCommand, 252).Pos({tString, List(tSensor)}).Prompt(5005).Menu().AppendTo(list);
  Method("sensorsTable", tCommand, 295).Pos({tString, tCommand, List(tSensor)})
      .Keys({key::traceResult, key::numberFormat})
      .Prompt(5005).Menu().AppendTo(list);
  // The equilibrium search to the state conditions of its list.
  Method("staticEquilibrium", tCommand, 243).Pos({List(tCondition)}).Prompt(5005).AppendTo(list);
}

void RegisterEvents(MethodList& list) {
  Method("reformBySensor", tEvent, 3).Pos({tReform, tSensor, tScalar})
      .Keys({key::logCondition, key::ratio, key::gauge, key::timer, key::work}).Partner(212).Prompt(11092)
      .AppendTo(list);
  Method("reformsBySensor", tEvent, 212).Pos({List(tReform), tSensor, tScalar})
      .Keys({key::logCondition, key::ratio, key::gauge, key::timer, key::work}).Partner(3).Prompt(11092)
      .Menu().AppendTo(list);
  Method("pointSwitch", tEvent, 210).Pos({tReform, tReform, tSensor, tScalar, tScalar})
      .Keys({key::gauge, key::timer, key::work}).Prompt(9327).AppendTo(list);
  Method("pointSwitchM", tEvent, 313).Pos({tReform, tReform, tSensor, tScalar})
      .Keys({key::gauge, key::timer, key::work}).Prompt(9327).Menu().AppendTo(list);
  Method("intervalSwitch", tEvent, 211).Pos({tReform, tReform, tSensor, tScalar, tScalar, tScalar})
      .Keys({key::gauge, key::timer, key::work}).Prompt(9333).AppendTo(list);
  Method("intervalSwitchM", tEvent, 314).Pos({tReform, tReform, tSensor, tScalar, tScalar})
      .Keys({key::gauge, key::timer, key::work}).Prompt(9333).Menu().AppendTo(list);
  Method("localExtremum", tEvent, 215).Pos({tReform, tSensor, tFlag})
      .Keys({key::logCondition, key::ratio, key::gauge, key::timer, key::work}).Flag(2, {91, 92, 93})
      .Partner(216).Prompt(11145).AppendTo(list);
  Method("extremum", tEvent, 216).Pos({List(tReform), tSensor, tFlag})
      .Keys({key::logCondition, key::ratio, key::gauge, key::timer, key::work}).Flag(2, {91, 92, 93})
      .Prompt(11145).Menu().AppendTo(list);
}

// A singular reform names its plural method, which takes a list, as partner.
void RegisterReforms(MethodList& list) {
  Method("motionOn", tReform, 146).Pos({One(tMotion)}).Partner(148).Prompt(11088).AppendTo(list);
  Method("motionsOn", tReform, 148).Pos({List(tMotion)}).Prompt(11088).Menu().AppendTo(list);
  Method("motionOff", tReform, 147).Pos({One(tMotion)}).Partner(149).Prompt(11090).AppendTo(list);
  Method("motionsOff", tReform, 149).Pos({List(tMotion)}).Prompt(11090).Menu().AppendTo(list);
  Method("forceOn", tReform, 142).Pos({One(tForce)}).Partner(144).Prompt(11050).AppendTo(list);
  Method("forcesOn", tReform, 144).Pos({List(tForce)}).Prompt(11050).Menu().AppendTo(list);
  Method("forceOff", tReform, 143).Pos({One(tForce)}).Partner(145).Prompt(11052).AppendTo(list);
  Method("forcesOff", tReform, 145).Pos({List(tForce)}).Prompt(11052).Menu().AppendTo(list);
  Method("jointUnFreeze", tReform, 136).Pos({One(tJoint)}).Partner(139).Prompt(10181).AppendTo(list);
  Method("jointsUnFreeze", tReform, 139).Pos({List(tJoint)}).Prompt(10181).Menu().AppendTo(list);
  Method("jointFreeze", tReform, 137).Pos({One(tJoint)}).Partner(140).Prompt(10183).AppendTo(list);
  Method("jointsFreeze", tReform, 140).Pos({List(tJoint)}).Prompt(10183).Menu().AppendTo(list);
  Method("jointDelete", tReform, 138).Pos({One(tJoint)}).Partner(141).Prompt(10185).AppendTo(list);
  Method("jointsDelete", tReform, 141).Pos({List(tJoint)}).Prompt(10185).Menu().AppendTo(list);
  Method("eventOn", tReform, 155).Pos({One(tEvent)}).Partner(157).Prompt(10193).AppendTo(list);
  Method("eventsOn", tReform, 157).Pos({List(tEvent)}).Prompt(10193).Menu().AppendTo(list);
  Method("eventOff", tReform, 156).Pos({One(tEvent)}).Partner(158).Prompt(10195).AppendTo(list);
  Method("eventsOff", tReform, 158).Pos({List(tEvent)}).Prompt(10195).Menu().AppendTo(list);
  Method("MIPControlsOn", tReform, 159).Pos({List(tMIPChange)}).Prompt(9640).Menu().AppendTo(list);
  Method("MIPControlsOff", tReform, 160).Pos({List(tMIPChange)}).Prompt(9642).Menu().AppendTo(list);
  Method("complex", tReform, 152).Pos({List(tReform)}).Prompt(9193).Menu().AppendTo(list);
  Method("integralNull", tReform, 150).Pos({tSensor}).Partner(151).Prompt(9191).AppendTo(list);
  Method("integralsNull", tReform, 151).Pos({List(tSensor)}).Prompt(9191).Menu().AppendTo(list);
  Method("changeMass", tReform, 161).Pos({tMIC, tFlag, tSensor}).Flag(1, {108, 109}).Prompt(10204).Menu()
      .AppendTo(list);
  Method("vibrationStart", tReform, 270).Pos({List(tProgram)}).Prompt(11245).Menu().AppendTo(list);
  Method("vibrationFinish", tReform, 271).Pos({List(tProgram)}).Prompt(11247).Menu().AppendTo(list);
  Method("updateSensor", tReform, 5).Pos({tSensor, tSensor}).Prompt(9672).Menu().AppendTo(list);
  Method("updateSensorsDLL", tReform, 188).Pos({tString, tString, List(tSensor), List(tSensor)}).Prompt(9667)
      .Menu().AppendTo(list);
  Method("stop", tReform, 154).Prompt(9190).Menu().AppendTo(list);
}

void RegisterBuilders(MethodList& list) {
  Method("pointTrace", tBuilder, 217).Pos({tPoint, tNode, tFlag, tString, tString, tFlag, tCommand})
      .Flag(2, {99, 100}).Flag(5, {94, 95, 96}).Prompt(9615).Menu().AppendTo(list);
}
