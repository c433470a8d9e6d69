// Type codes of the object kinds, as the type table numbers them, for the sources that test an
// object's kind (GetType) or check a parameter's.
#pragma once

namespace velto::kinds {

inline constexpr int kListType = 3;
inline constexpr int kOrientType = 4;
inline constexpr int kValueType = 7;
inline constexpr int kExpressionType = 9;
inline constexpr int kAssemblyType = 102;
inline constexpr int kSolidType = 105;
inline constexpr int kSurfaceType = 106;
inline constexpr int kLineType = 107;
inline constexpr int kPlaneType = 108;
inline constexpr int kNodeType = 109;
inline constexpr int kVectorType = 110;
inline constexpr int kPointType = 111;
inline constexpr int kBodyType = 112;
inline constexpr int kJointType = 113;
inline constexpr int kForceType = 114;
inline constexpr int kSensorType = 115;
inline constexpr int kVariableType = 115;
inline constexpr int kActuatorType = 116;
inline constexpr int kMotionType = 117;
inline constexpr int kFunctionType = 120;
inline constexpr int kScalarType = 121;
inline constexpr int kStringType = 122;
inline constexpr int kStiffnessType = 123;
inline constexpr int kMassType = 125;
inline constexpr int kRoadType = 135;
inline constexpr int kFlexType = 137;
inline constexpr int kFlexBodyType = 137;
inline constexpr int kCommandType = 301;

}  // namespace velto::kinds
