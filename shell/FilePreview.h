// The preview panel of the open-file dialog for assembly files: the file's remark, a picture of the
// assembly read from it (or the picture file of the same name beside it) and the list of its objects.
#pragma once

#include "platform/WinTypes.h"

namespace velto::doc {

// The hook procedure of an open-file dialog with the panel template "ASSEMBLYPREVIEW": picture 100,
// object list 101, check boxes 102 (preview on), 103 (full name), 104 (filter), 105 (real image) and the
// remark 500. An assembly file (the text after the name's last '.' exactly "vlr") selected in the dialog
// is read into a temporary assembly of the current project (one made for the dialog when there is none)
// and drawn; with the preview off the ".bmp" file of the same name is shown instead.
UINT_PTR FilePreviewHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace velto::doc
