// Creation of objects on the user's command (project::NewObject, project::PlaceNewObject in
// ProjectLeast.h) and the file-name string the user picks in an open-file dialog.
#pragma once

#include <string>

class mvkPassport;

// Lets the user choose an existing file and returns a new string object (no name, no owner) holding its
// full path; null when the dialog was cancelled or no dialog is available.
mvkPassport* MakeFileNameString();

// The filter list of that dialog: eight pairs of a name (a language resource text) and a pattern, each
// item closed by a zero byte; the string's own terminating zero closes the list.
std::string MakeFileNameFilter();
