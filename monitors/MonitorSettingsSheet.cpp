#include "monitors/MonitorSettingsSheet.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorColours.h"
#include "monitors/MonitorFont.h"
#include "monitors/MonitorPens.h"
#include "monitors/MonitorScale.h"
#include "platform/WinPropSheet.h"
#include "plots/TableDiagram.h"
#include "texted/FontChooser.h"

#include <vector>

namespace velto::monitors {

namespace {

// The sheet's caption text and its pages, in their order.
constexpr int kSheetCaption = 144;
constexpr int kSheetPages = 4, kPenPage = 2;

}  // namespace

bool RunMonitorSettings(HWND window, monitor& m, int startPage) {
  plots::TableDiagram* d = m.GetDiagram();
  if (!kvShell || !d || d->GetNColumns() < 1) return false;
  const int n = d->GetNColumns();

  // The pens: curves 1..n-1 in entries 0..n-2, the argument in entry n-1.
  const std::vector<MonitorPen> pens = m.GetPens();
  PenTable& table = PenTable::Get();
  table.Init(n);
  for (int i = 0; i + 1 < n; ++i) {
    table.SetName(i, d->GetName(i + 1));
    table.SetPen(i, pens[static_cast<std::size_t>(i) + 1]);
  }
  table.SetName(n - 1, d->GetName(0));
  table.SetPen(n - 1, pens[0]);

  // The font and the scales as the diagram has them.
  MonitorFontRecord font;
  ReadMonitorFont(m, &font);
  FontSettings fontPage{};
  ToFontSettings(font, &fontPage);
  BindFontSettings(&fontPage);
  MonitorScaleRecord scale;
  const bool scales = ReadMonitorScale(m, &scale);

  kvstring caption;
  LoadResString(caption, kSheetCaption);
  const char* templates[kSheetPages] = {"MONITORCOLOR1", "SELECTMONITORPEN1", "MVKCHOOSEFONT1", "CHOOSE_SCALE"};
  const DLGPROC procedures[kSheetPages] = {&MonitorColorDialogProc, &MonitorPenDialogProc, &::FontChooserProc,
                                           &ScaleSettingsDialogProc};
  PROPSHEETPAGE pages[kSheetPages]{};
  for (int i = 0; i < kSheetPages; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGE);
    pages[i].dwFlags = PSP_DEFAULT;
    pages[i].hInstance = kvShell->GetResources();
    pages[i].pszTemplate = templates[i];
    pages[i].pfnDlgProc = procedures[i];
  }
  pages[kSheetPages - 1].lParam = reinterpret_cast<LPARAM>(&scale);
  PROPSHEETHEADER header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = window;
  header.hInstance = kvShell->GetResources();
  header.pszCaption = caption.c_str();
  header.nPages = kSheetPages;
  header.nStartPage = static_cast<UINT>(startPage >= 1 && startPage <= kSheetPages ? startPage - 1 : kPenPage - 1);
  header.ppsp = pages;
  monitor::CurrentWindow() = window;
  const bool confirmed = PropertySheet(&header) == 1;
  BindFontSettings(nullptr);
  EndScalePage();

  if (confirmed) {
    if (static_cast<int>(table.GetPens().size()) == n) {
      std::vector<MonitorPen> chosen(static_cast<std::size_t>(n));
      chosen[0] = table.GetPens()[static_cast<std::size_t>(n) - 1];
      for (int i = 0; i + 1 < n; ++i) chosen[static_cast<std::size_t>(i) + 1] = table.GetPens()[static_cast<std::size_t>(i)];
      m.SetPens(chosen);
    }
    // The font and the scales only as their pages changed them (a scale read from the diagram would fix
    // the divisions its automatic choice made).
    MonitorFontRecord typed = font;
    FromFontSettings(fontPage, &typed);
    if (!SameFont(typed, font)) ApplyMonitorFont(m, typed);
    if (scales && scale.confirmed) ApplyMonitorScale(m, scale);
    m.Redraw();
  }
  table.Free();
  return confirmed;
}

}  // namespace velto::monitors
