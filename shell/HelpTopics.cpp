// The help topics of object kinds, from the type catalogue.
#include "shell/HelpTopics.h"

#include "model/catalogue/ObjectStruct.h"

namespace velto::frame {

kvstring KindHelpTopic(int type) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return {};
  const kvstring keyword = catalogue->GetKeyword(type);
  return keyword.IsEmpty() ? kvstring() : "::/" + keyword + ".htm";
}

kvstring ParameterHelpTopic(int type, int subtype) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  if (!catalogue) return {};
  const kvstring keyword = catalogue->GetKeyword(type);
  if (keyword.IsEmpty()) return {};
  kvstring word;
  if (type == 102 && subtype == 5) word = "object";
  else if (type == 122 && subtype == 3) word = "nameFile";
  else if (subtype == 9 || ((type == 120 || type == 121) && subtype == 2)) word = "expression";
  else if (subtype == 4) word = "reference";
  else word = catalogue->GetSubtypeKeyword(type, subtype);
  if (word.IsEmpty()) return KindHelpTopic(type);
  return "::/" + keyword + "_" + word + ".htm";
}

}  // namespace velto::frame
