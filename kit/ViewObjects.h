// The objects a 3-D view shows of an assembly's tree, as the assemblies' access filters decide: the
// filters combine from the assembly down (a sub-assembly's listed objects that the filter above admits
// join it, and its kinds narrow it), and an object that lies in a body is shown with its body even when
// the filter keeps the object back, as long as the body itself is shown.
#pragma once

#include <functional>
#include <vector>

class assembly;
class mvkPassport;

struct ViewObject {
  mvkPassport* object = nullptr;
  // The context mark: shown only because its body is shown (the filter keeps the object itself back).
  bool shownForItsBody = false;
};

// The view's kind test: whether the view shows objects of that object's kind.
using ViewKindTest = std::function<bool(mvkPassport* object)>;

// The objects of the assembly a view shows, in the assembly's child order (the elements of its object
// lists after its children), each once: visible objects that are not hidden and that the view's kind test
// accepts, and the sub-assemblies with their objects after each. Starts from a copy of the assembly's own
// filter.
void CollectViewObjects(assembly* a, const ViewKindTest& viewShows, std::vector<ViewObject>& out);
