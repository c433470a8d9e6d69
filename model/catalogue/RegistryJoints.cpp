// Registry of joints (113). The six flag positions of "user" each allow a pair of words (yes/no per
// degree of freedom).
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

void RegisterJoints(MethodList& list) {
  Method("translational", tJoint, 73).Pos({One(tBody), One(tBody), tPoint, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10000).Menu().AppendTo(list);
  Method("rotational", tJoint, 72).Pos({One(tBody), One(tBody), tPoint, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10007).Menu().AppendTo(list);
  Method("spherical", tJoint, 76).Pos({One(tBody), One(tBody), tPoint})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10029).Menu().AppendTo(list);
  Method("cylindrical", tJoint, 74).Pos({One(tBody), One(tBody), tPoint, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10014).Menu().AppendTo(list);
  Method("ideal", tJoint, 79).Pos({One(tBody), One(tBody), tPoint, tVector, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10053).Menu().AppendTo(list);
  Method("transIdeal", tJoint, 80).Pos({One(tBody), One(tBody), tPoint, tVector, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10061).Menu().AppendTo(list);
  Method("cardan", tJoint, 77).Pos({One(tBody), One(tBody), tPoint, tVector, tVector, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10035).Menu().AppendTo(list);
  Method("transCardan", tJoint, 78).Pos({One(tBody), One(tBody), tPoint, tVector, tVector, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10044).Menu().AppendTo(list);
  Method("rotTransfer", tJoint, 81).Pos({One(tBody), One(tBody), tPoint, tVector, tPoint, tVector})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10069).Menu().AppendTo(list);
  Method("reduction", tJoint, 83)
      .Pos({One(tBody), One(tBody), One(tBody), tPoint, tVector, tPoint, tVector, tScalar})
      .Keys({key::freeze, key::work, key::color, key::visible}).Units(";;;;;;;[ ];").Prompt(10084).Menu()
      .AppendTo(list);
  Method("rack", tJoint, 85)
      .Pos({One(tBody), One(tBody), One(tBody), tPoint, tVector, tPoint, tVector, tScalar})
      .Keys({key::freeze, key::work, key::color, key::visible}).Units(";;;;;;;[m];").Prompt(10095).Menu()
      .AppendTo(list);
  Method("differential", tJoint, 84)
      .Pos({One(tBody), One(tBody), One(tBody), One(tBody), tPoint, tVector, tPoint, tVector, tScalar})
      .Keys({key::freeze, key::work, key::color, key::visible}).Units(";;;;;;;;[ ];").Prompt(10106).Menu()
      .AppendTo(list);
  Method("screw", tJoint, 75).Pos({One(tBody), One(tBody), tPoint, tVector, tScalar})
      .Keys({key::freeze, key::work, key::color, key::visible}).Units(";;;;[m];").Prompt(10021).Menu()
      .AppendTo(list);
  Method("wheelGear", tJoint, 87).Pos({One(tBody), tPoint, tVector, One(tBody), tPoint, tVector, tScalar})
      .Keys({key::freeze, key::work, key::color, key::visible}).Units(";;;;;;[ ];").Prompt(10419).Menu()
      .AppendTo(list);
  Method("user", tJoint, 86).Pos({One(tBody), One(tBody), tNode, tFlag, tFlag, tFlag, tFlag, tFlag, tFlag})
      .Keys({key::limit, key::friction, key::freeze, key::work, key::color, key::visible}).Flag(3, {40, 41})
      .Flag(4, {42, 43}).Flag(5, {44, 45}).Flag(6, {46, 47}).Flag(7, {48, 49}).Flag(8, {50, 51}).Prompt(10404)
      .Menu().AppendTo(list);
  Method("sphericalSpherical", tJoint, 88).Pos({One(tBody), tPoint, One(tBody), tPoint})
      .Keys({key::freeze, key::work, key::color, key::visible}).Prompt(10414).Menu().AppendTo(list);
  Method("rigid", tJoint, 293).Pos({List(tBody)}).Keys({key::work, key::color, key::visible}).Prompt(10568)
      .Menu().AppendTo(list);
  Method("rigid2", tJoint, 317).Pos({tBody, tObjList}).Keys({key::work, key::color, key::visible})
      .Prompt(10587).Menu().AppendTo(list);
}
