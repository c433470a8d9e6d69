// File services of the project's documents: a path as the file system spells it, the read-only
// attribute of the project's files, the document of an open file.
#pragma once

#include "kvcore/kvstring.h"

class VeltoDoc;

// The path spelled as the file system stores it: each part of the folder and the name as its folder's
// entry has it (the entry of that exact name, else the one entry whose name differs from it in case
// only, the separators then written as slashes). A path that names no file, or whose part matches
// several entries in case alone, is returned as given, and so is one already spelled as stored.
kvstring GetTruePathName(const kvstring& path);
// The file's read-only attribute (no write permission for anybody) set, or cleared (write permission
// for its owner and, as the file mode creation mask allows, for those who may read it), the other
// permissions kept; only while the current project is open in a document of the shell and was not
// opened read-only. The clearing answers whether the attribute was changed, false when nothing was
// done.
void SetReadOnlyIfAllowed(const kvstring& name);
bool ClearReadOnlyIfAllowed(const kvstring& name);
// The first document of the shell whose manager has that file name; null when none (or without shell).
VeltoDoc* FindDocumentByFileName(const kvstring& name);
