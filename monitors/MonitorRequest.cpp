#include "monitors/MonitorRequest.h"

#include "expressions/Table.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cstdlib>

namespace velto::monitors {

const std::vector<COLORREF>& DefaultCurveColors() {
  static const std::vector<COLORREF> colours = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(51, 153, 102), RGB(0, 0, 255),
                                                RGB(204, 51, 153), RGB(0, 204, 255), RGB(204, 76, 0)};
  return colours;
}

std::vector<COLORREF>& CurveColors() {
  static std::vector<COLORREF> colours = DefaultCurveColors();
  return colours;
}

void ChooseFirstCurveColour(COLORREF background) {
  const int r = GetRValue(background), g = GetGValue(background), b = GetBValue(background);
  const auto far = [](int c) { return std::abs(c - 127) > 10; };
  if (far(r) && far(g) && far(b)) CurveColors()[0] = RGB(255 - r, 255 - g, 255 - b);
}

bool& ApplyThinning() {
  static bool on = true;
  return on;
}

MonitorRequest::MonitorRequest() = default;
MonitorRequest::~MonitorRequest() = default;

void MonitorRequest::Reset() {
  title = kvstring();
  names.clear();
  pens.clear();
  table.reset();
  xMode = false;
}

void MonitorRequest::AddName(const kvstring& name) {
  if (xMode) {
    xName = name;
    return;
  }
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

std::vector<MonitorPen> MonitorRequest::GetPens(int n) const {
  if (static_cast<int>(pens.size()) == n) return pens;
  const std::vector<COLORREF>& colours = CurveColors();
  std::vector<MonitorPen> out(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const int c = i == 0 ? 0 : (i - 1) % static_cast<int>(colours.size());
    out[static_cast<std::size_t>(i)] = MonitorPen{colours[static_cast<std::size_t>(c)], PS_SOLID, defaultWidthMm};
  }
  return out;
}

MonitorRequest& FirstMonitorRequest() {
  static MonitorRequest request;
  return request;
}

MonitorRequest& SecondMonitorRequest() {
  static MonitorRequest request;
  return request;
}

}  // namespace velto::monitors
