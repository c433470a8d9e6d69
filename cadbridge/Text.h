// Text at the kernel boundary: the program's texts are kvstrings, the kernel's are extended (UTF-16)
// strings; UTF-8 sits between them.
#pragma once

#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>

#include "kvcore/kvstring.h"

namespace cadbridge {

inline TCollection_ExtendedString ToExtended(const kvstring& s) {
  return TCollection_ExtendedString(s.ToUtf8().c_str(), Standard_True);
}

inline kvstring FromExtended(const TCollection_ExtendedString& s) {
  const TCollection_AsciiString utf8(s, '\0');  // with no replacement character the kernel writes UTF-8
  return kvstring::FromUtf8(utf8.ToCString());
}

}  // namespace cadbridge
