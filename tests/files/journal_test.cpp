// Journals of results: the file layout byte by byte, recording, opening with the header check, finding
// frames across blocks, reading frames and tabulating values, and damaged, cut and unwritable files.
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/JournalWriter.h"
#include "storage/BinaryEncoding.h"
#include "storage/ProjectBinFile.h"
#include "platform/WinFiles.h"
#include "platform/internal/FileSystem.h"
#include "platform/WinUser.h"
#include "desk/DeskPlatform.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>


#include <filesystem>
#include <fstream>
#include <limits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

using velto::files::JournalCommand;
using velto::test::ReadFile;
using velto::test::TempDir;

namespace {

// A project stand-in: per kind a list of objects (name, subtype, state). Every state record is a byte 1
// and a double.
struct StubObject {
  std::string name;
  std::int32_t subtype = 0;
  double state = 0.0;
};

class StubSubject : public velto::files::JournalSubject {
 public:
  std::vector<StubObject> objects[9];
  double time = 0.0;
  int runState = -1;
  bool verifyOk = true;
  int monitorUpdates = 0;

  // An image as the image writer makes one: its length, then its bytes.
  bool WriteImage(ProjectBinFile& file) override {
    return file.WriteFilePos(FilePos(5)) && file.Write("IMAGE", 1, 5) == 5;
  }
  int GetCount(int kind) override { return static_cast<int>(objects[kind].size()); }
  kvstring GetName(int kind, int i) override { return kvstring(objects[kind][i].name); }
  std::int32_t GetSubtype(int kind, int i) override { return objects[kind][i].subtype; }
  bool ArePartners(std::int32_t, std::int32_t a, std::int32_t b) override {
    return a == b || (a == 1 && b == 2) || (a == 2 && b == 1);
  }
  bool WriteState(int kind, int i, MemStream& s) override {
    return s.WriteByte(1) && s.WriteDouble(objects[kind][i].state);
  }
  bool ReadState(int kind, int i, MemStream& s) override {
    std::uint8_t b = 0;
    return s.ReadByte(b) && b == 1 && s.ReadDouble(objects[kind][i].state);
  }
  bool ReadVariableValue(int, std::int32_t, MemStream& s, double& v) override {
    std::uint8_t b = 0;
    return s.ReadByte(b) && b == 1 && s.ReadDouble(v);
  }
  // A command record: int32 n and n bytes.
  bool ReadCommandRecord(BinaryFile& f, std::int32_t, std::int32_t) override {
    std::int32_t n = 0;
    if (!f.ReadInt32(n) || !f.CanRead(n)) return false;
    FilePos p;
    f.GetPos(p);
    f.Seek(p + n);
    return true;
  }
  std::int32_t FindCommandSubtype(const kvstring& name) override { return name == "sys.dyn" ? 224 : 0; }
  double GetModelTime() override { return time; }
  void SetModelTime(double t) override { time = t; }
  void SetRunState(int s) override { runState = s; }
  bool VerifyFrame() override { return verifyOk; }
  void UpdateMonitors() override { ++monitorUpdates; }
};

// The fixture project: 1 body, 1 joint, 2 variables.
void FillFixture(StubSubject& s) {
  s.objects[0] = {{"body1", 0, 0.0}};
  s.objects[2] = {{"joint1", 5, 0.0}};
  s.objects[8] = {{"v1", 1, 0.0}, {"v2", 3, 0.0}};
}

JournalCommand SystemCommand(const char* name = "sys.dyn") {
  JournalCommand c;
  c.name = name;
  c.system = true;
  return c;
}

JournalCommand OwnCommand(std::int32_t subtype) {
  JournalCommand c;
  c.name = "cmd1";
  c.type = 120;
  c.subtype = subtype;
  c.record = {2, 0, 0, 0, 0xAB, 0xCD};
  return c;
}

// The states of frame k.
void SetStates(StubSubject& s, int k) {
  s.time = k * 0.01;
  for (int kind = 0; kind < 9; ++kind)
    for (std::size_t i = 0; i < s.objects[kind].size(); ++i) s.objects[kind][i].state = 100.0 * kind + i + k / 3.0;
}

std::int32_t I32(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>(velto::files::DecodeLE(reinterpret_cast<const unsigned char*>(b.data() + at), 4));
}
std::int64_t I64(const std::string& b, std::size_t at) {
  return static_cast<std::int64_t>(velto::files::DecodeLE(reinterpret_cast<const unsigned char*>(b.data() + at), 8));
}
double F64(const std::string& b, std::size_t at) {
  return velto::files::BitsDouble(velto::files::DecodeLE(reinterpret_cast<const unsigned char*>(b.data() + at), 8));
}

// Whether the file system of the path takes direct writes: a page written through a direct handle.
bool TakesDirectWrites(const kvstring& path) {
  BinaryFile probe;
  probe.SetFileName(path);
  if (!probe.Create(false)) return false;
  std::size_t align = 0;
  HANDLE direct = platform::OpenDirectWrites(probe.GetHandle(), &align);
  if (!direct) return false;
  MemStream page(0);
  page.SetAlignment(static_cast<std::uint32_t>(align));
  page.Reserve(FilePos(static_cast<std::int64_t>(align)));
  DWORD written = 0;
  const bool ok = platform::WriteFileAt(direct, page.GetData(), static_cast<DWORD>(align), 0, &written) != FALSE;
  platform::CloseFile(direct);
  return ok;
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetInfoDesk()->SetTop(0);
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    FillFixture(subject);
  }
  void TearDown() override {
    GetInfoDesk()->SetTop(0);
    velto::SetErrorBoxHandler(nullptr);
  }
  kvstring Path(const std::string& n) { return kvstring((dir / n).string()); }
  bool DeskHas(int group, int number) {
    for (int i = 0; i < GetInfoDesk()->count(); ++i)
      if (GetInfoDesk()->GetPending(i).group == group && GetInfoDesk()->GetPending(i).number == number) return true;
    return false;
  }
  // Frames from … to − 1 recorded into j, frame k holding SetStates(k); false at the first that fails.
  bool WriteFrames(JournalSerialize& j, int from, int to) {
    for (int k = from; k < to; ++k) {
      SetStates(subject, k);
      if (!j.WriteFrame()) return false;
    }
    return true;
  }
  // A journal of blocks with the given frame counts; frame k (over all blocks) holds SetStates(k).
  kvstring Record(const std::vector<int>& blockFrames, const std::vector<JournalCommand>& commands = {}) {
    const kvstring path = Path("j.vpp");
    JournalSerialize j;
    j.SetSubject(&subject);
    EXPECT_TRUE(j.Open(path, BinaryFile::kWrite, true));
    int k = 0;
    for (std::size_t b = 0; b < blockFrames.size(); ++b) {
      EXPECT_TRUE(j.BeginBlock(b < commands.size() ? commands[b] : SystemCommand()));
      EXPECT_TRUE(WriteFrames(j, k, k + blockFrames[b]));
      k += blockFrames[b];
    }
    j.Close();
    return path;
  }
  TempDir dir;
  StubSubject subject;
};

}  // namespace

TEST_F(JournalTest, FileLayoutByteByByte) {
  const kvstring path = Record({3, 1}, {SystemCommand(), OwnCommand(245)});
  const std::string b = ReadFile(path.c_str());
  ASSERT_GT(b.size(), 40u);
  EXPECT_EQ(std::string(b.data(), 7), std::string("vpp003\0", 7));
  EXPECT_EQ(I32(b, 7), 3);
  const std::int64_t L = I64(b, 11);
  EXPECT_EQ(L, 5);
  EXPECT_EQ(b.substr(19, 5), "IMAGE");
  const std::int64_t H = I64(b, 19 + L);
  std::size_t p = 27 + L;
  const std::vector<std::pair<std::string, std::int32_t>> expect[9] = {
      {{"body1", 0}}, {}, {{"joint1", 5}}, {}, {}, {}, {}, {}, {{"v1", 1}, {"v2", 3}}};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(I32(b, p), velto::files::kJournalKinds[k]);
    ASSERT_EQ(I32(b, p + 4), static_cast<std::int32_t>(expect[k].size()));
    p += 8;
    for (const auto& [name, subtype] : expect[k]) {
      EXPECT_EQ(std::string(b.data() + p), name);
      p += name.size() + 1;
      if (k != 0) {
        EXPECT_EQ(I32(b, p), subtype);
        p += 4;
      }
    }
  }
  EXPECT_EQ(I32(b, p), 140);
  p += 4;
  const std::size_t S = 27 + L + H;
  ASSERT_EQ(p, S);
  EXPECT_EQ(I32(b, S), 2);
  // Block 1: a system command by name only.
  p = S + 4;
  EXPECT_EQ(std::string(b.data() + p), "sys.dyn");
  p += 8;
  EXPECT_EQ(b[p], 1);
  p += 1;
  EXPECT_EQ(I64(b, p), 3);
  const std::int64_t len1 = I64(b, p + 8);
  p += 16;
  const std::size_t block1 = p;
  // Frames: marker, prelude position, time, 9 sections, 140.
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(I32(b, p), 1);
    EXPECT_EQ(I64(b, p + 4), 0);
    EXPECT_EQ(F64(b, p + 12), f * 0.01);
    p += 20;
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(I32(b, p), velto::files::kJournalKinds[k]);
      EXPECT_EQ(I64(b, p + 4), static_cast<std::int64_t>(9 * expect[k].size()));
      p += 12 + I64(b, p + 4);
    }
    EXPECT_EQ(I32(b, p), 140);
    p += 4;
  }
  EXPECT_EQ(static_cast<std::int64_t>(p - block1), len1);
  // Block 2: name, system 0, type, subtype, record, counts.
  EXPECT_EQ(std::string(b.data() + p), "cmd1");
  p += 5;
  EXPECT_EQ(b[p], 0);
  EXPECT_EQ(I32(b, p + 1), 120);
  EXPECT_EQ(I32(b, p + 5), 245);
  EXPECT_EQ(I32(b, p + 9), 2);
  p += 15;
  EXPECT_EQ(I64(b, p), 1);
  EXPECT_EQ(static_cast<std::size_t>(I64(b, p + 8)), b.size() - (p + 16));
}

TEST_F(JournalTest, ReopenForRecordingKeepsTheImageAndDropsTheFrames) {
  const kvstring path = Record({3});
  subject.objects[3] = {{"force1", 7, 0.0}};
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, false));
  const FilePos S = j.GetBlocksStart();
  j.Close();
  const std::string b = ReadFile(path.c_str());
  EXPECT_EQ(b.substr(19, 5), "IMAGE");
  EXPECT_EQ(static_cast<std::int64_t>(b.size()), S.Get() + 4);
  EXPECT_EQ(I32(b, static_cast<std::size_t>(S.Get())), 0);
  EXPECT_NE(b.find("force1"), std::string::npos);
}

TEST_F(JournalTest, SeekingAcrossBlocksAndExactTimesAndStates) {
  const kvstring path = Record({3, 0, 2});
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  EXPECT_FALSE(j.WasDamaged());
  ASSERT_EQ(j.GetFrameCount(), 5);
  ASSERT_EQ(j.GetBlocks().size(), 3u);
  EXPECT_EQ(j.GetBlocks()[2].firstFrame, 3);
  j.SeekFrame(1, false);
  j.SeekFrame(4, false);
  EXPECT_EQ(j.GetCurrentFrame(), 4);
  EXPECT_EQ(j.GetCurrentBlock(), 2);
  j.SeekFrame(3, false);
  EXPECT_EQ(j.GetCurrentBlock(), 2);
  j.SeekFrame(9, false);  // past the end: nothing
  EXPECT_EQ(j.GetCurrentFrame(), 3);
  j.SeekFrame(2, false);
  EXPECT_EQ(j.GetTime(4), 4 * 0.01);
  EXPECT_EQ(j.GetCurrentFrame(), 2);
  EXPECT_EQ(j.GetCurrentBlock(), 0);
  EXPECT_THROW(j.GetTime(5), VeltoProgException);
  EXPECT_THROW(j.GetTime(-1), VeltoProgException);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(j.GetTimeAt(k), k * 0.01) << k;

  // Reading from frame 0 to the end gives every state back bit for bit.
  StubSubject expected;
  FillFixture(expected);
  j.SeekFrame(0, false);
  for (int k = 0; k < 5; ++k) {
    SetStates(expected, k);
    SetStates(subject, 99);
    std::int32_t code = 0;
    ASSERT_TRUE(j.ReadFrame(code)) << k;
    EXPECT_EQ(subject.time, expected.time);
    for (int kind = 0; kind < 9; ++kind)
      for (std::size_t i = 0; i < expected.objects[kind].size(); ++i)
        EXPECT_EQ(subject.objects[kind][i].state, expected.objects[kind][i].state);
    EXPECT_EQ(j.GetCurrentFrame(), k < 4 ? k + 1 : 4);
  }
  std::int32_t code = 0;
  EXPECT_TRUE(j.ReadFrame(code));  // the last frame again: the current frame stays on it
  j.SeekFrame(2, false);
  EXPECT_TRUE(j.ReadFrame(code));
  EXPECT_EQ(subject.time, 0.02);
}

TEST_F(JournalTest, EmptyJournalOpensWithoutFrames) {
  JournalSerialize w;
  w.SetSubject(&subject);
  ASSERT_TRUE(w.Open(Path("e.vpp"), BinaryFile::kWrite, true));
  w.Close();
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(Path("e.vpp")));
  EXPECT_EQ(j.GetFrameCount(), 0);
  j.SeekFrame(0, false);
  std::int32_t code = 0;
  EXPECT_FALSE(j.ReadFrame(code));
}

TEST_F(JournalTest, HeaderIsMatchedWithTheProject) {
  const kvstring path = Record({2});
  struct Case {
    const char* what;
    std::function<void(StubSubject&)> change;
    bool opens;
    int message;
  };
  const Case cases[] = {
      {"joint missing", [](StubSubject& s) { s.objects[2][0].name = "other"; }, false, 20},
      {"one joint more", [](StubSubject& s) { s.objects[2].push_back({"joint2", 5, 0}); }, false, 42},
      {"body renamed", [](StubSubject& s) { s.objects[0][0].name = "b"; }, false, 9},
      {"joint subtype changed", [](StubSubject& s) { s.objects[2][0].subtype = 6; }, false, 21},
      {"variable subtype to a partner", [](StubSubject& s) { s.objects[8][0].subtype = 2; }, true, 0},
      {"variable missing", [](StubSubject& s) { s.objects[8].erase(s.objects[8].begin()); }, true, 0},
  };
  for (const Case& c : cases) {
    GetInfoDesk()->SetTop(0);
    StubSubject s;
    FillFixture(s);
    c.change(s);
    JournalSerialize j;
    j.SetSubject(&s);
    EXPECT_EQ(j.OpenDataOnly(path), c.opens) << c.what;
    if (c.message) {
      EXPECT_TRUE(DeskHas(5300, c.message)) << c.what;
    }
    if (c.opens) {
      EXPECT_EQ(j.GetFrameCount(), 2) << c.what;
      std::int32_t code = 0;
      j.SeekFrame(1, false);
      ASSERT_TRUE(j.ReadFrame(code)) << c.what;
      // The remaining variable reads its own record.
      EXPECT_EQ(s.objects[8].back().state, 100.0 * 8 + 1 + 1 / 3.0) << c.what;
    }
  }
  // A missing variable has index -1 and is not journalled.
  StubSubject s;
  FillFixture(s);
  s.objects[8].erase(s.objects[8].begin());
  JournalSerialize j;
  j.SetSubject(&s);
  ASSERT_TRUE(j.OpenDataOnly(path));
  EXPECT_EQ(j.GetIndex(8), (std::vector<std::int32_t>{-1, 0}));
  EXPECT_FALSE(j.IsJournalled("v1"));
  EXPECT_TRUE(j.IsJournalled("v2"));
}

TEST_F(JournalTest, FrameCodesAndFailedChecks) {
  const kvstring path = Record({1, 1, 1}, {SystemCommand(), OwnCommand(245), OwnCommand(241)});
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  std::int32_t code = 0;
  ASSERT_TRUE(j.ReadFrame(code));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(subject.runState, 4);
  EXPECT_EQ(subject.monitorUpdates, 1);
  ASSERT_TRUE(j.ReadFrame(code));
  EXPECT_EQ(code, 8);
  EXPECT_EQ(subject.runState, 2);
  subject.verifyOk = false;
  EXPECT_FALSE(j.ReadFrame(code));
  EXPECT_TRUE(DeskHas(5300, 12));
}

TEST_F(JournalTest, ReadTableCollectsJournalledValues) {
  const kvstring path = Record({3, 2});
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  j.SeekFrame(3, false);
  const double factors[] = {2.0, 10.0, 1.0};
  Table table(3, 0, false);
  ASSERT_TRUE(j.ReadTable(true, {"v2", "missing"}, factors, table, ""));
  ASSERT_EQ(table.GetRowCount(), 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(*table(0, k), 2.0 * (k * 0.01)) << k;
    EXPECT_EQ(*table(1, k), 10.0 * (800.0 + 1 + k / 3.0)) << k;
    EXPECT_EQ(*table(2, k), 0.0) << k;
  }
  EXPECT_EQ(j.GetCurrentFrame(), 3);
  EXPECT_EQ(j.GetCurrentBlock(), 1);

  // A variable as the key.
  Table keyed(2, 0, false);
  const double f1[] = {1.0, 1.0};
  ASSERT_TRUE(j.ReadTable(false, {"v1"}, f1, keyed, "v2"));
  EXPECT_EQ(*keyed(0, 4), 800.0 + 1 + 4 / 3.0);
  EXPECT_EQ(*keyed(1, 4), 800.0 + 4 / 3.0);

  // A cancel leaves the table as it was.
  Table untouched(3, 0, false);
  EXPECT_FALSE(j.ReadTable(true, {"v2"}, factors, untouched, "",
                           [](std::int64_t done, std::int64_t) { return done < 3; }));
  EXPECT_EQ(untouched.GetRowCount(), 0);
  // Unless it is to keep the rows read before the cancel: the frames the progress let through.
  Table kept(3, 0, false);
  EXPECT_FALSE(j.ReadTable(true, {"v2"}, factors, kept, "", [](std::int64_t done, std::int64_t) { return done < 3; }, true));
  ASSERT_EQ(kept.GetRowCount(), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*kept(1, k), 10.0 * (800.0 + 1 + k / 3.0)) << k;
  std::int32_t code = 0;
  ASSERT_TRUE(j.ReadFrame(code));
  EXPECT_EQ(subject.time, 0.03);
}

// Frames reach the file in batches. A batch that does not fit (the disk is full) keeps the frames that
// fit, each whole, and fails with the system's reason and 5300/15, shown on the recording thread; the
// frames recorded behind it are dropped and the journal goes on recording once there is room again. Both
// ways a batch is written: flushed (a few frames) and a full batch written while the recording goes on.
TEST_F(JournalTest, FailedFrameWriteLeavesTheWrittenFramesReadable) {
  std::vector<std::thread::id> boxThreads;
  std::vector<std::string> boxTexts;
  platform::SetMessageBoxHook([&](HWND, const char* text, const char*, UINT) {
    boxThreads.push_back(std::this_thread::get_id());
    boxTexts.emplace_back(text);
    return IDOK;
  });
  for (const bool fullBatch : {false, true}) {
    SCOPED_TRACE(fullBatch ? "full batch" : "flushed batch");
    GetInfoDesk()->SetTop(0);
    boxThreads.clear();
    boxTexts.clear();
    const kvstring path = Path(fullBatch ? "full2.vpp" : "full1.vpp");
    JournalSerialize j;
    j.SetSubject(&subject);
    ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, true));
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    ASSERT_TRUE(WriteFrames(j, 0, 3));
    ASSERT_TRUE(j.FlushFrames());
    const std::int64_t size = static_cast<std::int64_t>(ReadFile(path.c_str()).size());
    const std::int64_t frame = j.GetFrameEnd(0).Get() - j.GetFrameStart(0).Get();
    const int more = fullBatch ? static_cast<int>(JournalSerialize::kFrameBatchBytes / static_cast<std::size_t>(frame)) + 20 : 2;
    bool wrote = true;
    {
      // Room for one more frame and a part of the next.
      velto::test::FileSizeLimit limit(static_cast<std::uintmax_t>(size + frame + frame / 2));
      for (int k = 3; k < 3 + more && wrote; ++k) {
        SetStates(subject, k);
        wrote = j.WriteFrame();
      }
      wrote = wrote && j.FlushFrames();
    }
    EXPECT_FALSE(wrote);
    EXPECT_TRUE(DeskHas(5300, 15));
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_EQ(boxTexts.front(), std::string(velto::desk_platform::SystemErrorText(ERROR_DISK_FULL).c_str()));
    for (const std::thread::id& t : boxThreads) EXPECT_EQ(t, std::this_thread::get_id());
    EXPECT_EQ(j.GetFrameCount(), 4);
    EXPECT_EQ(static_cast<std::int64_t>(ReadFile(path.c_str()).size()), size + frame);
    SetStates(subject, 5);
    ASSERT_TRUE(j.WriteFrame());
    j.Close();

    JournalSerialize r;
    r.SetSubject(&subject);
    ASSERT_TRUE(r.OpenDataOnly(path));
    EXPECT_FALSE(r.WasDamaged());
    ASSERT_EQ(r.GetFrameCount(), 5);
    EXPECT_EQ(r.GetTime(2), 0.02);
    EXPECT_EQ(r.GetTime(3), 0.03);
    EXPECT_EQ(r.GetTime(4), 0.05);
  }
  platform::SetMessageBoxHook({});
}

// Long journals go past the page cache, their full batches written by the journal's writer thread where
// the file system takes direct writes; elsewhere the recording thread writes them through the cache. The
// file is the same either way, byte for byte: through full batches, a read between them (the file at its
// true length once the frames held were written), a second block, a full disk and the frames behind it;
// also when the journal turns to direct writes inside a frame of its first batches (the bytes of the
// file's page in front of the first direct batch taken from the cached batch before it).
TEST_F(JournalTest, DirectAndCachedWritesMakeTheSameJournal) {
  const bool directHere = TakesDirectWrites(Path("probe.bin"));
  std::vector<std::string> boxTexts;
  platform::SetMessageBoxHook([&](HWND, const char* text, const char*, UINT) {
    boxTexts.emplace_back(text);
    return IDOK;
  });
  struct Way {
    const char* name;
    std::int64_t directFrom;
    bool refused;
  };
  std::vector<std::string> files;
  std::vector<std::int64_t> counts;
  constexpr std::int64_t kCachedAll = std::numeric_limits<std::int64_t>::max();
  const std::int64_t within = static_cast<std::int64_t>(JournalSerialize::kFrameBatchBytes) * 3 / 2 + 1001;
  for (const Way& way : {Way{"direct", 0, false}, Way{"refused", 0, true}, Way{"direct further on", within, false},
                         Way{"cached", kCachedAll, false}}) {
    SCOPED_TRACE(way.name);
    GetInfoDesk()->SetTop(0);
    boxTexts.clear();
    platform::internal::RefuseDirectWrites(way.refused);
    const kvstring path = Path(std::string(way.name) + ".vpp");
    JournalSerialize j;
    j.SetSubject(&subject);
    j.SetDirectWritesFrom(way.directFrom);
    ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, true));
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    int k = 0;
    const auto record = [&](int n) {
      bool ok = true;
      for (int i = 0; i < n && ok; ++i) {
        SetStates(subject, k++);
        ok = j.WriteFrame();
      }
      return ok;
    };
    ASSERT_TRUE(record(1));
    const std::int64_t frame = j.GetFrameEnd(0).Get() - j.GetFrameStart(0).Get();
    const int batch = static_cast<int>(JournalSerialize::kDirectBatchBytes / static_cast<std::size_t>(frame));
    ASSERT_TRUE(record(2 * batch + batch / 3));
    EXPECT_EQ(j.IsWritingDirect(), way.directFrom < kCachedAll && !way.refused && directHere);

    j.SeekFrame(batch + 5, false);
    std::int32_t code = 0;
    ASSERT_TRUE(j.ReadFrame(code));
    EXPECT_EQ(subject.time, (batch + 5) * 0.01);
    EXPECT_EQ(subject.objects[8][1].state, 801.0 + (batch + 5) / 3.0);
    const auto size = [&] { return static_cast<std::int64_t>(std::filesystem::file_size(path.c_str())); };
    EXPECT_EQ(size(), j.GetFrameEnd(j.GetFrameCount() - 1).Get());
    ASSERT_TRUE(record(batch + 7));
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    ASSERT_TRUE(record(batch / 2));

    ASSERT_TRUE(j.FlushFrames());
    {
      velto::test::FileSizeLimit limit(static_cast<std::uintmax_t>(size() + 3 * JournalSerialize::kDirectBatchBytes / 2));
      EXPECT_FALSE(record(3 * batch) && j.FlushFrames());
    }
    EXPECT_TRUE(DeskHas(5300, 15));
    ASSERT_FALSE(boxTexts.empty());
    EXPECT_EQ(boxTexts.front(), std::string(velto::desk_platform::SystemErrorText(ERROR_DISK_FULL).c_str()));
    EXPECT_EQ(size(), j.GetFrameEnd(j.GetFrameCount() - 1).Get());
    counts.push_back(j.GetFrameCount());
    // The frames recorded behind the failure differ in number between the ways: those that follow are
    // the same.
    k = 100000;
    ASSERT_TRUE(record(3));
    j.Close();
    files.push_back(ReadFile(path.c_str()));

    JournalSerialize r;
    r.SetSubject(&subject);
    ASSERT_TRUE(r.OpenDataOnly(path));
    EXPECT_FALSE(r.WasDamaged());
    ASSERT_EQ(r.GetFrameCount(), counts.back() + 3);
    EXPECT_EQ(r.GetTime(r.GetFrameCount() - 1), 100002 * 0.01);
  }
  platform::internal::RefuseDirectWrites(false);
  platform::SetMessageBoxHook({});
  ASSERT_EQ(files.size(), 4u);
  for (std::size_t w = 0; w + 1 < files.size(); ++w) {
    EXPECT_EQ(counts[w], counts.back()) << w;
    EXPECT_TRUE(files[w] == files.back()) << w;
  }
}

// Copying and truncating a journal while its writer thread has batches in hand: both wait for it, the
// copy holds every frame recorded, and the truncated journal records again from its block count on.
TEST_F(JournalTest, CopyAndTruncateWaitForTheWriterThread) {
  for (const std::int64_t directFrom : {std::int64_t{0}, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(directFrom == 0 ? "direct" : "cached");
    const kvstring path = Path("t.vpp");
    const kvstring copy = Path("t-copy.vpp");
    JournalSerialize j;
    j.SetSubject(&subject);
    j.SetDirectWritesFrom(directFrom);
    ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, true));
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    SetStates(subject, 0);
    ASSERT_TRUE(j.WriteFrame());
    const std::int64_t frame = j.GetFrameEnd(0).Get() - j.GetFrameStart(0).Get();
    const int n = 2 * static_cast<int>(JournalSerialize::kDirectBatchBytes / static_cast<std::size_t>(frame)) + 5;
    ASSERT_TRUE(WriteFrames(j, 1, n));
    ASSERT_TRUE(j.CopyFileTo(copy));
    EXPECT_TRUE(ReadFile(copy.c_str()) == ReadFile(path.c_str()));
    {
      JournalSerialize c;
      c.SetSubject(&subject);
      ASSERT_TRUE(c.OpenDataOnly(copy));
      EXPECT_FALSE(c.WasDamaged());
      ASSERT_EQ(c.GetFrameCount(), n);
      EXPECT_EQ(c.GetTime(n - 1), (n - 1) * 0.01);
    }
    ASSERT_TRUE(WriteFrames(j, n, 2 * n));
    ASSERT_TRUE(j.Truncate());
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(path.c_str())), j.GetBlocksStart().Get() + 4);
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    ASSERT_TRUE(WriteFrames(j, 0, 3));
    j.Close();
    JournalSerialize r;
    r.SetSubject(&subject);
    ASSERT_TRUE(r.OpenDataOnly(path));
    EXPECT_FALSE(r.WasDamaged());
    EXPECT_EQ(r.GetFrameCount(), 3);
  }
}

// A journal copied out (the project saved with its results) first removes the temporary copies of the
// same target that killed saves left behind: those of processes that are gone and those of older programs
// untouched for a day. A temporary copy of a running process (this one) stays, as do other files.
TEST_F(JournalTest, CopyRemovesTemporaryCopiesThatKilledSavesLeft) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = ".r.vpp.tmp-" + std::to_string(child) + "-a1B2c3";
  const std::string mine = ".r.vpp.tmp-" + std::to_string(::getpid()) + "-d4E5f6";
  const std::string oldStyle = ".r.vpp.tmp-Xy7Zq9", freshOldStyle = ".r.vpp.tmp-Qw3Er5", other = ".s.vpp.tmp-Xy7Zq9";
  for (const std::string& n : {gone, mine, oldStyle, freshOldStyle, other}) velto::test::WriteFile(dir / n, std::string(4096, 'x'));
  std::filesystem::last_write_time(dir / oldStyle, std::filesystem::file_time_type::clock::now() - std::chrono::hours(30));

  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.Open(Path("t.vpp"), BinaryFile::kWrite, true));
  ASSERT_TRUE(j.BeginBlock(SystemCommand()));
  SetStates(subject, 0);
  ASSERT_TRUE(j.WriteFrame());
  ASSERT_TRUE(j.CopyFileTo(Path("r.vpp")));
  j.Close();
  EXPECT_TRUE(ReadFile(Path("r.vpp").c_str()) == ReadFile(Path("t.vpp").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir / gone));
  EXPECT_FALSE(std::filesystem::exists(dir / oldStyle));
  EXPECT_TRUE(std::filesystem::exists(dir / mine));
  EXPECT_TRUE(std::filesystem::exists(dir / freshOldStyle));
  EXPECT_TRUE(std::filesystem::exists(dir / other));
  // Nor does the copy leave a temporary file of its own.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::vector<std::string> expected{mine, freshOldStyle, other, "r.vpp", "t.vpp"};
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// The batches waiting for the writer thread go to the file in one write: a batch's last page, the part
// behind its frames, is the next batch's first and is written once, with the next batch's bytes; the
// block's fields follow as the last batch leaves them, and the file ends on the page boundary behind it.
TEST(JournalWriterTest, BatchesWaitingAreWrittenTogether) {
  TempDir dir;
  const kvstring path((dir / "w.bin").string());
  BinaryFile file;
  file.SetFileName(path);
  ASSERT_TRUE(file.Create(false));
  if (!TakesDirectWrites(kvstring((dir / "probe.bin").string()))) GTEST_SKIP() << "no direct writes on this file system";
  std::unique_ptr<JournalWriter> writer = JournalWriter::Start(file.GetHandle());
  ASSERT_TRUE(writer);
  const auto align = static_cast<std::int64_t>(writer->GetAlignment());
  // The file as it is to be: the tag, 16 bytes for the fields, then frames of 'a', 'b' and 'c'.
  std::string expected(7 + 16, 'h');
  std::vector<std::unique_ptr<JournalBatch>> batches;
  for (const auto& [fill, bytes] : {std::pair{'a', align + 500}, std::pair{'b', 2 * align}, std::pair{'c', std::int64_t{300}}}) {
    auto b = std::make_unique<JournalBatch>();
    b->bytes.SetAlignment(static_cast<std::uint32_t>(align));
    b->frameStart = static_cast<std::int64_t>(expected.size());
    b->at = b->frameStart / align * align;
    expected += std::string(static_cast<std::size_t>(bytes), fill);
    b->frameEnd = static_cast<std::int64_t>(expected.size());
    b->bytes.Write(expected.data() + b->at, 1, static_cast<int>(b->frameEnd - b->at));
    const std::int64_t padded = (b->frameEnd + align - 1) / align * align;
    b->bytes.Write(std::string(static_cast<std::size_t>(padded - b->frameEnd), '\0').data(), 1, static_cast<int>(padded - b->frameEnd));
    b->fieldsAt = 7;
    b->blockFrames = static_cast<std::int64_t>(batches.size()) + 1;
    b->blockLength = b->frameEnd - 23;
    batches.push_back(std::move(b));
  }
  writer->Pause(true);
  for (auto& b : batches) writer->Submit(std::move(b));
  writer->Pause(false);
  EXPECT_TRUE(writer->Wait().empty());
  const std::string written = ReadFile(path.c_str());
  ASSERT_EQ(static_cast<std::int64_t>(written.size()), (static_cast<std::int64_t>(expected.size()) + align - 1) / align * align);
  EXPECT_EQ(I64(written, 7), 3);
  EXPECT_EQ(I64(written, 15), static_cast<std::int64_t>(expected.size()) - 23);
  EXPECT_TRUE(written.compare(23, expected.size() - 23, expected, 23) == 0);
  EXPECT_EQ(written.find_first_not_of('\0', expected.size()), std::string::npos);
  writer.reset();
  file.Close();
}

// A recording cut short (the program killed while frames were held in memory, or while a batch was being
// written): the file as it was left opens with the frames of the batches written before, each read back
// exactly, and nothing of the cut batch counts. A full batch reaches the file without being asked.
TEST_F(JournalTest, InterruptedRecordingKeepsTheFramesWrittenBefore) {
  const kvstring path = Path("cut.vpp");
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, true));
  ASSERT_TRUE(j.BeginBlock(SystemCommand()));
  ASSERT_TRUE(WriteFrames(j, 0, 3));
  ASSERT_TRUE(j.FlushFrames());
  ASSERT_TRUE(WriteFrames(j, 3, 6));
  const std::string flushed = ReadFile(path.c_str());
  EXPECT_EQ(static_cast<std::int64_t>(flushed.size()), j.GetFrameEnd(2).Get());
  // The file as a kill left it, and as a kill in the middle of writing the next batch left it.
  const std::string torn = flushed + std::string(j.GetFrameEnd(3).Get() - j.GetFrameStart(3).Get(), '\0') + "\x01\x00";
  for (const std::string* bytes : {&flushed, &torn}) {
    const kvstring copy = Path("copy.vpp");
    std::ofstream(copy.c_str(), std::ios::binary | std::ios::trunc).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    StubSubject read;
    FillFixture(read);
    JournalSerialize r;
    r.SetSubject(&read);
    ASSERT_TRUE(r.OpenDataOnly(copy));
    EXPECT_FALSE(r.WasDamaged());
    ASSERT_EQ(r.GetFrameCount(), 3);
    for (int k = 0; k < 3; ++k) {
      std::int32_t code = 0;
      ASSERT_TRUE(r.ReadFrame(code));
      EXPECT_EQ(read.time, k * 0.01);
      EXPECT_EQ(read.objects[8][1].state, 801.0 + k / 3.0);
    }
    r.Close();
  }
  // Batches fill: without a flush the file grows once a batch's worth of frames was recorded (written
  // by the writer thread, where there is one, while the recording goes on), and so it does for a batch
  // filled after a pause long enough for the writer to stop looking for batches.
  const std::int64_t frame = j.GetFrameEnd(0).Get() - j.GetFrameStart(0).Get();
  const int fill = static_cast<int>(JournalSerialize::kFrameBatchBytes / static_cast<std::size_t>(frame)) + 1;
  const auto grownTo = [&](std::int64_t last) {
    const auto grown = [&] { return static_cast<std::int64_t>(ReadFile(path.c_str()).size()) > j.GetFrameEnd(last).Get(); };
    for (int wait = 0; wait < 500 && !grown(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return grown();
  };
  ASSERT_TRUE(WriteFrames(j, 6, 6 + fill));
  EXPECT_TRUE(grownTo(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::int64_t before = j.GetFrameCount() - 1;
  ASSERT_TRUE(WriteFrames(j, 6 + fill, 6 + 2 * fill));
  EXPECT_TRUE(grownTo(before));
  j.Close();
  JournalSerialize all;
  all.SetSubject(&subject);
  ASSERT_TRUE(all.OpenDataOnly(path));
  EXPECT_EQ(all.GetFrameCount(), 6 + 2 * fill);
}

// Every cut of a small journal, and damaged counts and lengths: the journal is refused with a message or
// opens with the whole frames before the damage, each of them read back exactly.
TEST_F(JournalTest, CutAndDamagedJournalsOpenUpToTheDamageOrAreRefused) {
  const kvstring path = Record({3, 2});
  const std::string good = ReadFile(path.c_str());
  std::vector<std::int64_t> frameEnds;
  std::int64_t blocksStart = 0;
  {
    JournalSerialize j;
    j.SetSubject(&subject);
    ASSERT_TRUE(j.OpenDataOnly(path));
    for (int k = 0; k < 5; ++k) frameEnds.push_back(j.GetFrameEnd(k).Get());
    blocksStart = j.GetBlocksStart().Get();
  }
  const kvstring cut = Path("cut.vpp");
  auto check = [&](const std::string& bytes, const std::string& what, bool cutOnly) {
    // A plain write: the file helper syncs the disk, too slow for a thousand files.
    std::ofstream(cut.c_str(), std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    GetInfoDesk()->SetTop(0);
    JournalSerialize j;
    j.SetSubject(&subject);
    const bool opened = j.OpenDataOnly(cut);
    if (!opened) {
      EXPECT_GT(GetInfoDesk()->count(), 0) << what;
      return;
    }
    ASSERT_LE(j.GetFrameCount(), 5) << what;
    if (cutOnly) {
      // Exactly the frames that lie whole in the file.
      std::int64_t whole = 0;
      while (whole < 5 && frameEnds[static_cast<std::size_t>(whole)] <= static_cast<std::int64_t>(bytes.size())) ++whole;
      if (static_cast<std::int64_t>(bytes.size()) < static_cast<std::int64_t>(good.size())) {
        EXPECT_EQ(j.GetFrameCount(), whole) << what;
        EXPECT_EQ(j.WasDamaged(), whole < 5 || static_cast<std::int64_t>(bytes.size()) < frameEnds[4]) << what;
        // The message names the file and the last whole frame (numbered from 1) with its time.
        bool named = false;
        for (int m = 0; m < GetInfoDesk()->count(); ++m) {
          const InfoDesk::Pending p = GetInfoDesk()->GetPending(m);
          if (p.group == 5300 && p.number == 79)
            named = p.args[0] == cut && p.args[1] == kvstring(std::to_string(whole).c_str()) &&
                    std::fabs(std::stod(p.args[2].c_str()) - (whole - 1) * 0.01) < 1e-9;
        }
        EXPECT_EQ(named, j.WasDamaged() && whole > 0) << what;
      }
    }
    for (std::int64_t k = 0; k < j.GetFrameCount(); ++k) {
      std::int32_t code = 0;
      j.SeekFrame(k, false);
      if (j.ReadFrame(code) && cutOnly) {
        EXPECT_EQ(subject.time, k * 0.01) << what;
      }
    }
  };
  for (std::size_t n = 0; n < good.size(); ++n) check(good.substr(0, n), "cut at " + std::to_string(n), n > static_cast<std::size_t>(blocksStart));
  // Damaged values at every position: the fields that hold counts and lengths among them.
  for (std::size_t at = 7; at + 4 <= good.size(); ++at) {
    for (std::uint32_t v : {at % 4 == 3 ? 0x00000100u : 0xFFFFFFFFu}) {
      std::string bad = good;
      std::memcpy(bad.data() + at, &v, 4);
      check(bad, "value at " + std::to_string(at), false);
    }
  }
}

namespace {

// The times of the frames of an open journal, read through the frames themselves.
std::vector<double> ReadTimes(JournalSerialize& j, StubSubject& s) {
  std::vector<double> out;
  j.SeekFrame(0, false);
  for (std::int64_t k = 0; k < j.GetFrameCount(); ++k) {
    std::int32_t code = 0;
    j.SeekFrame(k, false);
    if (!j.ReadFrame(code)) break;
    out.push_back(s.time);
  }
  return out;
}

std::vector<double> Times(std::initializer_list<int> frames) {
  std::vector<double> out;
  for (int k : frames) out.push_back(k * 0.01);
  return out;
}

}  // namespace

// A journal of more frames than a chunk of the frame index holds (65536) finds every frame by its number,
// while it records and once opened, after a deletion across a chunk's end, and after it was emptied and
// recorded again.
TEST_F(JournalTest, LongJournalsFindEveryFrame) {
  constexpr int kChunk = 65536;
  constexpr int kFrames = 2 * kChunk + 3;
  const kvstring path = Path("long.vpp");
  const auto readsAs = [&](JournalSerialize& j, std::int64_t frame, int k) {
    j.SeekFrame(frame, false);
    std::int32_t code = 0;
    SetStates(subject, -1);
    return j.ReadFrame(code) && subject.time == k * 0.01 && subject.objects[8][1].state == 801.0 + k / 3.0;
  };
  const std::vector<std::int64_t> probes = {0, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, kFrames - 1};
  {
    JournalSerialize j;
    j.SetSubject(&subject);
    ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, true));
    j.ReserveFrames(kChunk / 2);
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    ASSERT_TRUE(WriteFrames(j, 0, kChunk - 1));
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    ASSERT_TRUE(WriteFrames(j, kChunk - 1, kFrames));
    ASSERT_EQ(j.GetFrameCount(), kFrames);
    for (const std::int64_t f : probes) {
      EXPECT_EQ(j.GetTime(f), static_cast<double>(f) * 0.01) << f;
      EXPECT_EQ(j.GetFrameStart(f).Get(), f == 0 ? j.GetBlocks()[0].start.Get()
                                                  : f == kChunk - 1 ? j.GetBlocks()[1].start.Get()
                                                                    : j.GetFrameEnd(f - 1).Get())
          << f;
      EXPECT_TRUE(readsAs(j, f, static_cast<int>(f))) << f;
    }
    j.Close();
  }
  JournalSerialize r;
  r.SetSubject(&subject);
  ASSERT_TRUE(r.OpenDataOnly(path));
  ASSERT_EQ(r.GetFrameCount(), kFrames);
  EXPECT_EQ(r.GetBlocks()[1].firstFrame, kChunk - 1);
  for (const std::int64_t f : probes) EXPECT_TRUE(readsAs(r, f, static_cast<int>(f))) << f;

  // Frames kChunk - 2 … kChunk + 1 go: those behind move up by four, across the chunk's end.
  ASSERT_TRUE(r.DeletePoints(kChunk - 2, kChunk + 1));
  ASSERT_EQ(r.GetFrameCount(), kFrames - 4);
  EXPECT_TRUE(readsAs(r, kChunk - 3, kChunk - 3));
  EXPECT_TRUE(readsAs(r, kChunk - 2, kChunk + 2));
  EXPECT_TRUE(readsAs(r, kChunk, kChunk + 4));
  EXPECT_TRUE(readsAs(r, kFrames - 5, kFrames - 1));
  r.Close();

  // Emptied and recorded again, the journal holds only the new frames.
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  ASSERT_TRUE(j.Truncate());
  EXPECT_EQ(j.GetFrameCount(), 0);
  j.SetOpenMode(BinaryFile::kWrite);
  ASSERT_TRUE(j.BeginBlock(SystemCommand()));
  ASSERT_TRUE(WriteFrames(j, 5, kChunk + 7));
  ASSERT_EQ(j.GetFrameCount(), kChunk + 2);
  EXPECT_TRUE(readsAs(j, kChunk, kChunk + 5));
  EXPECT_TRUE(readsAs(j, kChunk + 1, kChunk + 6));
}

// A journal of a million frames finds any frame and reads it back within 10 ms: the frame index built at
// opening gives its position at once. Each probe is timed three times and its best counts, so a busy
// machine that takes the processor away once does not decide.
TEST_F(JournalTest, AMillionFrameJournalSeeksAnyFrameWithinTenMilliseconds) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "timings mean nothing under the sanitizers";
#endif
  constexpr int kFrames = 1000000;
  const kvstring path = Record({kFrames / 2, kFrames / 2});
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  ASSERT_EQ(j.GetFrameCount(), kFrames);
  std::vector<int> probes = {0, 1, kFrames / 2 - 1, kFrames / 2, kFrames - 2, kFrames - 1};
  std::uint64_t seed = 12345;
  for (int n = 0; n < 200; ++n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    probes.push_back(static_cast<int>((seed >> 33) % kFrames));
  }
  double worst = 0.0;
  for (const int k : probes) {
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
      SetStates(subject, -1);
      const auto start = std::chrono::steady_clock::now();
      j.SeekFrame(k, false);
      std::int32_t code = 0;
      ASSERT_TRUE(j.ReadFrame(code)) << k;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ASSERT_EQ(subject.time, k * 0.01) << k;
      ASSERT_EQ(subject.objects[8][1].state, 801.0 + k / 3.0) << k;
    }
    worst = std::max(worst, best);
  }
  EXPECT_LE(worst, 0.010);
  std::printf("slowest frame found and read in a journal of %d frames: %.3f ms\n", kFrames, worst * 1e3);
}

TEST_F(JournalTest, DeletingFramesRewritesTheJournal) {
  const kvstring path = Record({10});
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  ASSERT_TRUE(j.DeletePoints(1, 1));
  ASSERT_EQ(j.GetFrameCount(), 9);
  EXPECT_EQ(ReadTimes(j, subject), Times({0, 2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_TRUE(j.DeletePoints(0, 2));  // frame 0 stays
  EXPECT_EQ(ReadTimes(j, subject), Times({0, 4, 5, 6, 7, 8, 9}));
  // States come back exactly after the rewrite.
  StubSubject expected;
  FillFixture(expected);
  SetStates(expected, 9);
  EXPECT_EQ(subject.objects[8][1].state, expected.objects[8][1].state);
  EXPECT_FALSE(std::filesystem::exists((path + ".part").c_str()));
  j.Close();

  const kvstring three = Record({2, 3, 2}, {SystemCommand(), OwnCommand(245), OwnCommand(241)});
  JournalSerialize k;
  k.SetSubject(&subject);
  ASSERT_TRUE(k.OpenDataOnly(three));
  ASSERT_TRUE(k.DeletePoints(2, 4));
  ASSERT_EQ(k.GetBlocks().size(), 2u);
  EXPECT_EQ(k.GetBlocks()[1].command.subtype, 241);
  EXPECT_EQ(ReadTimes(k, subject), Times({0, 1, 5, 6}));
}

TEST_F(JournalTest, ThinningKeepsEveryNthFrameAndTheLast) {
  std::vector<double> equal;
  for (int k = 0; k < 11; ++k) equal.push_back(k * 0.5);
  EXPECT_EQ(JournalSerialize::ThinningFrames(equal, 2), (std::vector<std::int64_t>{0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(JournalSerialize::ThinningFrames(equal, 3), (std::vector<std::int64_t>{0, 3, 6, 9, 10}));
  // Many zero-length steps: thinning by frame number, the history kept to the end.
  const std::vector<double> stalls = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3};
  EXPECT_EQ(JournalSerialize::ThinningFrames(stalls, 2), (std::vector<std::int64_t>{0, 2, 4, 6, 8, 9}));
  // A long step takes the first frame beyond the target step.
  const std::vector<double> uneven = {0, 1, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(JournalSerialize::ThinningFrames(uneven, 2).at(1), 2);
  EXPECT_TRUE(JournalSerialize::ThinningFrames({}, 2).empty());

  const kvstring path = Record({6, 5});
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  ASSERT_TRUE(j.ThinOut(2));
  EXPECT_EQ(ReadTimes(j, subject), Times({0, 2, 4, 6, 8, 10}));
  EXPECT_EQ(j.GetBlocks().size(), 2u);
}

// A long journal thinned by 10: exactly frames 0, 10, 20, … and the last are left, each the same bytes
// as before.
TEST_F(JournalTest, ThinningALongJournalKeepsEveryTenthFrameBitForBit) {
  constexpr int kFrames = 100000;
  const kvstring path = Record({kFrames});
  std::vector<std::string> before;
  {
    const std::string bytes = ReadFile(path.c_str());
    JournalSerialize j;
    j.SetSubject(&subject);
    ASSERT_TRUE(j.OpenDataOnly(path));
    ASSERT_EQ(j.GetFrameCount(), kFrames);
    for (std::int64_t k = 0; k < kFrames; ++k)
      before.push_back(bytes.substr(static_cast<std::size_t>(j.GetFrameStart(k).Get()),
                                    static_cast<std::size_t>(j.GetFrameEnd(k).Get() - j.GetFrameStart(k).Get())));
    ASSERT_TRUE(j.ThinOut(10));
  }
  const std::string bytes = ReadFile(path.c_str());
  JournalSerialize thin;
  thin.SetSubject(&subject);
  ASSERT_TRUE(thin.OpenDataOnly(path));
  ASSERT_EQ(thin.GetFrameCount(), kFrames / 10 + 1);
  int differing = 0;
  for (std::int64_t m = 0; m < thin.GetFrameCount(); ++m) {
    const std::int64_t from = m * 10 < kFrames ? m * 10 : kFrames - 1;
    const std::string kept = bytes.substr(static_cast<std::size_t>(thin.GetFrameStart(m).Get()),
                                          static_cast<std::size_t>(thin.GetFrameEnd(m).Get() - thin.GetFrameStart(m).Get()));
    if (kept != before[static_cast<std::size_t>(from)] && ++differing < 5) ADD_FAILURE() << "frame " << m << " from " << from;
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(JournalTest, CancelledOrFailedMaintenanceLeavesTheFile) {
  const kvstring path = Record({3, 2});
  const std::string before = ReadFile(path.c_str());
  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.OpenDataOnly(path));
  int asked = 0;
  EXPECT_FALSE(j.ThinOut(1, [&] { return ++asked > 3; }));
  EXPECT_EQ(ReadFile(path.c_str()), before);
  EXPECT_FALSE(std::filesystem::exists((path + ".part").c_str()));
  EXPECT_EQ(ReadTimes(j, subject), Times({0, 1, 2, 3, 4}));

  // The temporary file cannot be made: nothing changes.
  std::filesystem::create_directory((path + ".part").c_str());
  EXPECT_FALSE(j.DeletePoints(1, 2));
  EXPECT_EQ(ReadFile(path.c_str()), before);
  EXPECT_EQ(j.GetFrameCount(), 5);
  std::filesystem::remove((path + ".part").c_str());
}

TEST_F(JournalTest, TruncateAndCopy) {
  const kvstring path = Record({3, 2});
  JournalSerialize closed;
  EXPECT_TRUE(closed.Truncate());
  // A journal without its subject cannot read the blocks' command records: refused with a message.
  EXPECT_FALSE(closed.CopyTo(path, Path("bare.vpp"), false));
  EXPECT_TRUE(DeskHas(5300, 7));
  EXPECT_FALSE(std::filesystem::exists(Path("bare.vpp").c_str()));
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(closed.ReadIndex());
  EXPECT_TRUE(DeskHas(5300, 7));

  JournalSerialize j;
  j.SetSubject(&subject);
  ASSERT_TRUE(j.CopyTo(path, path, false));
  EXPECT_EQ(j.GetFrameCount(), 5);
  const kvstring copy = Path("copy.vpp");
  ASSERT_TRUE(j.CopyTo(path, copy, false));
  EXPECT_EQ(ReadFile(copy.c_str()), ReadFile(path.c_str()));
  EXPECT_EQ(j.GetName(), copy);
  ASSERT_TRUE(j.Truncate());
  const std::string b = ReadFile(copy.c_str());
  EXPECT_EQ(static_cast<std::int64_t>(b.size()), j.GetBlocksStart().Get() + 4);
  EXPECT_EQ(I32(b, b.size() - 4), 0);
  EXPECT_EQ(j.GetFrameCount(), 0);
  // Recording goes on into the truncated journal.
  ASSERT_TRUE(j.BeginBlock(SystemCommand()));
  SetStates(subject, 7);
  ASSERT_TRUE(j.WriteFrame());
  j.Close();
  JournalSerialize r;
  r.SetSubject(&subject);
  ASSERT_TRUE(r.OpenDataOnly(copy));
  ASSERT_EQ(r.GetFrameCount(), 1);
  EXPECT_EQ(r.GetTime(0), 0.07);
}

// A journal damaged inside its frames tells it once a file when read again, a temporary copy of it keeps
// quiet, and no block is ever begun behind the damage, told or not: the file stays as it was.
TEST_F(JournalTest, DamageIsToldOnceAFileAndNothingIsRecordedBehindIt) {
  const kvstring path = Record({3, 2});
  const std::string good = ReadFile(path.c_str());
  std::int64_t lastEnd = 0, lastStart = 0;
  {
    JournalSerialize j;
    j.SetSubject(&subject);
    ASSERT_TRUE(j.OpenDataOnly(path));
    lastStart = j.GetFrameStart(4).Get();
    lastEnd = j.GetFrameEnd(4).Get();
  }
  const kvstring cut = Path("cut.vpp");
  const std::string bytes = good.substr(0, static_cast<std::size_t>((lastStart + lastEnd) / 2));
  std::ofstream(cut.c_str(), std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  auto told = [] {
    int n = 0;
    for (int m = 0; m < GetInfoDesk()->count(); ++m)
      if (GetInfoDesk()->GetPending(m).group == 5300 && GetInfoDesk()->GetPending(m).number == 79) ++n;
    return n;
  };
  JournalSerialize j;
  j.SetSubject(&subject);
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(j.CopyTo(cut, cut, false));
  EXPECT_EQ(j.GetFrameCount(), 4);
  EXPECT_EQ(told(), 1);
  ASSERT_TRUE(j.CopyTo(cut, cut, false));
  EXPECT_EQ(told(), 1) << "read again";
  JournalSerialize copy;
  copy.SetSubject(&subject);
  ASSERT_TRUE(copy.CopyTo(cut, Path("copy.vpp"), true));
  EXPECT_EQ(told(), 1) << "a temporary copy";
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(j.BeginBlock(SystemCommand()));
  EXPECT_TRUE(DeskHas(5300, 71));
  j.Close();
  EXPECT_EQ(ReadFile(cut.c_str()), bytes);
}

namespace {

// A project with one flexible body whose record names its data entry as a journal does (int32 position
// in the journal's entries of the body) and then holds a double; entry e is the data {{e, 0.5}, {}}.
class FlexSubject : public StubSubject {
 public:
  std::int32_t entryInUse = 7;
  std::int32_t entryRead = -1;
  std::vector<velto::files::FlexEntryData> taken;  // the entries put into the body's data, in order

  bool WriteState(int kind, int i, MemStream& s) override {
    if (kind != 1) return StubSubject::WriteState(kind, i, s);
    auto* j = dynamic_cast<JournalSerialize*>(s.GetFile());
    if (!j) return false;
    j->AddFlexEntry(GetName(kind, i), entryInUse);
    return s.WriteInt32(j->GetFlexEntryPosition(GetName(kind, i), entryInUse)) && s.WriteDouble(objects[kind][i].state);
  }
  bool ReadState(int kind, int i, MemStream& s) override {
    if (kind != 1) return StubSubject::ReadState(kind, i, s);
    auto* j = dynamic_cast<JournalSerialize*>(s.GetFile());
    std::int32_t position = -1;
    if (!j || !s.ReadInt32(position) || !s.ReadDouble(objects[kind][i].state)) return false;
    entryRead = j->MapFlexEntry(GetName(kind, i), position);
    return true;
  }
  bool GetFlexEntry(const kvstring& body, std::int32_t entry, velto::files::FlexEntryData& data) override {
    if (!(body == "flex1")) return false;
    data = {{static_cast<double>(entry), 0.5}, {}};
    return true;
  }
  bool PutFlexEntry(const kvstring& body, const velto::files::FlexEntryData& data, std::int32_t& number) override {
    if (!(body == "flex1")) return false;
    taken.push_back(data);
    number = 100 + static_cast<std::int32_t>(taken.size()) - 1;
    return true;
  }
};

}  // namespace

// The flexible body's entries: the first frame that names an entry new to the journal carries a prelude
// with the entry's data (position 0, then 1 for the next new one), and every frame carries the position
// of the latest prelude. Read back in another session, frames in any order find their entries: each
// prelude's entries reach the body's data once, and the frames' positions name the entries the data
// gave them. Thinning keeps the preludes of the frames it drops in front of the next frame it keeps.
TEST_F(JournalTest, FlexibleBodyEntriesTravelInPreludes) {
  FlexSubject flex;
  FillFixture(flex);
  flex.objects[1] = {{"flex1", 2, 0.0}};
  const kvstring path = Path("flex.vpp");
  {
    JournalSerialize j;
    j.SetSubject(&flex);
    ASSERT_TRUE(j.Open(path, BinaryFile::kWrite, true));
    ASSERT_TRUE(j.BeginBlock(SystemCommand()));
    for (int k = 0; k < 6; ++k) {
      SetStates(flex, k);
      flex.entryInUse = k < 3 ? 7 : 9;
      ASSERT_TRUE(j.WriteFrame());
    }
    ASSERT_TRUE(j.FlushFrames());
    ASSERT_EQ(j.GetPreludes(), (std::vector<std::int64_t>{j.GetFrameStart(0).Get(), j.GetFrameStart(3).Get()}));
    const std::string b = ReadFile(path.c_str());
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(k);
      const std::size_t at = static_cast<std::size_t>(j.GetFrameStart(k).Get());
      const std::int64_t latest = j.GetFrameStart(k < 3 ? 0 : 3).Get();
      std::size_t marker = at;
      if (k == 0 || k == 3) {
        // int32 0, int64 length, int32 137, one body "flex1", one entry at position 0 (then 1) with
        // two parts: {7, 0.5} (then {9, 0.5}) and none; int32 140.
        ASSERT_EQ(I32(b, at), 0);
        const std::int64_t length = I64(b, at + 4);
        std::size_t p = at + 12;
        EXPECT_EQ(I32(b, p), 137);
        EXPECT_EQ(I32(b, p + 4), 1);
        EXPECT_EQ(b.substr(p + 8, 6), std::string("flex1\0", 6));
        p += 14;
        EXPECT_EQ(I32(b, p), 1);
        EXPECT_EQ(I32(b, p + 4), k == 0 ? 0 : 1);
        EXPECT_EQ(I32(b, p + 8), 2);
        EXPECT_EQ(I32(b, p + 12), 2);
        EXPECT_EQ(F64(b, p + 16), k == 0 ? 7.0 : 9.0);
        EXPECT_EQ(F64(b, p + 24), 0.5);
        EXPECT_EQ(I32(b, p + 32), 0);
        EXPECT_EQ(I32(b, p + 36), 140);
        EXPECT_EQ(static_cast<std::int64_t>(p + 40 - (at + 12)), length);
        marker = p + 40;
      }
      EXPECT_EQ(I32(b, marker), 1);
      EXPECT_EQ(I64(b, marker + 4), latest);
    }
    j.Close();
  }
  // Another session: the frames read last to first, then in order.
  const auto readBack = [&](const kvstring& file, const std::vector<double>& times) {
    FlexSubject other;
    FillFixture(other);
    other.objects[1] = {{"flex1", 2, 0.0}};
    JournalSerialize j;
    j.SetSubject(&other);
    ASSERT_TRUE(j.OpenDataOnly(file));
    ASSERT_EQ(j.GetFrameCount(), static_cast<std::int64_t>(times.size()));
    std::vector<int> order;
    for (int k = static_cast<int>(times.size()) - 1; k >= 0; --k) order.push_back(k);
    for (int k = 0; k < static_cast<int>(times.size()); ++k) order.push_back(k);
    for (int k : order) {
      SCOPED_TRACE(k);
      j.SeekFrame(k, false);
      std::int32_t code = 0;
      ASSERT_TRUE(j.ReadFrame(code));
      EXPECT_EQ(other.time, times[static_cast<std::size_t>(k)]);
      // The entries as the body's data numbered them: 100 for {7, 0.5}, 101 for {9, 0.5}.
      EXPECT_EQ(other.entryRead, other.time < 0.025 ? 100 : 101);
    }
    ASSERT_EQ(other.taken.size(), 2u);
    EXPECT_EQ(other.taken[0], (velto::files::FlexEntryData{{7.0, 0.5}, {}}));
    EXPECT_EQ(other.taken[1], (velto::files::FlexEntryData{{9.0, 0.5}, {}}));
  };
  readBack(path, {0.0, 0.01, 0.02, 0.03, 0.04, 0.05});
  // Frames 2 to 4 deleted: the prelude of frame 3 goes into frame 5.
  {
    JournalSerialize j;
    j.SetSubject(&flex);
    ASSERT_TRUE(j.OpenDataOnly(path));
    ASSERT_TRUE(j.DeletePoints(2, 4));
    EXPECT_EQ(j.GetPreludes(), (std::vector<std::int64_t>{j.GetFrameStart(0).Get(), j.GetFrameStart(2).Get()}));
  }
  readBack(path, {0.0, 0.01, 0.05});
}
