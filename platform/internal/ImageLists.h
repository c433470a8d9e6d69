// Qt side of the image lists, for the tree and list view controls.
#pragma once

#include "platform/WinImageList.h"

#include <QtGui/QIcon>

namespace platform::internal {

// The picture at the index of the list; a null icon for a bad list or index.
QIcon ImageListIcon(HIMAGELIST list, int index);
// The picture size of the list; an empty size for a bad list.
QSize ImageListSize(HIMAGELIST list);

}  // namespace platform::internal
