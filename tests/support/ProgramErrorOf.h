#pragma once
// The text of the program error that a call raises, or an empty text when it raises none.

#include "desk/VeltoError.h"
#include "kvcore/kvstring.h"

#include <functional>

inline kvstring ProgramErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VeltoProgException& e) {
    return e.Text();
  }
  return kvstring();
}
