// The punch file: the superelement matrices written as DMI cards (a header card, then column cards).
#include "storage/MappedLineReader.h"
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/NastranText.h"
#include "elements/flex/ReaderMessages.h"

#include <cmath>
#include <fstream>

namespace velto::flex {

namespace {

enum Matrix { kKNN = 0, kMNN, kKAA, kMAA, kGOT, kGOQ, kMES1X, kMatrixCount };
const char* const kPunchMatrixNames[kMatrixCount] = {"KNN", "MNN", "KAA", "MAA", "GOT", "GOQ", "MES1X"};

int MatrixIndex(const std::string& name) {
  for (int k = 0; k < kMatrixCount; ++k) {
    if (name == kPunchMatrixNames[k]) return k;
  }
  return -1;
}

bool EndsWithLineEnd(const kvstring& path) {
  std::ifstream in(path.ToUtf8(), std::ios::binary | std::ios::ate);
  if (!in || in.tellg() <= 0) return true;
  in.seekg(-1, std::ios::end);
  const int last = in.get();
  return last == '\n' || last == '\r';
}

bool IsSuperLine(const std::string& line) {
  std::size_t first = 0;
  return !IsBlankFrom(line, first) && line.compare(first, 11, "BEGIN SUPER") == 0;
}

class PunchReader {
 public:
  PunchReader(FlexBodyData& data, CardLines& lines, const kvstring& path, bool check)
      : d(data), lines(lines), path(path), check(check) {
    n = d.nodes.DofCount();
    a = d.nodes.AsetDofCount();
    o = n - a;
  }

  bool Run();

 private:
  bool Fail(int number, std::initializer_list<MessageArg> more = {}) {
    ReaderMessage(number, path, lines.LineCount(), more);
    return false;
  }
  void Warn(int number, std::initializer_list<MessageArg> more = {}) {
    ReaderMessage(number, path, lines.LineCount(), more);
  }
  // A card line of the punch file that may start a card: false when the line is to be skipped.
  bool StartCard(const std::string& line, Card& card, bool& failed);
  // The header of a matrix (card started, name consumed): matrix index in m, -1 for a skipped matrix.
  bool ReadHeader(Card& card, int& m, int& M, int& N);
  bool SetSizes(int m, int M, int N);
  void PrepareStorage(int m, int N);
  // Reads the column cards of matrix m; the line that ended the matrix (if any) is pushed back.
  bool ReadColumns(int m, int M, int N);
  bool ReadColumnCard(Card& card, int m, int M, int N, int& previousJ);
  bool Store(int m, int r, int J, double v);
  bool Finish();

  FlexBodyData& d;
  CardLines& lines;
  const kvstring& path;
  bool check;
  int n = 0, a = 0, o = 0;
  bool sizesOpen = true;
  bool read[kMatrixCount] = {};
  bool compaction = false;
  bool expanded[2] = {false, false};  // GOT, GOQ
  int lastGoqColumn = 0;
  bool compactRows[2] = {false, false};
  int headerRows[2] = {0, 0};  // GOT, GOQ written without the rows of degrees of freedom without stiffness
  bool knnDiagonalSeen = false;
  int shift = 0;
};

bool PunchReader::StartCard(const std::string& line, Card& card, bool& failed) {
  failed = false;
  std::size_t first = 0;
  if (IsBlankFrom(line, first)) return false;
  if (IsSuperLine(line)) return false;
  bool firstIsComma = false;
  const bool started = card.Start(line, firstIsComma);
  if (firstIsComma) {
    failed = true;
    Fail(32);
    return false;
  }
  if (!started || card.name != "DMI") return false;
  if (!card.free && line.size() <= 56) return false;
  return true;
}

bool PunchReader::ReadHeader(Card& card, int& m, int& M, int& N) {
  std::string text;
  bool comma = false;
  m = -1;
  if (card.free) {
    if (card.NextField(text, &comma) != 1) return Fail(70, {2});
  } else {
    std::string window;
    const int cls = TakeFieldWindow(card.rest, 16, window, Delims::kBlank);
    if (cls == 1) {
      card.width = 16;
    } else if (cls == 2) {
      card.width = 8;
      if (card.rest.size() <= 56) return Fail(35);
      if (TakeFieldWindow(card.rest, 8, window, Delims::kBlank) != 1) return Fail(70, {2});
    } else {
      return Fail(70, {2});
    }
    if (card.NextField(text) != 1) return Fail(70, {2});
  }
  const std::string name = text;
  int index = MatrixIndex(name);
  if (index == kMES1X && !d.stressRequested) index = -1;
  if (index < 0) return true;  // a matrix this reader does not take
  if (read[index]) return Fail(71, {name});

  const auto token = [&](int f, bool needComma) -> bool {
    const int cls = card.NextField(text, &comma);
    if (cls != 1) return Fail(72, {f, name});
    if (card.free && needComma && !comma) return Fail(35);
    return true;
  };
  if (!token(3, true)) return false;
  if (text != "0") return Fail(73, {3, name});
  for (int f = 4; f <= 6; ++f) {
    if (f == 6 && !card.free && card.width == 16) {
      int kind = 0;
      bool eof = false;
      const int r = card.ReadContinuation(lines, text, kind, eof);
      if (eof) return Fail(74);
      if (r == -1) return Fail(40);
      if (r != 0) return Fail(35);
      if (kind != 1) return Fail(72, {f, name});
      if (card.rest.size() + 16 <= 48) return Fail(35);
    } else if (!token(f, true)) {
      return false;
    }
    std::int32_t v = 0;
    if (!ParseIntField(text, v) || v < 0) return Fail(75, {f, name});
  }
  // Field 7 blank.
  if (card.NextField(text, &comma) != 0) return Fail(76, {7, name});
  if (card.free && !comma) return Fail(35);
  std::int32_t v = 0;
  if (!token(8, true)) return false;
  if (!ParseIntField(text, v)) return Fail(77, {8, name});
  M = v;
  if (card.NextField(text, &comma) != 1) return Fail(72, {9, name});
  if (!ParseIntField(text, v)) return Fail(79, {9, name});
  N = v;
  std::size_t pos = 0;
  if ((card.free && comma) || (!card.free && !IsBlankFrom(card.rest, pos, Delims::kBlank))) return Fail(35);
  m = index;
  return true;
}

bool PunchReader::SetSizes(int m, int M, int N) {
  const char* name = kPunchMatrixNames[m];
  const auto fix = [&](int q) {
    d.modeCount = q;
    d.aSetSize = a + q;
    sizesOpen = false;
  };
  switch (m) {
    case kKNN:
    case kMNN:
      if (sizesOpen) {
        if (M < n) return Fail(78, {M, name});
        fix(M - n);
      } else if (M != n + d.modeCount) {
        return Fail(78, {M, name});
      }
      if (N != M) return Fail(80, {N, name});
      return true;
    case kKAA:
    case kMAA:
      if (sizesOpen) {
        if (M < a) return Fail(78, {M, name});
        fix(M - a);
      } else if (M != a + d.modeCount) {
        return Fail(78, {M, name});
      }
      if (N != M) return Fail(80, {N, name});
      return true;
    case kGOT:
    case kGOQ:
      if (M != o) {
        const bool other = m == kGOT ? (read[kKNN] || read[kGOQ]) : (read[kKNN] || read[kGOT]);
        if (other && !compaction) return Fail(78, {M, name});
        compaction = true;
      }
      if (m == kGOT) {
        if (N != a) return Fail(80, {N, name});
      } else if (sizesOpen) {
        if (N < 0) return Fail(80, {N, name});
        fix(N);
      } else if (N != d.modeCount) {
        return Fail(80, {N, name});
      }
      return true;
    default: {  // MES1X
      d.stressRowCount = 0;
      for (int k = 0; k < d.StressElementCount(); ++k) d.stressRowCount += d.StressElementAt(k).type->stressComponents;
      if (M != d.stressRowCount) return Fail(78, {M, name});
      if (sizesOpen) {
        if (N < 0 || N < a) return Fail(80, {N, name});
        fix(N - a);
      } else if (N != d.aSetSize) {
        return Fail(80, {N, name});
      }
      return true;
    }
  }
}

void PunchReader::PrepareStorage(int m, int N) {
  const int q = d.modeCount, s = d.aSetSize;
  switch (m) {
    case kKNN:
      d.knnColumns.assign(n, DSparseVector());
      for (DSparseVector& c : d.knnColumns) c.SetDimension(n);
      d.zeroStiffnessDofs.clear();
      break;
    case kMNN:
      break;
    case kKAA:
      d.modalStiffness = DVector(q);
      d.modalStiffness.SetZero();
      d.kbbMatrix.Resize(a, a);
      d.kbbMatrix.SetZero();
      break;
    case kMAA:
      d.maaMatrix.Resize(s, s);
      d.maaMatrix.SetZero();
      break;
    case kGOT:
    case kGOQ: {
      std::vector<DVector>& columns = m == kGOT ? d.gotColumns : d.goqColumns;
      columns.assign(m == kGOT ? a : N, DVector(o));
      for (DVector& c : columns) c.SetZero();
      break;
    }
    default:
      d.stressColumns.assign(d.stressRowCount, DVector(s));
      for (DVector& c : d.stressColumns) c.SetZero();
      break;
  }
}

bool PunchReader::Store(int m, int r, int J, double v) {
  const char* name = kPunchMatrixNames[m];
  switch (m) {
    case kKNN:
      if (r == J) {
        knnDiagonalSeen = true;
        if (v < -1e-16) return Fail(87, {v, J, name});
        if (v < 0) v = 0;
        d.zeroStiffnessDofs.push_back(v < 1e-16);
        if (v < 1e-16) compaction = true;
      }
      if (J - 1 < n && r - 1 < n) d.knnColumns[J - 1].Append(static_cast<unsigned>(r - 1), v);
      return true;
    case kMNN: {
      if ((r - 1) / 6 != (J - 1) / 6) return true;
      if (r == J) {
        if (v < -1e-16) return Fail(87, {v, J, name});
        if (v < 0) v = 0;
      }
      const int k = (J - 1) / 6;
      if (k >= d.nodes.IndependentCount()) return true;
      if (double* e = d.nodes.Independent(k).MassEntry((r - 1) % 6, (J - 1) % 6)) *e = v;
      return true;
    }
    case kKAA:
      if (J <= a) {
        if (check && d.kaaModalDiagonal) {
          if ((r > a && v != 0.0) || (r == J && v < -1e-8)) {
            d.kaaModalDiagonal = false;
            Warn(98, {r, J, name});
          }
        }
        if (r == J && v < 0) v = 0;
        if (r <= a) d.kbbMatrix(r - 1, J - 1) = v;
      } else {
        if (r != J) {
          if (check && d.kaaModalDiagonal && v != 0.0) {
            d.kaaModalDiagonal = false;
            Warn(98, {r, J, name});
          }
          return true;  // no place for entries off the modal diagonal
        }
        const bool checking = check && d.kaaModalDiagonal;
        if (checking && v < -1e-8) {
          d.kaaModalDiagonal = false;
          Warn(98, {r, J, name});
        }
        const double stored = v < 0 ? 0.0 : v;
        if (checking && r != a + 1 && stored + 1e-16 < d.modalStiffness[r - a - 2]) {
          d.kaaModalDiagonal = false;
          Warn(90);
        }
        if (v < 1e-8) ++d.rigidModeCount;
        if (v < 0) v = 0;
        d.modalStiffness[r - a - 1] = v;
      }
      return true;
    case kMAA:
      if (check && d.maaModalDiagonal) {
        const bool offModal = J > a && r > a && r != J && v != 0.0;
        const bool modalDiagonal = J > a && r == J && v != 1.0;
        const bool smallDiagonal = r == J && v < 1e-16;
        if (offModal || modalDiagonal || smallDiagonal) {
          d.maaModalDiagonal = false;
          Warn(98, {r, J, name});
        }
      }
      d.maaMatrix(r - 1, J - 1) = v;
      return true;
    case kGOT:
    case kGOQ: {
      std::vector<DVector>& columns = m == kGOT ? d.gotColumns : d.goqColumns;
      int position = r - 1;
      if (compaction && read[kKNN] && compactRows[m == kGOT ? 0 : 1]) {
        position = r + shift - 1;
        while (position < o && position < static_cast<int>(d.zeroStiffnessDofs.size()) && d.zeroStiffnessDofs[position]) {
          ++position;
        }
        if (position >= o) return Fail(91, {r, name});
        shift = position - r + 1;
        expanded[m == kGOT ? 0 : 1] = true;
      }
      if (position >= o) return true;  // rows beyond the interior have no place
      columns[J - 1][position] = v;
      return true;
    }
    default:
      d.stressColumns[r - 1][J - 1] = v;
      return true;
  }
}

bool PunchReader::ReadColumnCard(Card& card, int m, int M, int N, int& previousJ) {
  const char* name = kPunchMatrixNames[m];
  std::string text;
  bool comma = false;
  int f = card.field;
  if (card.NextField(text, &comma) != 1) return Fail(70, {f, name});
  std::int32_t J = 0;
  if (!ParseIntField(text, J)) return Fail(81, {f, name});
  if (J <= previousJ || J > N) return Fail(82, {J, name});
  if (m == kKNN) {
    if (J > previousJ + 1) {
      if ((read[kGOT] || read[kGOQ]) && !compaction) return Fail(83, {name});
      for (int k = previousJ + 1; k < J; ++k) d.zeroStiffnessDofs.push_back(true);
      compaction = true;
    }
    knnDiagonalSeen = false;
  }
  if (m == kGOQ) {
    if (J != previousJ + 1) return Fail(99);
    lastGoqColumn = J;
  }
  previousJ = J;
  if (card.free && !comma) return Fail(35);
  shift = 0;

  int row = 0;
  bool rowJustSet = false;
  for (;;) {
    f = card.field;
    int cls = 0;
    if (card.free) {
      if (card.lineEnded) break;
      cls = card.NextField(text, &comma);
      if (cls == 0 && card.lineEnded) break;
    } else if (card.IsContinuationField(f) && (!card.rest.empty() || card.star)) {
      int kind = 0;
      bool eof = false;
      const int r = card.ReadContinuation(lines, text, kind, eof);
      if (r == -2 || r == -3 || r == 1 || eof) break;
      if (r == -1) return Fail(40);
      cls = kind;
    } else {
      if (card.rest.empty()) break;
      cls = card.NextField(text);
    }
    if (cls != 1) return Fail(84, {f, static_cast<int>(J), name});
    std::int32_t iv = 0;
    double v = 0.0;
    if (ParseIntField(text, iv)) {
      if (rowJustSet) return Fail(85, {static_cast<int>(J), name});
      if (iv <= row || iv > M) return Fail(86, {static_cast<int>(iv), name});
      row = iv;
      rowJustSet = true;
    } else if (ParseRealField(text, v)) {
      if (!rowJustSet) {
        ++row;
        if (row > M) return Fail(86, {row, name});
      }
      rowJustSet = false;
      if (!Store(m, row, J, v)) return false;
    } else {
      return Fail(92, {row, static_cast<int>(J), name});
    }
  }
  if (m == kKNN && !knnDiagonalSeen) {
    d.zeroStiffnessDofs.push_back(true);
    compaction = true;
  }
  return true;
}

bool PunchReader::ReadColumns(int m, int M, int N) {
  int previousJ = 0;
  std::string line;
  const std::string header = kPunchMatrixNames[m];
  for (;;) {
    if (!lines.Next(line)) break;
    std::size_t first = 0;
    if (lines.HadComment() && IsBlankFrom(line, first)) {
      lines.PushBack(line);
      break;
    }
    if (IsBlankFrom(line, first)) continue;
    if (IsSuperLine(line)) {
      lines.PushBack(line);
      break;
    }
    Card card;
    bool firstIsComma = false;
    const bool started = card.Start(line, firstIsComma);
    if (firstIsComma) return Fail(32);
    if (!started || card.name != "DMI" || (!card.free && line.size() <= 32)) {
      lines.PushBack(line);
      break;
    }
    // Matrix name and width: a card of another matrix ends this one.
    std::string text;
    if (card.free) {
      const std::size_t comma = card.rest.find(',');
      if (TakeFieldWindow(card.rest, comma, text, Delims::kBlankTab) != 1 || text != header) {
        lines.PushBack(line);
        break;
      }
      card.NextField(text);
    } else {
      std::string window;
      const int cls = TakeFieldWindow(card.rest, 16, window, Delims::kBlank);
      if (cls == 1 && line.size() > 56) {
        card.width = 16;
      } else if (cls == 2) {
        card.width = 8;
      } else {
        lines.PushBack(line);
        break;
      }
      if (TakeFieldWindow(card.rest, static_cast<std::size_t>(card.width), text, Delims::kBlank) != 1 || text != header) {
        lines.PushBack(line);
        break;
      }
      card.NextField(text);
    }
    if (!ReadColumnCard(card, m, M, N, previousJ)) return false;
  }
  if (m == kKNN) {
    for (int k = previousJ; k < n; ++k) d.zeroStiffnessDofs.push_back(true);
    if (previousJ < n) compaction = true;
  }
  read[m] = true;
  return true;
}

bool PunchReader::Finish() {
  // A normal-mode matrix shorter than its header announces is a file cut short or damaged: its modes
  // would be lost without a word and the body would run with fewer of them. Told before the matrices
  // that the cut left out after it.
  if (read[kGOQ] && lastGoqColumn < d.modeCount) return Fail(96, {kPunchMatrixNames[kGOQ], lastGoqColumn, d.modeCount});
  for (int k = 0; k < kMatrixCount; ++k) {
    if (read[k]) continue;
    if (k == kKAA || k == kMAA) continue;
    if (k == kMES1X && !d.stressRequested) continue;
    return Fail(93, {kPunchMatrixNames[k]});
  }
  if (d.rigidModeCount > 6) Warn(94);
  if (compaction) {
    for (int k = 0; k < 2; ++k) {
      if (expanded[k] || !compactRows[k]) continue;
      std::vector<DVector>& columns = k == 0 ? d.gotColumns : d.goqColumns;
      int stiff = 0;
      for (int i = 0; i < o; ++i) stiff += (i < static_cast<int>(d.zeroStiffnessDofs.size()) && d.zeroStiffnessDofs[i]) ? 0 : 1;
      for (DVector& column : columns) {
        // The column's values as read sit in its first rows; spread them over the rows with stiffness.
        if (headerRows[k] != stiff) return Fail(95);
        DVector full(o);
        full.SetZero();
        int next = 0;
        for (int i = 0; i < o; ++i) {
          if (i < static_cast<int>(d.zeroStiffnessDofs.size()) && d.zeroStiffnessDofs[i]) continue;
          full[i] = column[next++];
        }
        column = full;
      }
    }
  }
  d.stateLength = n + static_cast<int>(d.stressColumns.size());
  if (d.stressRequested && read[kMES1X]) {
    int row = 0;
    for (int k = 0; k < d.StressElementCount(); ++k) d.BuildElementStress(d.StressElementAt(k), row);
  }
  return true;
}

bool PunchReader::Run() {
  std::string line;
  while (lines.Next(line)) {
    Card card;
    bool failed = false;
    if (!StartCard(line, card, failed)) {
      if (failed) return false;
      continue;
    }
    int m = -1, M = 0, N = 0;
    if (!ReadHeader(card, m, M, N)) return false;
    // A matrix this reader does not take: its column cards come here as headers and are skipped in turn.
    if (m < 0) continue;
    if (!SetSizes(m, M, N)) return false;
    if (m == kKNN || m == kMNN) M = N = n;
    if (m == kGOT || m == kGOQ) {
      compactRows[m == kGOT ? 0 : 1] = M != o;
      headerRows[m == kGOT ? 0 : 1] = M;
    }
    PrepareStorage(m, N);
    if (!ReadColumns(m, M, N)) return false;
  }
  return Finish();
}

}  // namespace

bool FlexBodyData::ReadPunch(const kvstring& path, bool checkPunch) {
  MappedLineReader reader(path);
  if (reader.IsFailed()) {
    OpenFailedMessage(path);
    return false;
  }
  CardLines lines(reader, true);
  modeCount = 0;
  aSetSize = 0;
  rigidModeCount = 0;
  kaaModalDiagonal = maaModalDiagonal = true;
  PunchReader punch(*this, lines, path, checkPunch);
  if (!punch.Run()) return false;
  // Every line of a punch file ends with a line end: a last line without one is where a cut file ends,
  // and the values it lost read as zeros.
  if (!EndsWithLineEnd(path)) ReaderMessage(89, path, lines.LineCount());
  return true;
}

}  // namespace velto::flex
