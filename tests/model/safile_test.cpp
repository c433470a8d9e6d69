// Character files: the in-memory, stdio and mapped variants.
#include "model/saFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using velto::test::ReadFile;
using velto::test::TempDir;
using velto::test::WriteFile;

namespace {

kvstring Name(const std::filesystem::path& p) { return kvstring::FromUtf8(p.string()); }

// Every character up to the end, as the readers' loop takes them.
std::vector<int> ReadAll(saFile& f, int limit = 100) {
  std::vector<int> out;
  while (!f.IsEof() && limit-- > 0) out.push_back(f.GetChar());
  return out;
}

// The text split into lines at '\n' (a final '\n' ends the last line).
std::vector<std::string> Lines(const std::vector<int>& chars) {
  std::vector<std::string> lines(1);
  for (int c : chars) {
    if (c == '\n')
      lines.emplace_back();
    else if (c > 0)
      lines.back() += static_cast<char>(c);
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

int ErrorCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const mvkFileError& e) {
    return e.GetCode();
  }
  return 0;
}

}  // namespace

TEST(StringFile, ReadsTextThenZeroThenEnds) {
  saSFile f("ab", "rt");
  EXPECT_FALSE(f.IsEof());
  EXPECT_EQ(f.GetChar(), 'a');
  EXPECT_EQ(f.GetChar(), 'b');
  EXPECT_FALSE(f.IsEof());
  EXPECT_EQ(f.GetChar(), 0);
  EXPECT_TRUE(f.IsEof());
  EXPECT_EQ(f.GetChar(), EOF);  // nothing beyond the terminating zero
  EXPECT_TRUE(f.IsEof());

  // Characters above 127 come out as signed bytes, as from the C library's char.
  saSFile cyr("\xE0", "rt");
  EXPECT_EQ(cyr.GetChar(), static_cast<signed char>('\xE0'));

  EXPECT_TRUE(f.Open());
  EXPECT_EQ(f.GetChar(), 'a');
  f.Rewind();
  EXPECT_EQ(f.GetChar(), 'a');
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(f.GetName(), "ab");
  EXPECT_EQ(f.CountLines(), 1);
  EXPECT_TRUE(f.IsSame(&f));
  EXPECT_FALSE(f.IsSame(&cyr));
}

TEST(StringFile, SeekKeepsInsideTheText) {
  struct Case {
    int start;
    std::int64_t offset;
    int origin;
    int result;
    int position;  // afterwards
  };
  const Case cases[] = {
      {1, 3, 0, -2, 1}, {1, 2, 0, 0, 2},  {1, 0, 0, 0, 0},   {1, -1, 0, -2, 1}, {1, -1, 2, -2, 1},
      {0, 0, 2, 0, 2},  {0, 1, 1, 0, 1}, {1, 1, 1, 0, 2},   {1, 2, 1, -2, 1},  {1, -2, 1, -2, 1},
      {1, 0, 5, 1, 1},  {1, 9, -1, 1, 1}, {1, INT64_MAX, 1, -2, 1}, {1, INT64_MIN, 1, -2, 1},
  };
  for (const Case& k : cases) {
    saSFile f("ab", "rt");
    f.Seek(k.start, 0);
    EXPECT_EQ(f.Seek(k.offset, k.origin), k.result) << k.offset << " " << k.origin;
    FilePos p;
    EXPECT_EQ(f.GetPos(p), k.position);
    EXPECT_EQ(p, k.position);
  }
}

TEST(StringFile, PutCharAppendsAtTheEndOverwritesElsewhere) {
  saSFile f("ab", "rt");
  f.Seek(0, 2);
  EXPECT_EQ(f.PutChar('x'), 'x');
  EXPECT_EQ(f.GetName(), "abx");
  f.Rewind();
  EXPECT_EQ(f.PutChar('y'), 'y');
  EXPECT_EQ(f.GetName(), "ybx");
  FilePos p;
  EXPECT_EQ(f.GetPos(p), 1);

  // Positions saved and restored.
  EXPECT_EQ(f.GetChar(), 'b');
  f.SetPos(p);
  EXPECT_EQ(f.GetChar(), 'b');

  // After the terminating zero was read nothing is written past the text.
  saSFile g("a", "rt");
  ReadAll(g);
  EXPECT_EQ(g.PutChar('z'), EOF);
  EXPECT_EQ(g.GetName(), "a");
}

class DiskFiles : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path Make(const std::string& name, const std::string& bytes) {
    auto p = dir / name;
    WriteFile(p, bytes);
    return p;
  }
};

TEST(StringFile, HandsOutTheTextAsItIs) {
  // A text in memory has no file mode: a CR LF pair comes out as the two characters.
  saSFile f("a\r\nb", "rt");
  EXPECT_EQ(ReadAll(f), (std::vector<int>{'a', '\r', '\n', 'b', 0}));
  saSFile g("a\nb\n", "rt");
  EXPECT_EQ(Lines(ReadAll(g)), (std::vector<std::string>{"a", "b"}));
}

// Disk files read the same whether their lines end with LF or CR LF.
TEST_F(DiskFiles, StdioAndMappedFilesReadBothLineEndsAlike) {
  const std::pair<std::string, std::string> pairs[] = {
      {"a\nb\n", "a\r\nb\r\n"}, {"a\nb", "a\r\nb"}, {"\n\nx\n", "\r\n\r\nx\r\n"}};
  for (const auto& [lf, crlf] : pairs) {
    SCOPED_TRACE(testing::PrintToString(lf));
    const auto pl = Make("lf.txt", lf);
    const auto pc = Make("crlf.txt", crlf);

    // The C library's file, in text mode ("rt", or "r" without 'b'): exactly the LF text.
    std::vector<int> expected(lf.begin(), lf.end());
    expected.push_back(EOF);
    for (const char* mode : {"rt", "r"}) {
      for (const auto& p : {pl, pc}) {
        saFFile f(Name(p), mode);
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(ReadAll(f), expected) << mode << " " << p;
      }
    }

    saMapFile ml(Name(pl), "rt"), mc(Name(pc), "rt");
    ASSERT_TRUE(ml.Open());
    ASSERT_TRUE(mc.Open());
    EXPECT_EQ(mc.GetText(), ml.GetText());
    EXPECT_EQ(mc.CountLines(), ml.CountLines());
    EXPECT_EQ(ReadAll(mc), ReadAll(ml));
  }
}

TEST_F(DiskFiles, MappedFileKeepsLinesEachEndedByLineFeed) {
  struct Case {
    std::string content;
    std::string text;
    int lines;
    int stdioLines;  // CountLines of the same file through the C library, in text mode
  };
  const Case cases[] = {
      {"a\nb", "a\nb\n", 2, 2},
      {"a\r\nb", "a\nb\n", 2, 2},
      // A final line end closes the last line; CountLines of a stdio file counts line ends plus one.
      {"a\nb\n", "a\nb\n", 2, 3},
      {"\n", "\n", 1, 2},
      // A lone CR stays in its line (the stdio count takes it as a line end).
      {"a\rb\n\r\n", "a\rb\n\n", 2, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.content));
    const auto p = Make("m.txt", k.content);
    saMapFile f(Name(p), "rt");
    EXPECT_EQ(f.CountLines(), 0);
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(f.GetText().str(), k.text);
    EXPECT_EQ(f.CountLines(), k.lines);

    saFFile ff(Name(p), "rt");
    ff.Open();
    EXPECT_EQ(ff.CountLines(), k.stdioLines);
  }

  // The edge case in full: a, line end, b, line end, then -1 for ever, whatever the line ends.
  for (const char* content : {"a\nb\n", "a\nb", "a\r\nb\r\n"}) {
    saMapFile g(Name(Make("ab2.txt", content)), "rt");
    g.Open();
    std::vector<int> chars;
    while (!g.IsEof()) chars.push_back(g.GetChar());
    EXPECT_EQ(chars, (std::vector<int>{'a', '\n', 'b', '\n', -1})) << testing::PrintToString(content);
    EXPECT_EQ(g.CountLines(), 2);
  }
  const auto p = Make("ab.txt", "a\r\nb");
  saMapFile f(Name(p), "rt");
  f.Open();
  std::vector<int> got;
  while (!f.IsEof()) got.push_back(f.GetChar());
  EXPECT_EQ(got, (std::vector<int>{'a', '\n', 'b', '\n', -1}));
  EXPECT_EQ(f.GetChar(), -1);

  f.Rewind();
  EXPECT_FALSE(f.IsEof());  // before the first character
  EXPECT_EQ(f.GetChar(), 'a');
  FilePos pos;
  EXPECT_EQ(f.GetPos(pos), 0);
  EXPECT_EQ(pos, 0);  // the index of the last character read
  EXPECT_EQ(f.GetChar(), '\n');
  f.SetPos(pos);
  EXPECT_EQ(f.GetChar(), '\n');
  EXPECT_EQ(f.Seek(0, 0), 0);
  EXPECT_EQ(f.GetChar(), '\n');
  EXPECT_EQ(f.Seek(-1, 1), 0);
  EXPECT_EQ(f.GetChar(), '\n');
  EXPECT_EQ(f.Seek(123, 2), 0);  // the end, whatever the offset
  EXPECT_TRUE(f.IsEof());
  EXPECT_EQ(f.GetChar(), -1);
  EXPECT_EQ(f.Seek(1, 7), 0);
  EXPECT_EQ(f.PutChar('x'), 0);
  EXPECT_EQ(f.GetText().str(), "a\nb\n");
  EXPECT_EQ(f.GetName(), Name(p));

  // A second Open reads the file afresh.
  f.Open();
  EXPECT_EQ(f.GetText().str(), "a\nb\n");
  EXPECT_EQ(f.CountLines(), 2);

  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.GetText().IsEmpty());
  EXPECT_EQ(f.GetChar(), -1);
}

TEST_F(DiskFiles, OpenFailuresThrowCode31) {
  const auto missing = dir / "missing.txt";
  const auto empty = Make("empty.txt", "");
  EXPECT_EQ(ErrorCode([] { saFFile("", "rt").Open(); }), 31);
  EXPECT_EQ(ErrorCode([&] { saFFile(Name(missing), "rt").Open(); }), 31);
  EXPECT_EQ(ErrorCode([] { saMapFile("", "rt").Open(); }), 31);
  EXPECT_EQ(ErrorCode([&] { saMapFile(Name(missing), "rt").Open(); }), 31);
  EXPECT_EQ(ErrorCode([&] { saMapFile(Name(empty), "rt").Open(); }), 31);  // nothing to map
  EXPECT_EQ(ErrorCode([&] { saMapFile(Name(dir.path()), "rt").Open(); }), 31);
  // An empty file can be opened on the C library, and is at its end after one read.
  saFFile ok(Name(empty), "rt");
  EXPECT_TRUE(ok.Open());
  EXPECT_EQ(ok.GetChar(), EOF);
  EXPECT_TRUE(ok.IsEof());
}

TEST_F(DiskFiles, StdioFileTextAndBinaryModes) {
  const auto p = Make("crlf.txt", "x\r\ny\rz\r");
  // Text mode folds CR LF only; a lone CR stays, also as the last byte.
  saFFile t(Name(p), "rt");
  t.Open();
  std::vector<int> got;
  while (!t.IsEof()) got.push_back(t.GetChar());
  EXPECT_EQ(got, (std::vector<int>{'x', '\n', 'y', '\r', 'z', '\r', EOF}));
  EXPECT_EQ(t.CountLines(), 4);  // '\n', '\r', '\r' plus one
  EXPECT_EQ(t.GetChar(), EOF);   // CountLines puts the position back (here: the end)

  saFFile b(Name(p), "rb");
  b.Open();
  got.clear();
  while (!b.IsEof()) got.push_back(b.GetChar());
  EXPECT_EQ(got, (std::vector<int>{'x', '\r', '\n', 'y', '\r', 'z', '\r', EOF}));
  EXPECT_EQ(b.CountLines(), 5);
}

TEST_F(DiskFiles, StdioFilePositionsAndSeeks) {
  const auto p = Make("pos.txt", "ab\r\ncd");
  saFFile f(Name(p), "rt");
  ASSERT_TRUE(f.Open());
  EXPECT_EQ(f.GetName(), Name(p));
  EXPECT_EQ(f.GetChar(), 'a');
  EXPECT_EQ(f.GetChar(), 'b');
  FilePos pos;
  ASSERT_EQ(f.GetPos(pos), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(f.GetChar(), '\n');
  FilePos afterLineEnd;
  f.GetPos(afterLineEnd);
  EXPECT_EQ(afterLineEnd, 4);  // byte offsets: the folded pair took two bytes
  EXPECT_EQ(f.GetChar(), 'c');
  EXPECT_EQ(f.SetPos(pos), 0);
  EXPECT_EQ(f.GetChar(), '\n');

  // CountLines keeps the position.
  EXPECT_EQ(f.CountLines(), 2);
  EXPECT_EQ(f.GetChar(), 'c');

  EXPECT_EQ(f.Seek(-1, 2), 0);
  EXPECT_EQ(f.GetChar(), 'd');
  EXPECT_EQ(f.GetChar(), EOF);
  EXPECT_TRUE(f.IsEof());
  EXPECT_EQ(f.Seek(1, 0), 0);  // a seek leaves the end
  EXPECT_FALSE(f.IsEof());
  EXPECT_EQ(f.GetChar(), 'b');
  EXPECT_EQ(f.Seek(1, 1), 0);
  EXPECT_EQ(f.GetChar(), '\n');  // from the LF alone
  EXPECT_NE(f.Seek(0, 9), 0);    // no such origin
  EXPECT_NE(f.Seek(-10, 0), 0);  // before the start
  f.Rewind();
  EXPECT_EQ(f.GetChar(), 'a');

  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  // A closed file answers as one at its end, and never touches a stream.
  EXPECT_TRUE(f.IsEof());
  EXPECT_EQ(f.GetChar(), EOF);
  EXPECT_NE(f.GetPos(pos), 0);
  EXPECT_EQ(f.CountLines(), 0);
}

// A file read only is read in blocks: stepping back one character, line ends folded across the end of a
// block, positions and seeks beyond the block read as in one piece.
TEST_F(DiskFiles, StdioFileReadsAcrossItsBlocks) {
  std::string content;
  while (content.size() < 200000) content += "line " + std::to_string(content.size()) + "\r\n";
  const auto p = Make("big.txt", content);
  std::string folded;
  for (std::size_t i = 0; i < content.size(); ++i)
    if (!(content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')) folded += content[i];

  for (const char* mode : {"rt", "rb"}) {
    SCOPED_TRACE(mode);
    const std::string& expected = mode[1] == 't' ? folded : content;
    saFFile f(Name(p), mode);
    ASSERT_TRUE(f.Open());
    // Every character read, stepped back over and read again, as the token reader does.
    std::string got;
    for (int c; (c = f.GetChar()) != EOF;) {
      ASSERT_EQ(f.Seek(-1, 1), 0);
      ASSERT_EQ(f.GetChar(), c);
      got += static_cast<char>(c);
    }
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(f.IsEof());

    // Positions kept and restored across blocks, and a seek from the end.
    f.Rewind();
    FilePos early;
    for (int i = 0; i < 10; ++i) f.GetChar();
    f.GetPos(early);
    const char atEarly = static_cast<char>(f.GetChar());
    for (int i = 0; i < 150000; ++i) f.GetChar();
    EXPECT_EQ(f.SetPos(early), 0);
    EXPECT_EQ(f.GetChar(), atEarly);
    EXPECT_EQ(f.Seek(-3, 2), 0);
    EXPECT_EQ(f.GetChar(), content[content.size() - 3]);
    EXPECT_EQ(f.Seek(65536, 0), 0);
    EXPECT_EQ(f.GetChar() == EOF, false);
    const auto lineEnds = std::count_if(expected.begin(), expected.end(), [](char c) { return c == '\n' || c == '\r'; });
    EXPECT_EQ(f.CountLines(), static_cast<int>(lineEnds) + 1);
  }
}

TEST_F(DiskFiles, StdioFileWrites) {
  const auto p = dir / "out.txt";
  {
    saFFile f(Name(p), "w");
    ASSERT_TRUE(f.Open());
    for (char c : std::string("hi\nthere")) EXPECT_EQ(f.PutChar(c), c);
    EXPECT_EQ(f.Flush(), 0);
    EXPECT_EQ(f.IsError(), 0);
    EXPECT_EQ(ReadFile(p), "hi\nthere");
    // Reading a file opened for writing only is an error, which ClearError clears.
    f.GetChar();
    EXPECT_NE(f.IsError(), 0);
    f.ClearError();
    EXPECT_EQ(f.IsError(), 0);
    f.Seek(0, 0);
    f.PutChar('H');
  }  // the destructor closes (and flushes) the file
  EXPECT_EQ(ReadFile(p), "Hi\nthere");

  // Through the base class, as the readers hold them.
  std::unique_ptr<saFile> base = std::make_unique<saFFile>(Name(p), "r");
  base->Open();
  EXPECT_EQ(base->GetChar(), 'H');
}

TEST(FilePosition, SixtyFourBitArithmetic) {
  EXPECT_EQ(FilePos::FromInt(-1), -1);
  EXPECT_EQ(FilePos::FromInt(-1).Get(), INT64_C(-1));
  const FilePos big(INT64_C(0xFFFFFFFF));
  EXPECT_EQ(big + 1, INT64_C(0x100000000));  // carries into the high half
  EXPECT_EQ((big + 1).High(), 1);
  EXPECT_EQ((big + 1).Low(), 0u);
  EXPECT_EQ(FilePos(INT64_C(0x100000000)) - FilePos(1), INT64_C(0xFFFFFFFF));
  EXPECT_EQ(FilePos(5) - 7, -2);
  FilePos a;
  a.Assign(big);
  EXPECT_EQ(a, big);
}
