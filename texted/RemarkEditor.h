// The remark editor: the remark of a model object, or the project's remark (the root assembly's), in a
// text window with OK and Cancel. A remark the user may not change (an object outside the project's own
// assembly or a system object; another assembly's description; a busy project) is shown read-only, and
// OK then changes nothing. A double quote is refused (remarks are written between double quotes); a
// changed remark marks the project modified and every window hears that the object changed (6036).
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

class mvkPassport;

struct RemarkEditRequest {
  mvkPassport* object = nullptr;
  // 0: the project remark (the object being an assembly); otherwise the object's own remark.
  int which = 1;
};

// Runs the editor modally over the owner (null: the frame); IDOK when confirmed, else 0.
int EditRemark(HWND owner, RemarkEditRequest* request);

// The remark of an assembly text file: the quoted text of its "remark =" statement (comments skipped);
// empty when the file has none or cannot be read.
kvstring ReadAssemblyFileRemark(const kvstring& fileName);
