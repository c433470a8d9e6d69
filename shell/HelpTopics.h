// The help topics of object kinds: the page of a kind ("body.htm") and of one of its ways of being
// made ("body_object.htm"), as the object bar, the creation palettes and the object editor ask for them.
#pragma once

#include "kvcore/kvstring.h"

namespace velto::frame {

// "::/" + the kind's keyword + ".htm"; empty for a kind without a keyword.
kvstring KindHelpTopic(int type);
// "::/" + the kind's keyword + "_" + the way's word + ".htm"; the word is "object" for type 102 with
// subtype 5, "nameFile" for type 122 with subtype 3, "expression" for subtype 9 and for types 120 and
// 121 with subtype 2, "reference" for subtype 4, and otherwise the subtype's keyword.
kvstring ParameterHelpTopic(int type, int subtype);

}  // namespace velto::frame
