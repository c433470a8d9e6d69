// The kernel's side of the project: building the computational model from the project's bodies, the
// run entry and the services the object model reaches through its service tables.
//
// Bodies make their atoms through ModelBuilders::addBody, installed by the body classes; without it
// a project builds no atoms (an empty model, which MakeModel refuses). The other entries are the
// body operations the kernel and the elements it holds need during a run (the body classes live above
// the kernel and install them at start-up); an empty entry does nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class BaseAtom;
class MemStream;
class body;
class constraint;
class mvkGearModel;
class mvkPassport;
class project;

namespace velto::kernel {

struct ModelBuilders {
  // Adds the atom of a body of the project's index (ground true: the ground body, which only gives the
  // ground atom its frame); false refuses the model (the body has queued its message).
  std::function<bool(mvkGearModel& model, mvkPassport* body, bool ground)> addBody;
  // Gives the atom of a body the body's current mass and inertias (after a mass change); false when the
  // body has no atom there.
  std::function<bool(mvkGearModel& model, mvkPassport* body)> updateBodyMass;
  // Whether a switched-on joint holds its bodies together rigidly (a frozen joint or a rigid kind) and,
  // when it does, its bodies (a place holding no body gives null); such joints give the model no rows of
  // their own.
  std::function<bool(mvkPassport* joint, std::vector<mvkPassport*>& bodies)> rigidBodies;
  // A rigid link between two bodies holding their present relative pose, built; null when it cannot
  // be made. The model owns it.
  std::function<std::unique_ptr<constraint>(mvkPassport* first, mvkPassport* second)> makeRigidLink;
  // The atom a body is linked to (body::GetAtom); null when it has none.
  BaseAtom* (*bodyAtom)(mvkPassport* body) = nullptr;
  // The body files an attachment record of the element at its point (body::AttachElement).
  bool (*attachElement)(mvkPassport* body, mvkPassport* element, int point) = nullptr;
  // The body's working motion into its display copy (body::SyncDisplayCopy).
  void (*syncDisplayCopy)(mvkPassport* body) = nullptr;
  // An accepted step's take of the bodies' motion from their atoms: each body's working copy's position
  // (unless `position` is false: the evaluation of this state took it), velocity and acceleration, then
  // its display copy (body::TakeModelMotion); one call for all the bodies in place of the four services
  // per body.
  void (*takeMotions)(mvkPassport* const* bodies, std::size_t n, bool position) = nullptr;
  // The bodies' working positions from their atoms (the service takePosition on each).
  void (*takePositions)(mvkPassport* const* bodies, std::size_t n) = nullptr;
  // The body takes its placement in the global frame and a zero velocity (before a computation).
  void (*placeAtStart)(mvkPassport* body) = nullptr;
  // The body's atom takes the body's present position and velocity (a model made again in a run).
  void (*restoreAtom)(mvkPassport* body) = nullptr;
  // The body's present position and velocity become its starting state (body::KeepAssembledState).
  void (*keepAssembled)(mvkPassport* body) = nullptr;
  // A body whose kind keeps mass data from its geometry refreshes it (body::UpdateMass(false)).
  void (*refreshMass)(mvkPassport* body) = nullptr;
  // The body forgets its atom when linked to it (the model holding the atom is going); its motion
  // copies stay as they are.
  void (*forgetAtom)(mvkPassport* body, const BaseAtom* atom) = nullptr;
  // The body an object is (AsBody); null for another object.
  body* (*asBody)(mvkPassport* obj) = nullptr;
  // A flexible body of the project's index joins the model (its atom, its node children's links); false
  // refuses the model (the body has queued its message).
  bool (*addFlexBody)(mvkGearModel& model, mvkPassport* flexBody) = nullptr;
  // A flexible body and its node children forget the atoms of a model that is going.
  void (*forgetFlexBody)(mvkPassport* flexBody) = nullptr;
  // The journal records of n bodies one after the other, as each one's Write writes them (body::WriteAll).
  bool (*writeBodies)(body* const* bodies, std::size_t n, MemStream& stream) = nullptr;
  // Data entry `entry` of a flexible body (its parts); false when the object is none or has no such entry.
  bool (*flexEntry)(mvkPassport* flexBody, int entry, std::vector<std::vector<double>>& parts) = nullptr;
  // A flexible body's data take an entry equal to parts (the one they have, or a new one): its number;
  // false when the object is no flexible body with data.
  bool (*putFlexEntry)(mvkPassport* flexBody, const std::vector<std::vector<double>>& parts, int& number) = nullptr;
};
ModelBuilders& GetModelBuilders();

// The body of an object: the object itself when it is a body (type code 112), else its first container
// that is one; null when none.
mvkPassport* BodyOf(mvkPassport* obj);
// Registers the element's attachment point at the body; false without a body or when it is refused.
bool AttachToBody(mvkPassport* body, mvkPassport* element, int point);
// Whether a run goes on the program's run thread now (read by the bodies to choose their copies).
bool IsRunThreadActive();
// A model marked for rebuilding during a run: the bodies take their motion from the model, the model
// is deleted and made again with every atom where its body is now, moving as it moves. False when the
// new model cannot be made (the project then has none).
bool RebuildModelInRun(project& p);
// Every body of the project's index keeps its present position and velocity as its starting state.
void KeepBodiesAssembled(project& p);

// Installs the kernel's entries of the object model's service tables (model deletion, the managers'
// integrators) and the probes of the built-in variables (integrator step, constraint errors).
void InstallKernelServices();

}  // namespace velto::kernel
