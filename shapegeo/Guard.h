// Kernel failures stop at the library boundary: Guard runs an operation and answers `failed` when the
// geometry kernel raises. The interface's own exception (call-back failures) passes through.
#pragma once

#include <Standard_Failure.hxx>

namespace shapegeo {

template <class F, class R>
R Guard(F&& f, R failed) {
  try {
    return f();
  } catch (const Standard_Failure&) {
    return failed;
  }
}

}  // namespace shapegeo
