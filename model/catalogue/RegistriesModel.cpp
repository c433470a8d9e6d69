// Registries of mass-inertia objects, program objects, templates, roads, spectrum scales and list types.
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

void RegisterMassInertia(MethodList& list) {
  Method("MIP_control_1", tMIPChange, 2).Pos({tMIC, List(tSensor)}).Keys({key::work}).Units(";;").Prompt(9631)
      .Menu().AppendTo(list);
  Method("massPoint", tMIC, 3).Pos({tPoint, tScalar}).Keys({key::color, key::visible}).Units(";[kg];")
      .Prompt(9485).Menu().AppendTo(list);
  Method("massNode", tMIC, 2).Pos({tNode, tScalar, tTensor}).Keys({key::color, key::visible}).Units(";[kg];;")
      .Prompt(9488).Menu().AppendTo(list);
  Method("mirror", tMIC, 6).Pos({tMIC, tPlane}).Keys({key::color, key::visible}).Prompt(9628).Menu()
      .AppendTo(list);
  Method("varMIP_1", tMIC, 14).Pos({tNode, tScalar, tFunction, tFunction, tFunction})
      .Keys({key::color, key::visible}).Units(";[kg];[m];[kg m2];[kg m2];").Prompt(9634).Menu()
      .AppendTo(list);
  Method("", tMIC, 9).Pos({tMIC}).Prompt(9651).Menu().EditOnCreate().AppendTo(list);
}

void RegisterPrograms(MethodList& list) {
  Method("program", tProgram, 188).Pos({tString, tString, List(tSensor), tString}).Prompt(9572).Menu()
      .EditOnCreate().AppendTo(list);
  Method("MIP", tProgram, 194).Pos({tNode, List(tBody)}).Prompt(9644).Menu().AppendTo(list);
  Method("assemblyMIP", tProgram, 319).Pos({tNode}).Prompt(9763).Menu().AppendTo(list);
  Method("aero", tProgram, 195).Pos({One(tBody), tNode, One(tMedium)}).Prompt(9647).Menu().AppendTo(list);
  Method("vibration", tProgram, 267).Pos({One(tBody), tNode}).Prompt(11238).Menu().AppendTo(list);
  Method("vibration2", tProgram, 284).Pos({One(tBody), tNode}).Prompt(11271).Menu().AppendTo(list);
  Method("positioNN", tProgram, 296).Pos({tNode, tNode}).Prompt(9675).Menu().AppendTo(list);
  Method("orientation", tProgram, 315).Pos({tNode, tNode, tFlag, tFlag, tFlag}).Flag(2, {156, 157, 158})
      .Flag(3, {156, 157, 158}).Flag(4, {156, 157, 158}).Prompt(9745).Menu().AppendTo(list);
  Method("simulink", tProgram, 328).Pos({tString, tString, tString, tString, tScalar})
      .Keys({key::integrMethod}).Units(";;;;[s]").Prompt(10594).Menu().EditOnCreate().AppendTo(list);
}

// The tire and soil templates come first: "tireGeom", "tireParams", "tireSoilParams", "soilSurf",
// "soilCoeffParams"; then the templates of user joints and modal bodies.
void RegisterTemplates(MethodList& list) {
  RegisterTireGeomTemplate(list);
  RegisterTireTemplates(list);
  RegisterSoilSurfTemplate(list);
  RegisterSoilCoeffTemplate(list);
  Method("limit", tTemplate, 297)
      .Keys({key::limitX1, key::limitX2, key::limitY1, key::limitY2, key::limitZ1, key::limitZ2,
          key::limitFiX1, key::limitFiX2, key::limitFiY1, key::limitFiY2, key::limitFiZ1, key::limitFiZ2,
          key::e_V})
      .Prompt(10561).Menu().AppendTo(list);
  Method("friction", tTemplate, 298).Pos({tScalar, tScalar, tScalar, tScalar, tScalar}).Keys({key::k_r})
      .Units("[m];[m];[m];[N];[ ]").Prompt(10562).Menu().AppendTo(list);
  Method("fM_NASTRAN", tTemplate, 299).Pos({tString, tString})
      .Keys({key::checkBDF, key::checkPCH, key::unitsScale, key::mass, key::selectedModes, key::dampMatrix})
      .Prompt(9698).Menu().AppendTo(list);
}

void RegisterRoads(MethodList& list) {
  Method("plane", tRoad, 15).Pos({tNode, tScalar, tScalar})
      .Keys({key::mu_s, key::k_r, key::n1, key::n2, key::surfaceStyle, key::pointStyle, key::lineStyle,
          key::color, key::visible})
      .Units(";[m];[m]").Prompt(9727).Menu().AppendTo(list);
  Method("microprofile", tRoad, 14).Pos({tNode, tScalar, tScalar, tFunction})
      .Keys({key::Smax, key::mu_s, key::k_r, key::n1, key::n2, key::surfaceStyle, key::pointStyle,
          key::lineStyle, key::color, key::visible})
      .Units(";[m];[m];[m]").Prompt(9731).Menu().AppendTo(list);
  Method("complex", tRoad, 263).Pos({List(tRoad)})
      .Keys({key::surfaceStyle, key::pointStyle, key::lineStyle, key::color, key::visible}).Units(";")
      .Prompt(9367).Menu().AppendTo(list);
  Method("soil", tRoad, 325).Pos({tNode, tTemplate, tTemplate})
      .Keys({key::surfaceStyle, key::pointStyle, key::lineStyle, key::color, key::visible}).Units(";;")
      .Prompt(11350).Menu().AppendTo(list);
}

void RegisterSpectrumScales(MethodList& list) {
  Method("linear", tSpectralScale, 264).Pos({tFlag, tScalar})
      .Keys({key::upperBound, key::upperBound_rel, key::bandsN, key::frequencyStep}).Flag(0, {112, 114})
      .Prompt(11229).Menu().EditOnCreate().AppendTo(list);
  Method("logarithmic", tSpectralScale, 265).Pos({tFlag, tScalar})
      .Keys({key::upperBound, key::upperBound_rel, key::bandsN, key::octaveParameter}).Flag(0, {112, 114})
      .Prompt(11230).Menu().EditOnCreate().AppendTo(list);
  Method("array", tSpectralScale, 263).Pos({List(tScalar)}).Prompt(11249).Menu().AppendTo(list);
  Method("table", tSpectralScale, 10).Pos({tString}).Prompt(11279).Menu().AppendTo(list);
}

// The flag of "listT" chooses the kind of the list's elements among the type words of the word table.
void RegisterLists(MethodList& list) {
  Method("list", tObjList, 2).Pos({List(tAny)}).Prompt(9753).Menu().AppendTo(list);
  Method("listT", tObjList, 10).Pos({tFlag, tString, tScalar}).Keys({key::criterion})
      .Flag(0, {161, 162, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179,
          180, 181, 182, 183, 184, 185, 188, 189, 190, 191, 192, 193, 194, 195})
      .Prompt(9755).Menu().AppendTo(list);
}
