// Cutting the command line into option, file and object, and the quote rule applied before it.
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct CutCase {
  const char* line;
  const char* option;
  const char* file;
  const char* object;
  const char* name;  // the object part split into name and flag
  const char* flag;
};

TEST(CommandLine, CutsOptionFileAndObject) {
  const CutCase cases[] = {
      // option, file, an object to run and the flag to exit afterwards
      {"[hide] /home/u/car.vpp@comDynamics@1", "hide", "/home/u/car.vpp", "comDynamics@1", "comDynamics", "1"},
      // the same without the flag: the object runs and the loop follows
      {"[hide] /home/u/car.vpp@comDynamics", "hide", "/home/u/car.vpp", "comDynamics", "comDynamics", ""},
      // two at-signs with nothing between: an empty name with flag 1
      {"/p/a.vpp@@1", "", "/p/a.vpp", "@1", "", "1"},
      // a path with a blank survives whole; no object
      {"/p/my models/a b.vpp", "", "/p/my models/a b.vpp", "", "", ""},
      // the option's letter case is kept here and compared lower-cased by the caller
      {"[HIDE]/p/a.vlr", "HIDE", "/p/a.vlr", "", "", ""},
      // leading blanks of the file go, trailing ones stay
      {"[hide]    /p/a.vlr ", "hide", "/p/a.vlr ", "", "", ""},
      // the option alone: no file
      {"[hide]", "hide", "", "", "", ""},
      // an option after the file: the file is the text before the last "["
      {"/p/a.vlr [hide]", "hide", "/p/a.vlr ", "", "", ""},
      // more at-signs: the file ends at the first, the name at the last, the flag after the first
      {"a.vpp@b@c@1", "", "a.vpp", "b@c@1", "b@c", "c@1"},
      // an unclosed bracket gives no option, and at the start no file either
      {"[hide /p/a.vlr", "", "", "", "", ""},
      {"", "", "", "", "", ""},
      // a name without any "." is a file like any other
      {"noext", "", "noext", "", "noext", ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(GetCommandOption(c.line), c.option);
    EXPECT_EQ(GetCommandFile(c.line), c.file);
    const kvstring object = GetCommandObject(c.line);
    EXPECT_EQ(object, c.object);
    if (!object.IsEmpty()) {
      const auto split = velto::SplitCommandObject(object);
      EXPECT_EQ(split.name, c.name);
      EXPECT_EQ(split.flag, c.flag);
    }
  }
}

TEST(CommandLine, TheOptionHidesTheFrameAndChoosesTheLanguage) {
  using velto::CommandLanguage;
  struct {
    const char* option;
    bool hide;
    CommandLanguage language;
  } cases[] = {
      {"hide", true, CommandLanguage::Settings},
      {"HIDE", true, CommandLanguage::Settings},
      {"hide english", true, CommandLanguage::English},
      {"Russian,hide", true, CommandLanguage::Russian},
      {" english ", false, CommandLanguage::English},
      // words the program does not know are passed over; a word is whole or nothing
      {"hidden englishman", false, CommandLanguage::Settings},
      {"", false, CommandLanguage::Settings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const velto::CommandOptions o = velto::ParseCommandOption(c.option);
    EXPECT_EQ(o.hide, c.hide);
    EXPECT_EQ(o.language, c.language);
  }
}

TEST(CommandLine, KeepsOnlyTheTextBetweenTheFirstTwoQuotes) {
  struct {
    const char* line;
    const char* kept;
  } cases[] = {
      {"\"/p/my models/a.vpp\"", "/p/my models/a.vpp"},
      // the hide option outside the quotes is dropped: the project opens visibly
      {"[hide] \"/p/a.vpp\"", "/p/a.vpp"},
      {"\"/p/a.vpp\"@x@1", "/p/a.vpp"},
      {"\"/p/a.vpp", ""},  // an unmatched quote leaves nothing
      {"[hide] /p/a.vpp@x@1", "[hide] /p/a.vpp@x@1"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(velto::KeepQuotedPart(c.line), c.kept);
  }
  EXPECT_EQ(GetCommandOption(velto::KeepQuotedPart("[hide] \"/p/a.vpp\"")), "");
}

TEST(CommandLine, JoinsTheArgumentsAsTyped) {
  const char* argv[] = {"VeltoW", "[hide]", "/p/my models/a.vpp@comDynamics@1"};
  const kvstring line = velto::MakeCommandLine(3, argv);
  EXPECT_EQ(line, "[hide] /p/my models/a.vpp@comDynamics@1");
  EXPECT_EQ(GetCommandFile(line), "/p/my models/a.vpp");
  const char* none[] = {"VeltoW"};
  EXPECT_EQ(velto::MakeCommandLine(1, none), "");
  // Russian letters of a file name arrive as UTF-8 and become code page 1251.
  const char* ru[] = {"VeltoW", "/p/маятник.vlr"};
  EXPECT_EQ(velto::MakeCommandLine(2, ru), "/p/маятник.vlr"_kv);
}

TEST(CommandLine, FileExtension) {
  struct {
    const char* name;
    bool lower;
    const char* ext;
  } cases[] = {
      {"/p/a.VPP", true, "vpp"}, {"/p/a.VPP", false, "VPP"}, {"a.b.vlr", true, "vlr"},
      {"noext", true, "noext"},  {"/p.d/file", true, "d/file"}, {"a.", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetFileExtension(c.name, c.lower), c.ext);
  }
}

}  // namespace
