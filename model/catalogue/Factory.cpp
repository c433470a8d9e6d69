#include "model/catalogue/Factory.h"

#include "model/AssemblyLeast.h"
#include "model/Passport.h"
#include "model/catalogue/ParameterObjects.h"
#include "model/catalogue/Registries.h"
#include "desk/VeltoError.h"

#include <map>
#include <mutex>

namespace velto::model {
namespace {

// The cases, by factory. A class name is the name of the class the subsystem that defines it builds.
const std::vector<FactoryCase> kCases = {
    // Imported objects (subtype 292): the type code alone decides.
    {102, 292, "OCAssembly", 0, -1, false},
    {105, 292, "mvkImportedSolid", 0, -1, false},
    // Kinds the master factory makes itself.
    {3, kAnySubtype, "mvkList", 0, -1, false},
    {7, 7, "mvkValue", 0, -1, true},
    {7, 316, "mvkCycleVar", 0, -1, true},
    {9, kAnySubtype, "mvkExpression", 2, -1, true},
    {10, kAnySubtype, "mvkPair", 3, 2, false},
    {11, kAnySubtype, "mvkPair", 3, 2, false},
    {14, 3, "CPT_Element1", 0, -1, true},
    {14, 7, "CPT_Element3", 0, -1, true},
    {15, 253, "EvenValue", 0, -1, true},
    {15, 254, "NormalValue", 0, -1, true},
    {18, kAnySubtype, "mvkBoolObj", 0, -1, false},
    {19, kAnySubtype, "mvkRestriction", 0, -1, false},
    {102, 2, "assembly", 2, 3, false},
    {102, 3, "assembly", 2, 3, false},
    {104, 197, "GravityPar", 0, -1, false},
    {106, 10, "mvkBSurfaceTable", 0, -1, false},
    {106, 23, "mvkBSurfaceFunction", 0, -1, false},
    {107, 4, "mvkLineRef", 0, -1, false},
    {107, 6, "MirrorLine", 0, -1, false},
    {107, 10, "mvkTablePolyLine", 0, -1, false},
    {107, 23, "mvkLineFunctionXY", 0, -1, false},
    {107, 24, "mvkLineFunctionPolar", 0, -1, false},
    {107, 26, "mvkApproxLine", 0, -1, false},
    {107, 202, "mvkPolyLine", 0, -1, false},
    {107, 203, "mvkCircle", 0, -1, false},
    {107, 204, "mvkCircle3Point", 0, -1, false},
    {107, 205, "mvkSpiral", 0, -1, false},
    {107, 206, "mvkMultiLine", 0, -1, false},
    {108, 2, "mvkPlaneDef", 0, -1, false},
    {108, 3, "mvkPlaneVoid", 0, -1, false},
    {108, 4, "mvkPlaneRef", 0, -1, false},
    {108, 68, "mvkPlanePPP", 0, -1, false},
    {108, 69, "mvkPlanePV", 0, -1, false},
    {109, 2, "mvkNodeDef", 0, -1, false},
    {109, 3, "mvkNodeVoid", 0, -1, false},
    {109, 4, "mvkNodeRef", 0, -1, false},
    {109, 49, "mvkNodeXY", 0, -1, false},
    {109, 278, "mvkNodeXY", 49, -1, false},
    {109, 50, "mvkNodeXZ", 0, -1, false},
    {109, 279, "mvkNodeXZ", 50, -1, false},
    {109, 51, "mvkNodeYZ", 0, -1, false},
    {109, 280, "mvkNodeYZ", 51, -1, false},
    {109, 52, "mvkNodeYX", 0, -1, false},
    {109, 281, "mvkNodeYX", 52, -1, false},
    {109, 53, "mvkNodeZX", 0, -1, false},
    {109, 282, "mvkNodeZX", 53, -1, false},
    {109, 54, "mvkNodeZY", 0, -1, false},
    {109, 283, "mvkNodeZY", 54, -1, false},
    {109, 55, "mvkNodeVelto", 0, -1, false},
    {109, 56, "mvkNodePoint", 0, -1, false},
    {109, 61, "mvkNodeVeltoPN", 0, -1, false},
    {110, 2, "mvkVectorDef", 0, -1, false},
    {110, 3, "mvkVectorVoid", 0, -1, false},
    {110, 4, "mvkVectorRef", 0, -1, false},
    {110, 12, "mvkVectorReverse", 0, -1, false},
    {110, 40, "mvkVectorPP", 0, -1, false},
    {110, 41, "mvkVectorPLS", 0, -1, false},
    {110, 42, "mvkVectorVXV", 0, -1, false},
    {110, 43, "mvkVectorROTV", 0, -1, false},
    {110, 44, "mvkVectorX", 0, -1, false},
    {110, 45, "mvkVectorY", 0, -1, false},
    {110, 46, "mvkVectorZ", 0, -1, false},
    {110, 47, "mvkVectorToPlane", 0, -1, false},
    {110, 48, "mvkVectorNode", 0, -1, false},
    {111, 2, "mvkPointDef", 0, -1, false},
    {111, 3, "mvkPointVoid", 0, -1, false},
    {111, 4, "mvkPointRef", 0, -1, false},
    {111, 29, "mvkPointPVR", 0, -1, false},
    {111, 30, "mvkPointPLS", 0, -1, false},
    {111, 31, "mvkPointCYL", 0, -1, false},
    {111, 32, "mvkPointSPH", 0, -1, false},
    {111, 33, "mvkPointN", 0, -1, false},
    {111, 34, "mvkPointNCYL", 0, -1, false},
    {111, 35, "mvkPointNSPH", 0, -1, false},
    {111, 38, "mvkPointProjectionToPlane", 0, -1, false},
    {111, 71, "mvkPointMassGroup", 0, -1, false},
    {111, 291, "mvkPointOnRay", 0, -1, false},
    {111, 300, "mvkPointIntersectionCC", 0, -1, false},
    {111, 301, "mvkPointTangentC", 0, -1, false},
    {111, 302, "mvkPointTangentCC", 0, -1, false},
    {112, 2, "bodyClassic", 0, -1, false},
    {112, 3, "bodyClassic", 0, -1, false},
    {117, 3, "IdealMotion", 3, 5, false},
    {117, 13, "DifMotion", 13, 12, false},
    {117, 14, "DifMotion2", 0, -1, false},
    {117, 15, "IdealMotion2", 0, -1, false},
    {120, 2, "mvkFunctionExpression", 0, -1, false},
    {120, 4, "RefFunction", 0, -1, false},
    {120, 10, "mvkTablePieceLine", 0, -1, false},
    {120, 18, "JumpFunction", 0, -1, false},
    {120, 19, "SwingFunction", 0, -1, false},
    {120, 20, "SinFunction", 0, -1, false},
    {120, 21, "mvkPieceLineF", 0, -1, false},
    {120, 22, "mvkPieceLineF2", 0, -1, false},
    {120, 25, "mvkTable2Function", 0, -1, false},
    {120, 26, "LocalSmoothF", 0, -1, false},
    {120, 27, "IntegralFunctionN", 0, -1, false},
    {120, 184, "IntegralFunction", 0, -1, false},
    {120, 266, "RandomFunction1", 0, -1, false},
    {120, 277, "PeriodicFunction", 0, -1, false},
    {120, 285, "InverseFunction", 0, -1, false},
    {121, 2, "mvkScalarDef", 0, -1, false},
    {121, 4, "mvkScalarRef", 0, -1, false},
    {121, 9, "mvkScalarExp", 0, -1, false},
    // The distance between two points: made by other objects, read back from project files.
    {121, 11, "mvkScalarDist", 0, -1, false},
    {121, 184, "ScalarIntegral", 0, -1, false},
    {121, 318, "ScalarListSum", 0, -1, false},
    {122, 2, "mvkStringDef", 0, -1, false},
    {122, 4, "mvkStringRef", 0, -1, false},
    {122, 263, "mvkStringCat", 0, -1, false},
    {123, 4, "StiffnessRef", 0, -1, false},
    {123, 199, "StiffnessTotal", 0, -1, false},
    {123, 200, "StiffnessDiagonal", 0, -1, false},
    {124, 2, "mvkTensorDef", 0, -1, false},
    {124, 3, "mvkTensorVoid", 0, -1, false},
    {124, 4, "mvkTensorRef", 0, -1, false},
    {124, 198, "mvkTensorMain", 0, -1, false},
    {126, 2, "mvkColorIndex", 0, -1, true},
    {126, 4, "mvkColorRef", 0, -1, false},
    {126, 209, "mvkColorRGB", 0, -1, true},
    {127, 2, "group", 0, -1, false},
    {128, 4, "MediumAeroRef", 0, -1, false},
    {128, 213, "MediumAeroBase", 0, -1, false},
    {128, 214, "MediumAeroXYZ", 0, -1, false},
    {129, kAnySubtype, "FunctionArray", 0, -1, false},
    {130, 188, "SensorProgramm", 0, -1, false},
    {130, 194, "mvkBodyMIP", 194, 2, false},
    {130, 195, "mvkAeroData", 0, -1, false},
    {130, 267, "mvkVibrationActionSen1", 0, -1, false},
    {130, 284, "mvkVibrationActionSen2", 0, -1, false},
    {130, 296, "mvkPositionNN", 0, -1, false},
    {130, 315, "mvkAngleNN", 0, -1, false},
    {130, 319, "mvkAssemblyBodyMIP", 0, -1, false},
    {130, 328, "SensorSimulink", 0, -1, false},
    {131, kAnySubtype, "ControlMIC", 0, -1, false},
    {136, 3, "mvkRefFLAG", 0, -1, false},
    {136, 4, "mvkRefFLAG", 0, -1, false},
    {136, 8, "mvkFLAG", 8, 0, true},
    {137, 2, "mvkFlexBody", 0, -1, false},
    {138, kAnySubtype, "mvkAlias", 0, -1, false},
    {139, 2, "mvkEnumList", 0, -1, false},
    {139, 10, "mvkTypeList", 0, -1, false},
    {302, kAnySubtype, "BaseCamera", 0, -1, false},
    {304, kAnySubtype, "mvkUnitsScale", 0, -1, false},
    {305, 263, "mvkDampMatrixType2", 0, -1, false},
    {305, 264, "mvkDampMatrixType1", 0, -1, false},
    {305, 265, "mvkDampMatrixType3", 0, -1, false},
    {306, kAnySubtype, "mvkRefToListElem", 0, -1, false},
    // MakeCommand
    {301, 224, "ComDynamicsSys", 0, -1, false},
    {301, 226, "ComDynamicsConst", 0, -1, false},
    {301, 231, "ComDynamicsConst", 0, -1, false},
    {301, 230, "ComDynamicsConst", 0, -1, false},
    {301, 227, "ComDynamicsConst", 0, -1, false},
    {301, 232, "ComDynamicsConst", 0, -1, false},
    {301, 225, "ComDynamicsAuto", 0, -1, false},
    {301, 229, "ComDynamicsAuto", 0, -1, false},
    {301, 228, "ComDynamicsAuto", 0, -1, false},
    {301, 233, "ComDynamicsAuto", 0, -1, false},
    {301, 4, "ComReference", 0, -1, false},
    {301, 21, "PlotFx", 0, -1, false},
    {301, 242, "ComPosTrace", 0, -1, false},
    {301, 243, "ComEquilibrium", 0, -1, false},
    {301, 245, "ComCondChange", 0, 0, false},
    {301, 246, "ComList", 0, -1, false},
    {301, 247, "MonteCarlo", 0, -1, false},
    {301, 248, "OptimizeCoord", 0, -1, false},
    {301, 249, "BoundaryTask", 0, -1, false},
    {301, 250, "IdentifyParam", 0, -1, false},
    {301, 251, "ComReadFromFile", 0, -1, false},
    {301, 252, "ComWriteToFile", 0, -1, false},
    {301, 295, "ComSensorsTable", 0, -1, false},
    // MakeEvent
    {118, 3, "eventReformsBySensor", 0, -1, false},
    {118, 212, "eventReformsBySensor", 0, -1, false},
    {118, 210, "eventPointSwitch", 0, 8, false},
    {118, 313, "eventPointSwitch", 0, 7, false},
    {118, 211, "eventIntervalSwitch", 0, 9, false},
    {118, 314, "eventIntervalSwitch", 0, 8, false},
    {118, 215, "localExtremum", 0, -1, false},
    {118, 216, "localExtremum", 0, -1, false},
    // MakeReform
    {119, 4, "ReformRef", 0, -1, false},
    {119, 5, "UpdateSensor", 0, -1, false},
    {119, 136, "JointOn", 0, -1, false},
    {119, 137, "JointOff", 0, -1, false},
    {119, 138, "JointDel", 0, -1, false},
    {119, 139, "JointsOn", 0, -1, false},
    {119, 140, "JointsOff", 0, -1, false},
    {119, 141, "JointsDel", 0, -1, false},
    {119, 142, "ForceOn", 0, -1, false},
    {119, 143, "ForceOff", 0, -1, false},
    {119, 144, "ForcesOn", 0, -1, false},
    {119, 145, "ForcesOff", 0, -1, false},
    {119, 146, "MotionOn", 0, -1, false},
    {119, 147, "MotionOff", 0, -1, false},
    {119, 148, "MotionsOn", 0, -1, false},
    {119, 149, "MotionsOff", 0, -1, false},
    {119, 150, "ReformIntgrNull", 0, -1, false},
    {119, 151, "ReformIntgrsNull", 0, -1, false},
    {119, 152, "ReformComplex", 0, -1, false},
    {119, 153, "ReformTimerOn", 0, -1, false},
    {119, 154, "ReformStop", 0, -1, false},
    {119, 155, "EventOn", 0, -1, false},
    {119, 156, "EventOff", 0, -1, false},
    {119, 157, "EventsOn", 0, -1, false},
    {119, 158, "EventsOff", 0, -1, false},
    {119, 159, "MIPcontrolsOn", 0, -1, false},
    {119, 160, "MIPcontrolsOff", 0, -1, false},
    {119, 161, "ReformChangeMass", 0, -1, false},
    {119, 188, "UpdateSensorsDLL", 0, -1, false},
    {119, 268, "VibrationAct1Compute", 0, -1, false},
    {119, 269, "VibrationAct1Reset", 0, -1, false},
    {119, 270, "VibrationAct1On", 0, -1, false},
    {119, 271, "VibrationAct1Off", 0, -1, false},
    // MakeBuilderObject
    {303, 217, "MovingPoint", 0, -1, false},
    // MakeCondition
    {103, 255, "mvkSensorCondition", 0, -1, false},
    {103, 256, "mvkConditionJoint", 0, -1, false},
    {103, 257, "mvkConditionBody", 0, -1, false},
    {103, 258, "mvkConditionTransV", 0, -1, false},
    {103, 259, "mvkConditionRotV", 0, -1, false},
    {103, 260, "mvkConditionWheelNoSlip", 0, -1, false},
    {103, 261, "mvkConditionBefore", 0, -1, false},
    {103, 262, "mvkConditionAfter", 0, -1, false},
    // MakeMassInertia
    {125, 1, "MICconst", 0, -1, false},
    {125, 2, "MICnode", 0, -1, false},
    {125, 3, "MICpoint", 0, -1, false},
    {125, 4, "MICref", 0, -1, false},
    {125, 6, "MICmirror", 0, -1, false},
    {125, 9, "MICexpr", 0, -1, false},
    {125, 14, "MICvarX", 0, -1, false},
    // Template::MakeTemplate
    {134, 4, "ReferenceTemplate", 0, -1, false},
    {134, 297, "mvkUserJointLimit", 0, -1, false},
    {134, 298, "mvkUserJointFriction", 0, -1, false},
    {134, 299, "mvkNastranTemplate", 0, -1, false},
    {134, 305, "mvkContactTemplate", 0, -1, false},
    {134, 320, "MvkTireGeomT", 0, -1, false},
    {134, 321, "MvkTireT", 0, -1, false},
    {134, 323, "mvkSoilSurfT", 0, -1, false},
    {134, 324, "mvkSoilCoeffParamsT", 0, -1, false},
    {134, 326, "mvkSoilTireT", 0, -1, false},
    // MakeRoad
    {135, 14, "mvkMicroprofileRoad", 0, -1, false},
    {135, 15, "mvkPlaneRoad", 0, -1, false},
    {135, 263, "mvkComplexRoad", 0, -1, false},
    {135, 325, "mvkSoil", 0, -1, false},
    // MakeSpectrumScale
    {133, 10, "OmegaSpectrumT", 0, -1, true},
    {133, 263, "OmegaSpectrumList", 0, -1, true},
    {133, 264, "OmegaSpectrumT1", 0, -1, true},
    {133, 265, "OmegaSpectrumT2", 0, -1, true},
    // MakeSolid
    {105, 6, "MirrorSolid", 0, -1, false},
    {105, 178, "mvkRotate", 0, -1, false},
    {105, 218, "mvkSphere", 0, -1, false},
    {105, 219, "mvkCylinder", 0, -1, false},
    {105, 220, "mvkBox", 0, -1, false},
    {105, 221, "mvkExtrude", 0, -1, false},
    {105, 222, "mvkPyramid", 0, -1, false},
    {105, 306, "mvkSolidIntersection", 0, -1, false},
    {105, 307, "mvkSolidSubtraction", 0, -1, false},
    // MakeJoint
    {113, 72, "RotationalJoint", 0, -1, false},
    {113, 73, "TranslationalJoint", 0, -1, false},
    {113, 74, "CylindricalJoint", 0, -1, false},
    {113, 75, "ScrewJoint", 0, -1, false},
    {113, 76, "SphericalJoint", 0, -1, false},
    {113, 77, "CardanJoint", 0, -1, false},
    {113, 78, "CardanTransJoint", 0, -1, false},
    {113, 79, "VeltoJoint", 0, -1, false},
    {113, 80, "VeltoTransJoint", 0, -1, false},
    {113, 81, "RotExchangeJoint", 0, -1, false},
    {113, 83, "ReductionJoint", 0, -1, false},
    {113, 84, "DifferentialJoint", 0, -1, false},
    {113, 85, "RackJoint", 0, -1, false},
    {113, 86, "UserJoint", 0, -1, false},
    {113, 87, "RackWheelJoint", 0, -1, false},
    {113, 88, "SphereSphereJoint", 0, -1, false},
    {113, 293, "RigidJoint", 0, -1, false},
    {113, 317, "RigidJoint2", 0, -1, false},
    // MakeForceElement
    {114, 97, "SpringTrans", 0, -1, false},
    {114, 98, "SpringTransForce", 0, -1, false},
    {114, 99, "SpringSimple", 0, -1, false},
    {114, 100, "SpringForce", 0, -1, false},
    {114, 101, "SpringRot", 0, -1, false},
    {114, 102, "SpringRotMoment", 0, -1, false},
    {114, 103, "DamperTrans", 0, -1, false},
    {114, 104, "DamperRot", 0, -1, false},
    {114, 105, "DamperSimple", 0, -1, false},
    {114, 106, "DamperComplex", 0, -1, false},
    {114, 107, "ForceSensor", 0, -1, false},
    {114, 108, "MomentSensor", 0, -1, false},
    {114, 109, "ForceVector", 0, -1, false},
    {114, 110, "MomentVector", 0, -1, false},
    {114, 111, "SpringTransReal", 0, -1, false},
    {114, 112, "SpringRotReal", 0, -1, false},
    {114, 113, "SpringStabilizer", 0, -1, false},
    {114, 114, "BeamResistant", 0, -1, false},
    {114, 115, "ForceGeneralize", 0, -1, false},
    {114, 116, "ForceJet", 0, -1, false},
    {114, 117, "ForcePointLine1", 0, -1, false},
    {114, 118, "ForcePointLine2", 0, -1, false},
    {114, 119, "Aerodynamics1", 0, -1, false},
    {114, 121, "forcePointSurface", 0, -1, false},
    {114, 123, "forceSurfaceSurface", 0, -1, false},
    {114, 124, "ElectricCharge", 0, -1, false},
    {114, 125, "MagneticDipole", 0, -1, false},
    {114, 126, "Aerodynamics2", 0, -1, false},
    {114, 127, "Aerodynamics3", 0, -1, false},
    {114, 128, "Aerodynamics4", 0, -1, false},
    {114, 322, "MvkTire", 0, -1, false},
    {114, 327, "mvkSoilTire", 0, -1, false},
    {114, 329, "ForceTransFriction", 0, -1, false},
    {114, 330, "ForceRotFriction", 0, -1, false},
    // MakeSensor
    {115, 4, "mvkSensorRef", 0, -1, false},
    {115, 7, "mvkValueForSensor", 0, -1, false},
    {115, 9, "mvkSensorExpr", 0, -1, false},
    {115, 13, "mvkConverterSensor", 0, -1, false},
    {115, 14, "mvkSensorByDiffEq", 0, -1, false},
    {115, 163, "mvkProcessor", 0, -1, false},
    {115, 164, "mvkGlobalTime", 0, -1, false},
    {115, 165, "mvkRelativeTime", 0, -1, false},
    {115, 166, "mvkAMCForce", 0, 6, false},
    {115, 167, "mvkAMCForce", 0, 6, false},
    {115, 168, "mvkAMCForce", 0, 6, false},
    {115, 169, "mvkAngleVV", 0, -1, false},
    {115, 170, "mvkAnglePLV", 0, -1, false},
    {115, 171, "mvkDisplacement", 0, -1, false},
    {115, 172, "mvkBodyDisplacement", 0, -1, false},
    {115, 173, "mvkTransVelocity", 0, -1, false},
    {115, 174, "mvkTransAcceleration", 0, -1, false},
    {115, 175, "mvkRotVelocity", 0, -1, false},
    {115, 176, "mvkRotAcceleration", 0, -1, false},
    {115, 177, "mvkDerivative", 0, -1, false},
    {115, 180, "VelWorldPointV", 0, -1, false},
    {115, 181, "AccWorldPointV", 0, -1, false},
    {115, 182, "VelAbsWorldPoint", 0, -1, false},
    {115, 183, "AccAbsWorldPoint", 0, -1, false},
    {115, 184, "mvkIntegralSensor", 0, -1, false},
    {115, 185, "mvkSensorMax", 0, -1, false},
    {115, 186, "mvkSensorMaxAbs", 0, -1, false},
    {115, 187, "mvkSensorMin", 0, -1, false},
    {115, 190, "mvkSensorDelay", 0, -1, false},
    {115, 191, "mvkSensorMean", 0, -1, false},
    {115, 192, "mvkSensorPrevValue", 0, -1, false},
    {115, 193, "mvkSensorIntegratorStep", 0, -1, false},
    {115, 196, "mvkMaxAcceleration", 0, -1, false},
    {115, 286, "mvkDiffEquationForSensor", 0, -1, false},
    {115, 290, "mvkEquationRoot", 0, -1, false},
    {115, 308, "mvkCurrentMin", 0, -1, false},
    {115, 309, "mvkCurrentMax", 0, -1, false},
    // MakeActuator
    {116, kAnySubtype, "CreateActuator", 0, -1, false},
};

// The classes of this library.
mvkPassport* MakeAssembly(int, int subtype, int count) { return new assembly(subtype, count); }
mvkPassport* MakeReferenceTemplate(int, int, int) { return new ReferenceTemplate; }
mvkPassport* MakeJointLimit(int, int, int) { return new mvkUserJointLimit; }
mvkPassport* MakeJointFriction(int, int, int) { return new mvkUserJointFriction; }
mvkPassport* MakeContactTemplate(int, int, int) { return new mvkContactTemplate; }
mvkPassport* MakeTensorDef(int, int, int) { return new mvkTensorDef(-1, nullptr, false); }
mvkPassport* MakeTensorVoid(int, int, int) { return new mvkTensorVoid(-1, nullptr, false); }
mvkPassport* MakeTensorRef(int, int, int) { return new mvkTensorRef(-1, nullptr, false); }
mvkPassport* MakeTensorMain(int, int, int) { return new mvkTensorMain(-1, nullptr, false); }
mvkPassport* MakeUnitsScale(int, int, int) { return new mvkUnitsScale; }
mvkPassport* MakeDampType1(int, int, int) { return new mvkDampMatrixType1; }
mvkPassport* MakeDampType2(int, int, int) { return new mvkDampMatrixType2; }
mvkPassport* MakeDampType3(int, int, int) { return new mvkDampMatrixType3; }
mvkPassport* MakeTireGeom(int, int, int) { return new MvkTireGeomT; }

struct Makers {
  std::mutex mutex;
  std::map<std::string, ObjectMaker> byClass = {
      {"assembly", &MakeAssembly},
      {"ReferenceTemplate", &MakeReferenceTemplate},
      {"mvkUserJointLimit", &MakeJointLimit},
      {"mvkUserJointFriction", &MakeJointFriction},
      {"mvkContactTemplate", &MakeContactTemplate},
      {"mvkTensorDef", &MakeTensorDef},
      {"mvkTensorVoid", &MakeTensorVoid},
      {"mvkTensorRef", &MakeTensorRef},
      {"mvkTensorMain", &MakeTensorMain},
      {"mvkUnitsScale", &MakeUnitsScale},
      {"mvkDampMatrixType1", &MakeDampType1},
      {"mvkDampMatrixType2", &MakeDampType2},
      {"mvkDampMatrixType3", &MakeDampType3},
      {"MvkTireGeomT", &MakeTireGeom},
  };
};

Makers& GetMakers() {
  static Makers makers;
  return makers;
}

// The case of (type code, subtype code): the exact one, else the type's case for every subtype.
const FactoryCase* FindCase(int typeCode, int subtype) {
  const FactoryCase* any = nullptr;
  for (const FactoryCase& c : kCases) {
    if (c.typeCode != typeCode) continue;
    if (c.subtype == subtype) return &c;
    if (c.subtype == kAnySubtype && !any) any = &c;
  }
  return any;
}

}  // namespace

void SetClassMaker(const std::string& className, ObjectMaker maker) {
  Makers& m = GetMakers();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (maker)
    m.byClass[className] = maker;
  else
    m.byClass.erase(className);
}

void SetClassMakers(const std::vector<ClassMakerEntry>& entries) {
  for (const ClassMakerEntry& e : entries) SetClassMaker(e.className, e.maker);
}

std::vector<std::string> ClassMakerNames(const std::vector<ClassMakerEntry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const ClassMakerEntry& e : entries) names.push_back(e.className);
  return names;
}

ObjectMaker GetClassMaker(const std::string& className) {
  Makers& m = GetMakers();
  std::lock_guard<std::mutex> lock(m.mutex);
  auto it = m.byClass.find(className);
  return it == m.byClass.end() ? nullptr : it->second;
}

const std::vector<FactoryCase>& GetFactoryCases() { return kCases; }

// Makes the object of a case: null when the case is missing or its class has no maker yet. The
// anonymous mark of the case is set on what was made.
mvkPassport* MakeCase(const FactoryCase* c, int typeCode, int subtype) {
  if (!c) return nullptr;
  ObjectMaker maker = GetClassMaker(c->className);
  if (!maker) return nullptr;
  mvkPassport* obj = maker(typeCode, c->builtSubtype != 0 ? c->builtSubtype : subtype, c->count);
  if (obj && c->anonymous) mvkPassport::MarkAnonymous(obj, false);
  return obj;
}

}  // namespace velto::model

using velto::model::FindCase;
using velto::model::MakeCase;

// ---------------------------------------------------------------------------------------------------
// Family factories

mvkPassport* MakeCommand(int subtype) {
  // The dynamics commands: their class follows the integration-method table that holds the code.
  if (subtype >= 225 && subtype <= 239 && !FindIntegrationMethod(subtype)) return nullptr;
  return MakeCase(FindCase(301, subtype), 301, subtype);
}

mvkPassport* MakeEvent(int subtype) { return MakeCase(FindCase(118, subtype), 118, subtype); }

mvkPassport* MakeReform(int subtype) { return MakeCase(FindCase(119, subtype), 119, subtype); }

mvkPassport* MakeBuilderObject(int subtype) {
  const velto::model::FactoryCase* c = FindCase(303, subtype);
  if (!c) ReportError("mvkBuilder.MakeObject:error method");
  return MakeCase(c, 303, subtype);
}

mvkPassport* MakeCondition(int subtype) { return MakeCase(FindCase(103, subtype), 103, subtype); }

mvkPassport* MakeMassInertia(int subtype) {
  const velto::model::FactoryCase* c = FindCase(125, subtype);
  if (!c) ReportError("MICmvk:недопустимый метод"_kv);
  return MakeCase(c, 125, subtype);
}

mvkPassport* Template::MakeTemplate(int subtype) {
  const velto::model::FactoryCase* c = FindCase(134, subtype);
  if (!c) ReportError("Template::MakeTemplate:error method");
  return MakeCase(c, 134, subtype);
}

mvkPassport* MakeRoad(int subtype) { return MakeCase(FindCase(135, subtype), 135, subtype); }

mvkPassport* MakeSpectrumScale(int subtype) { return MakeCase(FindCase(133, subtype), 133, subtype); }

mvkPassport* MakeSolid(int subtype) { return MakeCase(FindCase(105, subtype), 105, subtype); }

mvkPassport* MakeJoint(int subtype) { return MakeCase(FindCase(113, subtype), 113, subtype); }

mvkPassport* MakeForceElement(int subtype) { return MakeCase(FindCase(114, subtype), 114, subtype); }

mvkPassport* MakeSensor(int subtype) { return MakeCase(FindCase(115, subtype), 115, subtype); }

mvkPassport* MakeActuator(int subtype) { return MakeCase(FindCase(116, subtype), 116, subtype); }

// ---------------------------------------------------------------------------------------------------
// The master factory

mvkPassport* MakeModelObject(int typeCode, int subtype) {
  // Imported objects: the type code alone decides.
  if (subtype == 292) {
    if (typeCode != 102 && typeCode != 105) return nullptr;
    return MakeCase(FindCase(typeCode, 292), typeCode, subtype);
  }
  switch (typeCode) {
    case 2:
    case 134:
      return Template::MakeTemplate(subtype);
    case 103:
      return MakeCondition(subtype);
    case 105:
      return MakeSolid(subtype);
    case 113:
      return MakeJoint(subtype);
    case 114:
      return MakeForceElement(subtype);
    case 115:
      return MakeSensor(subtype);
    case 116:
      return MakeActuator(subtype);
    case 118:
      return MakeEvent(subtype);
    case 119:
      return MakeReform(subtype);
    case 125:
      return MakeMassInertia(subtype);
    case 133:
      return MakeSpectrumScale(subtype);
    case 135:
      return MakeRoad(subtype);
    case 301:
      return MakeCommand(subtype);
    case 303:
      return MakeBuilderObject(subtype);
    default:
      return MakeCase(FindCase(typeCode, subtype), typeCode, subtype);
  }
}
