#include "shell/TireCharactsWindows.h"

#include "Interface/InterfaceMain.h"
#include "Interface/TireCharactsDialog.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "elements/tires/TireCharacts.h"
#include "elements/tires/TireParams.h"
#include "expressions/Table.h"
#include "model/Passport.h"
#include "model/Units.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorRequest.h"
#include "platform/WinUser.h"

#include <QtWidgets/QWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace velto::tires_view {

namespace {

// Texts of the language library: the dialog's title, the table's two column names, the table window's
// title, the message box caption.
constexpr int kTitleText = 470, kLoadText = 471, kStiffnessText = 472, kTableTitleText = 434, kCaptionText = 44;

kvstring CharactsText(int id) {
  kvstring out;
  return LoadResString(out, id);
}

kvstring TemplateName(MvkTireT& params) {
  kvstring name;
  params.GetFullName(name, '.');
  return name;
}

// The load table as the window shows it: the load [N] and the cornering stiffness [N/deg] per row.
Table LoadTable(const TireCharactsView& view) {
  Table t(2, static_cast<int>(view.rows.size()), false);
  t.SetName(0, CharactsText(kLoadText));
  t.SetName(1, CharactsText(kStiffnessText));
  saUnits load(1.0, 1, 1, -2, 0, 0, 0, 0);
  load.unitIndex = 5;
  saUnits perAngle(1.0, 1, 1, -2, -1, 0, 0, 0);
  perAngle.unitIndex = 0;
  t.SetsaUnits(0, load);
  t.SetsaUnits(1, perAngle);
  const kvstring units[2] = {kvstring("[N]"), kvstring("[N/deg]")};
  t.SetUnitTexts(units);
  for (const TireLoadRow& r : view.rows) {
    const double row[2] = {r.load, r.corneringStiffness};
    t.AddRow(row);
  }
  return t;
}

class CharactsWindows final : public TireCharactsWindows {
 public:
  CharactsWindows(MvkTireT& params, TireCharactsView& view) : params_(params), view_(view), record_(nullptr) {}
  ~CharactsWindows() override {
    CloseLoadTableWindow();
    // The host deletes the dialog it parents.
    DeleteQtWidget(host_);
  }

  bool Show() {
    bool updated = false;
    Compute(&updated);
    title_ = CharactsText(kTitleText) + kvstring(" < ") + TemplateName(params_) + kvstring(" >");
    HWND frame = kvShell ? kvShell->GetFrame() : nullptr;
    OpenTireCharacts(frame, title_.ToUtf8().c_str(), &dialog_, &host_, this, &CharactsWindows::ShowKy,
                     &CharactsWindows::CloseKy);
    if (!dialog_) return false;
    EnableTireCharacts(dialog_, view_.valid);
    return ShowTireCharacts(dialog_, &record_);
  }

  void Refresh() override {
    bool updated = false;
    Compute(&updated);
    if (!updated) return;
    EnableTireCharacts(dialog_, view_.valid);
    UpdateTireCharacts(dialog_);
    RefreshLoadTable();
  }

  QWidget* Dialog() const { return dialog_; }
  HWND LoadWindow() const { return Monitor() ? window_ : nullptr; }

 private:
  static void ShowKy(void* self) { static_cast<CharactsWindows*>(self)->ShowLoadTable(); }
  static void CloseKy(void* self) { static_cast<CharactsWindows*>(self)->CloseLoadTableWindow(); }

  // The load-table window's monitor; null once the window is gone (window handles are never reused).
  velto::monitors::monitor* Monitor() const { return window_ ? velto::monitors::monitor::Of(window_) : nullptr; }

  // Computes the view's values when they are due and hands them to the record; a set whose ring split
  // cannot be found is reported in a box, and its table window closes.
  void Compute(bool* updated) {
    view_.ComputeForView(params_, updated);
    if (!*updated) return;
    record_.Cyp = view_.values[0];
    record_.Cxp = view_.values[1];
    record_.Cyr = view_.values[2];
    record_.Cphir = view_.values[3];
    record_.Cbetr = view_.values[4];
    record_.kr = view_.values[5];
    if (view_.valid) return;
    if (view_.splitFailed) {
      char lo[64], hi[64];
      std::snprintf(lo, sizeof lo, "%.17g", view_.range[0]);
      std::snprintf(hi, sizeof hi, "%.17g", view_.range[1]);
      GetInfoDesk()->Add(2600, 33, TemplateName(params_), kvstring(lo), kvstring(hi));
      GetInfoDesk()->Show(GetFocus(), kCaptionText, MB_OK);
    }
    CloseLoadTableWindow();
  }

  void ShowLoadTable() {
    if (Monitor()) {
      if (kvShell) SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window_), 0);
      return;
    }
    if (!view_.valid) return CloseLoadTableWindow();
    OpenLoadTableWindow();
  }

  void OpenLoadTableWindow() {
    if (Monitor()) return;
    velto::monitors::MonitorRequest request;
    bool& byCode = velto::monitors::monitor::CreatingByCode();
    const bool saved = byCode;
    byCode = true;
    HWND h = velto::monitors::CreateMonitorFromRequest(request);
    byCode = saved;
    velto::monitors::monitor* m = velto::monitors::monitor::Of(h);
    if (!m) return;
    window_ = h;
    m->SetTitle(title_ + kvstring(" - ") + CharactsText(kTableTitleText));
    m->ShowTable(LoadTable(view_));
  }

  void RefreshLoadTable() {
    velto::monitors::monitor* m = Monitor();
    if (!m) return;
    if (!view_.valid) return CloseLoadTableWindow();
    m->ShowTable(LoadTable(view_));
  }

  void CloseLoadTableWindow() {
    if (Monitor() && kvShell) SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(window_), 0);
    window_ = nullptr;
  }

  MvkTireT& params_;
  TireCharactsView& view_;
  velto::iface::TireCharactsRecord record_;
  kvstring title_;
  QWidget* dialog_ = nullptr;
  QWinWidget* host_ = nullptr;
  HWND window_ = nullptr;
};

bool ShowView(MvkTireT& params) {
  TireCharactsView& view = params.View();
  if (!view.windows) view.windows = std::make_unique<CharactsWindows>(params, view);
  return static_cast<CharactsWindows*>(view.windows.get())->Show();
}

CharactsWindows* WindowsOf(MvkTireT& params) {
  TireCharactsView* view = params.GetView();
  return view ? static_cast<CharactsWindows*>(view->windows.get()) : nullptr;
}

}  // namespace

void InstallTireCharactsWindows() { MvkTireT::Shower() = &ShowView; }


QWidget* CharactsDialogOf(MvkTireT& params) {
  CharactsWindows* w = WindowsOf(params);
  return w ? w->Dialog() : nullptr;
}

HWND LoadTableWindowOf(MvkTireT& params) {
  CharactsWindows* w = WindowsOf(params);
  return w ? w->LoadWindow() : nullptr;
}

}  // namespace velto::tires_view
