// Qt side of the resource store, for the layer's window and dialog code.
#pragma once

#include <QtGui/QIcon>
#include <QtGui/QImage>

#include "platform/WinTypes.h"

#include <memory>

class QUiLoader;
class QWidget;

namespace platform {

// The dynamic property that carries a control's numeric id in a dialog template.
inline constexpr const char* kControlIdProperty = "ctrlId";

// Builds the dialog template `name` of the current language (resources/<lang>/dialogs/<name>.ui) under
// the given parent. Null when the template is missing or cannot be read (the reason goes to standard
// error) or when no QApplication exists.
QWidget* LoadDialogWidget(const char* name, QWidget* parent);

// A form loader for dialog templates, which use Qt's own widgets only. A loader made the ordinary way
// first loads every designer plugin under the library paths (a web view, a Quick widget, with all the
// libraries they need), which costs each start of the program (each worker of a series) about a third of
// a second of processor time; this one is made while the library paths are empty (they are put back at
// once). Interface thread only.
std::unique_ptr<QUiLoader> NewFormLoader();

// The first widget below root (in creation order, at any depth) whose "ctrlId" property is id; null
// when there is none.
QWidget* FindControlById(QWidget* root, int id);

// The bitmap or icon with this id; a null image / icon when there is none.
QImage LoadBitmapResource(UINT id, const char* language = nullptr);
QIcon LoadIconResource(UINT id, const char* language = nullptr);

}  // namespace platform
