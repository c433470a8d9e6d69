// The type table and the catalogue builder.
//
// BuildTypeCatalogue creates every type record, lets the family registries append their method records
// to one list in a fixed order, appends the builder's own method records (kinds without a family
// registry) last, and stores the keyword tables. The order of every table is the order of its lookups.
#include "model/catalogue/CatalogueRows.h"
#include "model/catalogue/CatalogueTables.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/catalogue/Registries.h"
#include "model/saList.h"

#include <vector>

using namespace catalogue;

namespace {

struct TypeRow {
  int code;
  const char* keyword;
  int hasIcon, referable, referrerValues, inlineDefinable, visual;
  int referenceSubtype;
  int promptId;
  std::vector<int> accepted, related, compatible;
};

// code, keyword, icon, referable, referrer values, inline definable, visual, reference subtype, prompt
// id, accepted types, related types, compatible types.
const std::vector<TypeRow>& TypeRows() {
  static const std::vector<TypeRow> rows = {
      {12, "jointParameter", 1, 0, 0, 1, 0, 0, 6030, {}, {}, {}},
      {401, "set", 1, 0, 0, 1, 0, 0, 6028, {}, {}, {}},
      {126, "color", 1, 1, 0, 1, 0, 4, 6019, {}, {}, {}},
      {10, "", 0, 0, 0, 1, 0, 4, 5005, {}, {}, {}},
      {11, "", 0, 0, 0, 1, 0, 4, 5005, {}, {}, {}},
      {119, "reform", 1, 0, 0, 1, 0, 4, 6026, {}, {}, {}},
      {118, "event", 1, 0, 0, 1, 0, 0, 6025, {}, {}, {}},
      {117, "motion", 1, 0, 0, 0, 0, 0, 6027, {}, {}, {}},
      {116, "actuator", 1, 0, 0, 1, 1, 0, 6024, {}, {}, {}},
      {106, "surface", 1, 1, 0, 1, 1, 0, 6009, {}, {303}, {105, 108}},
      {1, "figure", 1, 0, 0, 1, 1, 0, 6011, {}, {}, {}},
      {128, "medium", 1, 1, 0, 1, 0, 4, 6036, {}, {}, {}},
      {114, "force", 1, 0, 0, 0, 1, 0, 6014, {}, {}, {}},
      {2, "tire", 1, 1, 0, 1, 0, 4, 6012, {}, {}, {}},
      {107, "line", 1, 1, 0, 1, 1, 4, 6002, {}, {303}, {}},
      {120, "function", 1, 1, 0, 1, 0, 4, 6000, {}, {129}, {7, 9, 115, 121}},
      {129, "function_array", 1, 0, 0, 1, 0, 0, 6000, {}, {}, {}},
      {124, "tensor", 1, 1, 0, 1, 0, 4, 6006, {}, {}, {}},
      {115, "sensor", 1, 1, 0, 1, 0, 4, 6015, {}, {130}, {7, 9, 121}},
      {104, "gravity", 1, 0, 0, 1, 0, 0, 6029, {}, {}, {}},
      {103, "condition", 1, 0, 0, 1, 0, 0, 6023, {}, {}, {}},
      {113, "joint", 1, 0, 0, 0, 1, 0, 6013, {}, {}, {}},
      {102, "assembly", 1, 0, 1, 1, 1, 0, 6016, {}, {}, {}},
      {112, "body", 1, 0, 0, 0, 1, 0, 6010, {1, 105, 106, 107, 108, 109, 110, 111, 125, 127}, {137}, {}},
      {137, "flexModel", 1, 0, 0, 0, 0, 0, 6045, {}, {}, {}},
      {108, "plane", 1, 1, 0, 1, 1, 4, 6008, {}, {}, {}},
      {109, "node", 1, 1, 0, 1, 1, 4, 6005, {}, {}, {}},
      {110, "vector", 1, 1, 0, 1, 1, 4, 6004, {}, {}, {}},
      {111, "point", 1, 1, 0, 1, 1, 4, 6003, {}, {}, {109}},
      {123, "stifness6x6", 1, 1, 0, 1, 0, 4, 6033, {}, {}, {}},
      {130, "sensor_array", 1, 0, 0, 1, 0, 0, 6015, {}, {}, {}},
      {130, "program", 1, 0, 0, 1, 0, 0, 6015, {}, {}, {}},
      {121, "scalar", 1, 1, 0, 1, 0, 4, 6001, {}, {}, {7, 9, 115}},
      {122, "string", 1, 1, 0, 1, 0, 4, 6020, {}, {}, {}},
      {131, "MIP_change", 1, 0, 0, 1, 0, 0, 6040, {}, {}, {}},
      {125, "MIP", 1, 1, 0, 1, 1, 0, 6032, {}, {}, {}},
      {125, "MIC", 1, 1, 0, 1, 0, 0, 5005, {}, {}, {}},
      {105, "solid", 1, 0, 0, 1, 1, 0, 6031, {}, {}, {}},
      {14, "qqqqq", 1, 0, 0, 1, 0, 0, 5005, {}, {}, {103}},
      {15, "wwwww", 1, 0, 0, 1, 0, 0, 5005, {}, {}, {}},
      {301, "command", 1, 0, 0, 1, 0, 4, 6035, {}, {}, {}},
      {303, "builder", 1, 0, 0, 1, 0, 4, 6039, {}, {}, {}},
      {127, "group", 1, 0, 0, 1, 0, 0, 6034, {}, {}, {}},
      {302, "camera", 1, 0, 0, 1, 0, 0, 6038, {}, {}, {}},
      {18, "", 1, 0, 0, 1, 0, 0, 5005, {}, {}, {}},
      {19, "", 1, 0, 0, 1, 0, 0, 5005, {}, {}, {}},
      {132, "importedConstraint", 1, 0, 0, 0, 1, 0, 6041, {}, {}, {}},
      {134, "template", 1, 1, 0, 1, 0, 4, 6044, {}, {}, {}},
      {133, "spectralScale", 1, 1, 0, 1, 0, 0, 6043, {}, {}, {}},
      {304, "", 1, 0, 0, 1, 0, 0, 4199, {}, {}, {}},
      {305, "", 1, 0, 0, 1, 0, 0, 4199, {}, {}, {}},
      {135, "road", 1, 0, 0, 1, 0, 0, 6046, {}, {}, {}},
      {136, "flag", 1, 1, 0, 1, 0, 4, 6047, {}, {}, {}},
      {138, "alias", 1, 1, 0, 1, 0, 0, 6048, {}, {}, {}},
      {139, "list", 1, 1, 0, 1, 0, 0, 6049, {1, 105, 106, 107, 108, 109, 110, 111, 125, 127}, {}, {}},
  };
  return rows;
}

// The method records of the kinds that have no family registry, appended after all families.
void RegisterOwnMethods(MethodList& list) {
  Method("", tAlias, 3).Pos({One(tAny)}).Prompt(9751).Menu().AppendTo(list);
  Method("", tString, 2).Pos({tString}).Prompt(9111).Menu().AppendTo(list);
  Method("concat", tString, 263).Pos({List(tString)}).Prompt(11307).Menu().AppendTo(list);
  Method("tensor", tTensor, 2).Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Units("[kg m2];[kg m2];[kg m2];[kg m2];[kg m2];[kg m2];").Prompt(11022).Menu().AppendTo(list);
  Method("mainTensor", tTensor, 198).Pos({tScalar, tScalar, tScalar}).Units("[kg m2];[kg m2];[kg m2];")
      .Prompt(11029).Menu().AppendTo(list);
  Method("body", tBody, 2).Keys({key::bodyGC, key::color, key::visible}).Prompt(11000).Menu().AppendTo(list);
  Method("", tBody, 3).Keys({key::bodyGC, key::color, key::visible}).Prompt(11000).AppendTo(list);
  Method("flexModel", tFlexModel, 2).Pos({tNode, tTemplate}).Keys({key::stateFEM, key::color, key::visible})
      .Prompt(9695).Menu().AppendTo(list);
  Method("assembly", tAssembly, 2).Pos({tString, tNode}).Keys({key::filter, key::visible}).Prompt(9376)
      .AppendTo(list);
  Method("", tAssembly, 3).Pos({tString, tNode}).Keys({key::filter, key::visible}).Prompt(9376).Menu()
      .AppendTo(list);
  Method("parallel", tGravity, 197).Pos({tVector}).Keys({key::g}).Prompt(9379).Menu().AppendTo(list);
  Method("polyLine", tLine, 202).Pos({List(tPoint)})
      .Keys({key::lineApproximation, key::Tolerance, key::lineStyle, key::color, key::visible}).Prompt(11008)
      .Menu().AppendTo(list);
  Method("tablePolyLine", tLine, 10).Pos({tNode, tString})
      .Keys({key::lineApproximation, key::Tolerance, key::lineStyle, key::linePoints, key::color, key::visible})
      .Prompt(9512).Menu().AppendTo(list);
  Method("circle", tLine, 203).Pos({tPoint, tVector, tScalar})
      .Keys({key::lineStyle, key::color, key::visible}).Units(";;[ m ];").Prompt(9372).Menu().AppendTo(list);
  Method("circlePPP", tLine, 204).Pos({tPoint, tPoint, tPoint})
      .Keys({key::arc, key::lineStyle, key::color, key::visible}).Prompt(9515).Menu().AppendTo(list);
  Method("functionX", tLine, 23).Pos({tNode, tFunction})
      .Keys({key::lengthLine, key::lineN, key::lineStyle, key::color, key::visible}).Prompt(9492).Menu()
      .AppendTo(list);
  Method("functionPolar", tLine, 24).Pos({tNode, tFunction})
      .Keys({key::lengthArc, key::lineN, key::lineStyle, key::color, key::visible}).Prompt(9495).Menu()
      .AppendTo(list);
  Method("spiral", tLine, 205).Pos({tPoint, tScalar, tPoint, tScalar})
      .Keys({key::coils, key::lineStyle, key::color, key::visible}).Units(";[m];;[m];").Prompt(9098).Menu()
      .AppendTo(list);
  Method("compoundLine", tLine, 206).Pos({List(tLine)}).Keys({key::lineStyle, key::color, key::visible})
      .Prompt(9519).Menu().AppendTo(list);
  Method("mirror", tLine, 6).Pos({tLine, tPlane}).Keys({key::lineStyle, key::color, key::visible})
      .Prompt(9601).Menu().AppendTo(list);
  Method("apprLine", tLine, 26).Pos({tLine, tScalar})
      .Keys({key::lineApproximation, key::Tolerance, key::lineStyle, key::color, key::visible}).Units(";[m];")
      .Prompt(9717).Menu().AppendTo(list);
  Method("dWheel", tFigure, 201).Pos({tPoint, tVector, tScalar, tVector, tScalar, tPoint, tVector})
      .Keys({key::lineStyle, key::color, key::visible}).Units(";;[m];;[ ];;;").Prompt(9103).AppendTo(list);
  Method("ideal", tMotion, 3).Pos({One(tActuator), tFunction, tSensor, tSensor}).Keys({key::work})
      .Prompt(11077).AppendTo(list);
  Method("ideal2", tMotion, 15).Pos({tFunction, tSensor, tSensor}).Keys({key::work}).Prompt(11077).Menu()
      .AppendTo(list);
  Method("differential2", tMotion, 14).Pos({tSensor, tSensor, tScalar, tScalar})
      .Keys({key::abs_Amax, key::abs_Vmax, key::leftLimit, key::rightLimit, key::work}).Prompt(9195).Menu()
      .AppendTo(list);
  Method("differential", tMotion, 13).Pos({One(tActuator), tSensor, tSensor, tScalar, tScalar})
      .Keys({key::abs_Amax, key::abs_Vmax, key::leftLimit, key::rightLimit, key::goLimitZone,
          key::goLimitTime, key::work})
      .Prompt(9195).AppendTo(list);
  Method("index", tColor, 2).Pos({tScalar}).Units("[ ];").Prompt(9184).Menu().EditOnCreate().AppendTo(list);
  Method("RGB", tColor, 209).Pos({tScalar, tScalar, tScalar}).Units("[ ];[ ];[ ];").Prompt(9180).Menu()
      .EditOnCreate().AppendTo(list);
  Method("", tPair10, 3).Pos({tScalar, tScalar}).Prompt(11082).AppendTo(list);
  Method("", tPair11, 3).Pos({tScalar, tFunction}).Prompt(11085).AppendTo(list);
  Method("", tScalar, 4).Pos({tScalar}).Prompt(9013).EditOnCreate().AppendTo(list);
  Method("", tScalar, 2).Pos({tScalar}).Prompt(9013).EditOnCreate().AppendTo(list);
  Method("", tScalar, 9).Pos({tScalar}).Prompt(9013).Menu().EditOnCreate().AppendTo(list);
  Method("", tString, 3).Pos({tString}).Prompt(9381).Menu().AppendTo(list);
  Method("symmetric", tStiffness, 199)
      .Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar,
          tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Units("[N/m];[N/m];[N/m];[N];[N];[N];[N/m];[N/m];[N];[N];[N];[N/m];[N];[N];[N];[N m];[N m];[N m];[N m];[N m];[N m];")
      .Prompt(9456).Menu().AppendTo(list);
  Method("diagonal", tStiffness, 200).Pos({tScalar, tScalar, tScalar, tScalar, tScalar, tScalar})
      .Units("[N/m];[N/m];[N/m];[N m];[N m];[N m];").Prompt(9478).Menu().AppendTo(list);
  Method("mediumV", tMedium, 213).Pos({tScalar, tScalar, tVector, tFunction}).Units("[kg/m3];[m/s];;[m/s];")
      .Prompt(9559).Menu().AppendTo(list);
  Method("mediumXYZ", tMedium, 214).Pos({tNode, tFunction, tFunction, tFunction, tFunction, tFunction})
      .Units(";[kg/m3];[m/s];[m/s];[m/s];[m/s];").Prompt(9565).Menu().AppendTo(list);
  Method("group", tGroup, 2).Pos({List(tAny)}).Prompt(9547).Menu().EditOnCreate().AppendTo(list);
  Method("assembly", tAssembly, 5).Pos({tString, tNode}).Keys({key::filter, key::visible}).Prompt(9521).Menu()
      .EditOnCreate().AppendTo(list);
  Method("_S", tScalar, 184).Pos({tFunction, tScalar, tScalar}).Keys({key::relErr_S}).Prompt(9580).Menu()
      .AppendTo(list);
  Method("SumList", tScalar, 318).Pos({tObjList, tScalar, tScalar}).Prompt(10590).Menu().AppendTo(list);
  Method("", tBoolObj, 3).Pos({tString}).Prompt(9627).EditOnCreate().AppendTo(list);
  Method("", tRestriction, 3).Pos({tSensor}).Keys({key::min, key::max}).Prompt(5005).AppendTo(list);
  Method("", tFunctionArray, 3).Pos({tString}).Keys({key::approximation, key::nArgument}).Prompt(9625)
      .AppendTo(list);
  Method("tablePieceLineA", tFunctionArray, 2).Pos({tString}).Keys({key::approximation, key::nArgument})
      .Prompt(9625).Menu().AppendTo(list);
  Method("unitsScale", tUnitsScale, 2).Pos({tScalar, tScalar, tScalar, tScalar, tScalar})
      .Units("[m];[rad];[kg];[s];[N];").Prompt(9681).AppendTo(list);
  Method("gammaOverall", tDampMatrix, 264).Pos({tScalar}).Prompt(9693).Menu().AppendTo(list);
  Method("gammaIndivid", tDampMatrix, 263).Pos({List(tScalar)}).Prompt(9691).Menu().AppendTo(list);
  Method("Rayleigh", tDampMatrix, 265).Pos({tScalar, tScalar}).Units("[s];[1/s];").Prompt(9678).Menu()
      .AppendTo(list);
  Method("importedAssembly", tAssembly, 292).Pos({tString}).Keys({key::visible}).Prompt(11281).AppendTo(list);
  Method("importedSolid", tSolid, 292).Pos({tString}).Keys({key::color, key::visible}).Prompt(11283)
      .AppendTo(list);
}

}  // namespace

namespace catalogue {

int TypeTableRowCount() { return static_cast<int>(TypeRows().size()); }

void RegisterFamilies(MethodList& list) {
  RegisterForceElements(list);
  RegisterPoints(list);
  RegisterVectors(list);
  RegisterNodes(list);
  RegisterFunctions(list);
  RegisterSensors(list);
  RegisterJoints(list);
  RegisterSurfaces(list);
  RegisterPlanes(list);
  RegisterSolids(list);
  RegisterReforms(list);
  RegisterMassInertia(list);
  RegisterConditionKinds(list);
  RegisterEvents(list);
  RegisterCommands(list);
  RegisterCameras(list);
  RegisterPrograms(list);
  RegisterBuilders(list);
  RegisterTemplates(list);
  RegisterSpectrumScales(list);
  RegisterRoads(list);
  RegisterLists(list);
  RegisterOwnMethods(list);
}

}  // namespace catalogue

void BuildTypeCatalogue() {
  mvkObjectStruct* cat = GetObjectStruct();
  if (cat->GetTypeCount() != 0) return;
  cat->Clear();

  // Type records: sets are marked into a scratch signature and moved into the record.
  mvkSignature scratch;
  const std::vector<TypeRow>& rows = TypeRows();
  auto* types = new mvkObjectType[rows.size()];
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TypeRow& row = rows[i];
    mvkObjectType& t = types[i];
    t.keyword = row.keyword;
    t.typeCode = row.code;
    for (int v : row.accepted) SignatureMark(scratch, v);
    SignatureMove(t.acceptedTypes, scratch);
    for (int v : row.related) SignatureMark(scratch, v);
    SignatureMove(t.relatedTypes, scratch);
    for (int v : row.compatible) SignatureMark(scratch, v);
    SignatureMove(t.compatibleTypes, scratch);
    t.hasIcon = static_cast<std::uint8_t>(row.hasIcon);
    t.referable = static_cast<std::uint8_t>(row.referable);
    t.referrerValues = static_cast<std::uint8_t>(row.referrerValues);
    t.inlineDefinable = static_cast<std::uint8_t>(row.inlineDefinable);
    t.visual = static_cast<std::uint8_t>(row.visual);
    t.referenceSubtype = row.referenceSubtype;
    t.promptId = row.promptId;
    t.valueShown = row.code == tFunction ? 1 : 0;
  }
  cat->SetTypeTable(static_cast<int>(rows.size()), types);

  // Method records: every registry appends to one list; the records are copied in list order.
  saList<mvkMethodType> list;
  catalogue::RegisterFamilies(list);
  const int count = list.GetCount();
  auto* methods = new mvkMethodType[count];
  list.Rewind(1);
  for (int i = 0; i < count; ++i) {
    mvkMethodType* m = list.Next();
    methods[i] = *m;
    delete m;
  }
  list.Clear();
  cat->SetMethodTable(count, methods);

  int n = 0;
  mvkSettingType* settings = catalogue::BuildSettingTable(n);
  cat->SetSettingTable(n, settings);
  mvkKeyParamType* keyParams = catalogue::BuildKeyParamTable(n);
  cat->SetKeyParamTable(n, keyParams);
  mvkWordType* words = catalogue::BuildWordTable(n);
  cat->SetWordTable(n, words);
}
