// The byte layer of the binary files: the tagged container, its guarded readers, memory streams and
// file positions.
#include "storage/BinFileMemory.h"
#include "storage/BinaryEncoding.h"
#include "storage/BinaryFile.h"
#include "storage/FilePos.h"
#include "storage/MemStream.h"
#include "storage/ProjectBinFile.h"
#include "kvcore/matrix.h"
#include "kvcore/vector3.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

namespace {

std::vector<std::pair<int, int>> Desk() {
  std::vector<std::pair<int, int>> out;
  InfoDesk* d = GetInfoDesk();
  for (int i = 0; i < d->count(); ++i) out.emplace_back(d->GetPending(i).group, d->GetPending(i).number);
  return out;
}

class BinaryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetInfoDesk()->SetTop(0);
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
  }
  void TearDown() override {
    GetInfoDesk()->SetTop(0);
    velto::SetErrorBoxHandler(nullptr);
  }
  kvstring Path(const std::string& n) { return kvstring(( dir / n).string()); }
  TempDir dir;
};

std::string Le32(std::int32_t v) {
  std::string s(4, '\0');
  velto::files::EncodeLE(static_cast<std::uint32_t>(v), reinterpret_cast<unsigned char*>(s.data()), 4);
  return s;
}

}  // namespace

TEST_F(BinaryFileTest, NewFileBeginsWithTheTagAndReadsBack) {
  {
    BinaryFile f;
    ASSERT_TRUE(f.Open(Path("a.bin"), BinaryFile::kWrite, false));
    EXPECT_EQ(f.GetMode(), BinaryFile::kWrite);
    EXPECT_TRUE(f.WriteInt32(-2));
    EXPECT_TRUE(f.WriteInt16(0x1234));
    EXPECT_TRUE(f.WriteDouble(1.0));
    EXPECT_TRUE(f.WriteFilePos(FilePos(0x100000002ll)));
    EXPECT_TRUE(f.WriteText("b1"));
  }
  const std::string bytes = ReadFile(dir / "a.bin");
  const std::string expected = std::string("vpp003\0", 7) + "\xFE\xFF\xFF\xFF" + "\x34\x12" +
                               std::string("\0\0\0\0\0\0\xF0\x3F", 8) + std::string("\x02\0\0\0\x01\0\0\0", 8) +
                               std::string("b1\0", 3);
  EXPECT_EQ(bytes, expected);

  BinaryFile r;
  ASSERT_TRUE(r.Open(Path("a.bin"), BinaryFile::kRead, false));
  EXPECT_EQ(r.GetTag(), "vpp003");
  std::int32_t i = 0;
  std::int16_t h = 0;
  double d = 0;
  FilePos p;
  kvstring s;
  EXPECT_TRUE(r.ReadInt32(i));
  EXPECT_TRUE(r.ReadInt16(h));
  EXPECT_TRUE(r.ReadDouble(d));
  EXPECT_TRUE(r.ReadFilePos(p));
  EXPECT_TRUE(r.ReadText(s));
  EXPECT_EQ(i, -2);
  EXPECT_EQ(h, 0x1234);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(p, 0x100000002ll);
  EXPECT_EQ(s, "b1");
  EXPECT_TRUE(Desk().empty());
  // At the end of the file every typed read fails with the short-read message.
  EXPECT_FALSE(r.ReadInt32(i));
  EXPECT_EQ(Desk(), (std::vector<std::pair<int, int>>{{5300, 71}}));
}

TEST_F(BinaryFileTest, TagCheck) {
  struct Case {
    std::string content;
    bool opens;
    const char* tag;
    std::vector<std::pair<int, int>> desk;
  } cases[] = {
      {std::string("vpp001\0", 7), true, "vpp001", {}},
      {std::string("xyz003\0", 7), false, "error", {{5300, 69}}},
      {"", false, "error", {{5300, 71}, {5300, 69}}},
  };
  for (const Case& c : cases) {
    GetInfoDesk()->SetTop(0);
    WriteFile(dir / "t.bin", c.content);
    BinaryFile f;
    EXPECT_EQ(f.Open(Path("t.bin"), BinaryFile::kRead, false), c.opens) << c.tag;
    EXPECT_EQ(f.GetTag(), c.tag);
    EXPECT_EQ(Desk(), c.desk) << c.tag;
  }
  // The update open reports a bad tag with its own number.
  GetInfoDesk()->SetTop(0);
  WriteFile(dir / "t.bin", std::string("xyz003\0", 7));
  BinaryFile u;
  u.SetFileName(Path("t.bin"));
  EXPECT_FALSE(u.OpenUpdate());
  EXPECT_EQ(u.GetTag(), "error");
  EXPECT_EQ(Desk(), (std::vector<std::pair<int, int>>{{5300, 71}}));
}

TEST_F(BinaryFileTest, OpenFailuresAndModes) {
  BinaryFile f;
  EXPECT_FALSE(f.Open(Path("missing.bin"), BinaryFile::kRead, false));
  EXPECT_EQ(f.GetMode(), BinaryFile::kClosed);
  EXPECT_EQ(Desk(), (std::vector<std::pair<int, int>>{{5300, 7}}));
  EXPECT_THROW(f.Open(Path("x.bin"), 3, false), VeltoProgException);

  // Opening an open object closes the old file first; reading zero bytes says nothing.
  ASSERT_TRUE(f.Open(Path("one.bin"), BinaryFile::kWrite, false));
  ASSERT_TRUE(f.Open(Path("one.bin"), BinaryFile::kRead, false));
  GetInfoDesk()->SetTop(0);
  char c;
  EXPECT_EQ(f.Read(&c, 1, 0), 0);
  EXPECT_TRUE(Desk().empty());

  if (::geteuid() != 0) {
    WriteFile(dir / "ro.bin", std::string("vpp003\0", 7));
    ASSERT_EQ(::chmod((dir / "ro.bin").c_str(), 0444), 0);
    BinaryFile ro;
    EXPECT_TRUE(ro.Open(Path("ro.bin"), BinaryFile::kRead, false));
    BinaryFile up;
    up.SetFileName(Path("ro.bin"));
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(up.OpenUpdate());
    EXPECT_EQ(Desk(), (std::vector<std::pair<int, int>>{{5300, 70}}));
  }
}

TEST_F(BinaryFileTest, BorrowedObjectLeavesTheHandleOpen) {
  BinaryFile owner;
  ASSERT_TRUE(owner.Open(Path("b.bin"), BinaryFile::kWrite, false));
  {
    ProjectBinFile view(owner, false);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_TRUE(view.WriteInt32(5));
  }
  EXPECT_TRUE(owner.WriteInt32(6));
  owner.Close();
  EXPECT_EQ(ReadFile(dir / "b.bin"), std::string("vpp003\0", 7) + Le32(5) + Le32(6));
}

TEST_F(BinaryFileTest, StringsOfAnyLengthAndTruncation) {
  const std::string longer(40000, 'q');  // well past any 16-bit buffer size
  WriteFile(dir / "s.bin", std::string("vpp003\0", 7) + "first" + '\0' + longer + '\0' + "tail");
  BinaryFile f;
  ASSERT_TRUE(f.Open(Path("s.bin"), BinaryFile::kRead, false));
  EXPECT_STREQ(f.ReadCString(), "first");
  const char* s = f.ReadCString();
  EXPECT_EQ(std::strlen(s), longer.size());
  EXPECT_EQ(std::string(s), longer);
  EXPECT_GE(BinaryFile::GetStringBufferSize(), longer.size() + 1);
  // A string cut off by the end of the file: the raw reader gives what is there, the checked reader
  // refuses it.
  FilePos tailPos;
  f.GetPos(tailPos);
  EXPECT_STREQ(f.ReadCString(), "tail");
  EXPECT_STREQ(f.ReadCString(), "");
  f.Seek(tailPos);
  kvstring text;
  EXPECT_FALSE(f.ReadText(text));
  EXPECT_EQ(Desk().back(), std::make_pair(5300, 71));
}

TEST_F(BinaryFileTest, LengthsAndCountsAreCheckedAgainstTheFile) {
  WriteFile(dir / "l.bin", std::string("vpp003\0", 7) + "abc" + '\0' + "xyz");
  BinaryFile f;
  ASSERT_TRUE(f.Open(Path("l.bin"), BinaryFile::kRead, false));
  EXPECT_EQ(f.Remaining(), 7);
  EXPECT_TRUE(f.CanRead(7));
  EXPECT_TRUE(f.CanRead(1, 7));
  EXPECT_TRUE(Desk().empty());
  struct Case {
    std::int64_t count, size;
  } refused[] = {{8, 1}, {2, 4}, {-1, 1}, {1ll << 40, 1ll << 40}, {0x7fffffff, 4}};
  for (const Case& c : refused) EXPECT_FALSE(f.CanRead(c.count, c.size)) << c.count << "x" << c.size;

  kvstring s;
  FilePos start;
  f.GetPos(start);
  EXPECT_TRUE(f.ReadSizedText(3, s));
  EXPECT_EQ(s, "abc");
  for (std::int32_t bad : {-1, 2, 4, 100, 0x7fffffff}) {
    f.Seek(start);
    EXPECT_FALSE(f.ReadSizedText(bad, s)) << bad;
  }
}

TEST(FilePosTest, SignExtensionAndCarry) {
  EXPECT_TRUE(FilePos::FromInt(-1) == -1);
  EXPECT_EQ(FilePos::FromInt(-1).Low(), 0xFFFFFFFFu);
  EXPECT_EQ(FilePos::FromInt(-1).High(), -1);
  const FilePos carried = FilePos(0xFFFFFFFFll) + 1;
  EXPECT_EQ(carried.Low(), 0u);
  EXPECT_EQ(carried.High(), 1);
  EXPECT_EQ(carried - FilePos(1), 0xFFFFFFFFll);
  EXPECT_EQ(FilePos::FromHalves(5, 2), (2ll << 32) + 5);
}

TEST(MemStreamTest, GrowthAndPatching) {
  MemStream m;
  EXPECT_EQ(m.GetCapacity(), 1024000u);
  EXPECT_FALSE(m.HasBuffer());
  std::vector<unsigned char> piece(1000);
  for (int i = 0; i < 1500; ++i) {
    std::fill(piece.begin(), piece.end(), static_cast<unsigned char>(i));
    ASSERT_EQ(m.Write(piece.data(), 1, 1000), 1000u);
  }
  EXPECT_GT(m.GetCapacity(), 1024000u);
  for (int i = 0; i < 1500; i += 97) ASSERT_EQ(m.GetData()[i * 1000 + 999], static_cast<unsigned char>(i));

  MemStream big;
  std::vector<unsigned char> two(2000000, 7);
  big.Write(two.data(), 1, 2000000);
  EXPECT_EQ(big.GetCapacity(), 2000000u);

  MemStream p;
  std::vector<unsigned char> hundred(100, 1);
  p.Write(hundred.data(), 1, 100);
  const std::int32_t v = 0x01020304;
  EXPECT_EQ(p.WriteAt(FilePos(0), &v, 4, 1), 4);
  EXPECT_EQ(p.GetPos(), 100);
  EXPECT_EQ(p.GetData()[0], 0x04);
  // A patch outside the bytes written is refused.
  EXPECT_EQ(p.WriteAt(FilePos(98), &v, 4, 1), 0);

  // Records stored in place grow a small stream as writes do and keep what was stored before.
  MemStream r(16);
  for (int i = 0; i < 100; ++i) {
    unsigned char* at = r.Append(12);
    ASSERT_NE(at, nullptr);
    std::fill(at, at + 12, static_cast<unsigned char>(i));
  }
  EXPECT_EQ(r.GetPos(), 1200);
  EXPECT_EQ(r.GetLength(), 1200);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(r.GetData()[12 * i + 11], static_cast<unsigned char>(i));
  EXPECT_EQ(r.Append(-1), nullptr);
  EXPECT_EQ(r.GetPos(), 1200);
  ASSERT_NE(r.WrittenBytes(FilePos(1192), 8), nullptr);
  EXPECT_EQ(r.WrittenBytes(FilePos(1193), 8), nullptr);
  EXPECT_EQ(r.WrittenBytes(FilePos(-1), 4), nullptr);
}

TEST(MemStreamTest, ReadsStopAtTheEndOfTheData) {
  TempDir dir;
  WriteFile(dir / "m.bin", std::string("vpp003\0", 7) + "\x01\x02\x03\x04");
  BinaryFile f;
  ASSERT_TRUE(f.Open(kvstring((dir / "m.bin").string()), BinaryFile::kRead, false));
  MemStream m;
  EXPECT_EQ(m.Load(f, 4), 4);
  unsigned char out[8] = {};
  // Eight bytes are not there: nothing is copied and the position stays.
  EXPECT_EQ(m.Read(out, 1, 8), 0);
  EXPECT_EQ(m.GetPos(), 0);
  std::int32_t v = 0;
  EXPECT_TRUE(m.ReadInt32(v));
  EXPECT_EQ(v, 0x04030201);
  EXPECT_FALSE(m.ReadInt32(v));
}

TEST(MemStreamTest, TransformsAndFlush) {
  MemStream m;
  ASSERT_TRUE(m.WriteTrans(matrix::FromRows(1, 0, 0, 0, 1, 0, 0, 0, 1)));
  ASSERT_EQ(m.GetPos(), 72);
  const std::string one("\0\0\0\0\0\0\xF0\x3F", 8), zero(8, '\0');
  const std::string expected = one + zero + zero + zero + one + zero + zero + zero + one;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.GetData()), 72), expected);
  ASSERT_TRUE(m.WriteVector3(vector3(1, 2, 3)));

  TempDir dir;
  BinaryFile f;
  ASSERT_TRUE(f.Open(kvstring((dir / "t.bin").string()), BinaryFile::kWrite, false));
  MemStream empty;
  EXPECT_TRUE(empty.Flush(f));
  EXPECT_TRUE(m.Flush(f));
  EXPECT_EQ(m.GetPos(), 0);
  f.Close();
  const std::string bytes = ReadFile(dir / "t.bin");
  ASSERT_EQ(bytes.size(), 7u + 72 + 24);
  EXPECT_EQ(bytes.substr(7, 72), expected);

  ASSERT_TRUE(f.Open(kvstring((dir / "t.bin").string()), BinaryFile::kRead, false));
  MemStream r;
  ASSERT_EQ(r.Load(f, 96), 96);
  matrix rot;
  vector3 o;
  ASSERT_TRUE(r.ReadTrans(rot));
  ASSERT_TRUE(r.ReadVector3(o));
  EXPECT_EQ(rot(1, 1), 1.0);
  EXPECT_EQ(rot(0, 1), 0.0);
  EXPECT_EQ(o.y, 2.0);
  EXPECT_FALSE(r.ReadVector3(o));
}

TEST_F(BinaryFileTest, ProjectFileBuffersTagAndFlags) {
  {
    ProjectBinFile f;
    f.SetFlags(1);
    ASSERT_TRUE(f.Open(Path("p.vbp"), BinaryFile::kWrite, false));
    // Nothing reached the file yet: tag and flags wait in the stream.
    EXPECT_EQ(ReadFile(dir / "p.vbp"), "");
    FilePos p0;
    f.GetPos(p0);
    EXPECT_EQ(p0, 11);
    const FilePos zero;
    EXPECT_TRUE(f.WriteFilePos(zero));
    EXPECT_TRUE(f.WriteInt32(140));
    const std::int64_t length = 4;
    EXPECT_EQ(f.WriteAt(p0, &length, 8, 1), 8);
    EXPECT_TRUE(f.FlushStream());
  }
  EXPECT_EQ(ReadFile(dir / "p.vbp"), std::string("vpp003\0", 7) + Le32(1) + Le32(4) + Le32(0) + Le32(140));
  ProjectBinFile r;
  ASSERT_TRUE(r.Open(Path("p.vbp"), BinaryFile::kRead, false));
  EXPECT_EQ(r.GetFlags(), 1);
  FilePos len;
  EXPECT_TRUE(r.ReadFilePos(len));
  EXPECT_EQ(len, 4);
}

// The store of the binary file layer exists while blocks are out: the last block returned releases it
// and the next request makes it again. The shared string buffer of the binary files is one such block.
TEST_F(BinaryFileTest, BinFileMemoryLivesWhileBlocksAreOut) {
  ASSERT_EQ(BinaryFile::GetLiveCount(), 0);
  ASSERT_EQ(BinFileMemory::GetBlockCount(), 0);
  EXPECT_FALSE(BinFileMemory::StoreExists());
  const int generation = BinFileMemory::GetStoreGeneration();

  void* a = BinFileMemory::GetMemory(10);
  std::int32_t* b = BinFileMemory::GetIntMemory(4);
  b[3] = 7;  // four whole words
  EXPECT_TRUE(BinFileMemory::StoreExists());
  EXPECT_EQ(BinFileMemory::GetBlockCount(), 2);
  EXPECT_EQ(BinFileMemory::GetStoreGeneration(), generation + 1);
  BinFileMemory::Free(a);
  BinFileMemory::Free(nullptr);
  EXPECT_TRUE(BinFileMemory::StoreExists());
  BinFileMemory::Free(b);
  EXPECT_FALSE(BinFileMemory::StoreExists());
  EXPECT_EQ(BinFileMemory::GetBlockCount(), 0);

  {
    BinaryFile f1, f2;
    EXPECT_EQ(BinFileMemory::GetBlockCount(), 1);
    EXPECT_EQ(BinFileMemory::GetStoreGeneration(), generation + 2);
  }
  EXPECT_FALSE(BinFileMemory::StoreExists());

  velto::SetErrorLineSink([](const kvstring&) {});
  auto refusal = [](auto request) {
    try {
      request();
    } catch (const VeltoProgException& e) {
      return e.Text();
    }
    return kvstring();
  };
  EXPECT_EQ(refusal([] { BinFileMemory::GetMemory(-1); }), "BinFileMemory.GetMemory:no alloc memory");
  EXPECT_EQ(refusal([] { BinFileMemory::GetIntMemory(-1); }), "BinFileMemory.GetIntMemory:no alloc memory");
  EXPECT_EQ(BinFileMemory::GetBlockCount(), 0);
  velto::SetErrorLineSink({});
}
