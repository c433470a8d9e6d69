// Registry of force elements (114): the force elements, then the tires (through the tire registry), then
// the three actuators (116).
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

void RegisterForceElements(MethodList& list) {
  Method("springTrans", tForce, 97).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tScalar})
      .Keys({key::F01, key::s01, key::damp, key::work, key::color, key::visible}).Units(";;;;;[N/m];")
      .Prompt(9113).Menu().AppendTo(list);
  Method("springRotary", tForce, 101).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tScalar})
      .Keys({key::M01, key::fi01, key::damp, key::work, key::color, key::visible}).Units(";;;;;[N m/rad];")
      .Prompt(9127).Menu().AppendTo(list);
  Method("force2", tForce, 107)
      .Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tFunction, List(tSensor)})
      .Keys({key::fixing, key::work, key::color, key::visible}).Units(";;;;;[N];").Prompt(9141).Menu()
      .AppendTo(list);
  Method("damperTrans", tForce, 103).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tFunction})
      .Keys({key::work, key::color, key::visible}).Units(";;;;;;").Prompt(9120).Menu().AppendTo(list);
  Method("spring", tForce, 99).Pos({One(tBody), tPoint, One(tBody), tPoint, tScalar})
      .Keys({key::F0, key::s0, key::damp, key::work, key::color, key::visible}).Units(";;;;[N/m];")
      .Prompt(9157).Menu().AppendTo(list);
  Method("springRotaryMoment", tForce, 102).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tFunction})
      .Keys({key::fi01, key::damp, key::work, key::color, key::visible}).Units(";;;;;[N m];").Prompt(9407)
      .Menu().AppendTo(list);
  Method("force", tForce, 109).Pos({One(tBody), tPoint, tVector, tFunction, List(tSensor)})
      .Keys({key::fixing, key::work, key::color, key::visible}).Units(";;;[N];").Prompt(9414).Menu()
      .AppendTo(list);
  Method("damper", tForce, 105).Pos({One(tBody), tPoint, One(tBody), tPoint, tFunction})
      .Keys({key::work, key::color, key::visible}).Units(";;;;;").Prompt(9163).Menu().AppendTo(list);
  Method("springTransForce", tForce, 98).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tFunction})
      .Keys({key::typeS1, key::damp, key::work, key::color, key::visible}).Units(";;;;;[N];").Prompt(9387)
      .Menu().AppendTo(list);
  Method("torsion", tForce, 112).Pos({One(tBody), tPoint, One(tBody), tPoint, tScalar, tScalar})
      .Keys({key::M0, key::fi0, key::damp, key::work, key::color, key::visible}).Units(";;;;[m];[N/m2];")
      .Prompt(9436).Menu().AppendTo(list);
  Method("moment2", tForce, 108)
      .Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tFunction, List(tSensor)})
      .Keys({key::fixing, key::work, key::color, key::visible}).Units(";;;;;[N m];").Prompt(9149).Menu()
      .AppendTo(list);
  Method("damperRotary", tForce, 104).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tFunction})
      .Keys({key::work, key::color, key::visible}).Units(";;;;;;").Prompt(9134).Menu().AppendTo(list);
  Method("springForce", tForce, 100).Pos({One(tBody), tPoint, One(tBody), tPoint, tFunction})
      .Keys({key::typeS, key::damp, key::work, key::color, key::visible}).Units(";;;;[N];").Prompt(9401)
      .Menu().AppendTo(list);
  Method("stabilizer", tForce, 113)
      .Pos({One(tBody), tPoint, One(tBody), tPoint, One(tBody), tPoint, One(tBody), tScalar, tScalar, tScalar})
      .Keys({key::damp, key::work, key::color, key::visible}).Units(";;;;;;;[m];[N/m2];[];").Prompt(9443)
      .Menu().AppendTo(list);
  Method("moment", tForce, 110).Pos({One(tBody), tPoint, tVector, tFunction, List(tSensor)})
      .Keys({key::fixing, key::work, key::color, key::visible}).Units(";;;[N m];").Prompt(9420).Menu()
      .AppendTo(list);
  Method("damperComplex", tForce, 106).Pos({One(tBody), tPoint, One(tBody), tPoint, tScalar, tScalar})
      .Keys({key::work, key::color, key::visible}).Units(";;;;[N s/m];[N m s/rad];").Prompt(9394).Menu()
      .AppendTo(list);
  Method("springCoiled", tForce, 111)
      .Pos({One(tBody), tPoint, One(tBody), tPoint, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Keys({key::F0, key::s0, key::damp, key::work, key::color, key::visible})
      .Units(";;;;[m];[m];[m];[];[N/m2];").Prompt(9426).Menu().AppendTo(list);
  Method("beam", tForce, 114).Pos({One(tBody), tPoint, One(tBody), tPoint, tLine, tScalar, tScalar})
      .Keys({key::SrY, key::SrZ, key::damp, key::work, key::color, key::visible}).Units(";;;;;[N/m2];[];")
      .Prompt(9498).Menu().AppendTo(list);
  Method("general", tForce, 115).Pos({One(tBody), tNode, One(tBody), tPoint, tStiffness})
      .Keys({key::Fx0, key::Fy0, key::Fz0, key::Mx0, key::My0, key::Mz0, key::damp, key::work, key::color,
          key::visible})
      .Prompt(9506).Menu().AppendTo(list);
  Method("controlJet", tForce, 116)
      .Pos({One(tBody), tPoint, tVector, tScalar, tScalar, tScalar, tSensor, tScalar, tScalar, tFlag, tScalar})
      .Keys({key::work, key::color, key::visible}).Flag(9, {86, 87}).Units(";;;[N];[s];[s];;;;;[m/s];")
      .Prompt(9211).Menu().AppendTo(list);
  Method("forcePointLine1", tForce, 117).Pos({tPoint, List(tPoint), tFunction, List(tSensor)})
      .Keys({key::forceZone, key::K_fr, key::F_fr1, key::normDamp, key::work, key::color, key::visible})
      .Units(";;[N];;;").Prompt(9522).Menu().AppendTo(list);
  Method("forcePointLine2", tForce, 118)
      .Pos({tPoint, List(tPoint), tVector, tFunction, tVector, tFunction, List(tSensor)})
      .Keys({key::forceZone, key::K_fr, key::F_fr2, key::normDamp, key::work, key::color, key::visible})
      .Units(";;;[N];;[N];;").Prompt(9527).Menu().AppendTo(list);
  Method("aerodynamics1", tForce, 119)
      .Pos({tMedium, One(tBody), tPoint, tVector, tScalar, tFunction, tFunction, tFunction, List(tSensor)})
      .Keys({key::work, key::color, key::visible}).Units(";;;;[m2];[];[];[m];;").Prompt(9549).Menu()
      .AppendTo(list);
  Method("aerodynamics2", tForce, 126)
      .Pos({tMedium, One(tBody), tPoint, tVector, tScalar, tScalar, tFunction, tFunction, tFunction,
          tFunction, tFunction, List(tSensor)})
      .Keys({key::work, key::color, key::visible}).Units(";;;;[m2];[m];[];[];[];[1/rad];[1/rad];;")
      .Prompt(10463).Menu().AppendTo(list);
  Method("aerodynamics3", tForce, 127)
      .Pos({tMedium, One(tBody), tNode, tScalar, tScalar, tFlag, tFunction, tFunction, tFunction, tFunction,
          tFunction, tFunction, List(tSensor)})
      .Keys({key::work, key::color, key::visible}).Flag(5, {110, 111})
      .Units(";;;[m2];[m];[];[];[];[];[];[1/rad];[1/rad];;").Prompt(10476).Menu().AppendTo(list);
  Method("aerodynamics4", tForce, 128)
      .Pos({tMedium, One(tBody), tNode, tScalar, tScalar, tFlag, tFunction, tFunction, tFunction, tFunction,
          tFunction, tFunction, tFunction, tFunction, tFunction, List(tSensor)})
      .Keys({key::work, key::color, key::visible}).Flag(5, {110, 111})
      .Units(";;;[m2];[m];[];[];[];[];[];[];[];[1/rad];[1/rad];;").Prompt(10490).Menu().AppendTo(list);
  Method("contactPS", tForce, 121).Pos({tPoint, One(tSurface), tFunction})
      .Keys({key::K_fr, key::F_fr, key::C_r, key::F_d, key::D_max, key::work, key::color, key::visible})
      .Prompt(11155).Menu().AppendTo(list);
  Method("contactSS", tForce, 123).Pos({One(tSurface), One(tSurface), tScalar, tScalar})
      .Keys({key::K_fr, key::F_fr, key::C_r, key::F_d, key::work, key::color, key::visible})
      .Units(";;[N/m3];[N/m3];").Prompt(11160).Menu().AppendTo(list);
  Method("electricCharge", tForce, 124).Pos({One(tBody), tPoint, tScalar})
      .Keys({key::Eps, key::work, key::color, key::visible}).Units(";;[s A];").Prompt(11167).Menu()
      .AppendTo(list);
  Method("magneticDipole", tForce, 125).Pos({One(tBody), tPoint, tVector, tScalar})
      .Keys({key::work, key::color, key::visible}).Units(";;;[m2 A];").Prompt(11171).Menu().AppendTo(list);
  Method("transFrict", tForce, 329).Pos({One(tBody), tPoint, One(tBody), tVector, tSensor, tScalar})
      .Keys({key::damp, key::work, key::color, key::visible}).Units(";;;;[N];[N/m]").Prompt(9765).Menu()
      .AppendTo(list);
  Method("rotFrict", tForce, 330).Pos({One(tBody), tPoint, One(tBody), tVector, tSensor, tScalar})
      .Keys({key::damp, key::work, key::color, key::visible}).Units(";;;;[N m];[N m/rad]").Prompt(9772).Menu()
      .AppendTo(list);

  RegisterTires(list);

  Method("force", tActuator, 131).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint})
      .Keys({key::color, key::visible}).Prompt(11001).AppendTo(list);
  Method("forcePP", tActuator, 134).Pos({One(tBody), tPoint, One(tBody), tPoint})
      .Keys({key::color, key::visible}).Prompt(10458).AppendTo(list);
  Method("moment", tActuator, 133).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint})
      .Keys({key::color, key::visible}).Prompt(11015).AppendTo(list);
}
