#include "plots/TableDiagram.h"

#include "desk/VeltoError.h"
#include "platform/WinGdi.h"

#include <algorithm>
#include <cmath>

namespace velto::plots {

namespace {

COLORREF g_gridColour = RGB(192, 192, 192);

// The default curve colours: diagram column n (n >= 1) takes entry (n - 1) modulo the count.
const COLORREF kCurveColours[] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200), RGB(0, 140, 0),
                                  RGB(160, 0, 160), RGB(0, 140, 140), RGB(160, 100, 0)};
constexpr int kCurveColourCount = 7;

bool Outside(double v, float lo, float hi) { return v < lo || v > hi; }

// The units record of a table's column (no units when the table keeps none).
saUnits UnitsOf(const Table& t, int column) {
  const saUnits* u = t.GetColumnUnits(column);
  return u ? *u : saUnits{};
}

}  // namespace

COLORREF GetGridColor() { return g_gridColour; }

COLORREF SetGridColor(COLORREF colour) {
  const COLORREF old = g_gridColour;
  g_gridColour = colour;
  return old;
}

// ===== Columns of the own table or of the list =====

int TableDiagram::GetNColumns() const {
  if (tables_.empty()) return Table::GetNColumns();
  int n = 1;
  for (const auto& t : tables_) n += t->GetNColumns() - 1;
  return n;
}

int TableDiagram::GetRowCount() const {
  if (tables_.empty()) return Table::GetRowCount();
  int n = 0;
  for (const auto& t : tables_) n = std::max(n, t->GetRowCount());
  return n;
}

Table* TableDiagram::HolderOf(int i, int* column) {
  if (tables_.empty()) {
    *column = i;
    return this;
  }
  if (i == 0) {
    *column = 0;
    return tables_.front().get();
  }
  int before = 0;
  for (const auto& t : tables_) {
    const int d = t->GetNColumns() - 1;
    if (i <= before + d) {
      *column = i - before;
      return t.get();
    }
    before += d;
  }
  return nullptr;
}

int TableDiagram::N_st(int i) const {
  if (tables_.empty()) return Table::N_st(i);
  int k = 0;
  const Table* t = const_cast<TableDiagram*>(this)->HolderOf(i, &k);
  if (!t) ReportError("TableDiagram.N_st(int):не найдена таблица"_kv);
  return t->GetRowCount();
}

double TableDiagram::X(int m, int r) {
  if (tables_.empty()) return *(*this)(0, r);
  if (m == 0) ReportError("TableDiagram.X:m==0");
  int k = 0;
  Table* t = HolderOf(m, &k);
  if (!t) t = tables_.back().get();
  return *(*t)(0, std::min(r, t->GetRowCount() - 1));
}

double TableDiagram::Value(int i, int r) {
  if (tables_.empty()) return *(*this)(i, r);
  int k = 0;
  Table* t = HolderOf(i, &k);
  if (!t) ReportError("TableDiagram.operator():not found table");
  return *(*t)(k, std::min(r, t->GetRowCount() - 1));
}

int TableDiagram::CellsOf(int m, const double** base, std::ptrdiff_t* stride, int* column) {
  Table* t = HolderOf(m, column);
  if (!t) ReportError("TableDiagram.operator():not found table");
  const int rows = tables_.empty() ? Table::N_st(m) : t->GetRowCount();
  if (t->GetRowCount() == 0) {
    *base = nullptr;
    *stride = 0;
    return 0;
  }
  *base = (*t)(0, 0);
  *stride = t->GetRowCount() > 1 ? (*t)(0, 1) - *base : t->GetNColumns();
  return rows;
}

kvstring TableDiagram::GetColumnName(int i) {
  int k = 0;
  Table* t = HolderOf(i, &k);
  if (!t) ReportError("TableDiagram.GetsaUnits:не найдены единицы"_kv);
  return t->GetName(k);
}

kvstring TableDiagram::GetUnitText(int i) {
  int k = 0;
  Table* t = HolderOf(i, &k);
  if (!t) ReportError("TableDiagram.GetUnits:не найдены единицы"_kv);
  return t->Table::GetUnitText(k);
}

saUnits TableDiagram::GetsaUnits(int i) {
  int k = 0;
  Table* t = HolderOf(i, &k);
  if (!t) ReportError("TableDiagram.GetsaUnits:не найдены единицы"_kv);
  return UnitsOf(*t, k);
}

double TableDiagram::ColumnFactor(int i) {
  int k = 0;
  Table* t = i >= 0 && i < GetNColumns() ? HolderOf(i, &k) : nullptr;
  const saUnits* u = t ? t->GetColumnUnits(k) : nullptr;
  return u && u->factor != 0.0 && std::isfinite(u->factor) ? u->factor : 1.0;
}

void TableDiagram::SetRecordRange(int first, int last) {
  const auto keep = [first, last](Table& t) {
    const int step = t.GetThinMask() + 1;
    const int rows = t.GetRowCount();
    if (rows == 0) return;
    const int a = std::clamp(first / step, 0, rows);
    const int b = std::clamp(last / step, a - 1, rows - 1);
    if (b + 1 <= rows - 1) t.DeleteRows(b + 1, rows - 1);
    if (a > 0) t.DeleteRows(0, a - 1);
  };
  if (tables_.empty()) keep(*this);
  for (auto& t : tables_) keep(*t);
  markerRow_ = 0;
  keyRowCache_ = 0;
}

Table TableDiagram::GetCurveAsTable(int m) {
  Table curve(2, 0, false);
  const int n = N_st(m);
  for (int r = 0; r < n; ++r) {
    const double row[2] = {X(m, r), Value(m, r)};
    curve.AddRow(row);
  }
  curve.SetName(0, GetColumnName(0));
  curve.SetName(1, GetColumnName(m));
  curve.SetsaUnits(0, GetsaUnits(0));
  curve.SetsaUnits(1, GetsaUnits(m));
  curve.SetsaUnits(0, GetUnitText(0));
  curve.SetsaUnits(1, GetUnitText(m));
  return curve;
}

void TableDiagram::RebuildFromTables(const std::vector<PenStyle>& pens, bool draw) {
  const int n = GetNColumns();
  std::vector<kvstring> names, texts;
  std::vector<saUnits> units;
  for (int i = 0; i < n; ++i) {
    names.push_back(GetColumnName(i));
    units.push_back(GetsaUnits(i));
    texts.push_back(GetUnitText(i));
  }
  // The layout names and units the columns where they are kept (the own table or the list's tables).
  BuildLayout(n, pens.data(), names.data(), units.data(), texts.data(), draw);
}

void TableDiagram::overDraw(const Table& table, bool append, bool redraw) {
  if (!tables_.empty() && !UnitsOf(table, 0).IsSameDimension(UnitsOf(*tables_.front(), 0)))
    ReportError("TableDiagram.overDraw:не совпадают единицы у х-координаты"_kv);
  // What the rebuild loses.
  const int n = GetNColumns();
  std::vector<bool> computing;
  std::vector<LogScaleDesc> descs;
  std::vector<std::string> axisNames;
  bool anyLog = false;
  for (int j = 0; j + 1 < n && j < static_cast<int>(yAxes_.size()); ++j) {
    const AxisScale& a = *yAxes_[static_cast<std::size_t>(j)];
    computing.push_back(a.computing);
    descs.push_back(a.logDesc);
    anyLog = anyLog || a.logScale == 1;
    axisNames.push_back(separateYAxes_ || !commonYAxis_ ? a.name : commonYAxis_->name);
  }
  const bool xLog = xAxis_ && xAxis_->logScale == 1;
  const LogScaleDesc xDesc = xAxis_ ? xAxis_->logDesc : LogScaleDesc{};
  const std::string xName = xAxis_ ? xAxis_->name : std::string();
  const std::vector<PenStyle> savedPens = pens_;
  const std::string savedFace = faceName_;
  const DiagramSettings savedSettings = *settings_;

  if (append) {
    if (N_st(0) == 0) {
      // An empty diagram takes the table's x column as its own.
      ReleaseLayout();
      Table::Clear();
      Table::Add(table, 0, 1.0);
    }
    for (int c = 1; c < table.GetNColumns(); ++c) Table::Add(table, c, 1.0);
  } else {
    if (tables_.empty()) {
      std::vector<std::unique_ptr<Table>> curves;
      for (int m = 1; m < n; ++m) {
        auto t = std::make_unique<Table>(GetCurveAsTable(m));
        if (t->GetRowCount() == 0 && t->GetName(0).empty()) continue;
        curves.push_back(std::move(t));
      }
      ReleaseLayout();
      Table::Clear();
      tables_ = std::move(curves);
    } else {
      ReleaseLayout();
    }
    if (table.GetNColumns() <= 2) {
      tables_.push_back(std::make_unique<Table>(table));
    } else {
      for (int k = 1; k < table.GetNColumns(); ++k) {
        auto t = std::make_unique<Table>(2, 0, false);
        const int rows = std::min(table.N_st(0), table.N_st(k));
        Table& src = const_cast<Table&>(table);
        for (int r = 0; r < rows; ++r) {
          const double row[2] = {*src(0, r), *src(k, r)};
          t->AddRow(row);
        }
        t->SetName(0, table.GetName(0));
        t->SetName(1, table.GetName(k));
        t->SetsaUnits(0, UnitsOf(table, 0));
        t->SetsaUnits(1, UnitsOf(table, k));
        t->SetsaUnits(0, table.GetUnitText(0));
        t->SetsaUnits(1, table.GetUnitText(k));
        tables_.push_back(std::move(t));
      }
    }
  }
  // Rebuild: the pens kept for the columns there were, the colour sequence for the new ones.
  const int n2 = GetNColumns();
  std::vector<PenStyle> pens(static_cast<std::size_t>(n2));
  int colour = 0;
  for (int i = 0; i < n2; ++i) {
    if (i < n && i < static_cast<int>(savedPens.size())) pens[static_cast<std::size_t>(i)] = savedPens[static_cast<std::size_t>(i)];
    else pens[static_cast<std::size_t>(i)] = PenStyle{kCurveColours[colour], PS_SOLID, 0.0};
    if (i > 0) colour = (colour + 1) % kCurveColourCount;
  }
  RebuildFromTables(pens, false);
  // Restore.
  if (xLog) SetXScale(xDesc, false);
  if (anyLog)
    for (int j = 0; j + 1 < n2; ++j)
      SetYScale(j, j < static_cast<int>(descs.size()) ? descs[static_cast<std::size_t>(j)] : descs[0], false);
  for (int j = 0; j + 1 < n2; ++j) {
    AxisScale& a = *yAxes_[static_cast<std::size_t>(j)];
    if (j < static_cast<int>(computing.size())) {
      a.name = axisNames[static_cast<std::size_t>(j)];
      a.computing = computing[static_cast<std::size_t>(j)];
    } else {
      a.computing = false;
    }
  }
  xAxis_->name = xName;
  if (savedSettings.useFaceName) faceName_ = savedFace;
  else settings_->textHeight = savedSettings.textHeight;
  settings_->useFaceName = savedSettings.useFaceName;
  settings_->labelLayout = savedSettings.labelLayout;
  SetXDivisions(savedSettings.xDivisions);
  SetYDivisions(savedSettings.yDivisions);
  settings_->autoScale = savedSettings.autoScale;
  if (redraw) Draw(nullptr, std::string());
}

void TableDiagram::Refresh() {
  const int n = GetNColumns();
  std::vector<PenStyle> pens(static_cast<std::size_t>(std::max(n, 0)));
  int colour = 0;
  for (int i = 0; i < n; ++i) {
    pens[static_cast<std::size_t>(i)] = PenStyle{kCurveColours[colour], PS_SOLID, 0.0};
    if (i > 0) colour = (colour + 1) % kCurveColourCount;
  }
  RebuildFromTables(pens, true);
  Draw(nullptr, std::string());
}

void TableDiagram::ChangeColumnUnits(int i, AxisScale& axis, const kvstring& unitText, float* low, float* high) {
  if (std::string(unitText.c_str()) == axis.unitText) return;
  const saUnits oldUnits = saUnits::FromText(kvstring(axis.unitText.c_str()));
  const saUnits newUnits = saUnits::FromText(unitText);
  const double fNew = newUnits.factor;
  const double k = oldUnits.factor / fNew;
  if (!IsZeroD(k)) {
    // The values of the column (for the x column, those of every table once).
    std::vector<Table*> holders;
    std::vector<int> columns;
    if (i == 0 && !tables_.empty()) {
      for (auto& t : tables_) {
        holders.push_back(t.get());
        columns.push_back(0);
      }
    } else {
      int c = 0;
      if (Table* t = HolderOf(i, &c)) {
        holders.push_back(t);
        columns.push_back(c);
      }
    }
    for (std::size_t h = 0; h < holders.size(); ++h)
      for (int r = 0; r < holders[h]->N_st(columns[h]); ++r) *(*holders[h])(columns[h], r) *= k;
  }
  axis.unitText = unitText.c_str();
  int c = 0;
  if (Table* t = HolderOf(i, &c)) {
    t->SetsaUnits(c, newUnits);
    t->SetsaUnits(c, unitText);
    *t->Factor(c) = fNew;
  }
  if (IsZeroF(axis.low - *low) && IsZeroF(axis.high - *high)) {
    *low = static_cast<float>(*low * k);
    *high = static_cast<float>(*high * k);
  }
}

void TableDiagram::SetXUnits(float low, float high, const kvstring& unitText) {
  if (!xAxis_) return;
  ChangeColumnUnits(0, *xAxis_, unitText, &low, &high);
  xAxis_->userScaled = true;
  rescaleFromData_ = false;
  appending_ = false;
  SetXRange(Range{low, high});
}

void TableDiagram::SetYUnits(float low, float high, int j, const kvstring& unitText) {
  if (j == -1) j = settings_->currentColumn;
  if (j < 0 || j >= static_cast<int>(yAxes_.size())) return;
  if (separateYAxes_) ChangeColumnUnits(j + 1, *yAxes_[static_cast<std::size_t>(j)], unitText, &low, &high);
  appending_ = false;
  rescaleFromData_ = false;
  if (separateYAxes_) {
    yAxes_[static_cast<std::size_t>(j)]->alignment = 0;
    yAxes_[static_cast<std::size_t>(j)]->userScaled = true;
    SetYRange(j, Range{low, high}, true);
  } else if (GetNColumns() >= 2) {
    SetCommonYRange(Range{low, high}, true);
    commonYAxis_->alignment = 0;
    commonYAxis_->userScaled = true;
  }
}

PenStyle TableDiagram::GetPen(int i) const {
  return i >= 0 && i < static_cast<int>(pens_.size()) ? pens_[static_cast<std::size_t>(i)] : PenStyle{};
}

void TableDiagram::SetPen(int i, const PenStyle& pen) {
  if (i >= 0 && i < static_cast<int>(pens_.size())) pens_[static_cast<std::size_t>(i)] = pen;
}

bool TableDiagram::DeleteCurve(int j) {
  const int curves = static_cast<int>(yAxes_.size());
  if (j < 0 || j >= curves || curves < 2 || j + 1 >= GetNColumns()) return false;
  if (tables_.empty()) {
    DeleteColumn(j + 1, false);
  } else {
    // One table per curve after an overlay; a table of several curves loses the one column.
    int k = 0;
    Table* t = HolderOf(j + 1, &k);
    if (t->GetNColumns() <= 2) {
      for (auto it = tables_.begin(); it != tables_.end(); ++it)
        if (it->get() == t) {
          tables_.erase(it);
          break;
        }
    } else {
      t->DeleteColumn(k, false);
    }
  }
  yAxes_.erase(yAxes_.begin() + j);
  if (static_cast<std::size_t>(j) + 1 < pens_.size()) pens_.erase(pens_.begin() + j + 1);
  if (static_cast<std::size_t>(j) < yAxisPos_.size()) yAxisPos_.erase(yAxisPos_.begin() + j);
  if (settings_->currentColumn >= static_cast<int>(yAxes_.size())) settings_->currentColumn = static_cast<int>(yAxes_.size()) - 1;
  return true;
}

void TableDiagram::SwapVertAxis(int a, int b) {
  const int curves = static_cast<int>(yAxes_.size());
  if (a < 0 || b < 0 || a >= curves || b >= curves || a == b) return;
  if (!tables_.empty()) {
    // Tables are exchanged whole: only neighbours, one curve each.
    if (b != a + 1 && a != b + 1) ReportError("TableDiagram.SwapVertAxis");
    int ka = 0, kb = 0;
    Table* ta = HolderOf(a + 1, &ka);
    Table* tb = HolderOf(b + 1, &kb);
    if (ta == tb) {
      ta->SwapColumns(ka, kb);
    } else if (ta->GetNColumns() == 2 && tb->GetNColumns() == 2) {
      std::size_t ia = 0, ib = 0;
      for (std::size_t i = 0; i < tables_.size(); ++i) {
        if (tables_[i].get() == ta) ia = i;
        if (tables_[i].get() == tb) ib = i;
      }
      std::swap(tables_[ia], tables_[ib]);
    } else {
      return;
    }
  } else {
    SwapColumns(a + 1, b + 1);
  }
  std::swap(yAxes_[static_cast<std::size_t>(a)], yAxes_[static_cast<std::size_t>(b)]);
  if (static_cast<std::size_t>(std::max(a, b)) + 1 < pens_.size())
    std::swap(pens_[static_cast<std::size_t>(a) + 1], pens_[static_cast<std::size_t>(b) + 1]);
}

TableDiagram::TableDiagram(HWND window, int n, const PenStyle* pens, const kvstring* names, const saUnits* units,
                           bool key, DiagramSettings* settings, bool thinning)
    : Table(thinning, n, 0, key), Easel(window, 0) {
  Construct(window, settings);
  BuildLayout(n, pens, names, units, nullptr, true);
}

TableDiagram::TableDiagram(HWND window, int n, const PenStyle* pens, const kvstring* names, const saUnits* units,
                           const Table& table, DiagramSettings* settings)
    : Table(table), Easel(window, 0) {
  Construct(window, settings);
  std::vector<kvstring> texts(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) texts[static_cast<std::size_t>(i)] = table.GetUnitText(i);
  std::vector<kvstring> ownNames;
  if (!names) {
    for (int i = 0; i < n; ++i) ownNames.push_back(table.GetName(i));
    names = ownNames.data();
  }
  BuildLayout(n, pens, names, units, texts.data(), true);
}

TableDiagram::~TableDiagram() { ReleaseLayout(); }

void TableDiagram::Construct(HWND, DiagramSettings* settings) {
  if (settings) settings_ = settings;
  else {
    ownSettings_ = std::make_unique<DiagramSettings>();
    settings_ = ownSettings_.get();
  }
}

void TableDiagram::BuildLayout(int n, const PenStyle* pens, const kvstring* names, const saUnits* units,
                               const kvstring* unitTexts, bool draw) {
  faceName_ = settings_ && !settings_->faceName.empty() ? settings_->faceName : GetFontFaceName();
  separateYAxes_ = true;
  leftMargin_ = 0.01f;
  topMargin_ = bottomMargin_ = rightMargin_ = 0.05f;
  textGap_ = 0.05f;
  markerWidth_ = 0.03f;
  charHeight_ = 0.04f;
  charWidth_ = 0.019f;
  tickLength_ = 0.01f;
  growFraction_ = 0.5f;
  g_labelWidth = 5;
  if (n <= 0) return;
  // Axis texts are drawn as the program's 8-bit text, like every text the drawing surface writes.
  const auto nameOf = [&](int i) { return names ? std::string(names[i].c_str()) : std::string(); };
  const auto unitOf = [&](int i) {
    if (unitTexts) return std::string(unitTexts[i].c_str());
    return units ? std::string(units[i].GetUnitsText().c_str()) : std::string();
  };
  yAxes_.clear();
  for (int j = 0; j + 1 < n; ++j) {
    auto a = std::make_unique<AxisScale>(settings_->yDivisions, 0);
    a->name = nameOf(j + 1);
    a->unitText = unitOf(j + 1);
    yAxes_.push_back(std::move(a));
  }
  yAxisPos_.assign(static_cast<std::size_t>(n - 1), 0.0);
  pens_.assign(static_cast<std::size_t>(n), PenStyle{});
  for (int i = 0; i < n; ++i) pens_[static_cast<std::size_t>(i)] = pens ? pens[i] : PenStyle{kCurveColours[i % kCurveColourCount], 0, 0.0};
  xAxis_ = std::make_unique<AxisScale>(settings_->xDivisions, -1);
  xAxis_->name = nameOf(0);
  xAxis_->unitText = unitOf(0);
  // With a table list the names and units stay where they are kept, in the list's tables.
  if (tables_.empty()) {
    if (names) SetNames(names);
    if (units) SetColumnUnits(units);
    if (unitTexts) SetUnitTexts(unitTexts);
  }
  xScrollStep_ = yScrollStep_ = 1;
  if (draw && GetRowCount() > 0) {
    rescaleFromData_ = true;
    Draw(nullptr, std::string());
    drawnOnce_ = true;
    rescaleFromData_ = false;
  }
}

void TableDiagram::ReleaseLayout() {
  yAxes_.clear();
  xAxis_.reset();
  commonYAxis_.reset();
  pens_.clear();
  yAxisPos_.clear();
}

// ===== Ranges =====

void TableDiagram::GetDataRange(int i, double* low, double* high) {
  const AxisScale* axis = i == 0 ? xAxis_.get() : YAxis(i - 1);
  const bool log = axis && axis->logScale == 1;
  const double base = axis ? axis->logDesc.base : 1.0;
  const int n = N_st(i);
  if (n <= 0) {
    *low = log ? base : 0.0;
    *high = log ? 100 * base : 1.0;
    return;
  }
  // The values that take part: the column's own, or for the x column of a list every table's x values.
  std::vector<int> columns;
  if (i > 0 || tables_.empty()) columns.push_back(i);
  else
    for (int m = 1; m < GetNColumns(); ++m) columns.push_back(m);
  const double* cells = nullptr;
  std::ptrdiff_t stride = 0;
  int k = 0;
  CellsOf(i == 0 && !tables_.empty() ? 1 : i, &cells, &stride, &k);
  double v = cells[i == 0 ? 0 : k];
  if (log && (v < 0 || IsZeroD(v))) v = base;
  double lo = v, hi = v;
  const Table* last = nullptr;
  for (const int m : columns) {
    const int rows = CellsOf(m, &cells, &stride, &k);
    if (i == 0) {
      // The x values of a table count once, whichever of its columns they belong to.
      int column = 0;
      const Table* holder = tables_.empty() ? this : HolderOf(m, &column);
      if (holder == last) continue;
      last = holder;
      k = 0;
    }
    for (int r = 0; r < rows; ++r) {
      const double w = cells[r * stride + k];
      if (log && (w < 0 || IsZeroD(w))) continue;
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
  }
  *low = lo;
  *high = hi;
}

Range TableDiagram::GetCommonDataRange() {
  const int dataColumns = GetNColumns() - 1;
  if (GetRowCount() == 0 || dataColumns <= 0) {
    for (int j = 0; j < dataColumns; ++j)
      if (YAxis(j)->logScale == 1) return Range{YAxis(j)->logDesc.base, 100 * YAxis(j)->logDesc.base};
    return Range{0, 1};
  }
  bool first = true;
  Range r{0, 1};
  for (int j = 0; j < dataColumns; ++j) {
    const AxisScale* a = YAxis(j);
    const int n = GetRowCount();
    for (int row = 0; row < n; ++row) {
      double v = Value(j + 1, std::min(row, N_st(j + 1) - 1));
      if (a->logScale == 1 && (v < 0 || IsZeroD(v))) v = a->logDesc.base;
      if (first) {
        r = Range{v, v};
        first = false;
      } else {
        r.low = std::min(r.low, v);
        r.high = std::max(r.high, v);
      }
    }
  }
  return r;
}

void TableDiagram::SetXScale(const LogScaleDesc& desc, bool makeLabels) {
  AxisScale& a = *xAxis_;
  if (a.logScale == 1 && a.logDesc.IsSame(desc)) return;
  const double lo = desc.base, hi = desc.base * PowInt(desc.ratio, a.divisions - 1);
  a.logScale = 1;
  a.logDesc = desc;
  a.low = static_cast<float>(lo);
  a.high = static_cast<float>(hi);
  rescaleFromData_ = true;
  if (makeLabels) {
    int p = 1;
    ScaleLog(desc.ratio, desc.base, Range{lo, hi}, a.divisions, &a.tickLabels, &a.multiplier, &p, true);
    a.logDesc.stepsPerDivision = p;
  }
}

void TableDiagram::SetYScale(int j, const LogScaleDesc& desc, bool makeLabels) {
  AxisScale& a = *yAxes_[static_cast<std::size_t>(j)];
  if (a.logScale == 1 && a.logDesc.IsSame(desc)) return;
  const double lo = desc.base, hi = desc.base * PowInt(desc.ratio, a.divisions - 1);
  a.logScale = 1;
  a.logDesc = desc;
  a.low = static_cast<float>(lo);
  a.high = static_cast<float>(hi);
  rescaleFromData_ = true;
  if (makeLabels) {
    int p = 1;
    ScaleLog(desc.ratio, desc.base, Range{lo, hi}, a.divisions, &a.tickLabels, &a.multiplier, &p, true);
    a.logDesc.stepsPerDivision = p;
  }
}

void TableDiagram::SetXLinear() {
  xAxis_->logScale = 0;
  rescaleFromData_ = true;
}

void TableDiagram::SetYLinear(int j) {
  yAxes_[static_cast<std::size_t>(j)]->logScale = 0;
  rescaleFromData_ = true;
}

void TableDiagram::SetXRange(Range r) {
  const Range f = FitAxis(*xAxis_, r);
  xAxis_->low = static_cast<float>(f.low);
  xAxis_->high = static_cast<float>(f.high);
}

void TableDiagram::SetYRange(int j, Range r, bool apply) {
  if (!apply) return;
  AxisScale& a = *yAxes_[static_cast<std::size_t>(j)];
  const Range f = FitAxis(a, r);
  a.low = static_cast<float>(f.low);
  a.high = static_cast<float>(f.high);
  a.rangeValid = true;
}

void TableDiagram::SetCommonYRange(Range r, bool apply) {
  if (!apply || GetNColumns() < 2) return;
  if (!commonYAxis_) {
    commonYAxis_ = std::make_unique<AxisScale>(yAxes_[0]->divisions, 0);
    if (yAxes_[0]->logScale == 1) {
      commonYAxis_->logScale = 1;
      commonYAxis_->logDesc = yAxes_[0]->logDesc;
    }
  }
  const Range f = FitAxis(*commonYAxis_, r);
  commonYAxis_->low = static_cast<float>(f.low);
  commonYAxis_->high = static_cast<float>(f.high);
}

void TableDiagram::setComputingCol(int j) {
  if (j < 0 || j >= GetNColumns() - 1) ReportError("TableDiagram::setComputingCol");
  if (!yAxes_.empty()) yAxes_[static_cast<std::size_t>(j)]->computing = true;
}

void TableDiagram::resetComputingCol(int j) {
  if (j < 0 || j >= GetNColumns() - 1) ReportError("TableDiagram::setComputingCol");
  if (!yAxes_.empty()) yAxes_[static_cast<std::size_t>(j)]->computing = false;
}

bool TableDiagram::IsComputingCol(int j) {
  if (j < 0 || j >= GetNColumns() - 1) ReportError("TableDiagram::setComputingCol");
  return !yAxes_.empty() && yAxes_[static_cast<std::size_t>(j)]->computing;
}

// ===== Layout and drawing =====

void TableDiagram::FitTextSize() {
  if (!settings_->faceName.empty()) faceName_ = settings_->faceName;
  // The plot is one logical unit wide: a fixed size in points is that many screen pixels (96 per inch)
  // over the drawing's width; otherwise the texts scale with the window.
  const RECT r = GetDrawingRect();
  const double width = r.right - r.left;
  if (!settings_->useFaceName && settings_->textHeight > 0 && width > 0) {
    charHeight_ = static_cast<float>(settings_->textHeight * 96.0 / 72.0 / width);
    charWidth_ = charHeight_ * (0.019f / 0.04f);
  } else {
    charHeight_ = 0.04f;
    charWidth_ = 0.019f;
  }
}

void TableDiagram::LayoutPlot() {
  const int n = GetNColumns();
  const double H = GetLogicalHeight();
  const double u = H < 1 ? H : 1.0;
  unit_ = static_cast<float>(u);
  const double b = tickLength_ + textGap_ + tickLength_ + g_labelWidth * charWidth_;
  double left = (b * (n - 1) + leftMargin_) * u;
  if (left > 0.5 && n > 1) {
    separateYAxes_ = false;
    left = (b + leftMargin_) * u;
    if (!commonYAxis_) {
      commonYAxis_ = std::make_unique<AxisScale>(yAxes_[0]->divisions, 0);
      if (yAxes_[0]->logScale == 1) {
        commonYAxis_->logScale = 1;
        commonYAxis_->logDesc = yAxes_[0]->logDesc;
      }
    }
  } else {
    separateYAxes_ = true;
  }
  plotLeft_ = static_cast<float>(left);
  plotBottom_ = static_cast<float>((bottomMargin_ + textGap_ + tickLength_ + charHeight_ + tickLength_) * u);
  plotRight_ = static_cast<float>(1 - rightMargin_ * u);
  plotTop_ = static_cast<float>(H - topMargin_ * u);
  for (int i = 1; i < n; ++i) yAxisPos_[static_cast<std::size_t>(i - 1)] = (b * i + leftMargin_) * u;
}

bool TableDiagram::BeginPass(HDC dc) {
  passFromWindow_ = false;
  if (!dc && acquire_) {
    dc = acquire_();
    passFromWindow_ = dc != nullptr;
  }
  return BeginDraw(dc);
}

void TableDiagram::EndPass() {
  EndDraw();
  if (passFromWindow_ && drawn_) drawn_();
  passFromWindow_ = false;
}

void TableDiagram::PrepareAxisRange(AxisScale& axis, int column, bool common) {
  Range data;
  if (common) data = GetCommonDataRange();
  else GetDataRange(column, &data.low, &data.high);
  const int saved = axis.divisions;
  const bool borrow = !common && column > 0 && !yAxes_.empty() && yAxes_[0]->divisions != saved;
  if (borrow) axis.SetDivisions(yAxes_[0]->divisions);
  if (rescaleFromData_ && !axis.userScaled) {
    if (appending_) {
      const double e = (data.high - data.low) * growFraction_;
      if (common) {
        if (axis.logScale != 1) {
          data.low -= e;
          data.high += e;
        }
      } else {
        const int R = GetRowCount();
        if (R >= 2 && Value(column, R - 1) >= Value(column, R - 2)) data.high += e;
        else data.low -= e;
      }
    }
    const Range s = ScaleAxis(axis, data, true);
    axis.low = static_cast<float>(s.low);
    axis.high = static_cast<float>(s.high);
    axis.rangeValid = true;
  } else if (!axis.rangeValid) {
    const Range s = ScaleAxis(axis, data, true);
    axis.low = static_cast<float>(s.low);
    axis.high = static_cast<float>(s.high);
    axis.rangeValid = true;
  }
  if (borrow) {
    std::vector<std::string> labels = axis.tickLabels;
    axis.divisions = saved;
    axis.tickLabels = labels;
    axis.tickLabels.resize(static_cast<std::size_t>(saved) + 1, std::string(10, ' '));
  }
}

void TableDiagram::TextOut(const std::string& text, COLORREF colour, double x, double y, double angle, double cw) {
  OutText(text, colour, charHeight_ * unit_, cw, x, y, faceName_, angle);
}

double TableDiagram::TextWidth(const std::string& text) {
  if (mapping_ != 0) return text.size() * charWidth_ * unit_;
  return GetTextWidth(text, charHeight_ * unit_, charWidth_ * unit_, faceName_, 0);
}

void TableDiagram::Draw(HDC dc, const std::string& name) {
  bool noMarker = name == "HardCopy";
  if (settings_->autoScale) ChooseDivisions();
  if (!BeginPass(dc)) return;
  SetIsotropicWidth(0, 0, 1);
  FitTextSize();
  LayoutPlot();
  const double H = GetLogicalHeight();
  if (H == 0) {
    EndPass();
    return;
  }
  const double u = unit_, cw = charWidth_ * u, ch = charHeight_ * u, tl = tickLength_ * u;
  if (!name.empty() && name != "HardCopy") {
    noMarker = true;
    TextOut(name, RGB(0, 0, 0), (1 - name.size() * cw) / 2, tl + ch, 0, cw);
  }
  EraseBackground(-1);
  DrawGrid();
  // Without a curve (an empty diagram, or one of the x column alone that its maker fills later) the grid
  // is all there is to draw.
  if (GetNColumns() < 2 || !xAxis_ || yAxes_.empty()) {
    EndPass();
    drawnOnce_ = true;
    return;
  }
  DrawXAxis();
  if (separateYAxes_) {
    const int cur = std::clamp(settings_->currentColumn, 0, static_cast<int>(yAxes_.size()) - 1);
    const AxisScale* c = yAxes_[static_cast<std::size_t>(cur)].get();
    const float lo = c->low, hi = c->high;
    for (int j = 0; j < static_cast<int>(yAxes_.size()); ++j) {
      AxisScale& a = *yAxes_[static_cast<std::size_t>(j)];
      if (settings_->sameUnitsShareScale && j != cur && a.unitText == c->unitText &&
          (!IsZeroF(a.low - lo) || !IsZeroF(a.high - hi))) {
        a.userScaled = true;
        SetYRange(j, Range{lo, hi}, true);
      }
      DrawYAxis(j);
    }
  } else {
    DrawCommonYAxis();
  }
  SetScrollRange();
  if (separateYAxes_ && GetNColumns() > 2 && !noMarker && !optionsSet_) {
    const int cur = settings_->currentColumn;
    OutText("A", pens_[static_cast<std::size_t>(cur) + 1].colour, textGap_ * u, markerWidth_ * u,
            yAxisPos_[static_cast<std::size_t>(cur)] - markerWidth_ * u / 2, (bottomMargin_ + textGap_) * u, faceName_, 0);
  }
  SetLogicalRect(0, 0, 1, H);
  SetClipWindow(plotLeft_, plotBottom_, plotRight_, plotTop_);
  DrawCurves();
  EndPass();
  drawnOnce_ = true;
  // The marker survives a redraw; pictures for files and titled copies keep it off their own surface.
  if (MarkerShown()) ShowCurrentPoint(markerRow_, noMarker ? nullptr : dc);
}

namespace {
bool g_diagramMarkerShown = false;
}  // namespace

bool TableDiagram::MarkerShown() { return g_diagramMarkerShown; }
void TableDiagram::SetMarkerShown(bool shown) { g_diagramMarkerShown = shown; }

int TableDiagram::RowForKey(int key) {
  if (!HasKey()) return key;
  const int N = GetRowCount();
  if (N == 0) return key;
  const int c = keyRowCache_;
  if (c >= 0 && c < N) {
    const int kc = KeyRecord(c);
    if (kc == key) return c;
    if (c == N - 1 && kc < key) return c;
    if (kc < key && c + 1 < N && KeyRecord(c + 1) >= key) return c + 1;
  }
  if (KeyRecord(0) >= key) return 0;
  if (key >= KeyRecord(N - 1)) return N - 1;
  int lo = 0, hi = N - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (key < KeyRecord(mid))
      hi = mid;
    else
      lo = mid;
  }
  return lo;
}

void TableDiagram::ShowCurrentPoint(int key, HDC dc) {
  if (GetRowCount() == 0 || !xAxis_) return;
  int r = key;
  if (HasKey()) {
    r = RowForKey(key);
    keyRowCache_ = r;
  }
  if (!BeginPass(dc)) return;
  SetIsotropicWidth(0, 0, 1);
  const double H = GetLogicalHeight();
  if (H == 0) {
    EndPass();
    markerRow_ = r;
    SetMarkerShown(true);
    return;
  }
  LayoutPlot();
  SetLogicalRect(0, 0, 1, H);
  SetClipWindow(plotLeft_, plotBottom_, plotRight_, plotTop_);
  for (int j = 0; j + 1 < GetNColumns(); ++j) {
    const AxisScale* a = AxisOfColumn(j);
    if (!a || !a->computing) continue;
    MapSetup(j);
    if (MarkerShown()) EraseCurrentPoint(j);
    if (r >= 1 && r <= N_st(j + 1))
      DrawCross(pens_[static_cast<std::size_t>(j) + 1].colour, MapX(X(j + 1, r - 1)), MapY(Value(j + 1, r - 1)));
  }
  markerRow_ = r;
  SetMarkerShown(true);
  EndPass();
}

void TableDiagram::EraseCurrentPoint(int j) {
  const AxisScale* a = AxisOfColumn(j);
  const int R = markerRow_, N = GetRowCount();
  if (!a || !a->computing || R < 1 || R > N || R > N_st(j + 1)) return;
  EraseCross(MapX(X(j + 1, R - 1)), MapY(Value(j + 1, R - 1)));
  // The curve again over the erased cross.
  if (R >= 2) DrawSegment(j, R - 1);
  if (R < N && R < N_st(j + 1)) DrawSegment(j, R);
}

void TableDiagram::DrawGrid() {
  if (yAxes_.empty() || !xAxis_) return;
  const PenStyle thin{g_gridColour, PS_SOLID, 0.0}, bold{g_gridColour, PS_SOLID, 0.005};
  const int r = settings_->gridLinesPerDivision;
  const AxisScale* ya = separateYAxes_ || !commonYAxis_ ? yAxes_[0].get() : commonYAxis_.get();
  const int nh = r * ya->divisions;
  const auto zeroRow = [&](const AxisScale* a) {
    if (IsZeroF(a->high - a->low) || r == 0 || a->divisions == 0) return -1;
    return NearestInt(-a->low / ((a->high - a->low) / (r * a->divisions)));
  };
  const int z = zeroRow(yAxes_[0].get());
  bool agree = true;
  for (const auto& a : yAxes_)
    if (zeroRow(a.get()) != z || a->unitText != yAxes_[0]->unitText) agree = false;
  for (int k = 1; k <= nh; ++k) {
    const double y = plotBottom_ + k * (plotTop_ - plotBottom_) / nh;
    MovePenTo(plotLeft_, y);
    DrawLineTo(settings_->boldZeroLines && agree && k == z ? bold : thin, plotRight_, y);
  }
  const int nv = r * xAxis_->divisions;
  const int zx = zeroRow(xAxis_.get());
  for (int k = 1; k <= nv; ++k) {
    const double x = plotLeft_ + k * (plotRight_ - plotLeft_) / nv;
    MovePenTo(x, plotBottom_);
    DrawLineTo(settings_->boldZeroLines && k == zx ? bold : thin, x, plotTop_);
  }
}

void TableDiagram::DrawXAxis() {
  AxisScale& a = *xAxis_;
  PrepareAxisRange(a, 0, false);
  const double u = unit_, tl = tickLength_ * u, cw = charWidth_ * u;
  const int d = a.divisions;
  const double step = (plotRight_ - plotLeft_) / d;
  const PenStyle pen{pens_[0].colour, PS_SOLID, 0.0};
  MovePenTo(plotLeft_, plotBottom_);
  DrawLineTo(pen, plotRight_, plotBottom_);
  double maxW = 0;
  std::vector<std::string> labels(static_cast<std::size_t>(d) + 1);
  std::vector<double> widths(static_cast<std::size_t>(d) + 1);
  for (int i = 0; i <= d; ++i) {
    std::string t = i < static_cast<int>(a.tickLabels.size()) ? a.tickLabels[static_cast<std::size_t>(i)] : std::string();
    labels[static_cast<std::size_t>(i)] = t;
    widths[static_cast<std::size_t>(i)] = TextWidth(t);
    maxW = std::max(maxW, widths[static_cast<std::size_t>(i)]);
  }
  int k = 1;
  while (k < 32767 && maxW > k * step) ++k;
  const double top = plotBottom_ - tl;
  TextOut(labels[0], pen.colour, plotLeft_ - widths[0], top, 0, cw);
  int last = 0;
  for (int i = 1; i <= d; ++i) {
    const double x = plotLeft_ + i * step;
    MovePenTo(x, plotBottom_ - tl);
    DrawLineTo(pen, x, plotBottom_);
    const double w = widths[static_cast<std::size_t>(i)];
    if (i % k == 0) {
      TextOut(labels[static_cast<std::size_t>(i)], pen.colour, x - w, top, 0, cw);
      last = i;
    } else if (i == d && w < (d - last) * step) {
      TextOut(labels[static_cast<std::size_t>(i)], pen.colour, x - w, top, 0, cw);
    }
  }
  const std::string title = a.name + "  " + a.multiplier + a.unitText;
  TextOut(title, pen.colour, plotLeft_ + ((plotRight_ - plotLeft_) - a.name.size() * cw) / 2,
          (bottomMargin_ + textGap_) * u, 0, cw);
}

void TableDiagram::DrawYAxis(int j) {
  AxisScale& a = *yAxes_[static_cast<std::size_t>(j)];
  PrepareAxisRange(a, j + 1, false);
  const double u = unit_, tl = tickLength_ * u, cw = charWidth_ * u, ch = charHeight_ * u;
  const double x0 = yAxisPos_[static_cast<std::size_t>(j)];
  const int d = yAxes_[0]->divisions;
  const double step = (plotTop_ - plotBottom_) / d;
  const PenStyle pen{pens_[static_cast<std::size_t>(j) + 1].colour, PS_SOLID, 0.0};
  MovePenTo(x0, plotBottom_);
  DrawLineTo(pen, x0, plotTop_);
  for (int i = 0; i <= d; ++i) {
    const double y = plotBottom_ + i * step;
    MovePenTo(x0, y);
    DrawLineTo(pen, x0 - tl, y);
    if (i < static_cast<int>(a.tickLabels.size())) {
      const std::string& t = a.tickLabels[static_cast<std::size_t>(i)];
      const double w = mapping_ != 0 ? 5 * cw : TextWidth(t);
      TextOut(t, pen.colour, x0 - w, y + ch, 0, cw);
    }
  }
  const double tx = ((2 * tickLength_ + textGap_ + g_labelWidth * charWidth_) * j + leftMargin_ + tickLength_) * u;
  const std::string title = a.name + "  " + a.multiplier + a.unitText;
  double tcw = cw;
  if (!title.empty() && plotBottom_ + title.size() * cw > plotTop_) tcw = (plotTop_ - plotBottom_) / title.size();
  TextOut(title, pen.colour, tx, plotBottom_, 900, tcw);
  const PenStyle sample{pen.colour, pens_[static_cast<std::size_t>(j) + 1].style, pens_[static_cast<std::size_t>(j) + 1].width};
  MovePenTo(tx + 1.2 * ch, plotBottom_);
  DrawLineTo(sample, tx + 1.2 * ch, plotBottom_ + 2 * step);
}

void TableDiagram::DrawCommonYAxis() {
  AxisScale& a = *commonYAxis_;
  PrepareAxisRange(a, 0, true);
  const double u = unit_, tl = tickLength_ * u, cw = charWidth_ * u, ch = charHeight_ * u;
  const double x0 = yAxisPos_[0];
  const int d = a.divisions;
  const double step = (plotTop_ - plotBottom_) / d;
  const PenStyle pen{pens_[0].colour, PS_SOLID, 0.0};
  MovePenTo(x0, plotBottom_);
  DrawLineTo(pen, x0, plotTop_);
  for (int i = 0; i <= d; ++i) {
    const double y = plotBottom_ + i * step;
    MovePenTo(x0, y);
    DrawLineTo(pen, x0 - tl, y);
    if (i < static_cast<int>(a.tickLabels.size())) {
      const std::string& t = a.tickLabels[static_cast<std::size_t>(i)];
      const double w = mapping_ != 0 ? 5 * cw : TextWidth(t);
      TextOut(t, pen.colour, x0 - w, y + ch, 0, cw);
    }
  }
  TextOut(a.multiplier, pen.colour, (leftMargin_ + tickLength_) * u, plotBottom_, 900, cw);
}

// ===== Curves =====

void TableDiagram::MapSetup(int j) {
  mx_ = xAxis_.get();
  my_ = AxisOfColumn(j);
  const bool logX = mx_->logScale == 1, logY = my_->logScale == 1;
  if (logX) {
    kx_ = (plotRight_ - plotLeft_) / std::log(static_cast<float>(mx_->high / mx_->low));
    bx_ = plotLeft_ - std::log(static_cast<float>(mx_->low)) * kx_;
  } else {
    kx_ = (plotRight_ - plotLeft_) / (static_cast<double>(mx_->high) - mx_->low);
    bx_ = plotLeft_;
  }
  if (logY) {
    ky_ = (plotTop_ - plotBottom_) / std::log(static_cast<float>(my_->high / my_->low));
    by_ = plotBottom_ - std::log(static_cast<float>(my_->low)) * ky_;
  } else {
    ky_ = (plotTop_ - plotBottom_) / (static_cast<double>(my_->high) - my_->low);
    by_ = plotBottom_;
  }
}

double TableDiagram::MapX(double x) const {
  return mx_->logScale == 1 ? std::log(x) * kx_ + bx_ : (x - mx_->low) * kx_ + bx_;
}

double TableDiagram::MapY(double y) const {
  return my_->logScale == 1 ? std::log(y) * ky_ + by_ : (y - my_->low) * ky_ + by_;
}

void TableDiagram::MapPoint(int j, double x, double y, double* px, double* py) {
  MapSetup(j);
  Replace(&x, &y);
  *px = MapX(x);
  *py = MapY(y);
}

void TableDiagram::Replace(double* x, double* y) const {
  if (mx_->logScale == 1 && (*x < 0 || IsZeroD(*x))) *x = mx_->low - 0.001 * mx_->low;
  if (my_->logScale == 1 && (*y < 0 || IsZeroD(*y))) *y = my_->low - 0.001 * my_->low;
}

bool TableDiagram::VisiblePiece(double x1, double y1, double x2, double y2, double* ax, double* ay, double* bx,
                                double* by) const {
  const double xl = mx_->low, xh = mx_->high, yl = my_->low, yh = my_->high;
  if ((x1 < xl && x2 < xl) || (x1 > xh && x2 > xh) || (y1 < yl && y2 < yl) || (y1 > yh && y2 > yh)) return false;
  if (IsZeroD(x2 - x1)) {
    *ax = x1;
    *ay = yl;
    *bx = x2;
    *by = yh;
    return true;
  }
  if (IsZeroD(y2 - y1)) {
    *ax = xl;
    *ay = y1;
    *bx = xh;
    *by = y2;
    return true;
  }
  double px[4], py[4];
  int n = 0;
  const double yL = LineValueAt(y1, y2, x1, x2, xl), yR = LineValueAt(y1, y2, x1, x2, xh);
  const double xB = LineValueAt(x1, x2, y1, y2, yl), xT = LineValueAt(x1, x2, y1, y2, yh);
  if (yL > yl && yL < yh) px[n] = xl, py[n++] = yL;
  if (yR > yl && yR < yh) px[n] = xh, py[n++] = yR;
  if (xB > xl && xB < xh) px[n] = xB, py[n++] = yl;
  if (xT > xl && xT < xh) px[n] = xT, py[n++] = yh;
  if (n < 2) return false;
  *ax = px[0];
  *ay = py[0];
  *bx = px[1];
  *by = py[1];
  return true;
}

namespace {

// A device polyline that keeps, per pixel column, only the first, lowest, highest and last point of a
// run of points in that column: the pixels a polyline through all of them would set.
class ReducedLine {
 public:
  void Clear() {
    pts_.clear();
    open_ = false;
  }
  void Add(LONG x, LONG y) {
    if (open_ && x == first_.x) {
      if (y < minY_) {
        minY_ = y;
        minLast_ = true;
      }
      if (y > maxY_) {
        maxY_ = y;
        minLast_ = false;
      }
      lastY_ = y;
      ++count_;
      return;
    }
    Close();
    open_ = true;
    first_ = POINT{x, y};
    minY_ = maxY_ = lastY_ = y;
    minLast_ = false;
    count_ = 1;
  }
  // The points, the open run closed.
  const std::vector<POINT>& Points() {
    Close();
    return pts_;
  }

 private:
  void Close() {
    if (!open_) return;
    open_ = false;
    Push(first_);
    if (count_ > 1) {
      const POINT lo{first_.x, minY_}, hi{first_.x, maxY_};
      // The extremes in the order they came, then the last point.
      if (minLast_) {
        Push(hi);
        Push(lo);
      } else {
        Push(lo);
        Push(hi);
      }
      Push(POINT{first_.x, lastY_});
    }
  }
  void Push(POINT p) {
    if (pts_.empty() || pts_.back().x != p.x || pts_.back().y != p.y) pts_.push_back(p);
  }
  std::vector<POINT> pts_;
  bool open_ = false;
  POINT first_{0, 0};
  LONG minY_ = 0, maxY_ = 0, lastY_ = 0;
  bool minLast_ = false;
  long count_ = 0;
};

}  // namespace

void TableDiagram::DrawCurves() {
  drawnPoints_ = 0;
  for (int j = 0; j + 1 < GetNColumns(); ++j) DrawCurve(j);
}

void TableDiagram::DrawCurve(int j, int from) {
  const int m = j + 1;
  const int N = N_st(m);
  from = std::max(from, 0);
  if (N <= from) return;
  MapSetup(j);
  const PenStyle pen = pens_[static_cast<std::size_t>(m)];
  const double xl = mx_->low, xh = mx_->high, yl = my_->low, yh = my_->high;
  ReducedLine line;
  bool open = false;
  // Values inside the window map well within the device's range: the rounding of ToDevice, inline.
  const double ox = originX_, oy = originY_, sx = scaleX_, sy = scaleY_, dx = deviceX_, dy = deviceY_;
  const auto put = [&](double x, double y) {
    const double px = (MapX(x) - ox) * sx + dx, py = (MapY(y) - oy) * sy + dy;
    line.Add(static_cast<LONG>(std::floor(px + 0.5)), static_cast<LONG>(std::floor(py + 0.5)));
  };
  const auto flush = [&] {
    const auto& p = line.Points();
    drawnPoints_ += static_cast<long>(p.size());
    DrawDevicePolyline(pen, p.data(), static_cast<int>(p.size()));
    line.Clear();
  };
  // Moves (x, y) along the segment from (ox, oy) onto the window's edge, x first, then y.
  const auto toEdge = [&](double& x, double& y, double ox, double oy) {
    if (Outside(x, mx_->low, mx_->high)) {
      const double xb = x < xl ? xl : xh;
      y = LineValueAt(oy, y, ox, x, xb);
      x = xb;
    }
    if (Outside(y, my_->low, my_->high)) {
      const double yb = y < yl ? yl : yh;
      x = LineValueAt(ox, x, oy, y, yb);
      y = yb;
    }
  };
  // The cells row by row: the value of row r at base[r * stride + k], its x value at base[r * stride].
  const double* base = nullptr;
  std::ptrdiff_t stride = 0;
  int k = 0;
  CellsOf(m, &base, &stride, &k);
  double xp = 0, yp = 0;
  for (int r = from; r < N; ++r) {
    const double* row = base + r * stride;
    double x = row[0], y = row[k];
    Replace(&x, &y);
    const bool inside = !Outside(x, mx_->low, mx_->high) && !Outside(y, my_->low, my_->high);
    if (inside) {
      if (!open) {
        line.Clear();
        if (r > from) {
          double sx = xp, sy = yp;
          toEdge(sx, sy, x, y);
          put(sx, sy);
        }
        open = true;
      }
      put(x, y);
    } else if (open) {
      double ex = x, ey = y;
      toEdge(ex, ey, xp, yp);
      put(ex, ey);
      flush();
      open = false;
    } else if (r > from) {
      double ax, ay, bx, by;
      if (VisiblePiece(xp, yp, x, y, &ax, &ay, &bx, &by)) {
        line.Clear();
        put(ax, ay);
        put(bx, by);
        flush();
      }
    }
    xp = x;
    yp = y;
  }
  if (open) {
    // The last point itself: a polyline leaves its end point out.
    const auto& p = line.Points();
    if (!p.empty()) {
      const POINT last = p.back();
      flush();
      const POINT dot[2] = {last, POINT{last.x + 1, last.y}};
      DrawDevicePolyline(pen, dot, 2);
    }
  }
}

// ===== Appending during a run =====

void TableDiagram::add(int count, const double* record, HDC dc) {
  rescaleFromData_ = false;
  appending_ = true;
  const int n = GetNColumns();
  if (count < n) ReportError("TableDiagram::add - count> s");
  if (tables_.empty()) {
    AddRow(record);
  } else {
    // Each table of the list whose first data column is computed takes x and its own values.
    int m = 0;
    std::vector<double> row;
    for (auto& t : tables_) {
      const int k = t->GetNColumns() - 1;
      if (yAxes_[static_cast<std::size_t>(m)]->computing) {
        row.assign(1, record[0]);
        row.insert(row.end(), record + m + 1, record + m + 1 + k);
        t->AddRow(row.data());
      }
      m += k;
    }
  }
  const int R = GetRowCount();
  if (R < 2) return;
  if (R == 2 && !drawnOnce_) {
    rescaleFromData_ = true;
    Draw(dc, std::string());
    drawnOnce_ = true;
    rescaleFromData_ = false;
    return;
  }
  if (!xAxis_) return;
  bool redraw = false;
  const float fx = static_cast<float>(record[0]);
  if (fx < xAxis_->low || fx > xAxis_->high) {
    double lo, hi;
    GetDataRange(0, &lo, &hi);
    if (xAxis_->logScale == 1) {
      const float ol = xAxis_->low, oh = xAxis_->high;
      SetXRange(Range{lo, hi});
      redraw = !IsZeroF(ol - xAxis_->low) || !IsZeroF(oh - xAxis_->high);
    } else {
      const double e = (hi - lo) * growFraction_;
      if (!(fx > xAxis_->high)) lo -= e;
      else hi += e;
      SetXRange(Range{lo, hi});
      redraw = true;
    }
  }
  for (int v = 1; v < n; ++v) {
    AxisScale* a = AxisOfColumn(v - 1);
    if (!a) continue;
    const float fv = static_cast<float>(record[v]);
    if (!(fv < a->low || fv > a->high)) continue;
    Range r;
    if (separateYAxes_) GetDataRange(v, &r.low, &r.high);
    else r = GetCommonDataRange();
    if (a->logScale == 1) {
      const float ol = a->low, oh = a->high;
      if (separateYAxes_) SetYRange(v - 1, r, true);
      else SetCommonYRange(r, true);
      redraw = redraw || !IsZeroF(ol - a->low) || !IsZeroF(oh - a->high);
    } else {
      const double e = (r.high - r.low) * growFraction_;
      redraw = true;
      if (!(fv > a->high)) {
        a->alignment = 1;
        r.low -= e;
      } else {
        a->alignment = -1;
        r.high += e;
      }
      if (separateYAxes_) SetYRange(v - 1, r, true);
      else SetCommonYRange(r, true);
    }
    if (!separateYAxes_) break;
  }
  if (redraw) {
    Draw(dc, std::string());
    return;
  }
  DrawSegments(R - 1, dc);
}

void TableDiagram::DrawSegments(int first, HDC dc) {
  const int n = GetNColumns(), R = GetRowCount();
  first = std::max(first, 1);
  if (first >= R || !xAxis_) return;
  if (!BeginPass(dc)) return;
  SetIsotropicWidth(0, 0, 1);
  const double H = GetLogicalHeight();
  if (H == 0) {
    EndPass();
    return;
  }
  SetLogicalRect(0, 0, 1, H);
  SetClipWindow(plotLeft_, plotBottom_, plotRight_, plotTop_);
  for (int j = 0; j + 1 < n; ++j) {
    if (!yAxes_[static_cast<std::size_t>(j)]->computing) continue;
    // The new part of the curve as the whole curve is drawn, from the last point drawn: one polyline
    // (a segment at a time costs a pen and a painter per row).
    if (tables_.empty()) {
      DrawCurve(j, first - 1);
      continue;
    }
    MapSetup(j);
    for (int r = first; r < R; ++r) DrawSegment(j, r);
  }
  EndPass();
}

void TableDiagram::DrawSegment(int j, int r) {
  const PenStyle pen = pens_[static_cast<std::size_t>(j) + 1];
  double xp = X(j + 1, r - 1), yp = Value(j + 1, r - 1);
  double x = X(j + 1, r), y = Value(j + 1, r);
  Replace(&x, &y);
  const auto outX = [&](double v) { return Outside(v, mx_->low, mx_->high); };
  const auto outY = [&](double v) { return Outside(v, my_->low, my_->high); };
  bool prevVisible = !outX(xp) && !outY(yp);
  const auto toEdge = [&](double& px, double& py, double ox, double oy) {
    if (outX(px)) {
      const double xb = px < mx_->low ? mx_->low : mx_->high;
      py = LineValueAt(oy, py, ox, px, xb);
      px = xb;
    }
    if (outY(py)) {
      const double yb = py < my_->low ? my_->low : my_->high;
      px = LineValueAt(ox, px, oy, py, yb);
      py = yb;
    }
  };
  const bool newOutside = outX(x) || outY(y);
  if (prevVisible) {
    MovePenTo(MapX(xp), MapY(yp));
    if (newOutside) toEdge(x, y, xp, yp);
  } else if (newOutside) {
    double ax, ay, bx, by;
    if (VisiblePiece(xp, yp, x, y, &ax, &ay, &bx, &by)) {
      MovePenTo(MapX(ax), MapY(ay));
      DrawLineTo(pen, MapX(bx), MapY(by));
    }
  } else {
    toEdge(xp, yp, x, y);
    MovePenTo(MapX(xp), MapY(yp));
    prevVisible = true;
  }
  if (prevVisible) DrawLineTo(pen, MapX(x), MapY(y));
}

// ===== Commands =====

std::vector<AxisScale*> TableDiagram::ActedYAxes(bool all) {
  std::vector<AxisScale*> v;
  if (!separateYAxes_ && commonYAxis_) v.push_back(commonYAxis_.get());
  else if (all)
    for (auto& a : yAxes_) v.push_back(a.get());
  else if (AxisScale* a = YAxis(settings_->currentColumn))
    v.push_back(a);
  return v;
}

void TableDiagram::DrawAfterCommand(HDC dc) {
  const bool saved = settings_->autoScale;
  settings_->autoScale = false;
  Draw(dc, std::string());
  settings_->autoScale = saved;
}

void TableDiagram::ZoomOutX(HDC dc) {
  appending_ = false;
  AxisScale& a = *xAxis_;
  Range r = ZoomAxisScale(a, Range{a.low, a.high}, true);
  r = ScaleAxis(a, r, true);
  a.low = static_cast<float>(r.low);
  a.high = static_cast<float>(r.high);
  a.userScaled = true;
  a.rangeValid = true;
  rescaleFromData_ = false;
  DrawAfterCommand(dc);
  settings_->xDivisions = a.divisions;
}

void TableDiagram::ZoomInX(HDC dc) {
  appending_ = false;
  AxisScale& a = *xAxis_;
  Range r = ZoomAxisScale(a, Range{a.low, a.high}, false);
  r = ScaleAxis(a, r, true);
  a.low = static_cast<float>(r.low);
  a.high = static_cast<float>(r.high);
  a.userScaled = true;
  a.rangeValid = true;
  rescaleFromData_ = false;
  DrawAfterCommand(dc);
  settings_->xDivisions = a.divisions;
}

void TableDiagram::ZoomOutY(bool all, HDC dc) { ZoomY(all, true, dc); }

void TableDiagram::ZoomInY(bool all, HDC dc) { ZoomY(all, false, dc); }

void TableDiagram::ZoomY(bool all, bool out, HDC dc) {
  appending_ = false;
  rescaleFromData_ = false;
  for (AxisScale* a : ActedYAxes(all)) {
    a->userScaled = true;
    a->alignment = 0;
    Range r = ZoomAxisScale(*a, Range{a->low, a->high}, out);
    r = ScaleAxis(*a, r, true);
    a->low = static_cast<float>(r.low);
    a->high = static_cast<float>(r.high);
    a->rangeValid = true;
    settings_->yDivisions = a->divisions;
  }
  DrawAfterCommand(dc);
}

void TableDiagram::StepLeft(HDC dc) {
  AxisScale& a = *xAxis_;
  Range r{a.low, a.high};
  if (a.logScale == 1) {
    const double f = PowInt(a.logDesc.ratio, a.logDesc.stepsPerDivision);
    r = Range{r.low / f, r.high / f};
  } else {
    const double e = xScrollStep_ * (r.high - r.low) / a.divisions;
    r = Range{r.low - e, r.high - e};
  }
  appending_ = false;
  a.userScaled = true;
  rescaleFromData_ = false;
  SetXRange(r);
  DrawAfterCommand(dc);
}

void TableDiagram::StepRight(HDC dc) {
  AxisScale& a = *xAxis_;
  Range r{a.low, a.high};
  if (a.logScale == 1) {
    const double f = PowInt(a.logDesc.ratio, a.logDesc.stepsPerDivision);
    r = Range{r.low * f, r.high * f};
  } else {
    const double e = xScrollStep_ * (r.high - r.low) / a.divisions;
    r = Range{r.low + e, r.high + e};
  }
  appending_ = false;
  a.userScaled = true;
  rescaleFromData_ = false;
  SetXRange(r);
  DrawAfterCommand(dc);
}

void TableDiagram::StepUp(bool all, HDC dc) {
  appending_ = false;
  for (AxisScale* a : ActedYAxes(all)) {
    const double e = yScrollStep_ * (static_cast<double>(a->high) - a->low) / a->divisions;
    a->userScaled = true;
    rescaleFromData_ = false;
    const Range r{a->low + e, a->high + e};
    if (a == commonYAxis_.get()) SetCommonYRange(r, true);
    else
      for (std::size_t j = 0; j < yAxes_.size(); ++j)
        if (yAxes_[j].get() == a) SetYRange(static_cast<int>(j), r, true);
  }
  DrawAfterCommand(dc);
}

void TableDiagram::StepDown(bool all, HDC dc) {
  appending_ = false;
  for (AxisScale* a : ActedYAxes(all)) {
    const double e = yScrollStep_ * (static_cast<double>(a->high) - a->low) / a->divisions;
    a->userScaled = true;
    rescaleFromData_ = false;
    const Range r{a->low - e, a->high - e};
    if (a == commonYAxis_.get()) SetCommonYRange(r, true);
    else
      for (std::size_t j = 0; j < yAxes_.size(); ++j)
        if (yAxes_[j].get() == a) SetYRange(static_cast<int>(j), r, true);
  }
  DrawAfterCommand(dc);
}

void TableDiagram::AutoScaleX(HDC dc) {
  appending_ = false;
  rescaleFromData_ = false;
  if (GetRowCount() == 0) return;
  xAxis_->userScaled = true;
  Range r;
  GetDataRange(0, &r.low, &r.high);
  xAxis_->alignment = -1;
  SetXRange(r);
  DrawAfterCommand(dc);
}

void TableDiagram::AutoScaleY(bool all, HDC dc) {
  appending_ = false;
  rescaleFromData_ = false;
  if (GetRowCount() > 0) {
    for (AxisScale* a : ActedYAxes(all)) {
      a->userScaled = true;
      a->alignment = 0;
      if (a == commonYAxis_.get()) SetCommonYRange(GetCommonDataRange(), true);
      else
        for (std::size_t j = 0; j < yAxes_.size(); ++j)
          if (yAxes_[j].get() == a) {
            Range r;
            GetDataRange(static_cast<int>(j) + 1, &r.low, &r.high);
            SetYRange(static_cast<int>(j), r, true);
          }
    }
  }
  DrawAfterCommand(dc);
}

void TableDiagram::AutoScaleXAndDraw(HDC dc) {
  rescaleFromData_ = false;
  AutoScaleX(dc);
  Draw(dc, std::string());
}

void TableDiagram::AutoScaleCurrentY(HDC dc) {
  const bool saved = settings_->currentColumnOnly;
  settings_->currentColumnOnly = true;
  rescaleFromData_ = false;
  AutoScaleY(false, nullptr);
  Draw(dc, std::string());
  settings_->currentColumnOnly = saved;
}

void TableDiagram::ToggleCurrentColumnOnly(bool redraw) {
  settings_->currentColumnOnly = !settings_->currentColumnOnly;
  if (redraw) Draw(nullptr, std::string());
}

void TableDiagram::SetBandStart(int x, int y) {
  bandX1_ = std::clamp(DeviceToLogicalX(x), static_cast<double>(plotLeft_), static_cast<double>(plotRight_));
  bandY1_ = std::clamp(DeviceToLogicalY(y), static_cast<double>(plotBottom_), static_cast<double>(plotTop_));
}

void TableDiagram::SetBandEnd(int x, int y) {
  bandX2_ = std::clamp(DeviceToLogicalX(x), static_cast<double>(plotLeft_), static_cast<double>(plotRight_));
  bandY2_ = std::clamp(DeviceToLogicalY(y), static_cast<double>(plotBottom_), static_cast<double>(plotTop_));
}

bool TableDiagram::ScaleInc_logAxis(AxisScale& axis, double p1, double p0, Range* range) {
  const int d = axis.divisions, m = std::max(1, axis.logDesc.stepsPerDivision);
  const double r = axis.logDesc.ratio, a = range->low, b = range->high;
  if (d < 1) {
    *range = Range{axis.low, axis.high};
    return false;
  }
  const double w = (p1 - p0) / d;
  int ia = 0, ib = d;
  for (int i = 1; i <= d; ++i) {
    const double from = p0 + (i - 1) * w, to = p0 + i * w;
    if (from < a && a < to) ia = i;
    if (from < b && b < to) ib = i;
  }
  const double newLow = axis.low * PowInt(r, m * ia), newHigh = axis.low * PowInt(r, m * (ib - 1));
  // Grid steps of the new range plus one; the small allowance keeps whole steps whole.
  const double steps = std::log(newHigh / newLow) / std::log(r) + 1;
  const int v = std::isfinite(steps) ? static_cast<int>(std::min(20.0, std::floor(steps + 1e-9))) : 0;
  if (v < 3) {
    *range = Range{axis.low, axis.high};
    return false;
  }
  *range = Range{newLow, newHigh};
  if (v == d) return false;
  axis.SetDivisions(v);
  return true;
}

// The new range of axis a for the band [band1, band2] of a plot running from p0 to p1: zooming in, the
// part of the view under the band; zooming out, the range whose part under the band is the present view.
// False when the zoom is refused (the range is then the axis's own).
bool TableDiagram::BandRange(AxisScale& a, double p0, double p1, double band1, double band2, bool out, Range* r) {
  const double lo = std::min(band1, band2), hi = std::max(band1, band2);
  *r = Range{a.low, a.high};
  if (!out) {
    if (a.logScale == 1) {
      *r = Range{lo, hi};
      if (ScaleInc_logAxis(a, p1, p0, r)) {
        if (&a == xAxis_.get()) settings_->xDivisions = a.divisions;
        else settings_->yDivisions = a.divisions;
      }
      return true;
    }
    *r = Range{a.low + (lo - p0) * (a.high - a.low) / (p1 - p0), a.low + (hi - p0) * (a.high - a.low) / (p1 - p0)};
    return true;
  }
  if (a.logScale != 1) {
    *r = Range{a.low - (lo - p0) * (a.high - a.low) / (hi - lo), a.low - (lo - p1) * (a.high - a.low) / (hi - lo)};
    return true;
  }
  // A logarithmic axis: the same squeeze on the logarithms of the ends, so that the view's decades fill the
  // band evenly.
  if (!(a.low > 0) || !(a.high > 0)) return false;
  const double l = std::log(static_cast<double>(a.low)), h = std::log(static_cast<double>(a.high));
  const double newLow = std::exp(l - (lo - p0) * (h - l) / (hi - lo)), newHigh = std::exp(l - (lo - p1) * (h - l) / (hi - lo));
  if (!(newLow > 0) || !std::isfinite(newHigh) || newHigh > 1e20) return false;
  *r = Range{newLow, newHigh};
  return true;
}

bool TableDiagram::BandZoomX(bool out) {
  if (out ? IsZeroD(bandX2_ - bandX1_) : IsZeroF(plotRight_ - plotLeft_)) return false;
  AxisScale& a = *xAxis_;
  Range r;
  if (!BandRange(a, plotLeft_, plotRight_, bandX1_, bandX2_, out, &r)) return false;
  r = ScaleAxis(a, r, true);
  a.low = static_cast<float>(r.low);
  a.high = static_cast<float>(r.high);
  a.rangeValid = true;
  return true;
}

bool TableDiagram::BandZoomY(bool out) {
  if (out ? IsZeroD(bandY2_ - bandY1_) : IsZeroF(plotTop_ - plotBottom_)) return false;
  const std::vector<AxisScale*> axes = ActedYAxes(!settings_->currentColumnOnly);
  std::vector<Range> ranges(axes.size());
  const int before = axes.empty() ? 0 : axes.front()->divisions;
  // Every axis's new range is known before any is changed: a refusal leaves them all as they were.
  for (std::size_t i = 0; i < axes.size(); ++i)
    if (!BandRange(*axes[i], plotBottom_, plotTop_, bandY1_, bandY2_, out, &ranges[i])) return false;
  for (std::size_t i = 0; i < axes.size(); ++i) {
    const Range r = ScaleAxis(*axes[i], ranges[i], true);
    axes[i]->low = static_cast<float>(r.low);
    axes[i]->high = static_cast<float>(r.high);
    axes[i]->rangeValid = true;
  }
  // The current column alone was zoomed to another division count: the other axes take it too.
  if (separateYAxes_ && settings_->currentColumnOnly && axes.size() == 1 && axes.front()->divisions != before) {
    const AxisScale* current = axes.front();
    for (auto& other : yAxes_) {
      if (other.get() == current) continue;
      other->SetDivisions(current->divisions);
      const Range r = ScaleAxis(*other, Range{other->low, other->high}, true);
      other->low = static_cast<float>(r.low);
      other->high = static_cast<float>(r.high);
    }
  }
  return true;
}

void TableDiagram::BandCommand(bool x, bool y, bool out, HDC dc) {
  // Zooming into a band along both directions leaves alone a direction the band has no extent in (a drag
  // along the other one).
  const bool keepFlat = x && y && !out;
  if (x && !(keepFlat && IsZeroD(bandX2_ - bandX1_)) && !BandZoomX(out)) return;
  if (y && !(keepFlat && IsZeroD(bandY2_ - bandY1_)) && !BandZoomY(out)) return;
  rescaleFromData_ = false;
  DrawAfterCommand(dc);
}

void TableDiagram::ZoomToBandX(HDC dc) { BandCommand(true, false, false, dc); }
void TableDiagram::ZoomToBandY(HDC dc) { BandCommand(false, true, false, dc); }
void TableDiagram::ZoomToBand(HDC dc) { BandCommand(true, true, false, dc); }
void TableDiagram::ZoomOutToBandX(HDC dc) { BandCommand(true, false, true, dc); }
void TableDiagram::ZoomOutToBandY(HDC dc) { BandCommand(false, true, true, dc); }
void TableDiagram::ZoomOutToBand(HDC dc) { BandCommand(true, true, true, dc); }

void TableDiagram::SetXDivisions(int n) {
  if (n == settings_->xDivisions) return;
  settings_->xDivisions = n;
  xAxis_->SetDivisions(n);
  if (settings_->autoScale) xAxis_->userScaled = false;
  else {
    Range r;
    GetDataRange(0, &r.low, &r.high);
    r = ScaleAxis(*xAxis_, r, true);
    xAxis_->low = static_cast<float>(r.low);
    xAxis_->high = static_cast<float>(r.high);
    xAxis_->rangeValid = true;
  }
}

void TableDiagram::SetYDivisions(int n) {
  if (n == settings_->yDivisions) return;
  settings_->yDivisions = n;
  const auto apply = [&](AxisScale& a, Range data) {
    a.SetDivisions(n);
    if (settings_->autoScale) a.userScaled = false;
    else {
      const Range r = ScaleAxis(a, data, true);
      a.low = static_cast<float>(r.low);
      a.high = static_cast<float>(r.high);
      a.rangeValid = true;
    }
  };
  if (separateYAxes_ || !commonYAxis_) {
    for (std::size_t j = 0; j < yAxes_.size(); ++j) {
      Range r;
      GetDataRange(static_cast<int>(j) + 1, &r.low, &r.high);
      apply(*yAxes_[j], r);
    }
  } else {
    apply(*commonYAxis_, GetCommonDataRange());
  }
}

void TableDiagram::ChooseDivisions() {
  appending_ = false;
  rescaleFromData_ = true;
  if (GetRowCount() == 0 || !xAxis_) return;
  const auto choose = [&](const std::function<void(int)>& set, const std::function<double(bool*)>& cost) {
    int best = 12;
    double bestCost = 0;
    for (int k = 6; k <= 11; ++k) {
      set(k);
      bool ok = true;
      const double c = cost(&ok);
      if (ok && (best == 12 || c < bestCost)) {
        best = k;
        bestCost = c;
      }
    }
    set(best);
  };
  Range xr;
  GetDataRange(0, &xr.low, &xr.high);
  choose([&](int k) { SetXDivisions(k); },
         [&](bool* ok) {
           const Range s = ScaleAxis(*xAxis_, xr, true);
           *ok = !(s.low > xr.low || s.high < xr.high);
           return (xr.low - s.low) + (s.high - xr.high);
         });

  // y: the axis whose scale must reach lowest (lower reference) and the one that must reach highest
  // (upper reference), each with the data it has to cover.
  AxisScale* lowAxis = nullptr;
  AxisScale* highAxis = nullptr;
  Range lowData, highData;
  if (!separateYAxes_ && commonYAxis_) {
    lowAxis = highAxis = commonYAxis_.get();
    lowData = highData = GetCommonDataRange();
  } else if (settings_->currentColumnOnly) {
    const int c = settings_->currentColumn;
    lowAxis = highAxis = YAxis(c);
    if (lowAxis) {
      lowAxis->alignment = 0;
      GetDataRange(c + 1, &lowData.low, &lowData.high);
      highData = lowData;
    }
  } else {
    for (std::size_t j = 0; j < yAxes_.size(); ++j) {
      yAxes_[j]->alignment = 0;
      Range r;
      GetDataRange(static_cast<int>(j) + 1, &r.low, &r.high);
      if (!lowAxis || r.low < lowData.low) {
        lowAxis = yAxes_[j].get();
        lowData = r;
      }
      if (!highAxis || r.high > highData.high) {
        highAxis = yAxes_[j].get();
        highData = r;
      }
    }
  }
  if (!lowAxis || !highAxis) return;
  choose([&](int k) { SetYDivisions(k); },
         [&](bool* ok) {
           const Range s = ScaleAxis(*lowAxis, lowData, true);
           const Range t = ScaleAxis(*highAxis, highData, false);
           *ok = !(s.low > lowData.low || s.high < lowData.high) && !(t.high < highData.high || t.low > highData.low);
           return (lowData.low - s.low) + (t.high - highData.high);
         });

  // Columns of one unit share the current column's scale.
  if (settings_->sameUnitsShareScale) {
    const int c = settings_->currentColumn;
    AxisScale* current = YAxis(c);
    if (!current) return;
    Range wide;
    GetDataRange(c + 1, &wide.low, &wide.high);
    for (std::size_t j = 0; j < yAxes_.size(); ++j) {
      if (static_cast<int>(j) == c || yAxes_[j]->unitText != current->unitText) continue;
      Range r;
      GetDataRange(static_cast<int>(j) + 1, &r.low, &r.high);
      wide.low = std::min(wide.low, r.low);
      wide.high = std::max(wide.high, r.high);
    }
    const Range r = ScaleAxis(*current, wide, false);
    current->low = static_cast<float>(r.low);
    current->high = static_cast<float>(r.high);
    current->rangeValid = true;
  }
}

int TableDiagram::HitTestAxis(int dx, int dy) {
  const double x = DeviceToLogicalX(dx), y = DeviceToLogicalY(dy);
  if (separateYAxes_) {
    for (int j = 0; j < static_cast<int>(yAxisPos_.size()); ++j) {
      const double from = j == 0 ? 0.01 : yAxisPos_[static_cast<std::size_t>(j) - 1] - 0.01;
      const double to = yAxisPos_[static_cast<std::size_t>(j)] - 0.01;
      if (x >= from && x <= to && y >= plotBottom_ && y <= plotTop_) return j;
    }
  } else if (!yAxisPos_.empty() && x >= 0.01 && x <= yAxisPos_[0] && y >= plotBottom_ && y <= plotTop_) {
    return 0;
  }
  if (x >= plotLeft_ && x <= plotRight_ && y >= 0.05 && y <= plotBottom_) return -1;
  return -2;
}

void TableDiagram::NextCurrentColumn(HDC dc) {
  if (!separateYAxes_ || GetNColumns() - 1 < 2) return;
  appending_ = false;
  settings_->currentColumn = (settings_->currentColumn + 1) % (GetNColumns() - 1);
  DrawAfterCommand(dc);
}

// ===== Scroll bars =====

void TableDiagram::SetScrollRange() {
  if (!xAxis_) return;
  AxisScale& a = *xAxis_;
  xScrollStep_ = 1;
  double lo, hi;
  GetDataRange(0, &lo, &hi);
  if (a.divisions == 0) ReportError("TableDiagram::SetScrollRange: нулевой диапазон шкалы"_kv);
  const auto linear = [&](const AxisScale& ax, double dlo, double dhi, int* step, int* pos, int* max, bool vertical) {
    const double t = (static_cast<double>(ax.high) - ax.low) / ax.divisions;
    if (t == 0) {
      *pos = 10;
      *max = 20;
      return;
    }
    *step = static_cast<int>(std::floor((dhi - dlo) / (32700 * t))) + 1;
    const double T = *step * t;
    const double w = static_cast<double>(ax.high) - ax.low;
    const double start = std::floor((dlo - w) / T) * T, end = std::ceil((dhi + w) / T) * T;
    *pos = vertical ? -RoundToShort((ax.high - end) / T) : RoundToShort((ax.low - start) / T);
    *max = RoundToShort((end - start) / T);
    *max = static_cast<int>(std::ceil(static_cast<double>(*max) / ax.divisions)) * ax.divisions - 1;
  };
  if (a.high == a.low) {
    xScrollPos_ = 10;
    xScrollMax_ = 20;
  } else if (a.logScale == 1) {
    LogScrollRange(a, lo, hi, false, &xScrollPos_, &xScrollMax_);
  } else {
    linear(a, lo, hi, &xScrollStep_, &xScrollPos_, &xScrollMax_, false);
  }
  yScrollStep_ = 1;
  yScrollPos_ = yScrollMax_ = -1;
  if (separateYAxes_ && !settings_->currentColumnOnly && !yAxes_.empty()) {
    SetScrollRangeOverColumns();
    return;
  }
  AxisScale* ref = nullptr;
  Range dr;
  if (!separateYAxes_ && commonYAxis_) {
    ref = commonYAxis_.get();
    dr = GetCommonDataRange();
  } else if (!yAxes_.empty()) {
    const int c = settings_->currentColumnOnly ? settings_->currentColumn : 0;
    ref = YAxis(c);
    GetDataRange(c + 1, &dr.low, &dr.high);
  }
  if (ref) {
    if (ref->high == ref->low) {
      yScrollPos_ = 10;
      yScrollMax_ = 20;
    } else if (ref->logScale == 1) {
      LogScrollRange(*ref, dr.low, dr.high, true, &yScrollPos_, &yScrollMax_);
    } else {
      linear(*ref, dr.low, dr.high, &yScrollStep_, &yScrollPos_, &yScrollMax_, true);
    }
  }
}

// The vertical scroll range of separate axes shown together: the range of data column 0's axis widened
// to take in the ranges of the others (carried into its scale); logarithmic axes offer their own range,
// the longest of which counts when data column 0's axis is logarithmic.
void TableDiagram::SetScrollRangeOverColumns() {
  const AxisScale* ref = yAxes_[0].get();
  Range dr;
  GetDataRange(1, &dr.low, &dr.high);
  double t = (static_cast<double>(ref->high) - ref->low) / ref->divisions, T = 0, start = 0, end = 0;
  int candidatePos = 0, candidateMax = -1;
  const auto linearEnds = [&](const AxisScale& a, Range data, double step) {
    const double w = static_cast<double>(a.high) - a.low;
    return Range{std::floor((data.low - w) / step) * step, std::ceil((data.high + w) / step) * step};
  };
  const auto takeReference = [&](const AxisScale& a, Range data, double width) {
    ref = &a;
    yScrollStep_ = static_cast<int>(std::floor((data.high - data.low) / (32700 * width))) + 1;
    T = yScrollStep_ * width;
    if (a.logScale == 1) {
      LogScrollRange(a, data.low, data.high, true, &candidatePos, &candidateMax);
    } else {
      const Range e = linearEnds(a, data, T);
      start = e.low;
      end = e.high;
    }
  };
  if (t != 0) takeReference(*ref, dr, t);
  for (std::size_t j = 1; j < yAxes_.size(); ++j) {
    const AxisScale& a = *yAxes_[j];
    Range data;
    GetDataRange(static_cast<int>(j) + 1, &data.low, &data.high);
    if (a.logScale == 1) {
      int p = 0, m = 0;
      LogScrollRange(a, data.low, data.high, true, &p, &m);
      if (m > candidateMax) {
        candidatePos = p;
        candidateMax = m;
      }
      continue;
    }
    const double tj = (static_cast<double>(a.high) - a.low) / a.divisions;
    if (tj == 0) continue;
    if (T == 0) {
      takeReference(a, data, tj);
      continue;
    }
    const Range e = linearEnds(a, data, tj);
    const auto carried = [&](double v) { return T * (v - a.low) / tj + ref->low; };
    start = std::min(start, carried(e.low));
    end = std::max(end, carried(e.high));
  }
  if (T == 0) {
    yScrollPos_ = 10;
    yScrollMax_ = 20;
  } else if (yAxes_[0]->logScale == 1) {
    yScrollPos_ = candidatePos;
    yScrollMax_ = candidateMax;
  } else {
    yScrollPos_ = -RoundToShort((ref->high - end) / T);
    yScrollMax_ = RoundToShort((end - start) / T);
    yScrollMax_ = static_cast<int>(std::ceil(static_cast<double>(yScrollMax_) / ref->divisions)) * ref->divisions - 1;
  }
}

void TableDiagram::GetXScrollInfo(int* pos, int* max, int* min, int* divisions, int* step) const {
  *pos = xScrollPos_;
  *max = xScrollMax_;
  *min = xScrollMin_;
  *divisions = xAxis_ ? xAxis_->divisions : 0;
  *step = xScrollStep_;
}

void TableDiagram::GetYScrollInfo(int* pos, int* max, int* min, int* divisions, int* step) const {
  *pos = yScrollPos_;
  *max = yScrollMax_;
  *min = yScrollMin_;
  *divisions = yAxes_.empty() ? 0 : yAxes_[0]->divisions;
  *step = yScrollStep_;
}

void TableDiagram::SetXScrollPos(int position, HDC dc) {
  AxisScale& a = *xAxis_;
  position = std::clamp(position, xScrollMin_, std::max(xScrollMin_, xScrollMax_ - a.divisions + 1));
  const int delta = position - xScrollPos_;
  xScrollPos_ = position;
  if (delta == 0) return;
  Range r{a.low, a.high};
  if (a.logScale == 1) {
    const double f = PowInt(a.logDesc.ratio, delta * a.logDesc.stepsPerDivision);
    r = Range{r.low * f, r.high * f};
  } else {
    const double e = delta * xScrollStep_ * (r.high - r.low) / a.divisions;
    r = Range{r.low + e, r.high + e};
  }
  r = ScaleAxis(a, r, true);
  a.low = static_cast<float>(r.low);
  a.high = static_cast<float>(r.high);
  a.rangeValid = true;
  rescaleFromData_ = false;
  DrawAfterCommand(dc);
}

void TableDiagram::SetYScrollPos(int position, HDC dc) {
  if (yAxes_.empty()) return;
  position = std::clamp(position, yScrollMin_, std::max(yScrollMin_, yScrollMax_ - yAxes_[0]->divisions + 1));
  const int delta = yScrollPos_ - position;
  yScrollPos_ = position;
  if (delta == 0) return;
  for (AxisScale* a : ActedYAxes(!settings_->currentColumnOnly)) {
    Range r{a->low, a->high};
    if (a->logScale == 1) {
      const double f = PowInt(a->logDesc.ratio, delta * a->logDesc.stepsPerDivision);
      r = Range{r.low * f, r.high * f};
    } else {
      const double e = delta * yScrollStep_ * (r.high - r.low) / a->divisions;
      r = Range{r.low + e, r.high + e};
    }
    r = ScaleAxis(*a, r, true);
    a->low = static_cast<float>(r.low);
    a->high = static_cast<float>(r.high);
    a->rangeValid = true;
  }
  rescaleFromData_ = false;
  DrawAfterCommand(dc);
}

}  // namespace velto::plots
