// Results as tables on real projects: the binary table file (byte layout checked by an independent
// Python reader, selected columns loaded, damaged files refused), the commands that read and write text
// tables and record sensors through a run (against the analytic fall), and the model as a function.
#include "experiments/BinaryTable.h"
#include "experiments/Command.h"
#include "experiments/DynamicsCommands.h"
#include "experiments/ExportFunction.h"
#include "experiments/FileCommands.h"
#include "experiments/SensorsTable.h"
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "kernel/KernelShell.h"
#include "kernel/ProjectJournal.h"
#include "kernel/Run.h"
#include "kernel/ProjectRun.h"
#include "model/AssemblyLeast.h"
#include "model/Gravity.h"
#include "model/KernelLink.h"
#include "elements/bodies/BodyMakers.h"
#include "elements/forces/ForceMakers.h"
#include "model/FlagString.h"
#include "model/saFile.h"
#include "model/catalogue/Factory.h"
#include "model/geometry/GeometryMakers.h"
#include "elements/joints/JointMakers.h"
#include "tests/files/ManagerTestFixture.h"
#include "tests/files/RunMakers.h"
#include "tests/kernel/KernelTestSupport.h"
#include "tests/support/ProgramErrorOf.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kl = velto::kernel_link;
namespace fs = std::filesystem;

namespace {

constexpr double kGravityTable = 9.80665;

// A sensor that never has a value; stands under the class of "var".
class SilentSensor : public mvkBaseVariable {
 public:
  SilentSensor() : mvkBaseVariable(115, 14, 1) {}
  bool calc_value(double*) override { return false; }
  bool calc_dValue(double*) override { return false; }
  bool calc_ddValue(double*) override { return false; }
  short GetDerivOrderByTime() override { return 0; }
  int GetDependLevel(bool resolve) override { return resolve ? 6 : 1; }
  bool IsDefined() override { return true; }
  bool IsConstant() override { return false; }
};

template <class T>
mvkPassport* MakeObject(int, int, int) {
  return new T;
}

// A ball of 2 kg dropped from 1000 m under the gravity acceleration gAcc, with a few sensors and
// scalars for the tables.
const std::string kFall =
    "scalar gAcc = 9.80665 [m/s2];\n"
    "scalar a = 1 [m];\n"
    "scalar b = 2 [s];\n"
    "scalar row = 1;\n"
    "vector down = vector(0, 0, -1);\n"
    "vector up = vector(0, 0, 1);\n"
    "vector ex = vector(1, 0, 0);\n"
    "gravity g = parallel(down, g = gAcc);\n"
    "body base = body();\n"
    "body ball = body();\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0 [m], 0 [m], 1000 [m]);\n"
    "solid sp = sphere(c, 0.1 [m], mass = 2 [kg]);\n"
    "body ball < (c, sp);\n"
    "set ground = base;\n"
    "sensor height = displacement(o, c, up);\n"
    "sensor depth = displacement(c, o, up);\n"
    "sensor side = displacement(o, c, ex);\n"
    "sensor below = displacement(o, c, down);\n"
    "sensor silent = var(0);\n";

class TableCommandsTest : public velto::test::ManagerTestFixture {
 protected:
  void SetUp() override {
    ManagerTestFixture::SetUp();
    velto::kernel::InstallNullKernelShell();
    velto::kernel::InstallKernelServices();
    velto::forces::InstallForceMakers();
    velto::test::UseRunMakers(makers, {&velto::forces::ForceMakerClasses()});
    makers.Use("mvkSensorByDiffEq", &MakeObject<SilentSensor>);
    python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    hasPython = std::system((python + " -c 'import struct' >/dev/null 2>&1").c_str()) == 0;
  }
  void TearDown() override {
    if (project* p = GetCurrentProject(); p && p->IsFixed()) p->GearUndo();
    ManagerTestFixture::TearDown();
  }

  manager* Research(const std::string& text, const char* file = "model.vlr") {
    velto::test::WriteFile(dir / file, text);
    manager* m = Open(file);
    if (!m) return nullptr;
    kl::ResetModelClock();
    EXPECT_TRUE(m->GetProject()->Fixation(true, true)) << Desk();
    return m;
  }
  template <class T = mvkPassport>
  T* Find(manager* m, const char* name) {
    return dynamic_cast<T*>(m->GetRoot()->FindChild(name));
  }
  int Pending(int group, int number) {
    int n = 0;
    for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
      const auto& p = GetInfoDesk()->GetPending(i);
      if (p.group == group && p.number == number) ++n;
    }
    return n;
  }
  // Runs a Python script on the arguments; its standard output.
  std::string Python(const std::string& script, const std::string& args) {
    velto::test::WriteFile(dir / "script.py", script);
    const std::string out = (dir / "py-out.txt").string();
    const int rc = std::system((python + " " + (dir / "script.py").string() + " " + args + " > " + out).c_str());
    EXPECT_EQ(rc, 0);
    return velto::test::ReadFile(out);
  }

  velto::test::KernelStateGuard guard_;
  std::string python;
  bool hasPython = false;
};

// ===== The binary table file =====

TEST_F(TableCommandsTest, BinaryTableWritesItsLayoutAndLoadsSelectedColumns) {
  manager* m = Research(kFall);
  ASSERT_NE(m, nullptr);
  std::vector<mvkBaseVariable*> vars;
  for (const char* name : {"a", "b", "gAcc"}) vars.push_back(Find<mvkBaseVariable>(m, name));
  const std::string path = (dir / "run.tbr").string();
  velto::test::WriteFile(path, "previous");
  BinaryTable out;
  out.SetFileName(kvstring::FromUtf8(path));
  ASSERT_TRUE(out.SetVariables(vars, true)) << Desk();
  std::vector<std::vector<double>> rows;
  for (int k = 0; k < 5; ++k) {
    kl::SetModelTime(0.25 * k);
    std::vector<double> row = {0.25 * k};
    for (std::size_t i = 0; i < vars.size(); ++i) {
      vars[i]->SetStudyValue(k * 10.0 + static_cast<double>(i) - 1e-3);
      row.push_back(k * 10.0 + static_cast<double>(i) - 1e-3);
    }
    ASSERT_TRUE(out.WriteRow());
    rows.push_back(row);
    // Until the file is closed the previous one stays whole in its place.
    EXPECT_EQ(velto::test::ReadFile(path), "previous");
  }
  out.Close();
  for (auto* v : vars) v->ClearStudyMark();
  const std::size_t header = 7 + 2 + (1 + 1 + 40) * 2 + (4 + 1 + 40);
  ASSERT_EQ(fs::file_size(path), header + 5 * 32);
  // No temporaries: the table, the project and the open project's mark.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);

  if (hasPython) {
    // The layout read with struct: tag, int16 count, names with their units records, rows of doubles.
    const std::string text = Python(
        "import struct, sys\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "assert b[:7] == b'vpp003\\0'\n"
        "(n,) = struct.unpack_from('<h', b, 7); p = 9\n"
        "for i in range(n):\n"
        "    e = b.index(b'\\0', p); name = b[p:e].decode('cp1251'); p = e + 1\n"
        "    f, ma, le, ti, an, te, cu, ix, last = struct.unpack_from('<d6iii', b, p); p += 40\n"
        "    print(name, f, ma, le, ti)\n"
        "while p + 8 * (n + 1) <= len(b):\n"
        "    print(*[repr(x) for x in struct.unpack_from('<%dd' % (n + 1), b, p)]); p += 8 * (n + 1)\n",
        path);
    std::istringstream in(text);
    const char* expected[] = {"a 1.0 0 1 0", "b 1.0 0 0 1", "gAcc 1.0 0 1 -2"};
    for (const char* e : expected) {
      std::string line;
      std::getline(in, line);
      EXPECT_EQ(line, e);
    }
    for (const auto& row : rows)
      for (double v : row) {
        double parsed = 0;
        in >> parsed;
        EXPECT_EQ(parsed, v);
      }
  }

  BinaryTable back;
  ASSERT_TRUE(back.Open(kvstring::FromUtf8(path), BinaryFile::kRead, false));
  EXPECT_EQ(back.GetNames(), (std::vector<kvstring>{"a", "b", "gAcc"}));
  EXPECT_EQ(back.GetDataStart().Get(), static_cast<std::int64_t>(header));
  EXPECT_EQ(back.GetRowCount(), 5);
  // Time as key, scaled; an absent name reads 0; rows already there stay.
  Table target(3, 0, false);
  const double first[3] = {-1, -2, -3};
  target.AddRow(first);
  const double factors[3] = {2.0, 10.0, 1.0};
  ASSERT_TRUE(back.LoadSensorTable(true, {"gAcc", "zz"}, factors, target, kvstring(), nullptr));
  ASSERT_EQ(target.GetRowCount(), 6);
  EXPECT_EQ(*target(0, 0), -1);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(*target(0, k + 1), 2.0 * rows[static_cast<std::size_t>(k)][0]);
    EXPECT_EQ(*target(1, k + 1), 10.0 * rows[static_cast<std::size_t>(k)][3]);
    EXPECT_EQ(*target(2, k + 1), 0.0);
  }
  // A variable as the key.
  Table byB(2, 0, false);
  ASSERT_TRUE(back.LoadSensorTable(false, {"a"}, factors, byB, "b", nullptr));
  EXPECT_EQ(*byB(0, 4), 2.0 * rows[4][2]);
  EXPECT_EQ(*byB(1, 4), 10.0 * rows[4][1]);
  // A progress window that has gone cancels the load and leaves the target as it was.
  Table kept(2, 0, false);
  kept.AddRow(first);
  EXPECT_FALSE(back.LoadSensorTable(true, {"a"}, factors, kept, kvstring(), reinterpret_cast<HWND>(0x7f01)));
  EXPECT_EQ(kept.GetRowCount(), 1);
  EXPECT_EQ(ProgramErrorOf([&] { back.LoadSensorTable(true, {"a", "b"}, factors, byB, kvstring(), nullptr); }),
            kvstring::FromUtf8(
                "BinaryTable::LoadSensorTable : число запрошенных датчиков не равно числу столбцов в таблице"));
  back.Close();

  // A file cut inside a row gives its complete rows.
  fs::resize_file(path, header + 3 * 32 + 20);
  Table cut(2, 0, false);
  ASSERT_TRUE(back.Open(kvstring::FromUtf8(path), BinaryFile::kRead, false));
  ASSERT_TRUE(back.LoadSensorTable(true, {"a"}, factors, cut, kvstring(), nullptr));
  EXPECT_EQ(cut.GetRowCount(), 3);
  back.Close();

  // No variables: no file.
  BinaryTable none;
  none.SetFileName(kvstring::FromUtf8((dir / "none.tbr").string()));
  EXPECT_TRUE(none.SetVariables({}, true));
  EXPECT_TRUE(none.WriteRow());
  none.Close();
  EXPECT_FALSE(fs::exists(dir / "none.tbr"));
}

// Damaged headers are refused with a message; a fuzz loop over a small file never reads past its end.
TEST_F(TableCommandsTest, DamagedBinaryTablesAreRefused) {
  manager* m = Research(kFall);
  ASSERT_NE(m, nullptr);
  const std::string path = (dir / "small.tbr").string();
  {
    BinaryTable out;
    out.SetFileName(kvstring::FromUtf8(path));
    ASSERT_TRUE(out.SetVariables({Find<mvkBaseVariable>(m, "a"), Find<mvkBaseVariable>(m, "b")}, true));
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(out.WriteRow());
  }
  const std::string good = velto::test::ReadFile(path);
  struct Case {
    std::string bytes;
    int number;
  };
  std::string hugeCount = good;
  hugeCount[7] = '\xff';
  hugeCount[8] = '\x7f';
  std::string negative = good;
  negative[8] = '\x80';
  // Longer names than the least a record takes: a file that ends inside the last units record passes the
  // first check of the header's size.
  const std::string longPath = (dir / "long.tbr").string();
  {
    BinaryTable out;
    out.SetFileName(kvstring::FromUtf8(longPath));
    ASSERT_TRUE(out.SetVariables({Find<mvkBaseVariable>(m, "gAcc"), Find<mvkBaseVariable>(m, "b")}, true));
  }
  const std::string longNames = velto::test::ReadFile(longPath);
  // tag 7, count 2, "gAcc" + NUL and its record 45, "b" + NUL 2, then 39 of the last record's 40 bytes
  ASSERT_EQ(longNames.size(), 7u + 2 + 45 + 42);
  for (const Case& c : {Case{good.substr(0, 12), 71}, Case{hugeCount, 71}, Case{negative, 71},
                        Case{longNames.substr(0, 7 + 2 + 45 + 2 + 39), 71},
                        Case{"xyz003" + good.substr(6), 69}, Case{good.substr(0, 4), -1}}) {
    GetInfoDesk()->SetTop(0);
    velto::test::WriteFile(path, c.bytes);
    BinaryTable in;
    EXPECT_FALSE(in.Open(kvstring::FromUtf8(path), BinaryFile::kRead, false)) << c.bytes.size();
    EXPECT_TRUE(in.GetNames().empty());
    if (c.number > 0) {
      EXPECT_EQ(Pending(5300, c.number), 1) << c.number;
    } else if (c.number < 0) {
      EXPECT_GT(GetInfoDesk()->GetCount(), 0);
    }
  }
  GetInfoDesk()->SetTop(0);
  BinaryTable missing;
  EXPECT_FALSE(missing.Open(kvstring::FromUtf8((dir / "missing.tbr").string()), BinaryFile::kRead, false));
  EXPECT_EQ(Pending(5300, 1), 1);

  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const double factors[3] = {1, 1, 1};
  for (int round = 0; round < 150; ++round) {
    std::string bytes = good;
    const std::size_t at = 7 + next() % (bytes.size() - 7);
    if (next() % 3 == 0)
      bytes.resize(at);
    else
      bytes[at] = static_cast<char>(next());
    velto::test::WriteFile(path, bytes);
    BinaryTable in;
    if (!in.Open(kvstring::FromUtf8(path), BinaryFile::kRead, false)) continue;
    Table t(3, 0, false);
    ASSERT_TRUE(in.LoadSensorTable(true, {"a", "b"}, factors, t, kvstring(), nullptr));
    EXPECT_LE(t.GetRowCount() * in.GetRecordSize() + in.GetDataStart().Get(), static_cast<std::int64_t>(bytes.size()));
  }
  GetInfoDesk()->SetTop(0);
}

// ===== The file commands =====

// A command made in the test with its parameters: a file name, then the given objects.
template <class C>
struct Made {
  std::unique_ptr<mvkStringDef> file{new mvkStringDef(-1, nullptr)};
  std::unique_ptr<mvkList> list{new mvkList()};
  std::unique_ptr<C> command{new C()};
  Made(const char* name, mvkPassport* row, const std::vector<mvkPassport*>& items) {
    file->SetString(name);
    for (std::size_t i = 0; i < items.size(); ++i) list->SetParameter(static_cast<std::int16_t>(i), items[i], false);
    std::int16_t k = 0;
    command->SetParameter(k++, file.get(), false);
    if (row) command->SetParameter(k++, row, false);
    command->SetParameter(k, list.get(), false);
  }
  ~Made() { command.reset(); }
};

TEST_F(TableCommandsTest, ReadFromFileGivesARowToTheScalars) {
  velto::test::WriteFile(dir / "p.tbl", "//three rows\n2\na [mm]\nb [s]\n1 10\n2 20\n3 30\n");
  manager* m = Research(kFall);
  ASSERT_NE(m, nullptr);
  auto* row = Find<mvkBaseVariable>(m, "row");
  auto* a = Find<mvkBaseVariable>(m, "a");
  auto* b = Find<mvkBaseVariable>(m, "b");
  Made<ComReadFromFile> rd("p.tbl", row, {a, b});
  struct Case {
    double row;
    int message;  // 3000/number refused by Verify, or 0
    double a, b;
  };
  for (const Case& c : {Case{1, 0, 1e-3, 10}, Case{3, 0, 3e-3, 30}, Case{2.9, 0, 2e-3, 20}, Case{0, 63, 0, 0},
                        Case{0.5, 63, 0, 0}, Case{4, 64, 0, 0}}) {
    SCOPED_TRACE(c.row);
    GetInfoDesk()->SetTop(0);
    row->SetStudyValue(c.row);
    if (c.message) {
      EXPECT_FALSE(rd.command->Verify());
      EXPECT_EQ(Pending(3000, c.message), 1);
      continue;
    }
    ASSERT_TRUE(rd.command->Verify()) << Desk();
    ASSERT_TRUE(rd.command->Execute(false)) << Desk();
    double v = 0;
    ASSERT_TRUE(a->GetCachedValue(&v));
    EXPECT_DOUBLE_EQ(v, c.a);
    ASSERT_TRUE(b->GetCachedValue(&v));
    EXPECT_DOUBLE_EQ(v, c.b);
    EXPECT_TRUE(m->GetProject()->IsFixed());
    EXPECT_EQ(m->GetCommandLockCount(), 0);
    EXPECT_EQ(GetRunningTask(), nullptr);
  }
  // The file is read once while it stays unchanged, and again when it is written anew.
  EXPECT_EQ(rd.command->GetReadCount(), 1);
  velto::test::WriteFile(dir / "p.tbl", "2\na [m]\nb [s]\n7 70\n");
  fs::last_write_time(dir / "p.tbl", fs::last_write_time(dir / "p.tbl") + std::chrono::seconds(2));
  row->SetStudyValue(1);
  ASSERT_TRUE(rd.command->Execute(false)) << Desk();
  EXPECT_EQ(rd.command->GetReadCount(), 2);
  double v = 0;
  ASSERT_TRUE(a->GetCachedValue(&v));
  EXPECT_EQ(v, 7.0);

  // Tables that do not fit the list.
  GetInfoDesk()->SetTop(0);
  velto::test::WriteFile(dir / "one.tbl", "1\na [m]\n1\n");
  Made<ComReadFromFile> narrow("one.tbl", row, {a, b});
  EXPECT_FALSE(narrow.command->Verify());
  EXPECT_EQ(Pending(3000, 65), 1);
  velto::test::WriteFile(dir / "dims.tbl", "2\na [s]\nb [s]\n1 2\n");
  Made<ComReadFromFile> dims("dims.tbl", row, {a, b});
  EXPECT_FALSE(dims.command->Verify());
  ASSERT_EQ(Pending(3000, 66), 1);
  const auto& pending = GetInfoDesk()->GetPending(GetInfoDesk()->GetCount() - 1);
  EXPECT_EQ(pending.args[1], "a");
  EXPECT_EQ(pending.args[2], "1");
  Made<ComReadFromFile> units("p.tbl", a, {a, b});
  EXPECT_FALSE(units.command->Verify());
  EXPECT_EQ(Pending(3000, 62), 1);
  Made<ComReadFromFile> missing("none.tbl", row, {a, b});
  EXPECT_FALSE(missing.command->Verify());
  for (auto* s : {row, a, b}) s->ClearStudyMark();
}

TEST_F(TableCommandsTest, WriteToFileAppendsARowPerExecution) {
  manager* m = Research(kFall);
  ASSERT_NE(m, nullptr);
  auto* height = Find(m, "height");
  auto* depth = Find(m, "depth");
  const fs::path file = dir / "w.tbl";
  {
    Made<ComWriteToFile> w("w.tbl", nullptr, {height, depth});
    ASSERT_TRUE(w.command->Verify());
    ASSERT_TRUE(w.command->Execute(false)) << Desk();
    ASSERT_TRUE(w.command->Execute(false));
  }
  Table t;
  {
    saFFile f(kvstring::FromUtf8(file.string()), "r");
    ASSERT_TRUE(t.Read(&f));
  }
  ASSERT_EQ(t.GetRowCount(), 2);
  EXPECT_EQ(t.GetName(0), "height");
  EXPECT_EQ(t.GetColumnUnits(1)->length, 1);
  EXPECT_NEAR(*t(0, 1), 1000.0, 1e-9);
  EXPECT_NEAR(*t(1, 1), -1000.0, 1e-9);
  // A new command (as after a restart) continues the file; one of another width is refused.
  Made<ComWriteToFile> again("w.tbl", nullptr, {height, depth});
  ASSERT_TRUE(again.command->Verify());
  ASSERT_TRUE(again.command->Execute(false));
  saFFile f(kvstring::FromUtf8(file.string()), "r");
  ASSERT_TRUE(t.Read(&f));
  EXPECT_EQ(t.GetRowCount(), 3);
  Made<ComWriteToFile> wide("w.tbl", nullptr, {height, depth, height});
  EXPECT_FALSE(wide.command->Verify());
  EXPECT_EQ(Pending(3000, 65), 1);

  // A sensor without a value writes nothing and releases the commands; an unwritable file is said.
  const std::string before = velto::test::ReadFile(file);
  Made<ComWriteToFile> silent("w.tbl", nullptr, {height, Find(m, "silent")});
  ASSERT_TRUE(silent.command->Verify());
  EXPECT_FALSE(silent.command->Execute(false));
  EXPECT_EQ(Pending(3000, 67), 1);
  EXPECT_EQ(velto::test::ReadFile(file), before);
  EXPECT_EQ(m->GetCommandLockCount(), 0);
  Made<ComWriteToFile> nowhere("no-folder/w.tbl", nullptr, {height});
  EXPECT_FALSE(nowhere.command->Execute(false));
  EXPECT_EQ(Pending(5300, 90), 1);
  EXPECT_EQ(m->GetCommandLockCount(), 0);
}

// Five sensors over 1000 output steps of the fall, after the row of the starting state: every row is the
// analytic fall at its time, and a table written with 15 decimals reads back to the run's (journalled)
// values to 1e-14.
TEST_F(TableCommandsTest, SensorTableRecordsAThousandStepsOfTheFall) {
  manager* m = Research(kFall +
                        "command fall = constRK4(10 [s], 0.01 [s]);\n"
                        "command tab = sensorsTable(\"fall.tbl\", fall, list(time, height, depth, side, below), "
                        "numberFormat = \"%.15e\");\n"
                        "command last = sensorsTable(\"last.tbl\", fall, list(time, height), traceResult = finalPosition:);\n"
                        "command nope = writeToFile(\"no-folder/x.tbl\", list(height));\n"
                        "command bad = sensorsTable(\"bad.tbl\", nope, list(time, height));\n");
  ASSERT_NE(m, nullptr);
  auto* tab = Find<ComSensorsTable>(m, "tab");
  // The run is journalled too: the table must hold what the journal's frames hold.
  JournalSerialize j;
  velto::kernel::ProjectJournalSubject subject(m);
  j.SetSubject(&subject);
  ASSERT_TRUE(j.Open(Path("fall.vpp"), BinaryFile::kWrite, true)) << Desk();
  ASSERT_TRUE(j.BeginBlock(velto::kernel::MakeJournalCommand(nullptr)));
  m->runCount = 1;
  // The table is asked for rows only while its run goes: it is listed at every output step.
  int listedSteps = 0;
  velto::kernel::GetRunHooks().writeJournalFrame = [&](double) {
    if (std::find(ResultRowCommands().begin(), ResultRowCommands().end(), tab) != ResultRowCommands().end()) ++listedSteps;
    return j.WriteFrame();
  };
  EXPECT_TRUE(ResultRowCommands().empty());
  const bool ran = tab->Execute(false);
  velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
  ASSERT_TRUE(ran) << Desk();
  ASSERT_EQ(tab->GetRowCount(), 1001);
  EXPECT_EQ(listedSteps, 1000);
  Table rows;
  {
    saFFile f(kvstring::FromUtf8((dir / "fall.tbl").string()), "r");
    ASSERT_TRUE(rows.Read(&f));
  }
  ASSERT_EQ(rows.GetRowCount(), 1001);
  EXPECT_EQ(rows.GetName(4), "below");
  {
    Table journalled(5, 0, false);
    const double factors[] = {1.0, 1.0, 1.0, 1.0, 1.0};
    j.SeekFrame(0, false);
    ASSERT_TRUE(j.ReadTable(true, {"height", "depth", "side", "below"}, factors, journalled, ""));
    ASSERT_EQ(journalled.GetRowCount(), 1000);
    for (int r = 0; r < 1000; ++r) {
      for (int c = 0; c < 5; ++c) {
        const double v = *journalled(c, r);
        ASSERT_NEAR(*rows(c, r + 1), v, 1e-14 * std::max(1.0, std::fabs(v))) << "row " << r + 1 << ", column " << c;
      }
    }
    j.Close();
  }
  for (int r = 0; r <= 1000; ++r) {
    const double time = *rows(0, r);
    ASSERT_NEAR(time, 0.01 * r, 1e-9);
    const double h = 1000.0 - kGravityTable * time * time / 2;
    ASSERT_NEAR(*rows(1, r), h, 1e-8) << r;
    ASSERT_NEAR(*rows(2, r), -h, 1e-8);
    ASSERT_NEAR(*rows(3, r), 0.0, 1e-12);
    ASSERT_NEAR(*rows(4, r), -h, 1e-8);
  }
  EXPECT_TRUE(ResultRowCommands().empty());
  EXPECT_EQ(GetRunningTask(), nullptr);

  auto* last = Find<ComSensorsTable>(m, "last");
  ASSERT_TRUE(last->Execute(false)) << Desk();
  ASSERT_EQ(last->GetRowCount(), 1);
  Table lastRows;
  {
    saFFile f(kvstring::FromUtf8((dir / "last.tbl").string()), "r");
    ASSERT_TRUE(lastRows.Read(&f));
  }
  ASSERT_EQ(lastRows.GetRowCount(), 1);
  // The fall goes on from where the first command left it (the default format keeps 6 digits).
  const double t1 = *lastRows(0, 0);
  EXPECT_NEAR(t1, 20.0, 1e-4);
  EXPECT_NEAR(*lastRows(1, 0), 1000.0 - kGravityTable * 20.0 * 20.0 / 2, 1e-5 * 1000.0);
  // The table stays with the command: the next execution adds its row to the file.
  ASSERT_TRUE(last->Execute(false));
  EXPECT_EQ(last->GetRowCount(), 2);
  {
    saFFile f(kvstring::FromUtf8((dir / "last.tbl").string()), "r");
    ASSERT_TRUE(lastRows.Read(&f));
  }
  ASSERT_EQ(lastRows.GetRowCount(), 2);
  EXPECT_NEAR(*lastRows(0, 0), 20.0, 1e-4);
  EXPECT_NEAR(*lastRows(0, 1), 30.0, 1e-4);

  EXPECT_FALSE(Find<ComSensorsTable>(m, "bad")->Execute(false));
  EXPECT_FALSE(fs::exists(dir / "bad.tbl"));
  EXPECT_EQ(m->GetCommandLockCount(), 0);
}

// The table's number format is the command's own: it survives the text and the packed project forms and
// the reopened command writes its rows with it (a row for the start and one per output step).
TEST_F(TableCommandsTest, TableNumberFormatSurvivesTheProjectForms) {
  manager* m = Research(kFall +
                        "command fall = constRK4(0.05 [s], 0.01 [s]);\n"
                        "command tab = sensorsTable(\"fmt.tbl\", fall, list(time, height), numberFormat = \"%.15e\");\n");
  ASSERT_NE(m, nullptr);
  m->GetProject()->GearUndo();
  for (const char* name : {"again.vlr", "again.vpp"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SaveAndReopen(m, name)) << Desk();
    if (std::string(name) == "again.vlr") {
      EXPECT_NE(velto::test::ReadFile(dir / name).find("numberFormat = \"%.15e\""), std::string::npos);
    }
    kl::ResetModelClock();
    ASSERT_TRUE(m->GetProject()->Fixation(true, true)) << Desk();
    ASSERT_TRUE(Find<ComSensorsTable>(m, "tab")->Execute(false)) << Desk();
    const std::string text = velto::test::ReadFile(dir / "fmt.tbl");
    EXPECT_NE(text.find("\n1.000000000000000e-02  9.9999950966750"), std::string::npos) << text;
    EXPECT_EQ(Find<ComSensorsTable>(m, "tab")->GetRowCount(), 6);
    m->GetProject()->GearUndo();
  }
}

// Late in a long run consecutive output times agree in the default format's six digits (20000.00 and
// 20000.01 both 2.00000e+04): the time column takes the digits that tell its rows apart, from the row
// that needs them on, and the other columns keep the format.
TEST_F(TableCommandsTest, TimeColumnTellsLateRowsApart) {
  manager* m = Research(kFall +
                        "command fall = constRK4(0.05 [s], 0.01 [s]);\n"
                        "command tab = sensorsTable(\"late.tbl\", fall, list(height, time));\n");
  ASSERT_NE(m, nullptr);
  kl::SetModelTime(20000.0);
  ASSERT_TRUE(Find<ComSensorsTable>(m, "tab")->Execute(false)) << Desk();
  const std::string text = velto::test::ReadFile(dir / "late.tbl");
  Table rows;
  {
    saFFile f(kvstring::FromUtf8((dir / "late.tbl").string()), "r");
    ASSERT_TRUE(rows.Read(&f));
  }
  ASSERT_EQ(rows.GetRowCount(), 6);
  for (int r = 0; r < 6; ++r) EXPECT_NEAR(*rows(1, r), 20000.0 + 0.01 * r, 1e-7) << r << "\n" << text;
  // The first row has the format's digits; the height keeps them throughout.
  EXPECT_NE(text.find("  2.00000e+04  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  2.000001e+04  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  9.99988e+02   2.000005e+04  "), std::string::npos) << text;
}

// ===== The model as a function =====

// The ball falls for 2 s under gravity x: y = 1000 m - x·(2 s)²/2.
TEST_F(TableCommandsTest, ExportFunctionGivesTheAnalyticFall) {
  manager* m = Research(kFall + "command fall2 = constRK4(2 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  auto* gAcc = Find(m, "gAcc");
  auto* height = Find(m, "height");
  auto* fall = Find<mvkCommand>(m, "fall2");
  for (double x : {9.80665, 5.0, 1.0}) {
    double in = x, out = 0;
    ASSERT_EQ(ExportFunction::Call(gAcc, height, fall, 0, &in, &out, false), 0) << Desk();
    EXPECT_NEAR(out, 1000.0 - x * 2.0, 1e-9) << x;
    EXPECT_TRUE(m->GetProject()->IsFixed());
  }
  // The same on a run thread of the function's own.
  double inThread = 2.0, outThread = 0;
  ASSERT_EQ(ExportFunction::Call(gAcc, height, fall, 0, &inThread, &outThread, true), 0) << Desk();
  EXPECT_NEAR(outThread, 1000.0 - 2.0 * 2.0, 1e-9);
  // With no command the inputs are set, the project prepared and the outputs read.
  double in = 3.0, out = 0;
  ASSERT_EQ(ExportFunction::Call(gAcc, height, nullptr, 0, &in, &out, false), 0);
  EXPECT_NEAR(out, 1000.0, 1e-9);

  // An output without a value: 1300/28, kept only when asked to.
  auto* silent = Find(m, "silent");
  const int before = GetInfoDesk()->GetCount();
  EXPECT_EQ(ExportFunction::Call(gAcc, silent, nullptr, 0, &in, &out, false), 1);
  EXPECT_EQ(GetInfoDesk()->GetCount(), before);
  EXPECT_EQ(ExportFunction::Call(gAcc, silent, nullptr, 1, &in, &out, false), 1);
  EXPECT_EQ(Pending(1300, 28), 1);

  // Nested calls give the outer function back; the contract breaks are program errors.
  ExportFunction outer;
  ExportFunction::SetCurrent(&outer);
  EXPECT_EQ(ExportFunction::Call(gAcc, height, nullptr, 0, &in, &out, false), 0);
  EXPECT_EQ(ExportFunction::GetCurrent(), &outer);
  ExportFunction::SetCurrent(nullptr);
  EXPECT_EQ(ProgramErrorOf([&] { ExportFunction::Analysis(0, 1, &in, 1, &out); }),
            kvstring::FromUtf8("ExportFunction.Analysis:неопределены данные для вызова функции"));
  EXPECT_EQ(ProgramErrorOf([&] { outer.SetEnter(height); }),
            kvstring::FromUtf8("ExportFunction.SetExit:тип объекта д.б. SCALAR"));
  EXPECT_EQ(ProgramErrorOf([&] { outer.SetExit(gAcc); }),
            kvstring::FromUtf8("ExportFunction.SetExit:тип объекта д.б. SENSOR"));
  dynamic_cast<mvkBaseVariable*>(gAcc)->ClearStudyMark();
}

// A 2 kg block on a slide held by a spring of stiffness k from 0.4 m, released 0.1 m out: after T the
// block is at x = 0.4 m + 0.1 m·cos(√(k/m)·T), for each stiffness the function is given.
TEST_F(TableCommandsTest, ExportFunctionGivesTheSpringMassAmplitudes) {
  manager* m = Research(
      "scalar k = 800 [N/m];\n"
      "body g = body();\n"
      "body b = body();\n"
      "point a = point(0 [m], 0 [m], 0 [m]);\n"
      "point c = point(0.5 [m], 0 [m], 0 [m]);\n"
      "vector ax = vector(1, 0, 0);\n"
      "solid ball = sphere(c, 0.05 [m], mass = 2 [kg]);\n"
      "body b < (c, ball);\n"
      "set ground = g;\n"
      "joint slide = translational(g, b, c, ax);\n"
      "force s = spring(g, a, b, c, k, s0 = 0.4 [m]);\n"
      "sensor x = displacement(a, c, ax);\n"
      "command swing = autoRKF5(0.3 [s], 0.001 [s], 1e-8 [s], 0.01 [s], 1e-11, 1e-11);\n");
  ASSERT_NE(m, nullptr);
  const double T = 0.3;
  for (double k : {800.0, 200.0, 50.0}) {
    double in = k, out = 0;
    ASSERT_EQ(ExportFunction::Call(Find(m, "k"), Find(m, "x"), Find<mvkCommand>(m, "swing"), 0, &in, &out, false), 0)
        << Desk();
    EXPECT_NEAR(out, 0.4 + 0.1 * std::cos(std::sqrt(k / 2.0) * T), 1e-7) << k;
  }
  // A stiffness the spring refuses fails the evaluation before anything runs; the scalar and the spring
  // are back on the scalar's own value, and the next evaluation runs with it.
  auto* k = Find<mvkBaseVariable>(m, "k");
  k->ClearStudyMark();
  double in = -100.0, out = -1;
  EXPECT_EQ(ExportFunction::Call(k, Find(m, "x"), Find<mvkCommand>(m, "swing"), 0, &in, &out, false), 1);
  EXPECT_EQ(out, -1);
  EXPECT_FALSE(k->IsStudyMarked());
  EXPECT_EQ(kl::GetModelTime(), 0.0);
  ASSERT_TRUE(Find<mvkCommand>(m, "swing")->Execute(false)) << Desk();
  double x = 0;
  ASSERT_TRUE(Find<mvkBaseVariable>(m, "x")->GetCachedValue(&x));
  EXPECT_NEAR(x, 0.4 + 0.1 * std::cos(20.0 * T), 1e-7);
}

}  // namespace
