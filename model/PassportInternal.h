// Helpers shared by the passport's source files (not part of the model's interface).
#pragma once

#include "model/Passport.h"

#include <unordered_set>
#include <vector>

namespace velto::model::detail {

// The items of a list, in order, without touching its cursor.
std::vector<mvkPassport*> Items(const CommonList<mvkPassport>& list);
// Appends an item at the end of a list; the list's cursor stays where it was.
void Append(CommonList<mvkPassport>& list, mvkPassport* item);
void AppendUnique(CommonList<mvkPassport>& list, mvkPassport* item);
// Removes every occurrence / the first occurrence of an item.
void RemoveAll(CommonList<mvkPassport>& list, mvkPassport* item);
void RemoveOnce(CommonList<mvkPassport>& list, mvkPassport* item);

// The current project's root assembly; null without a project or root.
mvkPassport* CurrentRoot();
// obj lies in the current root assembly (false when there is none).
bool InCurrentRoot(const mvkPassport* obj, bool access);

// Marks an object as being inside a recursive query, so that a cycle of links ends the recursion instead
// of the stack.
class RecursionGuard {
 public:
  RecursionGuard(std::unordered_set<const mvkPassport*>& active, const mvkPassport* obj)
      : active_(active), obj_(obj), entered_(active.insert(obj).second) {}
  ~RecursionGuard() {
    if (entered_) active_.erase(obj_);
  }
  bool Entered() const { return entered_; }

 private:
  std::unordered_set<const mvkPassport*>& active_;
  const mvkPassport* obj_;
  bool entered_;
};

// A text's first character ('\0' for an empty text).
inline char FirstChar(const kvstring& s) { return s[0]; }

}  // namespace velto::model::detail
