// Dialog templates, bitmaps and icons of the resource store as Qt objects.
#include "platform/internal/ResourceWidgets.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtUiTools/QUiLoader>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

#include "platform/Resources.h"

std::unique_ptr<QUiLoader> platform::NewFormLoader() {
  const QStringList paths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  auto loader = std::make_unique<QUiLoader>();
  QCoreApplication::setLibraryPaths(paths);
  return loader;
}

QWidget* platform::LoadDialogWidget(const char* name, QWidget* parent) {
  const std::string path = FindDialogFile(name);
  if (path.empty()) return nullptr;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "velto: dialog template %s cannot be built without the application object.\n", name);
    return nullptr;
  }
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "velto: dialog template %s cannot be read.\n", path.c_str());
    return nullptr;
  }
  const std::unique_ptr<QUiLoader> loader = NewFormLoader();
  loader->setWorkingDirectory(QFileInfo(file).absoluteDir());
  QWidget* widget = loader->load(&file, parent);
  if (!widget) {
    std::fprintf(stderr, "velto: dialog template %s cannot be built: %s\n", path.c_str(),
                 loader->errorString().toUtf8().constData());
  }
  return widget;
}

QWidget* platform::FindControlById(QWidget* root, int id) {
  if (!root) return nullptr;
  const auto widgets = root->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    const QVariant v = w->property(kControlIdProperty);
    bool ok = false;
    if (v.isValid() && v.toInt(&ok) == id && ok) return w;
  }
  return nullptr;
}

QImage platform::LoadBitmapResource(UINT id, const char* language) {
  const std::string path = FindBitmapFile(id, language);
  return path.empty() ? QImage() : QImage(QString::fromStdString(path));
}

QIcon platform::LoadIconResource(UINT id, const char* language) {
  const std::string path = FindIconFile(id, language);
  return path.empty() ? QIcon() : QIcon(QString::fromStdString(path));
}
