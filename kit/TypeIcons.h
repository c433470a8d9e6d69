// The object-type icon lists shared by every window that shows model objects: a 16 x 16 and a 32 x 32
// image list holding the same pictures in the same order, one per type code, and the pictures of objects
// in their states (switched off, flag set, modified, ground body, hidden, with a comment, reached through
// a reference), composed from the type icon and mark icons once per (type code, state) and kept.
//
// The lists are built at the first acquire and destroyed, with the composed pictures, when the last user
// releases them; an index is valid in both lists while they live. UI thread only.
#pragma once

#include "platform/WinImageList.h"

class mvkPassport;

// One more user of the lists; the small (16 x 16) list, built when missing.
HIMAGELIST AcquireTypeIcons();
// The same for the large (32 x 32) list; one ReleaseTypeIcons balances each.
HIMAGELIST AcquireLargeTypeIcons();
// One user fewer; at zero both lists and the composed pictures are gone.
void ReleaseTypeIcons();
// Builds whichever list is missing.
void BuildTypeIcons();
// The index of the icon of a type code.
int TypeIconIndex(int code);
// The picture of the object in both lists, -1 for an object without one (the lists must exist).
int GetObjectIconIndex(mvkPassport* object);

// The lists' users.
int GetTypeIconUsers();
// The icon resource of a type code that has an icon in the catalogue: 6007 for 101, else 7000 + code.
int TypeIconResource(int code);
