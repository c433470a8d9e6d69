// A small finite-element model written as NASTRAN files: four grid points on the x axis (0, 1, 2, 3 m),
// rods between neighbours, the last point the boundary set. Lumped masses 1, 1, 1, 2 kg with rotational
// inertia 0.01 kg·m² about every axis; every degree of freedom has a stiffness; the x translations of
// points 2 and 3 form the chain K = k·[[1, −1], [−1, 2]] with unit masses (point 3 tied to the fixed
// boundary), whose fixed-interface modes have λ = k(3 ∓ √5)/2 and shapes normalised to unit modal mass.
// The punch file holds four modes: two rigid ones (modal stiffness 0) and the two chain modes.
#pragma once

#include "tests/support/TestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace velto::test {

struct FlexModelFiles {
  static constexpr double k = 1000.0;
  static constexpr int n = 24, a = 6, o = 18, q = 4;
  double lambda[2] = {k * (3 - std::sqrt(5.0)) / 2, k * (3 + std::sqrt(5.0)) / 2};
  double masses[4] = {1, 1, 1, 2};

  // The mode shape of chain mode j over (x of point 2, x of point 3): K φ = λ φ, |φ| = 1.
  void Shape(int j, double& u2, double& u3) const {
    // (k − λ) u2 − k u3 = 0  →  u3 = (1 − λ/k) u2.
    const double r = 1.0 - lambda[j] / k;
    u2 = 1.0 / std::sqrt(1.0 + r * r);
    u3 = r * u2;
  }

  // How the punch file is written: 0 free form, 1 small fixed fields, 2 large fixed fields (DMI*), and
  // the format of its reals (short enough for the fields of the fixed forms).
  int punchForm = 0;
  const char* numberFormat = "%.17E";
  std::string Num(double v) const {
    char buf[40];
    std::snprintf(buf, sizeof buf, numberFormat, v);
    return buf;
  }
  // A fixed small field of 8 columns.
  static std::string F8(const std::string& s) { return (s + "        ").substr(0, 8); }
  static std::string Real8(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return F8(buf);
  }

  // The bulk-data file; form 0 free, 1 small fixed fields, 2 large fixed fields (GRID*).
  std::string Bulk(int form = 0, const std::string& extraBulk = "", const std::string& caseControl = "") const {
    std::string s = "SOL 103\nCEND\n" + caseControl + "BEGIN BULK\n$ grid points\n";
    for (int i = 0; i < 4; ++i) {
      const double x = i;
      if (form == 0) {
        s += "GRID," + std::to_string(i + 1) + ",," + Num(x) + ",0.,0.\n";
      } else if (form == 1) {
        s += F8("GRID") + F8(std::to_string(i + 1)) + F8("") + Real8(x) + Real8(0) + Real8(0) + "\n";
      } else {
        char buf[200];
        std::snprintf(buf, sizeof buf, "%-8s%-16d%-16s%-16.6f%-16.6f%-8s\n%-8s%-16.6f\n", "GRID*", i + 1, "", x, 0.0, "",
                      "*", 0.0);
        s += buf;
      }
    }
    for (int e = 1; e <= 3; ++e) {
      if (form == 0) {
        s += "CROD," + std::to_string(e) + ",1," + std::to_string(e) + "," + std::to_string(e + 1) + "\n";
      } else {
        s += F8("CROD") + F8(std::to_string(e)) + F8("1") + F8(std::to_string(e)) + F8(std::to_string(e + 1)) + "\n";
      }
    }
    s += form == 0 ? "ASET1,123456,4\n" : F8("ASET1") + F8("123456") + F8("4") + "\n";
    s += extraBulk;
    s += "ENDDATA\n";
    return s;
  }

  // One free-form DMI matrix: header and the columns given as (column, [(row, value)...]).
  struct Column {
    int j;
    std::vector<std::pair<int, double>> entries;
  };
  std::string Dmi(const std::string& name, int M, int N, const std::vector<Column>& columns) const {
    std::vector<std::vector<std::string>> cards;
    cards.push_back({name, "0", "6", "1", "1", "", std::to_string(M), std::to_string(N)});
    for (const Column& c : columns) {
      std::vector<std::string> card = {name, std::to_string(c.j)};
      int expected = 0;
      for (const auto& [r, v] : c.entries) {
        // Fixed-form column cards always name their first row: a card of the column number and one value
        // alone is too short to be taken for a column card.
        if (r != expected + 1 || (punchForm != 0 && expected == 0)) card.push_back(std::to_string(r));
        card.push_back(Num(v));
        expected = r;
      }
      cards.push_back(card);
    }
    std::string s;
    for (const auto& card : cards) s += Card("DMI", card);
    return s;
  }
  // One card in the punch form: free, or fixed fields with continuation lines (small fields carry the
  // markers +1, +2, ...; large fields continue on lines beginning with "*").
  std::string Card(const std::string& name, const std::vector<std::string>& fields) const {
    std::string s;
    if (punchForm == 0) {
      s = name;
      for (const std::string& f : fields) s += "," + f;
      return s + "\n";
    }
    const bool large = punchForm == 2;
    const std::size_t perLine = large ? 4 : 8, width = large ? 16 : 8;
    s = F8(large ? name + "*" : name);
    int marker = 0;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      if (k > 0 && k % perLine == 0) {
        ++marker;
        const std::string m = large ? "" : "+" + std::to_string(marker);
        s += F8(m) + "\n" + F8(large ? "*" : m);
      }
      s += (fields[k] + std::string(width, ' ')).substr(0, width);
    }
    return s + "\n";
  }

  // The matrices by name, so that a test can leave one out or change it.
  std::string KNN() const {
    std::vector<Column> cols;
    for (int j = 1; j <= n; ++j) {
      const int d = (j - 1) % 6;
      Column c{j, {}};
      if (j == 7) c.entries = {{7, k}, {13, -k}};
      else if (j == 13) c.entries = {{7, -k}, {13, 2 * k}};
      else if (j == 1) c.entries = {{1, 5 * k}, {5, 50.0}};  // a translation–rotation coupling
      else c.entries = {{j, d < 3 ? 5 * k : 10.0}};
      cols.push_back(c);
    }
    return Dmi("KNN", n + q, n + q, cols);
  }
  std::string MNN() const {
    std::vector<Column> cols;
    for (int j = 1; j <= n; ++j) {
      const int d = (j - 1) % 6;
      cols.push_back({j, {{j, d < 3 ? masses[(j - 1) / 6] : 0.01}}});
    }
    return Dmi("MNN", n + q, n + q, cols);
  }
  std::string KAA(const std::vector<double>& modal) const {
    std::vector<Column> cols;
    for (int j = 1; j <= a; ++j) cols.push_back({j, {{j, 500.0}}});
    for (std::size_t m = 0; m < modal.size(); ++m) {
      const int j = a + 1 + static_cast<int>(m);
      cols.push_back({j, {{j, modal[m]}}});
    }
    return Dmi("KAA", a + static_cast<int>(modal.size()), a + static_cast<int>(modal.size()), cols);
  }
  std::string MAA() const {
    std::vector<Column> cols;
    for (int j = 1; j <= a + q; ++j) cols.push_back({j, {{j, j <= a ? 2.0 : 1.0}}});
    // The first column written out in full (its card goes on over continuation lines).
    for (int r = 2; r <= a + q; ++r) cols[0].entries.push_back({r, 0.0});
    return Dmi("MAA", a + q, a + q, cols);
  }
  std::string GOT() const {
    std::vector<Column> cols;
    for (int j = 1; j <= a; ++j) {
      Column c{j, {}};
      for (int r = j; r <= o; r += 6) c.entries.push_back({r, 1.0});  // interior points follow rigidly
      cols.push_back(c);
    }
    return Dmi("GOT", o, a, cols);
  }
  std::string GOQ(int columns = q) const {
    std::vector<Column> cols;
    for (int j = 1; j <= columns; ++j) {
      Column c{j, {}};
      if (j <= 2) {
        // Rigid translations in x and y, unit modal mass over the interior points' masses.
        const int d = j - 1;
        for (int p = 0; p < 3; ++p) c.entries.push_back({6 * p + d + 1, 1.0 / std::sqrt(3.0)});
      } else {
        double u2 = 0, u3 = 0;
        Shape(j - 3, u2, u3);
        c.entries = {{7, u2}, {13, u3}};
      }
      cols.push_back(c);
    }
    return Dmi("GOQ", o, q, cols);
  }
  std::string Punch() const {
    return KNN() + MNN() + KAA({0.0, 0.0, lambda[0], lambda[1]}) + MAA() + GOT() + GOQ();
  }

  // Writes model.bdf and model.pch into the folder.
  void Write(const TempDir& dir, int form = 0) const {
    WriteFile(dir / "model.bdf", Bulk(form));
    WriteFile(dir / "model.pch", Punch());
  }
};

}  // namespace velto::test
