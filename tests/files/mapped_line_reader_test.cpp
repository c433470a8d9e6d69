// Memory-mapped line reader: lines and line ends across view boundaries, and the failure states.
#include "storage/MappedLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvcore/kvstring.h"
#include "tests/support/TestSupport.h"

using velto::test::TempDir;
using velto::test::WriteFile;

namespace {

kvstring Name(const std::filesystem::path& p) { return kvstring::FromUtf8(p.string()); }

// The lines a file holds, worked out without the reader: the text split at every LF (a text ending
// with LF has one more, empty, line after it), with a CR before each LF, and a CR as the very last
// byte, left out.
std::vector<std::string> ExpectedLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  // A final line end closes the last line; it does not open another one.
  if (lines.back().empty()) lines.pop_back();
  for (auto& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  return lines;
}

// Everything the reader gives, asserting that it stops and stays stopped.
std::vector<std::string> ReadAll(MappedLineReader& r) {
  std::vector<std::string> lines;
  std::string line;
  while (r.ReadLine(line)) {
    lines.push_back(line);
    if (lines.size() > 100000) break;
  }
  line = "untouched";
  EXPECT_FALSE(r.ReadLine(line));
  EXPECT_EQ(line, "untouched");
  EXPECT_TRUE(r.IsEndOfFile());
  return lines;
}

class MappedLineReaderTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::filesystem::path Make(const std::string& bytes) {
    auto p = dir / "lines.txt";
    WriteFile(p, bytes);
    return p;
  }
};

TEST_F(MappedLineReaderTest, LinesAndLineEndsInOneView) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one\ntwo\r\nthree", {"one", "two", "three"}},
      {"a\nb\n", {"a", "b"}},  // a final line end closes the last line
      {"a\r\nb\r\n", {"a", "b"}},
      {"\n\r\n", {"", ""}},
      {"x", {"x"}},
      {"a\rb\r\n", {"a\rb"}},  // a CR not before an LF stays
      {"a\r\r\n", {"a\r"}},
      {"last\r", {"last"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.text));
    MappedLineReader r(Name(Make(k.text)));
    ASSERT_FALSE(r.IsFailed());
    EXPECT_EQ(r.GetState(), MappedLineReader::kReady);
    EXPECT_EQ(ReadAll(r), k.lines);
    EXPECT_EQ(ExpectedLines(k.text), k.lines);  // the reference agrees on the hand-made cases
    r.Close();
    r.Close();  // closing twice is harmless
  }
}

TEST_F(MappedLineReaderTest, DefaultWindowIsSixtyFourGranules) {
  MappedLineReader r(Name(Make("x\n")));
  EXPECT_EQ(r.GetWindow(), MappedLineReader::AllocationGranularity() << 6);
  EXPECT_EQ(MappedLineReader::AllocationGranularity() % 4096, 0u);
}

// Every window length from 1 byte up: the lines never depend on where the views begin and end. This
// puts CR LF pairs across boundaries, CRs at the end of a view followed by other bytes, lines spanning
// several views and last lines without line end.
TEST_F(MappedLineReaderTest, ViewBoundariesDoNotChangeTheLines) {
  const std::string texts[] = {
      "ab\r\ncd\r\nef",
      "abc\ndef\n",
      "a\rb\rc\r\n\r\n\rz",
      "long line across many views\r\nshort\n\nend without line end",
      "\r\n\r\n\r\n",
      "x\r",
      "\n",
  };
  for (const std::string& text : texts) {
    const auto p = Make(text);
    const auto expected = ExpectedLines(text);
    for (std::uint32_t window = 1; window <= text.size() + 1; ++window) {
      SCOPED_TRACE(testing::PrintToString(text) + " window " + std::to_string(window));
      MappedLineReader r(Name(p), window);
      ASSERT_FALSE(r.IsFailed());
      EXPECT_EQ(ReadAll(r), expected);
    }
  }
}

TEST_F(MappedLineReaderTest, CrAtTheEndOfAViewAndLfAtTheStartOfTheNext) {
  // Window 3: views "ab\r", "\ncd", "\r\ne", "f".
  MappedLineReader r(Name(Make("ab\r\ncd\r\nef")), 3);
  std::string line;
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "ab");
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "cd");  // the next line starts after the LF
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "ef");
  EXPECT_FALSE(r.ReadLine(line));

  // A CR ending a view that is not followed by LF stays in the line, and the byte after it is kept.
  MappedLineReader s(Name(Make("ab\rcd\n")), 3);
  ASSERT_TRUE(s.ReadLine(line));
  EXPECT_EQ(line, "ab\rcd");
}

TEST_F(MappedLineReaderTest, PageSizedViewsOfALargerFile) {
  // The real mapping granularity: a window of one granule and lines that straddle granules.
  const std::uint32_t g = MappedLineReader::AllocationGranularity();
  std::string text;
  for (int i = 0; text.size() < 3 * g + 100; ++i) {
    text += std::string(static_cast<std::size_t>(i * 37 % 1500), static_cast<char>('a' + i % 26));
    text += (i % 2) ? "\r\n" : "\n";
  }
  // Put a CR LF pair exactly across the second granule boundary.
  text.resize(2 * g - 1);
  text += "\r\nlast";
  const auto p = Make(text);
  MappedLineReader r(Name(p), g);
  ASSERT_FALSE(r.IsFailed());
  const auto got = ReadAll(r);
  EXPECT_EQ(got, ExpectedLines(text));
  EXPECT_EQ(got.back(), "last");

  MappedLineReader whole(Name(p));
  EXPECT_EQ(ReadAll(whole), got);
}

TEST_F(MappedLineReaderTest, FailureStates) {
  MappedLineReader missing(Name(dir / "missing.txt"));
  EXPECT_TRUE(missing.IsFailed());
  EXPECT_EQ(missing.GetState(), MappedLineReader::kOpenFailed);

  MappedLineReader empty(Name(Make("")));
  EXPECT_TRUE(empty.IsFailed());
  EXPECT_EQ(empty.GetState(), MappedLineReader::kMappingFailed);
  std::string line = "kept";
  EXPECT_FALSE(empty.ReadLine(line));  // never reads from a failed reader
  EXPECT_EQ(line, "kept");
  empty.Close();

  MappedLineReader folder(Name(dir.path()));
  EXPECT_TRUE(folder.IsFailed());
}

TEST_F(MappedLineReaderTest, BytesPassAsTheyAre) {
  // CP1251 bytes and a file name with Cyrillic letters (UTF-8 on disk).
  auto p = dir / "данные.txt";
  WriteFile(p, std::string("\xC0\xE1\r\n\x00z", 6));
  MappedLineReader r(Name(p));
  ASSERT_FALSE(r.IsFailed());
  kvstring line;
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line, "\xC0\xE1");
  ASSERT_TRUE(r.ReadLine(line));
  EXPECT_EQ(line.str(), std::string("\0z", 2));
  EXPECT_FALSE(r.ReadLine(line));
}

}  // namespace
