// What a new monitor is to show: the requested sensors by full dotted name, the argument, the pens and
// the title, gathered by whoever creates the monitor and handed to the window as its creation record.
//
// Pens: entry 0 belongs to the argument column, entry i to the i-th requested name. A request without
// pens of its own takes them from the curve colours (the argument colour 0, name i colour (i - 1) mod 7)
// with the request's default width in millimetres.
#pragma once

#include "kvcore/kvstring.h"
#include "plots/Easel.h"

#include <memory>
#include <vector>

class Table;

namespace velto::monitors {

// A pen of a monitor's curve: colour, GDI pen style and width in millimetres of the picture.
struct MonitorPen {
  COLORREF colour = 0;
  int style = 0;
  double widthMm = 0.5;
};

// The seven colours new curves take in turn (the first may become the contrast colour of the monitors'
// background, see ChooseFirstCurveColour).
std::vector<COLORREF>& CurveColors();
// The colours new curves start with.
const std::vector<COLORREF>& DefaultCurveColors();
// A background far from middle grey (each of red, green and blue more than 10 away from 127) makes the
// first curve colour its inverse; any other background leaves it.
void ChooseFirstCurveColour(COLORREF background);

// Whether monitors built from sensors thin their tables (keep every 2^k-th record, at most 8192 rows).
bool& ApplyThinning();

struct MonitorRequest {
  kvstring title;
  kvstring xName;              // empty: the argument is model time
  std::vector<kvstring> names;  // the requested y sensors in the order chosen
  std::vector<MonitorPen> pens;  // empty: generated (see GetPens)
  double defaultWidthMm = 0.5;
  std::shared_ptr<Table> table;  // a table to show instead of model or journal values
  bool xMode = false;            // AddName sets the argument instead of adding a y name

  MonitorRequest();
  ~MonitorRequest();
  // Empties the request; the argument stays.
  void Reset();
  // In x mode the argument becomes the name; otherwise the name is added once (a repeated name is kept
  // where it first came).
  void AddName(const kvstring& name);
  // n pens: the request's own when it has n of them, else generated from the curve colours.
  std::vector<MonitorPen> GetPens(int n) const;
};

// The request of the creators that build monitors from objects and tables, and the one of the plotting
// commands.
MonitorRequest& FirstMonitorRequest();
MonitorRequest& SecondMonitorRequest();

}  // namespace velto::monitors
