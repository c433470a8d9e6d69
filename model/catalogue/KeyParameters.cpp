// The key-parameter table: the named parameters that follow an object's positional parameters.
//
// Lookups by code take the first record. Two codes occur twice: "friction" (6) with identical contents,
// and "tireKx" (142), first without units and again at the end with "[N/m];" (the units query takes the
// first record of a code that has units, every other query the first record).
#include "model/catalogue/CatalogueTables.h"

namespace {

struct KeyRow {
  int code;
  const char* keyword;
  int valueType;  // a type code; 136 a flag; 3 a list
  int elemType;   // element type of a list
  const char* units;
  int promptId;
  int words[6];  // allowed words of a flag, ended by 0
  int defaultWord;
};

// code, keyword, value type, element type, units, prompt id, allowed words, default word.
const KeyRow kKeyRows[] = {
    {2, "color", 126, 0, "", 8040, {}, 0},
    {3, "k", 121, 0, "[];", 8005, {}, 0},
    {4, "coils", 121, 0, "[];", 8000, {}, 0},
    {5, "mass", 121, 0, "[kg];", 8006, {}, 0},
    {6, "friction", 134, 0, "", 8100, {}, 0},
    {7, "work", 136, 0, "", 8054, {16, 17}, 16},
    {8, "g", 121, 0, "[m/s2];", 8002, {}, 0},
    {9, "fi01", 121, 0, "[rad];", 8019, {}, 0},
    {10, "fi0", 121, 0, "[rad];", 8001, {}, 0},
    {11, "s01", 121, 0, "[m];", 8023, {}, 0},
    {12, "s0", 121, 0, "[m];", 8022, {}, 0},
    {13, "M01", 121, 0, "[N m];", 8021, {}, 0},
    {14, "M0", 121, 0, "[N m];", 8020, {}, 0},
    {15, "Mx0", 121, 0, "[N m];", 8029, {}, 0},
    {16, "My0", 121, 0, "[N m];", 8030, {}, 0},
    {17, "Mz0", 121, 0, "[N m];", 8031, {}, 0},
    {18, "F01", 121, 0, "[N];", 8025, {}, 0},
    {19, "F0", 121, 0, "[N];", 8024, {}, 0},
    {20, "Fx0", 121, 0, "[N];", 8026, {}, 0},
    {21, "Fy0", 121, 0, "[N];", 8027, {}, 0},
    {22, "Fz0", 121, 0, "[N];", 8028, {}, 0},
    {23, "typeS1", 136, 0, "", 8060, {53, 55}, 53},
    {24, "typeS", 136, 0, "", 8059, {52, 54}, 52},
    {25, "point", 111, 0, "", 8009, {}, 0},
    {26, "visible", 136, 0, "", 8055, {22, 23}, 22},
    {27, "l1", 121, 0, "[m];", 8011, {}, 0},
    {28, "l2", 121, 0, "[m];", 8012, {}, 0},
    {29, "n1", 121, 0, "[ ];", 8008, {}, 0},
    {30, "n2", 121, 0, "[ ];", 8015, {}, 0},
    {31, "lengthLine", 121, 0, "[m];", 8032, {}, 0},
    {32, "lengthArc", 121, 0, "[rad];", 8034, {}, 0},
    {33, "lineN", 121, 0, "[];", 8033, {}, 0},
    {34, "density", 121, 0, "[kg/m3];", 8014, {}, 0},
    {35, "pointStyle", 136, 0, "", 8058, {24, 25, 26}, 24},
    {36, "lineStyle", 136, 0, "", 8057, {27, 28, 29, 30, 31}, 27},
    {37, "surfaceStyle", 136, 0, "", 8056, {32, 33}, 33},
    {38, "pyramidP2", 111, 0, "", 8016, {}, 0},
    {39, "pyramidV", 110, 0, "", 8017, {}, 0},
    {40, "approximation", 136, 0, "", 8061, {34, 35, 36}, 34},
    {41, "lineApproximation", 136, 0, "", 8069, {34, 35, 37}, 34},
    {42, "spinFi", 121, 0, "[rad];", 8037, {}, 0},
    {43, "spinV0", 110, 0, "", 8038, {}, 0},
    {44, "damp", 121, 0, "[s];", 8010, {}, 0},
    {45, "freeze", 136, 0, "", 8053, {70, 71}, 71},
    {46, "SrZ", 121, 0, "[];", 8035, {}, 0},
    {47, "SrY", 121, 0, "[];", 8036, {}, 0},
    {48, "arc", 136, 0, "", 8070, {72, 73}, 72},
    {49, "fixing", 136, 0, "", 8071, {74, 75}, 74},
    {50, "fixingVector", 136, 0, "", 8075, {76, 77}, 76},
    {51, "axisDirection", 110, 0, "", 8039, {}, 0},
    {52, "conditionType", 136, 0, "", 8072, {78, 79, 80}, 78},
    {53, "ratio", 136, 0, "", 8074, {84, 85}, 84},
    {54, "projectDirection", 110, 0, "", 8049, {}, 0},
    {55, "filter", 136, 0, "", 8076, {89, 90}, 89},
    {56, "forceZone", 121, 0, "[m];", 8050, {}, 0},
    {59, "relErr_S", 121, 0, "[];", 8077, {}, 0},
    {60, "normDamp", 120, 0, "", 8078, {}, 0},
    {61, "gauge", 3, 115, "", 8086, {}, 0},
    {62, "timer", 136, 0, "", 8087, {97, 98}, 98},
    {63, "qPoints", 121, 0, "[];", 8088, {}, 0},
    {64, "nArgument", 121, 0, "[];", 8093, {}, 0},
    {65, "nFunction", 121, 0, "[];", 8094, {}, 0},
    {66, "topBound", 3, 121, "", 4199, {}, 0},
    {67, "bottomBound", 3, 121, "", 4199, {}, 0},
    {68, "nRandPoints", 121, 0, "[];", 4199, {}, 0},
    {69, "logCondition", 3, 18, "", 8092, {}, 0},
    {70, "restriction", 3, 19, "", 4199, {}, 0},
    {71, "time1step", 121, 0, "[s];", 4199, {}, 0},
    {72, "min", 121, 0, "", 4199, {}, 0},
    {73, "max", 121, 0, "", 4199, {}, 0},
    {74, "cameraFiX", 121, 0, "[rad];", 8079, {}, 0},
    {75, "cameraFiY", 121, 0, "[rad];", 8080, {}, 0},
    {76, "cameraFiZ", 121, 0, "[rad];", 8081, {}, 0},
    {77, "frameAspect", 121, 0, "[];", 8082, {}, 0},
    {78, "tireDamp", 121, 0, "[ ];", 8044, {}, 0},
    {79, "rightLimit", 121, 0, "", 8045, {}, 0},
    {80, "leftLimit", 121, 0, "", 8046, {}, 0},
    {81, "goLimitZone", 121, 0, "", 8047, {}, 0},
    {82, "goLimitTime", 121, 0, "[s];", 8048, {}, 0},
    {83, "lines_parallel", 136, 0, "", 8062, {56, 57}, 56},
    {84, "lines_slip", 136, 0, "", 8063, {58, 59}, 58},
    {85, "lineSurface_slip", 136, 0, "", 8064, {60, 61}, 60},
    {86, "lineSurface_lateralSlip", 136, 0, "", 8065, {62, 63}, 62},
    {87, "lineSurface_rotate", 136, 0, "", 8066, {64, 65}, 64},
    {88, "surfaces_slip", 136, 0, "", 8067, {66, 67}, 66},
    {89, "surfaces_rotate", 136, 0, "", 8068, {68, 69}, 68},
    {90, "K_fr", 121, 0, "[];", 8089, {}, 0},
    {91, "F_fr", 120, 0, "[N];", 8095, {}, 0},
    {92, "F_fr1", 120, 0, "[N];", 8096, {}, 0},
    {93, "F_fr2", 120, 0, "[N];", 8097, {}, 0},
    {94, "C_r", 121, 0, "[];", 8083, {}, 0},
    {95, "D_max", 121, 0, "[m];", 8084, {}, 0},
    {96, "F_d", 120, 0, "[];", 8091, {}, 0},
    {97, "Eps", 121, 0, "[];", 8090, {}, 0},
    {98, "axisX", 110, 0, "", 8098, {}, 0},
    {99, "upperBound", 121, 0, "[ ];", 4199, {}, 0},
    {100, "upperBound_rel", 121, 0, "[ ];", 4199, {}, 0},
    {101, "bandsN", 121, 0, "[ ];", 4199, {}, 0},
    {102, "frequencyStep", 121, 0, "", 4199, {}, 0},
    {103, "octaveParameter", 121, 0, "[ ];", 4199, {}, 0},
    {104, "randomType", 121, 0, "[ ];", 7104, {}, 0},
    {105, "randomDetail", 121, 0, "[ ];", 8102, {}, 0},
    {106, "abs_Amax", 121, 0, "", 8104, {}, 0},
    {107, "abs_Vmax", 121, 0, "", 8103, {}, 0},
    {108, "Tolerance", 121, 0, "[m];", 8105, {}, 0},
    {109, "surfaceApproximation", 136, 0, "", 8106, {123, 124, 125, 126, 127}, 123},
    {110, "dataType", 136, 0, "", 4199, {128, 129}, 129},
    {111, "traceResult", 136, 0, "", 4199, {130, 131}, 130},
    {112, "miscalculation", 121, 0, "", 8107, {}, 0},
    {113, "rangeX0", 121, 0, "", 8109, {}, 0},
    {114, "rangeX1", 121, 0, "", 8108, {}, 0},
    {115, "nUnknown", 121, 0, "[];", 8110, {}, 0},
    {116, "domainX0", 121, 0, "", 8111, {}, 0},
    {117, "domainX1", 121, 0, "", 8112, {}, 0},
    {118, "linePoints", 136, 0, "", 4199, {132, 133}, 132},
    {119, "limit", 134, 0, "", 8099, {}, 0},
    {120, "limitX1", 121, 0, "[m];", 8114, {}, 0},
    {121, "limitX2", 121, 0, "[m];", 8115, {}, 0},
    {122, "limitY1", 121, 0, "[m];", 8116, {}, 0},
    {123, "limitY2", 121, 0, "[m];", 8117, {}, 0},
    {124, "limitZ1", 121, 0, "[m];", 8118, {}, 0},
    {125, "limitZ2", 121, 0, "[m];", 8119, {}, 0},
    {126, "limitFiX1", 121, 0, "[rad];", 8120, {}, 0},
    {127, "limitFiX2", 121, 0, "[rad];", 8121, {}, 0},
    {128, "limitFiY1", 121, 0, "[rad];", 8122, {}, 0},
    {129, "limitFiY2", 121, 0, "[rad];", 8123, {}, 0},
    {130, "limitFiZ1", 121, 0, "[rad];", 8124, {}, 0},
    {131, "limitFiZ2", 121, 0, "[rad];", 8125, {}, 0},
    {132, "unitsScale", 304, 0, "", 8126, {}, 0},
    {133, "massModifType", 136, 0, "", 8132, {134, 135, 136}, 136},
    {134, "dampMatrix", 305, 0, "", 8127, {}, 0},
    {135, "selectedModes", 122, 0, "", 8128, {}, 0},
    {136, "stateFEM", 136, 0, "", 4199, {137, 138}, 137},
    {137, "checkBDF", 136, 0, "", 8130, {141, 142}, 141},
    {138, "checkPCH", 136, 0, "", 8131, {139, 140}, 139},
    {139, "massCenter", 111, 0, "", 5009, {}, 0},
    {140, "inertiaTensor", 124, 0, "", 5009, {}, 0},
    {141, "tireRegim", 136, 0, "", 8135, {146, 147}, 147},
    {142, "tireKx", 121, 0, "", 8133, {}, 0},
    {143, "tireResist", 121, 0, "[];", 8134, {}, 0},
    {144, "tireCyl", 121, 0, "[];", 8136, {}, 0},
    {145, "tireSect", 121, 0, "[];", 8137, {}, 0},
    {146, "mu_s", 121, 0, "[];", 8138, {}, 0},
    {147, "k_r", 121, 0, "[];", 8139, {}, 0},
    {148, "Smax", 121, 0, "[m];", 8140, {}, 0},
    {149, "tangentSide", 136, 0, "", 4199, {148, 149}, 148},
    {150, "e_V", 121, 0, "[ ];", 8144, {}, 0},
    {151, "tireKyA", 121, 0, "[ ];", 8142, {}, 0},
    {152, "tireKyB", 121, 0, "[ ];", 8143, {}, 0},
    {153, "tireKa", 121, 0, "[];", 8073, {}, 0},
    {154, "tireNc", 121, 0, "[ ];", 8149, {}, 0},
    {155, "tireKsm", 121, 0, "[ ];", 8150, {}, 0},
    {156, "contact", 134, 0, "", 8146, {}, 0},
    {157, "bounds", 136, 0, "", 4199, {150, 151}, 150},
    {158, "constraint", 136, 0, "", 4199, {152, 153}, 152},
    {159, "R_sphere", 121, 0, "[m];", 8147, {}, 0},
    {160, "normal", 136, 0, "", 4199, {154, 155}, 154},
    {161, "tireKpz", 121, 0, "[ ];", 8151, {}, 0},
    {165, "tireCDR", 136, 0, "", 8155, {159, 160}, 160},
    {166, "bodyGC", 111, 0, "", 8156, {}, 0},
    {167, "criterion", 122, 0, "", 8157, {}, 0},
    {168, "tireModel", 136, 0, "", 8161, {196, 197, 198}, 196},
    {169, "tireRKx", 121, 0, "[ ];", 8162, {}, 0},
    {170, "tireKsi", 121, 0, "[ ];", 8163, {}, 0},
    {171, "tireKxA", 121, 0, "[ ];", 8164, {}, 0},
    {172, "tireKxB", 121, 0, "[ ];", 8165, {}, 0},
    {173, "tireRing", 112, 0, "", 8166, {}, 0},
    {174, "surfDim", 136, 0, "", 8170, {199, 200}, 199},
    {175, "soilBaseSurf", 120, 0, "[m];", 8171, {}, 0},
    {176, "soilSurfHeight", 120, 0, "[m];", 8172, {}, 0},
    {177, "integrMethod", 136, 0, "", 5005, {204, 205}, 204},
    {178, "numberFormat", 122, 0, "", 8173, {}, 0},
    // Second records of two codes.
    {6, "friction", 134, 0, "", 8100, {}, 0},
    {142, "tireKx", 121, 0, "[N/m];", 8133, {}, 0},
};

}  // namespace

namespace catalogue {

mvkKeyParamType* BuildKeyParamTable(int& count) {
  count = static_cast<int>(sizeof(kKeyRows) / sizeof(kKeyRows[0]));
  auto* table = new mvkKeyParamType[count];
  mvkSignature scratch;
  // Filled from the last element to the first.
  for (int i = count - 1; i >= 0; --i) {
    const KeyRow& row = kKeyRows[i];
    mvkKeyParamType& r = table[i];
    r.keyword = row.keyword;
    r.code = row.code;
    r.valueType = row.valueType;
    r.elemType = row.elemType;
    r.units = row.units;
    r.promptId = row.promptId;
    r.defaultWord = row.defaultWord;
    if (row.words[0] != 0) {
      SignatureClear(scratch);
      for (int j = 0; j < 6 && row.words[j] != 0; ++j) SignatureMark(scratch, row.words[j]);
      mvkRegion region;
      RegionMake(region, 0, scratch);
      r.flagRegion = region;
    }
  }
  return table;
}

}  // namespace catalogue
