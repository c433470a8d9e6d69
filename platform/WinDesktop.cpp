#include "platform/WinDesktop.h"

#include "platform/WinGdi.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>

UINT GetDoubleClickTime() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    return static_cast<UINT>(std::max(1, QApplication::doubleClickInterval()));
  return 500;
}

HBITMAP platform::LoadBitmapFile(const char* path, int width, int height) {
  if (!path || width <= 0 || height <= 0) return nullptr;
  QImage picture;
  if (!picture.load(platform::internal::FromCp1251(path))) return nullptr;
  const QImage scaled =
      picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
  if (scaled.isNull()) return nullptr;
  return CreateBitmapFromPixels(scaled.width(), scaled.height(), scaled.constBits(), scaled.bytesPerLine());
}
