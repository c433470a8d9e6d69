#include "plots/ScreenPlace.h"

#include "desk/WindowShell.h"
#include "platform/WinUser.h"

#include <algorithm>

namespace velto::plots {

RECT FitInside(const RECT& window, const RECT& screen) {
  const LONG w = std::min(window.right - window.left, screen.right - screen.left);
  const LONG h = std::min(window.bottom - window.top, screen.bottom - screen.top);
  const LONG x = std::clamp(window.left, screen.left, screen.right - w);
  const LONG y = std::clamp(window.top, screen.top, screen.bottom - h);
  return RECT{x, y, x + w, y + h};
}

void PlaceOnScreen(HWND window, bool right) {
  if (!window) return;
  // The screen less the desktop's panels.
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &screen, 0);
  if (screen.right <= 0 || screen.bottom <= 0) return;
  RECT own{};
  GetWindowRect(window, &own);
  const LONG w = own.right - own.left, h = own.bottom - own.top;
  // The frame's work area: its MDI client, which lies below the menu and the bars.
  RECT area = screen;
  HWND client = kvShell ? kvShell->GetClient() : nullptr;
  if (!client || !IsWindow(client) || !IsWindowVisible(client)) client = kvShell ? kvShell->GetFrame() : nullptr;
  if (client && IsWindow(client) && IsWindowVisible(client)) {
    RECT c{};
    GetClientRect(client, &c);
    POINT corner{0, 0};
    ClientToScreen(client, &corner);
    area = RECT{corner.x, corner.y, corner.x + c.right, corner.y + c.bottom};
  }
  const LONG x = right ? area.right - w : area.left;
  const RECT placed = FitInside(RECT{x, area.top, x + w, area.top + h}, screen);
  MoveWindow(window, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, FALSE);
}

}  // namespace velto::plots
