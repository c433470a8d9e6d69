// The numeric table: growth and thinning, the column descriptions and spectrum, the row and column
// operations, the byte-exact text form with its read-back (also by an independent Python reader), the
// binary record, and files that must be refused rather than read past or allocated from blindly.
#include "ExprTestSupport.h"
#include "expressions/Table.h"
#include "storage/ProjectBinFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ProgramErrorOf.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <sstream>
#include <cmath>

namespace {

namespace fs = std::filesystem;
using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

std::vector<mvkErrorTF>& Reported() {
  static std::vector<mvkErrorTF> errors;
  return errors;
}

class NumericTableTest : public exprtest::ExprFixture {
 protected:
  void SetUp() override {
    ExprFixture::SetUp();
    Reported().clear();
    SetTableReadErrorReport([](const mvkErrorTF& e) {
      Reported().push_back(e);
      return false;
    });
  }
  void TearDown() override {
    SetTableReadErrorReport(nullptr);
    ExprFixture::TearDown();
  }
  kvstring Path(const std::string& name) const { return kvstring((dir / name).string()); }
  bool ReadInto(Table& t, const std::string& name) {
    saMapFile file(Path(name), "r+");
    return t.Read(&file);
  }
  // Offers rows 0..records-1 whose single data value is the record number.
  static void Offer(Table& t, int records) {
    for (int r = 0; r < records; ++r) {
      const double v[2] = {static_cast<double>(r), static_cast<double>(-r)};
      t.AddRow(v);
    }
  }
  static std::vector<double> Column(Table& t, int c) {
    std::vector<double> out;
    for (int r = 0; r < t.GetRowCount(); ++r) out.push_back(*t(c, r));
    return out;
  }
  static std::vector<int> Keys(const Table& t) {
    std::vector<int> out;
    for (int r = 0; r < t.GetRowCount(); ++r) out.push_back(t.KeyRecord(r));
    return out;
  }

  TempDir dir;
};

TEST_F(NumericTableTest, GrowthAndThinningKeepEveryRecordOrEveryPowerOfTwo) {
  Table keyed(3, 0, true);
  EXPECT_EQ(keyed.GetCapacity(), 80);
  const double row[3] = {1, 2, 3};
  keyed.AddRow(row);
  keyed.AddRow(row);
  EXPECT_EQ(Keys(keyed), (std::vector<int>{0, 1}));

  struct Case {
    int records, rows, step, mask;
  };
  for (const Case c : {Case{8192, 8192, 1, 0}, Case{8193, 4097, 2, 1}, Case{16385, 4097, 4, 3}}) {
    SCOPED_TRACE(c.records);
    Table thin(true, 1, 0, false);
    Offer(thin, c.records);
    ASSERT_EQ(thin.GetRowCount(), c.rows);
    EXPECT_EQ(thin.GetThinMask(), c.mask);
    for (int r = 0; r < c.rows; ++r) ASSERT_EQ(*thin(0, r), r * c.step);
  }
  EXPECT_EQ(Table(true, 1, 10000, false).GetCapacity(), 5000);

  // Two data columns and a key: record 8192 compacts to the even records and is stored with its key;
  // 8193 is dropped, 8194 stored.
  Table worked(true, 2, 0, true);
  Offer(worked, 8195);
  ASSERT_EQ(worked.GetRowCount(), 4098);
  EXPECT_EQ(worked.KeyRecord(4095), 8190);
  EXPECT_EQ(worked.KeyRecord(4096), 8192);
  EXPECT_EQ(worked.KeyRecord(4097), 8194);
  EXPECT_EQ(*worked(1, 4097), -8194);
  EXPECT_EQ(worked.GetCapacity(), 3 * 8192);
}

TEST_F(NumericTableTest, ContractBreaksAreProgramErrorsWithTheirTexts) {
  Table empty;
  Table three(3, 0, false);
  Table counted(1, 0, false);
  Table other(1, 0, false);
  Offer(other, 2);
  other.SetsaUnits(0, exprtest::Units(1, 0, 1, 0));
  counted.Add(other, 0, 1.0);  // a table with valid counts per column
  Table keyed(1, 0, true);
  Table one(1, 0, false);
  Offer(one, 1);
  const struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { empty(0, 0); }, "Table::operator() : пустая таблица"},
      {[&] { one(1, 0); }, "Table::operator() : неверные индексы"},
      {[&] { one(0, -1); }, "Table::operator() : неверные индексы"},
      {[&] { one.GetCElement(0, 0); }, "Table::GetCElement : невозможна конвертация в систему СИ"},
      {[&] { three.Factor(3); }, "Table.Factor:неверный индекс"},
      {[&] { three.Factor(0); }, "Table.Factor:нет массива"},
      {[&] { counted.N_st(2); }, "Table.N_st(int):error index"},
      {[&] { three.SetName(3, "x"); }, "Table.SetName:index"},
      {[&] { three.SetName(1, "x"); }, "Table.SetName(int,string)"},
      {[&] { three.SetsaUnits(1, kvstring("[m]")); }, "Table.SetsaUnits(int,kvstring):нет массива"},
      {[&] { three.SetsaUnits(2, saUnits{}); }, "Table.SetsaUnits(int,saUnits):нет массива"},
      {[&] { empty.KeyRecord(0); }, "Table::KeyRecord : пустая таблица"},
      {[&] { one.KeyRecord(1); }, "Table::KeyRecord : неверный номер строки"},
      {[&] { one.DeleteColumn(1, false); }, "Table::DeleteColumn : неверный индекс столбца таблицы"},
      {[&] { keyed.Add(other, 0, 1.0); }, "Table.Add(Table&):не совпадает needKey"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramErrorOf(c.call), kvstring::FromUtf8(c.text)) << c.text;
  // A refused Add leaves the key table as it was.
  EXPECT_EQ(keyed.GetNColumns(), 1);
  EXPECT_TRUE(keyed.HasKey());

  // A spectrum fits tables of at most two data columns; a refusal keeps the old one.
  Table two(2, 0, false);
  SpectrumInfo s(3);
  s.drawMode = 7;
  ASSERT_TRUE(two.SetSpectrum(s));
  EXPECT_EQ(two.GetSpectrum()->drawMode, 7);
  EXPECT_EQ(two.GetSpectrum()->bandEdges.size(), 4u);
  two.SetsaUnits(0, exprtest::Units(1, 0, 1, 0));
  two.SetsaUnits(1, exprtest::Units(1, 0, 0, 1));
  Offer(two, 1);
  two.Add(two, 0, 2.0);
  s.drawMode = 8;
  EXPECT_EQ(ProgramErrorOf([&] { two.SetSpectrum(s); }), "Table::SetSpectrum");
  EXPECT_EQ(two.GetSpectrum()->drawMode, 7);
}

TEST_F(NumericTableTest, NamesUnitsAndTheSpectrumFollowTheColumns) {
  Table plain(3, 0, false);
  EXPECT_EQ(plain.GetName(2), "2.");
  EXPECT_EQ(plain.GetName(3), "");
  EXPECT_EQ(Table(plain).GetName(2), "0");

  Table spectrum(2, 0, false);
  ASSERT_TRUE(spectrum.SetSpectrum(SpectrumInfo(0)));
  const saUnits hz = exprtest::Units(1, 0, 0, -1), force = exprtest::Units(1, 1, 1, -2);
  spectrum.SetsaUnits(0, hz);
  spectrum.SetsaUnits(1, force);
  SpectrumInfo* s = spectrum.GetSpectrum();
  EXPECT_EQ(s->argumentUnits().time, -1);
  EXPECT_EQ(s->valueUnits().mass, 1);
  EXPECT_EQ(s->argumentText, hz.GetUnitsText());
  spectrum.SetsaUnits(1, kvstring("[N]"));
  EXPECT_EQ(s->valueText, "[N]");
  // A copy carries its own spectrum.
  Table copy(spectrum);
  ASSERT_NE(copy.GetSpectrum(), nullptr);
  EXPECT_NE(copy.GetSpectrum(), s);
  EXPECT_EQ(copy.GetSpectrum()->valueText, "[N]");

  // Clearing keeps the thinning mode and the number format.
  Table thin(true, 1, 0, false);
  thin.SetNumberFormat(0, 9, 2);
  Offer(thin, 5);
  thin.Clear();
  EXPECT_TRUE(thin.IsThinning());
  EXPECT_EQ(thin.GetNumberFormat().width, 9);
  EXPECT_EQ(thin.GetNumberFormat().maxWidth, 20);
  EXPECT_EQ(thin.GetRowCount(), 0);
  EXPECT_EQ(thin.GetCapacity(), 0);
}

TEST_F(NumericTableTest, RowAndColumnOperations) {
  // Sorting moves whole rows; equal values keep their rows intact and their order.
  struct SortCase {
    std::vector<double> key, expected;
  };
  for (const SortCase& c : {SortCase{{3, 1, 2}, {1, 2, 3}}, SortCase{{1, 5, 1, 0, 1}, {0, 1, 1, 1, 5}},
                            SortCase{{2, 2, 2}, {2, 2, 2}}, SortCase{{4}, {4}}}) {
    Table t(2, 0, true);
    for (std::size_t r = 0; r < c.key.size(); ++r) {
      const double row[2] = {c.key[r], 10.0 * static_cast<double>(r)};
      t.AddRow(row);
    }
    t.SortByColumn(0);
    EXPECT_EQ(Column(t, 0), c.expected);
    for (int r = 0; r < t.GetRowCount(); ++r) {
      // The partner cell and the key still belong to the row they came with.
      const int from = t.KeyRecord(r);
      EXPECT_EQ(*t(1, r), 10.0 * from);
      EXPECT_EQ(*t(0, r), c.key[static_cast<std::size_t>(from)]);
    }
    if (c.key.size() == 5) { EXPECT_EQ(Column(t, 1), (std::vector<double>{30, 0, 20, 40, 10})); }
  }

  struct MonotonyCase {
    std::vector<double> values;
    bool withRange, monotonic;
  };
  for (const MonotonyCase& c : {MonotonyCase{{1, 2, 2, 3}, false, true}, MonotonyCase{{5, 5, 5}, false, false},
                                MonotonyCase{{1, 3, 2}, false, false}, MonotonyCase{{3, 1}, false, true},
                                MonotonyCase{{3, 2, 2, 1}, false, true}, MonotonyCase{{0, 1, 2, 3, 1}, true, true},
                                MonotonyCase{{0, 1, 2, 3, 1}, false, false}}) {
    Table t(1, 0, false);
    for (double v : c.values) t.AddRow(&v);
    const double range[2] = {1.5, 2.5};
    EXPECT_EQ(t.IsMonotonic(0, c.withRange ? range : nullptr), c.monotonic) << c.values.size();
  }

  // Deleting rows 2..3 of keys 0..9 lowers the later keys; the next record keeps counting.
  Table keyed(1, 0, true);
  Offer(keyed, 10);
  keyed.DeleteRows(2, 3);
  EXPECT_EQ(Keys(keyed), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Column(keyed, 0), (std::vector<double>{0, 1, 4, 5, 6, 7, 8, 9}));
  Offer(keyed, 1);
  EXPECT_EQ(keyed.KeyRecord(8), 10);

  // Dropping the key of a thinning table leaves a plain table of the other columns.
  Table thin(true, 2, 0, true);
  Offer(thin, 4);
  for (int i = 0; i < 2; ++i) thin.SetsaUnits(i, exprtest::Units(i + 1.0, 0, i, 0));
  thin.SetName(0, "a");
  thin.SetName(1, "b");
  thin.DeleteColumn(0, true);
  EXPECT_FALSE(thin.IsThinning());
  EXPECT_FALSE(thin.HasKey());
  ASSERT_EQ(thin.GetNColumns(), 1);
  EXPECT_EQ(thin.GetName(0), "b");
  EXPECT_EQ(*thin.Factor(0), 2.0);
  EXPECT_EQ(Column(thin, 0), (std::vector<double>{0, -1, -2, -3}));
  EXPECT_EQ(thin.KeyRecord(3), 3);

  // Swapping exchanges cells and descriptions.
  Table pair(2, 0, false);
  Offer(pair, 3);
  pair.SetsaUnits(0, exprtest::Units(1, 0, 1, 0));
  pair.SetsaUnits(1, exprtest::Units(1e-3, 0, 1, 0));
  pair.SwapColumns(0, 1);
  EXPECT_EQ(Column(pair, 0), (std::vector<double>{0, -1, -2}));
  EXPECT_EQ(*pair.Factor(0), 1e-3);

  // Adding a 5-row column to a 3-row table: 5 rows, the old columns valid for 3 and zero below.
  Table five(1, 0, false);
  Offer(five, 5);
  five.SetsaUnits(0, exprtest::Units(1e-3, 0, 1, 0));
  five.SetName(0, "long");
  pair.Add(five, 0, 2.0);
  ASSERT_EQ(pair.GetRowCount(), 5);
  ASSERT_EQ(pair.GetNColumns(), 3);
  EXPECT_EQ(pair.N_st(0), 3);
  EXPECT_EQ(pair.N_st(2), 5);
  EXPECT_EQ(Column(pair, 0), (std::vector<double>{0, -1, -2, 0, 0}));
  EXPECT_EQ(Column(pair, 2), (std::vector<double>{0, 2, 4, 6, 8}));
  EXPECT_EQ(pair.GetName(2), "long");
  EXPECT_DOUBLE_EQ(pair.GetCElement(2, 4), 8e-3);
  // A key table takes the keys of the added column, -1 past its rows.
  Table k3(1, 0, true), k2(1, 0, true);
  Offer(k3, 3);
  Offer(k2, 2);
  k2.SetsaUnits(0, saUnits{});
  k2.DeleteRows(0, 0);
  k3.Add(k2, 0, 1.0);
  EXPECT_EQ(Keys(k3), (std::vector<int>{0, -1, -1}));
}

}  // namespace

namespace {

TEST_F(NumericTableTest, TextFormIsByteExactAndReadsBack) {
  Table t(2, 0, false);
  t.SetName(0, "time");
  t.SetName(1, "x");
  t.SetsaUnits(0, exprtest::Units(1, 0, 0, 1));
  t.SetsaUnits(1, exprtest::Units(1, 0, 1, 0));
  t.SetsaUnits(0, kvstring("[s]"));
  t.SetsaUnits(1, kvstring("[m]"));
  for (int r = 0; r < 3; ++r) {
    const double row[2] = {static_cast<double>(r), r + 1.0};
    t.AddRow(row);
  }
  ASSERT_TRUE(t.WriteText(Path("golden.tbl"), {kvstring("Sensors")}));
  EXPECT_EQ(ReadFile(dir / "golden.tbl"),
            "//Sensors\n2\ntime [s]\nx [m]\n//time  x\n"
            "  0.00000e+00    1.00000e+00  \n  1.00000e+00    2.00000e+00  \n  2.00000e+00    3.00000e+00  ");
  Table back;
  ASSERT_TRUE(ReadInto(back, "golden.tbl"));
  EXPECT_EQ(Column(back, 1), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(back.GetUnitText(0), "[s]");
  EXPECT_EQ(back.GetColumnUnits(1)->length, 1);
  EXPECT_EQ(*back.Factor(1), 1.0);

  // A unit text from the units service is written after exactly one blank; a column without units gets
  // "[ ]" and reads back dimensionless; cells past a column's valid rows are a run of zeros.
  Table u(1, 0, false);
  u.SetName(0, "x");
  u.SetsaUnits(0, exprtest::Units(1e-3, 0, 1, 0));
  Offer(u, 2);
  Table none(1, 0, false);
  none.SetName(0, "n");
  none.SetsaUnits(0, saUnits{});
  Offer(none, 1);
  u.Add(none, 0, 1.0);
  u.SetNumberFormat(0, 6, 2);
  ASSERT_TRUE(u.WriteText(Path("units.tbl"), {}));
  const std::string text = ReadFile(dir / "units.tbl");
  const std::string unitText = u.GetUnitText(0).str();
  const std::string header = "\nx " + unitText.substr(unitText.find_first_not_of(' ')) + "\nn [ ]\n";
  EXPECT_NE(text.find(header), std::string::npos) << text;
  EXPECT_NE(text.find("\n  0.00    0.00  \n  1.00  000000  "), std::string::npos) << text;
  Table ub;
  ASSERT_TRUE(ReadInto(ub, "units.tbl"));
  EXPECT_EQ(ub.GetUnitText(1), "[ ]");
  EXPECT_EQ(ub.GetColumnUnits(1)->length, 0);
  EXPECT_EQ(*ub(1, 1), 0.0);

  // Columns without names, or with names the reader would split, are written so that they read back.
  Table unnamed(2, 0, true);
  Offer(unnamed, 2);
  unnamed.SetName(0, "0.");  // as a table without names calls its columns
  Table named(unnamed);
  named.SetName(0, "bob x");
  named.SetName(1, "a..b.");
  for (Table* w : {&unnamed, &named}) {
    ASSERT_TRUE(w->WriteText(Path("names.tbl"), {}));
    Table r;
    ASSERT_TRUE(ReadInto(r, "names.tbl")) << ReadFile(dir / "names.tbl");
    EXPECT_EQ(r.GetNColumns(), 2);  // the key column is never written
    EXPECT_EQ(Column(r, 1), (std::vector<double>{0, -1}));
  }
  EXPECT_EQ(ReadFile(dir / "names.tbl").substr(0, 25), "2\nbob_x [ ]\na.b [ ]\n//bob");
}

// Number formats as printf writes them: the exponent and the fixed form, width and digits each optional;
// anything else is refused. A table written with 15 decimals reads back to its values to 1e-14.
TEST_F(NumericTableTest, NumberFormatsReadAsPrintfWritesThem) {
  struct Case {
    const char* text;
    bool reads;
    int mode, width, digits;
  };
  const Case cases[] = {
      {"%13.5e", true, 1, 13, 5}, {"%.15e", true, 1, 0, 15}, {"%10.3f", true, 0, 10, 3}, {"%e", true, 1, 0, 6},
      {"%8f", true, 0, 8, 6},     {"%60.30f", true, 0, 60, 30}, {"", false}, {"13.5e", false}, {"%13.5g", false},
      {"%13.5e ", false},        {"%61.5e", false},         {"%.31e", false},   {"%-13.5e", false},
      {"%13.e", false},          {"%1234e", false},         {"%13.5e%d", false}, {"%+.3e", false},
  };
  for (const Case& c : cases) {
    NumberFormat f;
    f.width = -7;
    EXPECT_EQ(ParseNumberFormat(kvstring(c.text), &f), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(f.mode, c.mode) << c.text;
      EXPECT_EQ(f.width, c.width) << c.text;
      EXPECT_EQ(f.digits, c.digits) << c.text;
    } else {
      EXPECT_EQ(f.width, -7) << c.text;  // unchanged
    }
  }

  const double values[] = {M_PI * 1e-300, -1.0 / 3.0, 6.02214076e23, -1.2345678901234567e308, 0.1, 0.0};
  Table t(1, 0, false);
  t.SetName(0, "v");
  for (const double v : values) t.AddRow(&v);
  NumberFormat f;
  ASSERT_TRUE(ParseNumberFormat(kvstring("%.15e"), &f));
  t.SetNumberFormat(f.mode, f.width, f.digits);
  ASSERT_TRUE(t.WriteText(Path("digits.tbl"), {}));
  Table back;
  ASSERT_TRUE(ReadInto(back, "digits.tbl")) << ReadFile(dir / "digits.tbl");
  ASSERT_EQ(back.GetRowCount(), 6);
  for (int r = 0; r < 6; ++r) EXPECT_NEAR(*back(0, r), values[r], 1e-14 * std::fabs(values[r])) << r;
  // The parts a streaming writer puts together make the same text.
  std::string streamed = t.HeadText({});
  for (const double v : values) streamed += t.RowText(&v, 1);
  EXPECT_EQ(streamed, t.TextForm({}));
}

TEST_F(NumericTableTest, WritingReplacesWholeOrFailsAndKeepsTheOldFile) {
  Table t(1, 0, false);
  Offer(t, 3);
  EXPECT_FALSE(t.WriteText(Path("no-such-folder/t.tbl"), {}));
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
  EXPECT_FALSE(t.WriteText(kvstring(), {}));
  WriteFile(dir / "old.tbl", "old");
  fs::create_directory(dir / "old.tbl.d");
  // A target that is a folder cannot be replaced: false, and nothing is left beside it.
  EXPECT_FALSE(t.WriteText(Path("old.tbl.d"), {}));
  ASSERT_TRUE(t.WriteText(Path("old.tbl"), {}));
  EXPECT_EQ(ReadFile(dir / "old.tbl").substr(0, 2), "1\n");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2);
}

TEST_F(NumericTableTest, CountsFromFilesAreCheckedBeforeUse) {
  // Column counts the file cannot hold are wrong tokens, at the count.
  for (const char* text : {"0\n", "-2\nx [m]\n", "99999999\nx [m]\n1\n", "1e300\nx [m]\n", "2.5e9\n"}) {
    SCOPED_TRACE(text);
    Reported().clear();
    WriteFile(dir / "count.tbl", text);
    Table t;
    EXPECT_FALSE(ReadInto(t, "count.tbl"));
    ASSERT_EQ(Reported().size(), 1u);
    EXPECT_EQ(Reported()[0].code, 39);
  }
  // Binary records: an empty table is written and read; counts past the file's end are refused.
  Table empty(2, 0, false);
  empty.SetsaUnits(0, saUnits{});
  const std::string path = (dir / "record.bin").string();
  auto write = [&](const std::function<bool(BinaryFile&)>& save) {
    ProjectBinFile f;
    return f.Open(kvstring::FromUtf8(path), BinaryFile::kWrite, false) && save(f) && f.FlushStream();
  };
  auto load = [&](Table& into) {
    ProjectBinFile r;
    return r.Open(kvstring::FromUtf8(path), BinaryFile::kRead, false) && into.Load(r);
  };
  ASSERT_TRUE(write([&](BinaryFile& f) { return empty.Save(f); }));
  Table back;
  ASSERT_TRUE(load(back));
  EXPECT_EQ(back.GetNColumns(), 2);
  EXPECT_EQ(back.GetRowCount(), 0);
  const double row[2] = {1, 2};
  back.AddRow(row);
  EXPECT_EQ(*back(1, 0), 2.0);
  for (const std::pair<int, int>& counts : {std::pair{1, 0x7fffffff}, std::pair{0x7fffffff, 1}, std::pair{-1, 1},
                                            std::pair{1, -5}, std::pair{65536, 65536}}) {
    ASSERT_TRUE(write([&](BinaryFile& f) {
      return f.WriteInt32(counts.first) && f.WriteInt32(counts.second) && f.WriteText("a") && f.WriteText("[m]");
    }));
    Table bad;
    EXPECT_FALSE(load(bad)) << counts.first << " " << counts.second;
    EXPECT_EQ(bad.GetNColumns(), 0);
  }
}

// Small files changed a byte or a few at a time: each is refused with a report or read whole, and a
// table that was read holds what its counts say.
TEST_F(NumericTableTest, DamagedFilesAreRefusedOrReadNeverReadPast) {
  const std::string good = "//c\n2\nt [s]\nb.x [mm]\n//t  b.x\n 0 -1.5\n1e-3 +2\n2 3e1  ";
  const char alphabet[] = "0123456789 .-+e[]/\n*xs";
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  Table source(1, 0, false);
  source.SetsaUnits(0, exprtest::Units(1e-3, 0, 1, 0));
  Offer(source, 4);
  const std::string record = (dir / "fuzz.bin").string();
  {
    ProjectBinFile f;
    ASSERT_TRUE(f.Open(kvstring::FromUtf8(record), BinaryFile::kWrite, false) && source.Save(f) && f.FlushStream());
  }
  const std::string recordBytes = ReadFile(record);
  for (int round = 0; round < 700; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
        case 1: text.erase(at, 1 + next() % 4); break;
        default: text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
      }
    }
    if (text.empty()) text = "\n";
    WriteFile(dir / "fuzz.tbl", text);
    Table t;
    Reported().clear();
    const bool read = ReadInto(t, "fuzz.tbl");
    if (read) {
      EXPECT_TRUE(Reported().empty());
      for (int r = 0; r < t.GetRowCount(); ++r)
        for (int c = 0; c < t.GetNColumns(); ++c) (void)*t(c, r);
    } else {
      EXPECT_LE(Reported().size(), 1u);
    }

    std::string bytes = recordBytes;
    const std::size_t at = 7 + next() % (bytes.size() - 7);  // past the file's format tag
    if (next() % 4 == 0)
      bytes.resize(at);
    else
      bytes[at] = static_cast<char>(next());
    WriteFile(record, bytes);
    ProjectBinFile r;
    Table b;
    if (r.Open(kvstring::FromUtf8(record), BinaryFile::kRead, false) && b.Load(r)) {
      EXPECT_GE(static_cast<std::int64_t>(bytes.size()),
                8 + static_cast<std::int64_t>(b.GetNColumns()) * b.GetRowCount() * 8);
      for (int row = 0; row < b.GetRowCount(); ++row) (void)*b(0, row);
    }
  }
  GetInfoDesk()->SetTop(0);
}

// The written text form parsed by a reader of its own, in Python: skip "//" lines, the count, the
// headers, then numbers.
TEST_F(NumericTableTest, AnIndependentReaderGetsTheValuesBack) {
  const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (std::system((python + " -c 'import struct' >/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no python3";
  Table t(3, 0, false);
  const char* names[] = {"t", "bob.x", "f"};
  for (int i = 0; i < 3; ++i) {
    t.SetName(i, names[i]);
    t.SetsaUnits(i, exprtest::Units(1, 0, i, 1));
  }
  std::vector<double> values;
  for (int r = 0; r < 7; ++r) {
    const double row[3] = {r * 0.125, std::sin(r) * 1e-7, -12345.678 * r};
    t.AddRow(row);
    values.insert(values.end(), row, row + 3);
  }
  ASSERT_TRUE(t.WriteText(Path("py.tbl"), {kvstring("first"), kvstring("second")}));
  WriteFile(dir / "read.py",
            "import sys\n"
            "lines = [l for l in open(sys.argv[1], encoding='cp1251').read().split('\\n') if not l.startswith('//')]\n"
            "n = int(lines[0])\n"
            "heads = [h.split(' ', 1) for h in lines[1:1 + n]]\n"
            "print(' '.join(h[0] + '|' + h[1] for h in heads))\n"
            "for l in lines[1 + n:]:\n"
            "    print(' '.join(repr(float(x)) for x in l.split()))\n");
  const std::string out = (dir / "out.txt").string();
  ASSERT_EQ(std::system((python + " " + (dir / "read.py").string() + " " + (dir / "py.tbl").string() + " > " + out).c_str()),
            0);
  std::istringstream lines(ReadFile(out));
  std::string heads;
  std::getline(lines, heads);
  EXPECT_EQ(heads, "t|" + t.GetUnitText(0).str().substr(1) + " bob.x|" + t.GetUnitText(1).str().substr(1) + " f|" +
                       t.GetUnitText(2).str().substr(1));
  std::vector<double> parsed;
  for (double v; lines >> v;) parsed.push_back(v);
  ASSERT_EQ(parsed.size(), values.size());
  for (std::size_t k = 0; k < values.size(); ++k)
    EXPECT_NEAR(parsed[k], values[k], 5e-6 * std::fabs(values[k])) << k;

  // The binary record after the file's format tag: int32 counts, per column name, unit text and units
  // record (double factor, six int32 exponents, two int32), then the cells; exact doubles.
  const std::string record = (dir / "table.bin").string();
  {
    BinaryFile f;
    ASSERT_TRUE(f.Open(kvstring::FromUtf8(record), BinaryFile::kWrite, false) && t.Save(f));
  }
  WriteFile(dir / "record.py",
            "import struct, sys\n"
            "b = open(sys.argv[1], 'rb').read(); p = 7\n"
            "cols, rows = struct.unpack_from('<ii', b, p); p += 8\n"
            "for c in range(cols):\n"
            "    e = b.index(b'\\0', p); name = b[p:e].decode('cp1251'); p = e + 1\n"
            "    e = b.index(b'\\0', p); p = e + 1\n"
            "    f, ma, le, ti, an, te, cu, ix, last = struct.unpack_from('<d6iii', b, p); p += 40\n"
            "    print(name, f, le, ti)\n"
            "print(*[repr(x) for x in struct.unpack_from('<%dd' % (cols * rows), b, p)])\n"
            "assert p + 8 * cols * rows == len(b)\n");
  ASSERT_EQ(std::system((python + " " + (dir / "record.py").string() + " " + record + " > " + out).c_str()), 0);
  std::istringstream binary(ReadFile(out));
  for (const char* e : {"t 1.0 0 1", "bob.x 1.0 1 1", "f 1.0 2 1"}) {
    std::string line;
    std::getline(binary, line);
    EXPECT_EQ(line, e);
  }
  for (double v : values) {
    double x = 0;
    binary >> x;
    EXPECT_EQ(x, v);
  }
}

}  // namespace

// A value that is no number ("nan", "inf", a word) is refused at its place as a number expected there,
// not as units that do not read.
TEST_F(NumericTableTest, AWordInPlaceOfAValueIsRefusedAsNoNumber) {
  for (const char* value : {"nan", "inf", "-nan", "x"}) {
    SCOPED_TRACE(value);
    WriteFile(dir / "word.tbl", std::string("2\nt [s]\nx [m]\n0 1\n0.1 ") + value + "\n0.2 3\n");
    Table t;
    Reported().clear();
    EXPECT_FALSE(ReadInto(t, "word.tbl"));
    ASSERT_EQ(Reported().size(), 1u);
    // Read errors are told with the message numbered code + 1: E5104, a digit was expected.
    EXPECT_EQ(Reported()[0].code, 3);
    EXPECT_GE(Reported()[0].line, 5);
  }
}
