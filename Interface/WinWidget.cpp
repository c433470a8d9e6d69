#include "Interface/WinWidget.h"

QWinWidget::QWinWidget(QWidget* nativeParent) : QWidget(nativeParent) {
  setObjectName(QStringLiteral("QWinWidget"));
  hide();
}
