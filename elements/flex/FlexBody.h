// The flexible body (type code 137, subtype 2, "flexModel"): a body whose elastic motion is described by
// the modal data of a finite-element model held by a flexible-body template ("fM_NASTRAN").
//
// Parameters: 0 the node placing the body frame in its owner, 1 the template, 2 the state flag (138
// "rigid:", otherwise elastic), then the colour and visibility keys.
//
// Children: one body node (bodyNode, subtype 56) per boundary point of the model, in the model's order,
// named "FEMnode1", "FEMnode2", …, to which joints, forces and sensors attach; the measured variables
// "Ek", "Eu", "Eg" (kinetic, strain and gravitational energy) and "q1" … "qN" (the first N modal
// coordinates of the run, N the number of normal modes the template selects).
//
// In a run an elastic body is one flexible atom of the computational model (FlexCAtom, 6 + H
// coordinates); its node children follow the atom's node atoms: a joint or force at a node acts at the
// node's deformed position and turns with the node. A rigid body ("rigid:") is a rigid atom with the
// model's total mass and inertia.
//
// Journal record (little-endian): frame origin (3 doubles), rotation (9), velocity (3 + 9),
// acceleration (3 + 9), rigid offset (3 + 9), rigid byte; an elastic body adds the variant (int32: in a
// journal its position among the journal's entries of the body, the variant's shapes travelling in a
// prelude in front of the first frame that names it; elsewhere its number), the mode count (int16) and
// per mode q, q̇, q̈ (doubles): 385 bytes rigid, 391 + 24·H elastic.
#pragma once

#include "kvcore/trans.h"
#include "model/InfoSource.h"
#include "model/LocalSystem.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class mvkGearModel;
class MemStream;
class mvkNastranTemplate;
class ModalAtom;
class IAtom;
class PrimitiveList;
class Table;
template <class I, class T>
class TVector_r;
using DVector = TVector_r<unsigned int, double>;

namespace velto::flex {
class FlexBodyData;
struct FlexDamping;

// One open monitor window of a flexible body: the window, the shown modes (indices from 0) and what it
// shows of them: 1 coordinates, 2 velocities, 3 accelerations, 4 energies (its rows carry the time only).
struct FlexMonitor {
  HWND window = nullptr;
  std::vector<int> modes;
  int kind = 1;
};
}  // namespace velto::flex

class mvkFlexBody : public mvkLocalSystem, public InfoSource {
 public:
  mvkFlexBody();
  ~mvkFlexBody() override;

  // Checks the template (desk (900, 1) with the body's name when parameter 1 is another kind), takes
  // the rigid flag, makes the node children anew when the model file is another one, the measured
  // variables.
  bool Build() override;
  // Makes the node children anew when the model file is another one or was written since they were
  // made: refused (desk (2700, 0) with the body's name) while objects outside the body use them. Then
  // places them at the boundary points.
  bool Verify() override;
  bool Fixation() override;
  void Reset() override;
  bool Write(MemStream& stream) override;
  bool Read(MemStream& stream) override;
  // Monitors: whether any was opened since the last Reset; one row (the model time, then the shown
  // modal quantities) appended to every one whose window still exists. A row is formed where the state
  // is (a run thread too) and handed to the window's thread.
  bool HasMonitors() override;
  bool UpdateMonitors() override;
  // Opens a monitor window of the modes (indices from 0; empty: all modes) of a kind (1 to 4, see
  // FlexMonitor), titled with the body's full name and " (W)", " (W1)", " (W2)" or " (U)". The window
  // (null when none could be made; it is then not listed).
  HWND OpenMonitor(const std::vector<int>& modes, int kind);
  // The columns of a monitor: time, then "<mode text>m+1" per shown mode with the kind's unit.
  static Table BuildMonitorTable(int kind, const std::vector<int>& modes);
  const std::vector<velto::flex::FlexMonitor>& GetMonitors() const { return monitors; }
  trans GetPlacement() override;
  bool GetInfoValue(int code, double* out) override;
  // The drawing: what the installed drawing (FlexDrawingHook) makes of the body, else one polyline set
  // (world coordinates) with a line per element through its deformed points (DeformedElementLines).
  void UpdatePrimitives() override;
  // The label's anchor: the mass centre of the model in world coordinates.
  vector3 GetPosition() override;

  mvkNastranTemplate* GetFlexTemplate();
  velto::flex::FlexBodyData* GetData();
  // The scale of the arrows drawn on the body, from its data's highest frequency (false without data or
  // when the data cannot tell it).
  bool GetArrowScale(double* out);
  bool IsRigid() const { return isRigid; }
  int GetModeCount() const { return static_cast<int>(modalCoords.size()); }
  const std::vector<double>& GetModalCoords() const { return modalCoords; }
  const std::vector<double>& GetModalVelocities() const { return modalVelocities; }

  // The frame, velocity and acceleration (world) and the modal state, from the atom when there is one.
  trans GetTrans();
  void Refresh();
  // The atom of the model (null outside a run).
  IAtom* GetAtom() const { return atom; }

  // Puts the body into the model: its atom (flexible or rigid) and its node children's links. False
  // refuses the model.
  bool AddToModel(mvkGearModel& model);
  // The model is going.
  void ForgetModel();

  // Drawing data. The world positions of every grid point of the model, deformed by the current modal
  // coordinates (a dependent point moves with its master's translation): r + Σ q_j u_j(r) in the body
  // frame, carried into world by the body frame. The shapes u_j are those of the run's atom, or, without
  // one (a journal frame read back), of the reduction variant the record names. Outside the research state
  // (or for a rigid body) the undeformed points in the body's present frame. scale multiplies the
  // deformation (1: true size).
  std::vector<vector3> DeformedNodes(double scale = 1.0);
  // The shapes the modal coordinates refer to (the atom's, else the recorded variant's); null when there
  // are none.
  const std::vector<DVector>* GetModalBasis();
  // The present deformation as a displacement field (6 values per independent grid point: translation,
  // then rotation, in the body frame): Σ q_j u_j. False (field emptied) when the body is rigid, outside the
  // research state, or has no shapes or coordinates.
  bool GetDisplacementField(std::vector<double>& field);
  // World positions of every grid point displaced by a field of the layout above times scale (null or
  // an empty field: undeformed), in the body's present frame.
  std::vector<vector3> NodesFromField(const std::vector<double>* field, double scale);
  // Moves the node children to the boundary points displaced by a field (null: their rest places).
  void PlaceNodeChildren(const std::vector<double>* field, double scale);
  // Per element, the polyline through its points (card order) in world coordinates, from DeformedNodes.
  std::vector<std::vector<vector3>> DeformedElementLines(double scale = 1.0);

 private:
  void CreateNodeObjects();
  void DeleteNodeObjects();
  void MakeVariables();
  void BuildDamping(velto::flex::FlexDamping& out);

  // Whether the model file differs from the one the node children were made for (its name, or its time
  // when time is given); takes the new name and time.
  bool ModelFileChanged(bool time);

  mvkPassport* placingNode = nullptr;
  kvstring modelFileName;
  std::int64_t modelFileTime = 0;
  bool isRigid = false;
  int variantIndex = -1;
  IAtom* atom = nullptr;
  std::vector<velto::flex::FlexMonitor> monitors;
  std::vector<mvkPassport*> nodeBodies;
  trans frame;
  detrans velocity;
  detrans acceleration;
  trans rigidOffset;
  std::vector<double> modalCoords, modalVelocities, modalAccelerations;
  std::vector<vector3> boundaryRest;  // per node child, its shape rows' rest position
  bool variablesMade = false;
  int modalVariables = 0;
};

namespace velto::flex {
// The drawing of flexible bodies in the 3-D views, installed by the rendering: fills the body's primitive
// list (it may keep and update what is there). Null: the polyline set.
using FlexDrawingHook = void (*)(mvkFlexBody& body, PrimitiveList& primitives);
FlexDrawingHook& GetFlexDrawingHook();
// The monitor windows of flexible bodies, installed by the program (without them no monitor is made):
// open makes a window with the table's columns; append hands a row of SI values to it from any thread
// (synchronously); exists tells whether the window is still there.
struct FlexMonitorWindows {
  HWND (*open)(const kvstring& title, const Table& columns) = nullptr;
  void (*append)(HWND window, const std::vector<double>& values) = nullptr;
  bool (*exists)(HWND window) = nullptr;
};
FlexMonitorWindows& GetFlexMonitorWindows();
// Installs the model builder of flexible bodies (the kernel asks it for every flexible body).
void InstallFlexBodyModel();
}  // namespace velto::flex
