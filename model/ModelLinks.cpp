#include "model/ModelLinks.h"

#include "desk/ProgramState.h"

namespace velto::model {

ModelLinks& GetModelLinks() {
  static ModelLinks links;
  return links;
}

void SendAll(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (const auto& f = GetModelLinks().sendAll) f(msg, wParam, lParam);
}

void BatchBroadcasts(bool open) {
  if (const auto& f = GetModelLinks().batchBroadcasts) f(open);
}

void LatestBroadcasts(bool open) {
  if (const auto& f = GetModelLinks().latestBroadcasts) f(open);
}

void HandOverLatest(bool force) {
  if (const auto& f = GetModelLinks().handOverLatest) f(force);
}

bool ObjectEditorExists() { return velto::GetObjectEditorWindow() != nullptr; }

}  // namespace velto::model
