// Registry of sensors (115). Subtype 4 (the reference to an existing sensor) has a record of its own
// here, the only family that registers one.
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

void RegisterSensors(MethodList& list) {
  Method("", tSensor, 4).Pos({tSensor}).Prompt(9340).EditOnCreate().AppendTo(list);
  Method("", tSensor, 9).Pos({tSensor}).Prompt(9340).Menu().EditOnCreate().AppendTo(list);
  Method("bodyDisplacement", tSensor, 172).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint})
      .Keys({key::fixingVector}).Prompt(10398).Menu().AppendTo(list);
  Method("transVelocity", tSensor, 173).Pos({One(tBody), tVector, One(tBody), tPoint})
      .Keys({key::fixingVector}).Prompt(10171).Menu().AppendTo(list);
  Method("transAcceleration", tSensor, 174).Pos({One(tBody), tVector, One(tBody), tPoint})
      .Keys({key::fixingVector}).Prompt(10176).Menu().AppendTo(list);
  Method("rotVelocity", tSensor, 175).Pos({One(tBody), tVector, One(tBody)}).Keys({key::fixingVector})
      .Prompt(11034).Menu().AppendTo(list);
  Method("rotAcceleration", tSensor, 176).Pos({One(tBody), tVector, One(tBody)}).Keys({key::fixingVector})
      .Prompt(11038).Menu().AppendTo(list);
  Method("processor", tSensor, 163).Pos({tFunction, List(tSensor)}).Prompt(9369).Menu().AppendTo(list);
  Method("jointForce", tSensor, 167).Pos({tFlag, One(tBody), tPoint, tVector, One(tJoint)})
      .Keys({key::fixing}).Flag(0, {14, 15}).Prompt(11068).Menu().AppendTo(list);
  Method("force", tSensor, 166).Pos({tFlag, One(tBody), tPoint, tVector, One(tForce)}).Keys({key::fixing})
      .Flag(0, {14, 15}).Prompt(10132).Menu().AppendTo(list);
  Method("actuatorForce", tSensor, 168).Pos({tFlag, One(tBody), tPoint, tVector, One(tMotion)})
      .Keys({key::fixing}).Flag(0, {14, 15}).Prompt(11107).Menu().AppendTo(list);
  Method("displacement", tSensor, 171).Pos({tPoint, tPoint, tVector}).Prompt(10128).Menu().AppendTo(list);
  Method("componentVelocity", tSensor, 180).Pos({tPoint, tVector}).Prompt(11121).Menu().AppendTo(list);
  Method("componentAcceleration", tSensor, 181).Pos({tPoint, tVector}).Prompt(11124).Menu().AppendTo(list);
  Method("velocity", tSensor, 182).Pos({tPoint}).Prompt(11129).Menu().AppendTo(list);
  Method("acceleration", tSensor, 183).Pos({tPoint}).Prompt(11127).Menu().AppendTo(list);
  Method("angleVV", tSensor, 169).Pos({tVector, tVector}).Keys({key::axisDirection}).Prompt(11042).Menu()
      .AppendTo(list);
  Method("angleVP", tSensor, 170).Pos({tVector, tPlane}).Keys({key::axisDirection}).Prompt(11046).Menu()
      .AppendTo(list);
  Method("converter", tSensor, 13).Pos({tSensor, tScalar, tScalar, tScalar, tScalar}).Prompt(9205).Menu()
      .AppendTo(list);
  Method("derivative", tSensor, 177).Pos({tSensor}).Prompt(11119).Menu().AppendTo(list);
  Method("integral", tSensor, 184).Pos({tSensor}).Prompt(9188).Menu().AppendTo(list);
  Method("min", tSensor, 187).Pos({tSensor}).Prompt(9537).Menu().AppendTo(list);
  Method("max", tSensor, 185).Pos({tSensor}).Prompt(9535).Menu().AppendTo(list);
  Method("maxAbs", tSensor, 186).Pos({tSensor}).Prompt(9539).Menu().AppendTo(list);
  Method("sensorDelay", tSensor, 190).Pos({tSensor, tScalar}).Units(";[s];").Prompt(11149).Menu()
      .AppendTo(list);
  Method("sensorMean", tSensor, 191).Pos({tSensor, tScalar}).Units(";[s];").Prompt(11152).Menu()
      .AppendTo(list);
  Method("prevValue", tSensor, 192).Pos({tSensor}).Prompt(9623).Menu().AppendTo(list);
  Method("var", tSensor, 14).Pos({tScalar}).Prompt(9655).Menu().AppendTo(list);
  Method("diff", tSensor, 286).Pos({tSensor, tSensor}).Prompt(9657).Menu().AppendTo(list);
  Method("currentValue", tSensor, 7).Pos({tSensor, tSensor}).Prompt(9720).Menu().AppendTo(list);
  Method("equationRoot", tSensor, 290).Pos({tFunction, List(tSensor)})
      .Keys({key::nUnknown, key::miscalculation, key::domainX0, key::domainX1}).Prompt(9660).Menu()
      .AppendTo(list);
  Method("currentMin", tSensor, 308).Pos({List(tSensor)}).Prompt(9723).Menu().AppendTo(list);
  Method("currentMax", tSensor, 309).Pos({List(tSensor)}).Prompt(9725).Menu().AppendTo(list);
  Method("sysVLR_maxaccel", tSensor, 196).Prompt(5005).AppendTo(list);
}
