#include "Interface/InterfaceMain.h"
#include "Interface/MassSumDialog.h"

#include "Interface/CalcSettingsDialog.h"
#include "Interface/ItemTable.h"
#include "Interface/TireCharactsDialog.h"
#include "Interface/VideoDialogs.h"
#include "Interface/VeltoTree.h"
#include "Interface/WinWidget.h"
#include "model/ModelBridge.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "platform/internal/QtBridge.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QShortcut>

#include <algorithm>
#include <clocale>
#include <new>

namespace {

QApplication* pQApp = nullptr;

}  // namespace

void InitInterface(QApplication* app) {
  if (pQApp != nullptr) ReportError(kvstring("Interface/InterfaceMain: !pQApp"));
  if (app == nullptr) app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) {
    static int argc = 1;
    static char name[] = "VeltoW";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  pQApp = app;
  // Qt takes the number format from the environment; the program reads and writes numbers with a
  // decimal point whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
  velto::model::InstallBridgeCallbacks();
  velto::iface::InstallVideoDialogs();
}

bool IsInterfaceInitialised() { return pQApp != nullptr; }

namespace {
std::function<void(QDialog&)>& ModalHook() {
  static std::function<void(QDialog&)> hook;
  return hook;
}
}  // namespace

namespace {
// The room a title bar takes beside its text: the window's icon, its three buttons and the margins.
constexpr int kTitleBarControls = 128;
}  // namespace

int TitleWidth(const QDialog& dialog) {
  QFont font = dialog.font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + kTitleBarControls;
}

void FitTitle(QDialog& dialog) {
  const int width = std::min(TitleWidth(dialog), dialog.maximumWidth());
  if (dialog.minimumWidth() < width) dialog.setMinimumWidth(width);
}

int RunModalDialog(QDialog& dialog) {
  FitTitle(dialog);
  if (!ModalHook()) return dialog.exec();
  dialog.setModal(true);
  dialog.show();
  ModalHook()(dialog);
  if (dialog.isVisible()) dialog.reject();
  return dialog.result();
}

std::function<void(QDialog&)> SetModalQtDialogHook(std::function<void(QDialog&)> hook) {
  auto previous = std::move(ModalHook());
  ModalHook() = std::move(hook);
  return previous;
}

bool HasModalQtDialogHook() { return static_cast<bool>(ModalHook()); }

QWinWidget* NewWinWidget(HWND parent) {
  QWidget* native = parent != nullptr ? platform::internal::WidgetOf(parent) : nullptr;
  auto* host = new QWinWidget(native);
  host->showCentered();
  return host;
}

void DeleteQtWidget(QWidget* widget) { delete widget; }

bool OpenCalcSettings(HWND parent, CalcSettings* record, bool editable) {
  QWinWidget* host = NewWinWidget(parent);
  {
    velto::iface::dlgCalcSettings dialog(host);
    dialog.Run(record, editable);
  }
  delete host;
  return true;
}

void OpenMassSum(HWND parent) {
  QWinWidget* host = NewWinWidget(parent);
  {
    velto::iface::dlgMassSum dialog(host);
    RunModalDialog(dialog);
  }
  delete host;
}

void OpenMassView(HWND parent, mvkPassport* object) {
  QWinWidget* host = NewWinWidget(parent);
  {
    velto::iface::dlgMassObject dialog(host, object);
    RunModalDialog(dialog);
  }
  delete host;
}

namespace {

velto::iface::dlgTireCharacts* TireDialog(QWidget* w) { return dynamic_cast<velto::iface::dlgTireCharacts*>(w); }

}  // namespace

bool OpenTireCharacts(HWND parent, const char* title, QWidget** dialogSlot, QWinWidget** hostSlot, void* userData,
                      void (*showKy)(void*), void (*closed)(void*)) {
  if (dialogSlot == nullptr || hostSlot == nullptr) return false;
  if (*dialogSlot != nullptr) {
    (*dialogSlot)->setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
    return false;
  }
  QWinWidget* host = NewWinWidget(parent);
  try {
    *dialogSlot = new velto::iface::dlgTireCharacts(title, userData, showKy, closed, host);
  } catch (...) {
    delete host;
    throw;
  }
  *hostSlot = host;
  return true;
}

bool ShowTireCharacts(QWidget* dialog, velto::iface::TireCharactsRecord* record) {
  auto* d = TireDialog(dialog);
  if (d == nullptr) return false;
  d->SetRecord(record);
  return true;
}

void UpdateTireCharacts(QWidget* dialog) {
  if (auto* d = TireDialog(dialog)) d->RefreshAndRepaint();
}

void EnableTireCharacts(QWidget* dialog, bool on) {
  if (auto* d = TireDialog(dialog)) d->EnableGraphs(on);
}

mvkVeltoTree* NewVeltoTree() { return new (std::nothrow) QVeltoTree; }

mvkItemTable* NewItemTable(int columns) {
  if (columns < 0 || columns > 0xffff) return nullptr;  // 0 is the table's own program error
  return new (std::nothrow) mvkTableQt(static_cast<std::uint16_t>(columns));
}

void ShowHelpOnF1(QWidget* window, const char* topic) {
  if (!window || !topic) return;
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setContext(Qt::WindowShortcut);
  const kvstring page = topic;
  QObject::connect(f1, &QShortcut::activated, window, [page] {
    if (kvShell) kvShell->ShowHelpTopic(page);
  });
}
