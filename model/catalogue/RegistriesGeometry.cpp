// Registries of points, vectors, nodes, planes, surfaces and solids.
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

using namespace catalogue;

void RegisterPoints(MethodList& list) {
  Method("point", tPoint, 2).Pos({tScalar, tScalar, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Units("[m];[m];[m];").Prompt(9000).Menu()
      .AppendTo(list);
  Method("", tPoint, 3).Pos({tScalar, tScalar, tScalar}).Keys({key::pointStyle, key::color, key::visible})
      .Units("[m];[m];[m];").Prompt(9000).AppendTo(list);
  Method("move", tPoint, 29).Pos({tPoint, tVector, tScalar}).Keys({key::pointStyle, key::color, key::visible})
      .Units(";;[m];").Prompt(9017).Menu().AppendTo(list);
  Method("pointCyl", tPoint, 31).Pos({tScalar, tScalar, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Units("[rad];[m];[m];").Prompt(9026).Menu()
      .AppendTo(list);
  Method("pointSph", tPoint, 32).Pos({tScalar, tScalar, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Units("[rad];[rad];[m];").Prompt(9031).Menu()
      .AppendTo(list);
  Method("mirror", tPoint, 30).Pos({tPoint, tPlane}).Keys({key::pointStyle, key::color, key::visible})
      .Prompt(9022).Menu().AppendTo(list);
  Method("pointNode", tPoint, 37).Pos({One(tNode)}).Keys({key::pointStyle, key::color, key::visible})
      .Prompt(-1).AppendTo(list);
  Method("pointN", tPoint, 33).Pos({tNode, tScalar, tScalar, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Units(";[m];[m];[m];").Prompt(9036).Menu()
      .AppendTo(list);
  Method("pointNCyl", tPoint, 34).Pos({tNode, tScalar, tScalar, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Units(";[rad];[m];[m];").Prompt(9042).Menu()
      .AppendTo(list);
  Method("pointNSph", tPoint, 35).Pos({tNode, tScalar, tScalar, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Units(";[rad];[rad];[m];").Prompt(9048).Menu()
      .AppendTo(list);
  Method("pointToPlane", tPoint, 38).Pos({tPoint, tPlane})
      .Keys({key::projectDirection, key::pointStyle, key::color, key::visible}).Prompt(9223).Menu()
      .AppendTo(list);
  Method("massCenter", tPoint, 71).Pos({List(tBody)}).Keys({key::pointStyle, key::color, key::visible})
      .Prompt(9186).Menu().AppendTo(list);
  Method("pointOnRay", tPoint, 291).Pos({tPoint, tPoint, tScalar})
      .Keys({key::pointStyle, key::color, key::visible}).Prompt(9663).Menu().AppendTo(list);
  Method("intersectionCC", tPoint, 300).Pos({tPoint, tScalar, tPoint, tScalar, tVector})
      .Keys({key::pointStyle, key::color, key::visible}).Units(";[m];;[m];;").Prompt(10570).Menu()
      .AppendTo(list);
  Method("tangentC", tPoint, 301).Pos({tPoint, tScalar, tPoint, tVector})
      .Keys({key::pointStyle, key::color, key::visible}).Units(";[m];;;").Prompt(10576).Menu().AppendTo(list);
  Method("tangentCC", tPoint, 302).Pos({tPoint, tScalar, tPoint, tScalar, tVector})
      .Keys({key::tangentSide, key::pointStyle, key::color, key::visible}).Units(";[m];;[m];;").Prompt(10581)
      .Menu().AppendTo(list);
  Method("const", tPoint, 1).Keys({key::visible}).Prompt(5005).AppendTo(list);
  Method("massCenterAll", tPoint, 70).Keys({key::pointStyle, key::color, key::visible}).Prompt(5005)
      .AppendTo(list);
}

void RegisterVectors(MethodList& list) {
  Method("vector", tVector, 2).Pos({tScalar, tScalar, tScalar}).Keys({key::point, key::color, key::visible})
      .Units("[m];[m];[m];").Prompt(9006).Menu().AppendTo(list);
  Method("", tVector, 3).Pos({tScalar, tScalar, tScalar}).Keys({key::point, key::color, key::visible})
      .Units("[m];[m];[m];").Prompt(9006).AppendTo(list);
  Method("vectorX", tVector, 44).Pos({tNode}).Keys({key::point, key::color, key::visible}).Prompt(9067).Menu()
      .AppendTo(list);
  Method("vectorY", tVector, 45).Pos({tNode}).Keys({key::point, key::color, key::visible}).Prompt(9069).Menu()
      .AppendTo(list);
  Method("vectorZ", tVector, 46).Pos({tNode}).Keys({key::point, key::color, key::visible}).Prompt(9071).Menu()
      .AppendTo(list);
  Method("vectorPP", tVector, 40).Pos({tPoint, tPoint}).Keys({key::point, key::color, key::visible})
      .Prompt(9054).Menu().AppendTo(list);
  Method("vectorVXV", tVector, 42).Pos({tVector, tVector}).Keys({key::point, key::color, key::visible})
      .Prompt(9060).Menu().AppendTo(list);
  Method("rotate", tVector, 43).Pos({tVector, tVector, tScalar}).Keys({key::point, key::color, key::visible})
      .Units(";;[rad];").Prompt(9063).Menu().AppendTo(list);
  Method("vectorToPlane", tVector, 47).Pos({tVector, tVector}).Keys({key::point, key::color, key::visible})
      .Prompt(9073).Menu().AppendTo(list);
  Method("mirror", tVector, 41).Pos({tVector, tPlane}).Keys({key::point, key::color, key::visible})
      .Prompt(9057).Menu().AppendTo(list);
  Method("reverse", tVector, 12).Pos({tVector}).Keys({key::point, key::color, key::visible}).Prompt(9454)
      .Menu().AppendTo(list);
  Method("vectorN", tVector, 48).Pos({tNode, tScalar, tScalar, tScalar})
      .Keys({key::point, key::color, key::visible}).Units(";[m];[m];[m];").Prompt(9169).Menu().AppendTo(list);
}

void RegisterNodes(MethodList& list) {
  Method("node", tNode, 55).Pos({tPoint, tScalar, tScalar, tScalar}).Keys({key::color, key::visible})
      .Units(";[rad];[rad];[rad];").Prompt(10138).Menu().AppendTo(list);
  Method("nodePN", tNode, 2).Pos({tPoint, tNode}).Keys({key::color, key::visible}).Prompt(9076).Menu()
      .AppendTo(list);
  Method("", tNode, 3).Pos({tPoint, tScalar, tScalar, tScalar}).Keys({key::color, key::visible})
      .Units(";[rad];[rad];[rad];").Prompt(10138).AppendTo(list);
  Method("nodePoint", tNode, 56).Pos({tPoint}).Keys({key::color, key::visible}).Prompt(9079).Menu()
      .AppendTo(list);
  Method("nodeXY", tNode, 49).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10143)
      .Menu().AppendTo(list);
  Method("nodeXZ", tNode, 50).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10147)
      .Menu().AppendTo(list);
  Method("nodeYX", tNode, 52).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10151)
      .Menu().AppendTo(list);
  Method("nodeYZ", tNode, 51).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10155)
      .Menu().AppendTo(list);
  Method("nodeZX", tNode, 53).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10159)
      .Menu().AppendTo(list);
  Method("nodeZY", tNode, 54).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10163)
      .Menu().AppendTo(list);
  Method("nodePXY", tNode, 278).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10143)
      .AppendTo(list);
  Method("nodePXZ", tNode, 279).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10147)
      .AppendTo(list);
  Method("nodePYX", tNode, 281).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10151)
      .AppendTo(list);
  Method("nodePYZ", tNode, 280).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10155)
      .AppendTo(list);
  Method("nodePZX", tNode, 282).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10159)
      .AppendTo(list);
  Method("nodePZY", tNode, 283).Pos({tPoint, tVector, tVector}).Keys({key::color, key::visible}).Prompt(10163)
      .AppendTo(list);
  Method("nodePNFi", tNode, 61).Pos({tPoint, tNode, tScalar, tScalar, tScalar})
      .Keys({key::color, key::visible}).Units(";;[rad];[rad];[rad];").Prompt(9174).Menu().AppendTo(list);
  Method("const", tNode, 1).Keys({key::visible}).Prompt(5005).AppendTo(list);
}

void RegisterPlanes(MethodList& list) {
  Method("", tPlane, 3).Pos({tVector, tScalar})
      .Keys({key::axisX, key::l1, key::l2, key::n1, key::n2, key::surfaceStyle, key::pointStyle,
          key::lineStyle, key::color, key::visible})
      .Units(";[m];").Prompt(9081).AppendTo(list);
  Method("plane", tPlane, 2).Pos({tVector, tScalar})
      .Keys({key::axisX, key::l1, key::l2, key::n1, key::n2, key::surfaceStyle, key::pointStyle,
          key::lineStyle, key::color, key::visible})
      .Units(";[m];").Prompt(9081).Menu().AppendTo(list);
  Method("planePV", tPlane, 69).Pos({tPoint, tVector})
      .Keys({key::axisX, key::l1, key::l2, key::n1, key::n2, key::surfaceStyle, key::pointStyle,
          key::lineStyle, key::color, key::visible})
      .Prompt(9088).Menu().AppendTo(list);
  Method("planePPP", tPlane, 68).Pos({tPoint, tPoint, tPoint})
      .Keys({key::axisX, key::l1, key::l2, key::n1, key::n2, key::surfaceStyle, key::pointStyle,
          key::lineStyle, key::color, key::visible})
      .Prompt(9084).Menu().AppendTo(list);
}

void RegisterSurfaces(MethodList& list) {
  Method("functionXY", tSurface, 23).Pos({tNode, tFunction})
      .Keys({key::l1, key::l2, key::n1, key::n2, key::surfaceStyle, key::pointStyle, key::lineStyle,
          key::color, key::visible})
      .Units(";[m];").Prompt(10125).Menu().AppendTo(list);
  Method("tableSurface", tSurface, 10).Pos({tNode, tString})
      .Keys({key::qPoints, key::surfaceApproximation, key::Tolerance, key::surfaceStyle, key::pointStyle,
          key::lineStyle, key::color, key::visible})
      .Prompt(10201).Menu().AppendTo(list);
}

void RegisterSolids(MethodList& list) {
  Method("sphere", tSolid, 218).Pos({tPoint, tScalar})
      .Keys({key::mass, key::density, key::color, key::visible}).Units(";[ m ];").Prompt(11063).Menu()
      .AppendTo(list);
  Method("cylinder", tSolid, 219).Pos({tPoint, tPoint, tScalar})
      .Keys({key::mass, key::density, key::color, key::visible}).Units(";;[ m ];").Prompt(11059).Menu()
      .AppendTo(list);
  Method("box", tSolid, 220).Pos({tNode, tScalar, tScalar, tScalar})
      .Keys({key::mass, key::density, key::color, key::visible}).Units(";[ m ];[ m ];[ m ];").Prompt(11054)
      .Menu().AppendTo(list);
  Method("spin", tSolid, 178).Pos({tLine, tVector})
      .Keys({key::spinFi, key::spinV0, key::mass, key::density, key::color, key::visible}).Prompt(11096)
      .Menu().AppendTo(list);
  Method("extrude", tSolid, 221).Pos({tLine, tPoint, tPoint})
      .Keys({key::mass, key::density, key::color, key::visible}).Prompt(11099).Menu().AppendTo(list);
  Method("pyramid", tSolid, 222).Pos({tLine, tPoint, tPoint})
      .Keys({key::pyramidP2, key::pyramidV, key::mass, key::density, key::color, key::visible}).Prompt(11103)
      .Menu().AppendTo(list);
  Method("mirror", tSolid, 6).Pos({One(tSolid), tPlane}).Keys({key::color, key::visible}).Prompt(9604).Menu()
      .AppendTo(list);
  Method("intersection", tSolid, 306).Pos({tSolid, tSolid})
      .Keys({key::mass, key::density, key::color, key::visible}).Prompt(11292).Menu().AppendTo(list);
  Method("subtraction", tSolid, 307).Pos({tSolid, tSolid})
      .Keys({key::mass, key::density, key::color, key::visible}).Prompt(11295).Menu().AppendTo(list);
}
