// What the 3-D views ask of the object editor while it builds an object: whether it waits for an object
// to be picked in a view, the kind it waits for, and the number below which a picked object must lie
// (only objects made before the one being built). The editor installs the entries while it is open;
// empty entries answer as if no editor were open.
#pragma once

#include <functional>

namespace velto::ui {

struct EditorLink {
  std::function<bool()> isAwaitingPick;
  std::function<int()> nextParameterKind;
  std::function<int()> pickNumberLimit;
};

EditorLink& GetEditorLink();

inline bool IsAwaitingPick() { return GetEditorLink().isAwaitingPick && GetEditorLink().isAwaitingPick(); }
inline int GetNextParameterKind() { return GetEditorLink().nextParameterKind ? GetEditorLink().nextParameterKind() : 0; }
inline int GetPickNumberLimit() { return GetEditorLink().pickNumberLimit ? GetEditorLink().pickNumberLimit() : -1; }

}  // namespace velto::ui
