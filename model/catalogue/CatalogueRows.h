// Building blocks of the catalogue's tables: the type codes and key-parameter codes by name, and the
// row builder with which every family registry appends its method records.
#pragma once

#include "model/catalogue/ObjectStruct.h"

#include <initializer_list>

namespace catalogue {

// Type codes (the keywords of the type table; codes without a record noted).
enum TypeCode : int {
  tAny = 0,              // element type: every kind
  tFigure = 1,
  tTire = 2,
  kList = 3,             // structural kind: a list of the element type
  tValue = 7,            // no record: a value with units
  kOne = 8,              // structural kind: one existing object of the element type
  tExpression = 9,       // no record
  tPair10 = 10,
  tPair11 = 11,
  tJointParameter = 12,
  tConditionItem = 14,   // "qqqqq"
  tRandomValue = 15,     // "wwwww"
  tBoolObj = 18,
  tRestriction = 19,
  tParameter = 101,      // no record: a parameter object
  tAssembly = 102,
  tCondition = 103,
  tGravity = 104,
  tSolid = 105,
  tSurface = 106,
  tLine = 107,
  tPlane = 108,
  tNode = 109,
  tVector = 110,
  tPoint = 111,
  tBody = 112,
  tJoint = 113,
  tForce = 114,
  tSensor = 115,
  tActuator = 116,
  tMotion = 117,
  tEvent = 118,
  tReform = 119,
  tFunction = 120,
  tScalar = 121,
  tString = 122,
  tStiffness = 123,      // "stifness6x6"
  tTensor = 124,
  tMIC = 125,            // "MIP", "MIC"
  tColor = 126,
  tGroup = 127,
  tMedium = 128,
  tFunctionArray = 129,
  tProgram = 130,        // "sensor_array", "program"
  tMIPChange = 131,
  tImportedConstraint = 132,
  tSpectralScale = 133,
  tTemplate = 134,
  tRoad = 135,
  tFlag = 136,
  tFlexModel = 137,
  tAlias = 138,
  tObjList = 139,        // "list", the object-list kind
  tEndMark = 140,        // no record
  tCommand = 301,
  tCamera = 302,
  tBuilder = 303,
  tUnitsScale = 304,
  tDampMatrix = 305,
  tListElem = 306,       // no record
  tSet = 401,
};

// A position that takes one existing object of type t (kind 8, element type t).
constexpr int One(int t) { return kOne | (t << 16); }
// A position that takes a list of objects of type t (kind 3, element type t; 0 = any kind).
constexpr int List(int t) { return kList | (t << 16); }

// Key-parameter codes by keyword.
namespace key {
enum KeyCode : int {
  color = 2, k = 3, coils = 4, mass = 5, friction = 6, work = 7, g = 8, fi01 = 9, fi0 = 10, s01 = 11,
  s0 = 12, M01 = 13, M0 = 14, Mx0 = 15, My0 = 16, Mz0 = 17, F01 = 18, F0 = 19, Fx0 = 20, Fy0 = 21,
  Fz0 = 22, typeS1 = 23, typeS = 24, point = 25, visible = 26, l1 = 27, l2 = 28, n1 = 29, n2 = 30,
  lengthLine = 31, lengthArc = 32, lineN = 33, density = 34, pointStyle = 35, lineStyle = 36,
  surfaceStyle = 37, pyramidP2 = 38, pyramidV = 39, approximation = 40, lineApproximation = 41,
  spinFi = 42, spinV0 = 43, damp = 44, freeze = 45, SrZ = 46, SrY = 47, arc = 48, fixing = 49,
  fixingVector = 50, axisDirection = 51, conditionType = 52, ratio = 53, projectDirection = 54,
  filter = 55, forceZone = 56, relErr_S = 59, normDamp = 60, gauge = 61, timer = 62, qPoints = 63,
  nArgument = 64, nFunction = 65, topBound = 66, bottomBound = 67, nRandPoints = 68, logCondition = 69,
  restriction = 70, time1step = 71, min = 72, max = 73, cameraFiX = 74, cameraFiY = 75, cameraFiZ = 76,
  frameAspect = 77, tireDamp = 78, rightLimit = 79, leftLimit = 80, goLimitZone = 81, goLimitTime = 82,
  lines_parallel = 83, lines_slip = 84, lineSurface_slip = 85, lineSurface_lateralSlip = 86,
  lineSurface_rotate = 87, surfaces_slip = 88, surfaces_rotate = 89, K_fr = 90, F_fr = 91, F_fr1 = 92,
  F_fr2 = 93, C_r = 94, D_max = 95, F_d = 96, Eps = 97, axisX = 98, upperBound = 99,
  upperBound_rel = 100, bandsN = 101, frequencyStep = 102, octaveParameter = 103, randomType = 104,
  randomDetail = 105, abs_Amax = 106, abs_Vmax = 107, Tolerance = 108, surfaceApproximation = 109,
  dataType = 110, traceResult = 111, miscalculation = 112, rangeX0 = 113, rangeX1 = 114,
  nUnknown = 115, domainX0 = 116, domainX1 = 117, linePoints = 118, limit = 119, limitX1 = 120,
  limitX2 = 121, limitY1 = 122, limitY2 = 123, limitZ1 = 124, limitZ2 = 125, limitFiX1 = 126,
  limitFiX2 = 127, limitFiY1 = 128, limitFiY2 = 129, limitFiZ1 = 130, limitFiZ2 = 131,
  unitsScale = 132, massModifType = 133, dampMatrix = 134, selectedModes = 135, stateFEM = 136,
  checkBDF = 137, checkPCH = 138, massCenter = 139, inertiaTensor = 140, tireRegim = 141, tireKx = 142,
  tireResist = 143, tireCyl = 144, tireSect = 145, mu_s = 146, k_r = 147, Smax = 148, tangentSide = 149,
  e_V = 150, tireKyA = 151, tireKyB = 152, tireKa = 153, tireNc = 154, tireKsm = 155, contact = 156,
  bounds = 157, constraint = 158, R_sphere = 159, normal = 160, tireKpz = 161, tireCDR = 165,
  bodyGC = 166, criterion = 167, tireModel = 168, tireRKx = 169, tireKsi = 170, tireKxA = 171,
  tireKxB = 172, tireRing = 173, surfDim = 174, soilBaseSurf = 175, soilSurfHeight = 176,
  integrMethod = 177, numberFormat = 178,
};
}  // namespace key

// One method record under construction. A registry writes
//     Method("circle", tLine, 203).Pos({tPoint, tVector, tScalar}).Keys({key::lineStyle, ...})
//         .Units(";;[ m ];").Prompt(9372).Menu().AppendTo(list);
// Positions are type codes or One(t) / List(t); the element types of One and List go to the entries
// after the positional ones (n + i). Keys follow the positions from entry n on. Flag(i, words) gives
// flag position i its set of allowed word codes.
class Method {
 public:
  Method(const char* keyword, int typeCode, int subtype);
  Method& Pos(std::initializer_list<int> kinds);
  Method& Keys(std::initializer_list<int> codes);
  Method& Flag(int position, std::initializer_list<int> words);
  Method& Units(const char* units);
  Method& Prompt(int id);
  Method& Partner(int subtype);
  Method& Menu();
  Method& ValueShown();
  Method& EditOnCreate();
  Method& EditOnlyWithoutEditor();
  // Hands a new record with these fields to the list (the list's insert operation).
  void AppendTo(saList<mvkMethodType>& list);

 private:
  mvkMethodType r_;
};

}  // namespace catalogue
