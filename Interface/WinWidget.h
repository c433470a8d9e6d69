// The host of a Qt dialog on a native window: an invisible widget parented to the window's widget (or
// to nothing), which the dialog takes as its parent so that it stays over that window and goes with the
// host when the host is deleted.
#pragma once

#include <QtWidgets/QWidget>

class QWinWidget : public QWidget {
 public:
  explicit QWinWidget(QWidget* nativeParent);
  // The dialogs it parents open centred over the native window (Qt centres a dialog over its parent's
  // window); the host itself stays hidden.
  void showCentered() {}
};
