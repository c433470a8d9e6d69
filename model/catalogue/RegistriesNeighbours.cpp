// Registries of the kinds of neighbouring subsystems that the catalogue builder calls: functions,
// conditions, cameras, the tire and soil templates and the tires.
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

// Subtype 2 (a function given by an expression) shows its value text in object lists.
void RegisterFunctions(MethodList& list) {
  Method("", tFunction, 2).Pos({tFunction}).Prompt(10169).Menu().ValueShown().EditOnCreate().AppendTo(list);
  Method("jump", tFunction, 18).Pos({tScalar, tScalar, tScalar, tScalar}).Prompt(9349).Menu().AppendTo(list);
  Method("swing", tFunction, 19).Pos({tScalar, tScalar, tScalar, tScalar}).Keys({key::k}).Prompt(9344).Menu()
      .AppendTo(list);
  Method("sinusoid", tFunction, 20).Pos({tScalar, tScalar, tScalar}).Prompt(9354).Menu().AppendTo(list);
  Method("pieceLine", tFunction, 21).Pos({List(tPair10)}).Keys({key::approximation}).Prompt(9358).Menu()
      .EditOnCreate().AppendTo(list);
  Method("pieceLineF", tFunction, 22).Pos({List(tPair11)}).Prompt(9360).Menu().AppendTo(list);
  Method("tablePieceLine", tFunction, 10).Pos({tString})
      .Keys({key::approximation, key::nArgument, key::nFunction}).Prompt(10167).Menu().AppendTo(list);
  Method("table2File", tFunction, 25).Pos({tString}).Keys({key::approximation}).Prompt(9342).Menu()
      .AppendTo(list);
  Method("_Sx", tFunction, 184).Pos({tFunction, tScalar}).Keys({key::relErr_S}).Prompt(9577).Menu()
      .AppendTo(list);
  Method("localSmooth", tFunction, 26).Pos({tFunction, List(tScalar)}).Prompt(9607).Menu().AppendTo(list);
  Method("_Sxi", tFunction, 27).Pos({tFunction, tScalar, tScalar}).Keys({key::relErr_S}).Prompt(9610).Menu()
      .AppendTo(list);
  Method("random1", tFunction, 266).Pos({tFlag, tSpectralScale, tFlag, tFunction, tScalar, tScalar})
      .Keys({key::randomDetail, key::randomType}).Flag(0, {121, 122}).Flag(2, {117, 118, 119, 120})
      .Prompt(11231).Menu().AppendTo(list);
  Method("periodic", tFunction, 277).Pos({tFunction, tScalar, tScalar}).Prompt(11267).Menu().AppendTo(list);
  Method("inverse", tFunction, 285).Pos({tFunction}).Keys({key::miscalculation, key::rangeX0, key::rangeX1})
      .Prompt(9653).Menu().AppendTo(list);
}

void RegisterConditionKinds(MethodList& list) {
  Method("sensorValue", tCondition, 255).Pos({tSensor, tScalar}).Keys({key::work}).Prompt(11116).Menu()
      .AppendTo(list);
  Method("jointFixation", tCondition, 256).Pos({One(tJoint)}).Keys({key::conditionType, key::work})
      .Prompt(11133).Menu().AppendTo(list);
  Method("bodiesFixation", tCondition, 257).Pos({List(tBody)}).Keys({key::conditionType, key::work})
      .Prompt(11131).Menu().AppendTo(list);
  Method("transVelocity", tCondition, 258).Pos({One(tBody), tVector, One(tBody), tPoint, tScalar})
      .Keys({key::work}).Units(";;;;[m/s];").Prompt(10187).Menu().AppendTo(list);
  Method("rotVelocity", tCondition, 259).Pos({One(tBody), tVector, One(tBody), tScalar}).Keys({key::work})
      .Units(";;;[rad/s];").Prompt(11135).Menu().AppendTo(list);
  Method("wheelNoSlip", tCondition, 260).Pos({One(tForce)}).Keys({key::work}).Prompt(11140).Menu()
      .AppendTo(list);
  Method("reformBeforeConditions", tCondition, 261).Pos({tReform}).Keys({key::work}).Prompt(10197).Menu()
      .AppendTo(list);
  Method("reformAfterConditions", tCondition, 262).Pos({tReform}).Keys({key::work}).Prompt(10199).Menu()
      .AppendTo(list);
}

void RegisterCameras(MethodList& list) {
  Method("camera", tCamera, 2).Pos({One(tNode), tScalar})
      .Keys({key::cameraFiX, key::cameraFiY, key::cameraFiZ, key::frameAspect}).Prompt(9598).Menu()
      .EditOnCreate().AppendTo(list);
}

void RegisterTireGeomTemplate(MethodList& list) {
  Method("tireGeom", tTemplate, 320).Pos({tScalar, tScalar, tScalar, tScalar})
      .Keys({key::tireCyl, key::tireSect}).Units("[m];[m];[m];[m]").Prompt(11400).Menu().AppendTo(list);
}

void RegisterTireTemplates(MethodList& list) {
  Method("tireParams", tTemplate, 321).Pos({tTemplate, tScalar, tScalar, tScalar})
      .Keys({key::tireModel, key::tireRegim, key::tireRKx, key::tireKyA, key::tireKyB, key::tireKxA,
          key::tireKxB, key::tireCDR, key::tireDamp, key::tireResist, key::tireKa, key::tireNc, key::tireKsm,
          key::tireKpz, key::tireKsi})
      .Units(";[N];[m];[N/rad]").Prompt(11410).Menu().AppendTo(list);
  Method("tireSoilParams", tTemplate, 326).Pos({tTemplate, tScalar, tScalar, tScalar}).Keys({key::tireKx})
      .Units(";[N];[m];").Prompt(11354).Menu().AppendTo(list);
}

void RegisterSoilSurfTemplate(MethodList& list) {
  Method("soilSurf", tTemplate, 323).Pos({tScalar, tScalar, tScalar})
      .Keys({key::surfDim, key::soilBaseSurf, key::soilSurfHeight}).Units("[m];[m];[m]").Prompt(11310).Menu()
      .AppendTo(list);
}

void RegisterSoilCoeffTemplate(MethodList& list) {
  Method("soilCoeffParams", tTemplate, 324)
      .Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar,
          tScalar, tScalar, tScalar})
      .Units("[kg/m3];[Pa];[deg];[N/m2];;[m];[m];[N/m2];[N/m3];[N/m3];;;").Prompt(11320).Menu()
      .AppendTo(list);
}

void RegisterTires(MethodList& list) {
  Method("tire", tForce, 322).Pos({tRoad, One(tBody), tPoint, tVector, tTemplate})
      .Keys({key::tireRing, key::work, key::color, key::visible}).Units(";;;;;").Prompt(11420).Menu()
      .AppendTo(list);
  Method("tireSoil", tForce, 327).Pos({tRoad, One(tBody), tPoint, tVector, tTemplate})
      .Keys({key::work, key::color, key::visible}).Units(";;;;;").Prompt(11364).Menu().AppendTo(list);
}
