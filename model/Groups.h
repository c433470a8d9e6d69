// Groups of objects: a named, visible object (type code 127) that collects other objects of the project
// under one name, so that they are shown, hidden, highlighted and picked together.
//
// The members are the elements of the list object (type 3) in the group's parameter 0, in the order the
// user gave them. A group keeps its own visibility (no flag object) and has a coordinate frame that
// coincides with the frame of the nearest local system owning it (its defining node refers to that
// system's defining node).
//
// Member sets keep the order in which members are met. Groups may hold groups; a group met again inside
// itself is walked once.
#pragma once

#include "model/LocalSystem.h"

class group : public mvkLocalSystem {
 public:
  group();

  // The passport's answer, and then whether every member may be a member.
  bool IsStandalone() override;
  // Checks the members ((5500, 32..35)) and places the group's frame.
  bool Build() override;
  void UpdatePrimitives() override {}
  bool IsHidden() override { return visible == 0; }
  // Shows or hides every member image that is not a system object; variables shown again are verified.
  void SetVisible(bool show) override;
  void DrawInView(mvkDisplay& display) override;
  vector3 GetPosition() override { return vector3(); }
  // The group's editor when the interface installed one, else the object editor.
  bool Edit() override;

  // The elements of the member list, each resolved.
  void GetDirectMembers(saList<mvkPassport>& out);
  // For a member group its members; for any other member the member and the objects it hosts.
  void AllMembers(saList<mvkPassport>& out);
  // The images among the members: member groups' images, member images and the images (and groups'
  // images) that they host.
  void AllImages(saList<mvkImage>& out);
  // Whether candidate may be a member ((5400, 86), (5400, 9) with report).
  bool CanHold(mvkPassport* candidate, const saList<mvkPassport>& members, bool report);
  // Whether every member may be a member ((5100, 40) for a kind that cannot stand for a body).
  bool CheckMembers(bool report);

  std::uint8_t visible = 1;

 private:
  void CollectMembers(saList<mvkPassport>& out, std::vector<const group*>& open);
  void CollectImages(saList<mvkImage>& out, std::vector<const group*>& open);
};

namespace velto::model {
// Wires the group class into the object factory.
void InstallGroupMaker();
// The editor of groups (the interface installs it; null leaves them to the object editor). It answers
// true when the group was accepted.
using GroupEditor = bool (*)(group* g);
void SetGroupEditor(GroupEditor editor);
}  // namespace velto::model
