#include "model/InfoSource.h"

#include <atomic>

namespace {
std::atomic<int> g_queriedQuantity{0};
}  // namespace

int GetQueriedQuantity() { return g_queriedQuantity.load(); }
void SetQueriedQuantity(int code) { g_queriedQuantity.store(code); }
