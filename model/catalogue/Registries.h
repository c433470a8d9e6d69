// The family registries: each appends the method records of one family of kinds to the catalogue
// builder's list, in its table order. BuildTypeCatalogue calls them once, in a fixed order.
#pragma once

struct mvkMethodType;
template <class T>
class saList;

using MethodList = saList<mvkMethodType>;

// Experiment scenario.
void RegisterCommands(MethodList& list);  // commands 301, random values 15, condition items 14
void RegisterEvents(MethodList& list);    // 118
void RegisterReforms(MethodList& list);   // 119
void RegisterBuilders(MethodList& list);  // 303

// Model families.
void RegisterMassInertia(MethodList& list);     // 131, 125
void RegisterPrograms(MethodList& list);        // 130
void RegisterTemplates(MethodList& list);       // 134 (calls the tire and soil template registries first)
void RegisterRoads(MethodList& list);           // 135
void RegisterSpectrumScales(MethodList& list);  // 133
void RegisterLists(MethodList& list);           // 139

// Geometry.
void RegisterPoints(MethodList& list);    // 111
void RegisterVectors(MethodList& list);   // 110
void RegisterNodes(MethodList& list);     // 109
void RegisterPlanes(MethodList& list);    // 108
void RegisterSurfaces(MethodList& list);  // 106
void RegisterSolids(MethodList& list);    // 105

// Joints, force elements (with tires and actuators), sensors.
void RegisterJoints(MethodList& list);         // 113
void RegisterForceElements(MethodList& list);  // 114, then the tires, then 116
void RegisterSensors(MethodList& list);        // 115

// Kinds of the neighbouring subsystems.
void RegisterFunctions(MethodList& list);          // 120
void RegisterConditionKinds(MethodList& list);     // 103
void RegisterCameras(MethodList& list);            // 302
void RegisterTireGeomTemplate(MethodList& list);   // "tireGeom" (134, 320)
void RegisterTireTemplates(MethodList& list);      // "tireParams" (321), "tireSoilParams" (326)
void RegisterSoilSurfTemplate(MethodList& list);   // "soilSurf" (323)
void RegisterSoilCoeffTemplate(MethodList& list);  // "soilCoeffParams" (324)
void RegisterTires(MethodList& list);              // "tire" (114, 322), "tireSoil" (114, 327)

// The integration methods of the dynamics commands: {method index, subtype code, keyword, menu
// command id}. Odd method indices step with a constant step, even ones choose their step.
struct IntegrationMethodRow {
  int methodIndex;
  int subtype;
  const char* keyword;
  int menuCommand;  // 0: no menu command
};
// The constant-step and the automatic-step table, each ended by a row with subtype 0.
const IntegrationMethodRow* GetConstStepMethods();
const IntegrationMethodRow* GetAutoStepMethods();
// The row of a subtype code in the constant-step table, then the automatic-step table; null when none.
const IntegrationMethodRow* FindIntegrationMethod(int subtype);
// The method index of a dynamics command's subtype code; 2 when neither table has it.
int GetMethodIndexForKind(int subtype);
// The subtype code of the command a menu command creates; 0 when no row has that command id.
int GetSubtypeForMenuCommand(int commandId);
