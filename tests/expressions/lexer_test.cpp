// The token scanner: token kinds, numbers, unit brackets, comments and errors with their place.
#include "ExprTestSupport.h"

namespace {

using exprtest::InstallTestUnits;

struct Token {
  int kind;
  std::string text;
  double number;
  int code;
};

// The tokens of a text up to its end (or up to the first error, whose code is returned).
int Scan(const std::string& text, std::vector<Token>& out, int* line = nullptr, int* column = nullptr,
         bool unitsMode = false) {
  saSFile file{kvstring(text), "r"};
  file.Open();
  TextScanner s(&file, unitsMode);
  try {
    for (;;) {
      s.Next();
      out.push_back({s.GetKind(), s.GetText().str(), s.GetNumber(), s.GetFunctionCode()});
    }
  } catch (mvkErrorTF& e) {
    if (line) *line = e.line;
    if (column) *column = e.column;
    return e.code;
  }
}

std::vector<int> Kinds(const std::vector<Token>& t) {
  std::vector<int> k;
  for (const auto& x : t) k.push_back(x.kind);
  return k;
}

struct KindCase {
  const char* text;
  std::vector<int> kinds;
  int endCode;
};

TEST(TextScannerTest, TokenKinds) {
  InstallTestUnits();
  const KindCase cases[] = {
      {"a-b", {3, 19, 3}, 15},
      {"a->b", {3, 24, 3}, 15},
      {"a<=b", {3, 24, 3}, 15},
      {"!x", {25, 3}, 15},
      {"a!=b", {3, 28, 3}, 15},
      {"a>=b==c", {3, 26, 3, 27, 3}, 15},
      {"sin (x)", {21, 3, 10}, 15},
      {"foo (x)", {3, 9, 3, 10}, 15},
      {"a.b[", {31}, 15},
      {"a.b [", {4, 31}, 15},
      {"x [", {31}, 15},
      {"x ]", {32}, 15},
      {"] .", {32, 11}, 15},
      {"name :", {3}, 5},
      {"lbl: 1", {6, 2}, 15},
      {"#x + #_y", {22, 18, 22}, 15},
      {"#9", {}, 32},
      {"^", {}, 5},
      {"$ a $", {3}, 15},
      {"\"abc\" ~ & | { } ; = / *", {1, 33, 29, 30, 7, 8, 13, 15, 16, 20}, 15},
      {"\"abc", {}, 46},
      {"a /* open", {3}, 4},
      {"a // c\n b /\\ silent\n c", {3, 3, 3}, 15},
      {"", {}, 15},
  };
  for (const auto& c : cases) {
    std::vector<Token> t;
    const int code = Scan(c.text, t);
    EXPECT_EQ(Kinds(t), c.kinds) << c.text;
    EXPECT_EQ(code, c.endCode) << c.text;
  }
}

TEST(TextScannerTest, TokenTexts) {
  std::vector<Token> t;
  Scan("sin (x) a.b[ #arg lbl: \"q w\" x ]", t);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].code, 19);
  EXPECT_EQ(t[3].text, "a.b");
  EXPECT_EQ(t[4].text, "arg");
  EXPECT_EQ(t[5].text, "lbl:");
  EXPECT_EQ(t[6].text, "q w");
  EXPECT_EQ(t[7].kind, 32);
  EXPECT_EQ(t[7].text, "x");
  // Names may hold Cyrillic letters of the code page.
  std::vector<Token> r;
  Scan(("Длина_1 + 2"_kv).str(), r);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].kind, 3);
  EXPECT_EQ(kvstring(r[0].text), "Длина_1"_kv);
}

struct NumberCase {
  const char* text;
  double value;  // NaN: an error is expected
  int error;
};

TEST(TextScannerTest, Numbers) {
  const NumberCase cases[] = {
      {"12.5e-3", 0.0125, 15}, {".5", 0.5, 15},         {"5.;", 5, 15},         {"0.3", 0.3, 15},
      {"2147483639", 2147483639.0, 15}, {"1e3", 1000, 15}, {"7E+2", 700, 15},
      {"5.)", NAN, 3},         {"5.e3", NAN, 3},        {". ", NAN, 3},         {"1e.5", NAN, 15},
      {"1e", NAN, 3},
      // Read as the C library's strtod reads them: subnormal magnitudes and integer parts of any length.
      {"4.9e-324", 4.9e-324, 15}, {"1e-310", 1e-310, 15}, {"2.2250738585072011e-308", 2.2250738585072011e-308, 15},
      {"2147483640", 2147483640.0, 15}, {"123456789012345678901234567890", 1.2345678901234568e29, 15},
  };
  for (const auto& c : cases) {
    std::vector<Token> t;
    const int code = Scan(c.text, t);
    EXPECT_EQ(code, c.error) << c.text;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(t.empty() || t.back().kind != kTokNumber || c.error != 15) << c.text;
    } else {
      ASSERT_FALSE(t.empty()) << c.text;
      EXPECT_EQ(t[0].kind, kTokNumber);
      EXPECT_EQ(t[0].number, c.value) << c.text;  // correctly rounded
    }
  }
}

TEST(TextScannerTest, UnitBrackets) {
  InstallTestUnits();
  struct U {
    const char* text;
    int mass, length, time;
    double factor;
  };
  const U cases[] = {{"3 [kg m2]", 1, 2, 0, 1}, {"3 [N/m]", 1, 0, -2, 1}, {"3[1/s]", 0, 0, -1, 1},
                     {"3 [mm]", 0, 1, 0, 1e-3}, {"3 [ kg  m / s2 ]", 1, 1, -2, 1}};
  for (const auto& c : cases) {
    saSFile file{kvstring(c.text), "r"};
    file.Open();
    TextScanner s(&file);
    s.Next();
    ASSERT_EQ(s.GetKind(), kTokNumber) << c.text;
    EXPECT_EQ(s.GetNumber(), 3);
    const saUnits& u = s.GetTokenUnits();
    EXPECT_EQ(u.mass, c.mass) << c.text;
    EXPECT_EQ(u.length, c.length) << c.text;
    EXPECT_EQ(u.time, c.time) << c.text;
    EXPECT_DOUBLE_EQ(u.factor, c.factor) << c.text;
  }
  for (const char* bad : {"3 [m0]", "3 [parsec]", "3 [m/s/kg]", "3 [m;]"}) {
    std::vector<Token> t;
    EXPECT_EQ(Scan(bad, t), 35) << bad;
  }
  // In units mode every name needs its bracket.
  std::vector<Token> t;
  EXPECT_EQ(Scan("x [m] y", t, nullptr, nullptr, true), 35);
  EXPECT_EQ(Kinds(t), (std::vector<int>{3}));
}

TEST(TextScannerTest, UnitBracketsKeepTheKindOfASingleUnit) {
  // Units of a quantity kind, as the unit table gives them: kN (force, 1000 N), cm (length, 0.01 m).
  TextScanner::SetUnitLookup([](const kvstring& name, saUnits* out) {
    if (name == "kN") *out = saUnits(1000.0, 1, 1, -2, 0, 0, 0, 5);
    else if (name == "cm") *out = saUnits(0.01, 0, 1, 0, 0, 0, 0, 1);
    else if (name == "s") *out = saUnits(1.0, 0, 0, 1, 0, 0, 0, 3);
    else return false;
    return true;
  });
  struct U {
    const char* text;
    int kind, mass, length, time;
    double factor;
  };
  const U cases[] = {
      {"3 [kN]", 5, 1, 1, -2, 1000}, {"3 [ cm ]", 1, 0, 1, 0, 0.01},   {"3 [kN cm]", 0, 1, 2, -2, 10},
      {"3 [cm2]", 0, 0, 2, 0, 1e-4}, {"3 [1/s]", 0, 0, 0, -1, 1},      {"3 [kN/cm]", 0, 1, 0, -2, 1e5},
  };
  for (const auto& c : cases) {
    saSFile file{kvstring(c.text), "r"};
    file.Open();
    TextScanner s(&file);
    s.Next();
    const saUnits& u = s.GetTokenUnits();
    EXPECT_EQ(u.kind, c.kind) << c.text;
    EXPECT_EQ(u.mass, c.mass) << c.text;
    EXPECT_EQ(u.length, c.length) << c.text;
    EXPECT_EQ(u.time, c.time) << c.text;
    EXPECT_NEAR(u.factor, c.factor, 1e-12 * c.factor) << c.text;
  }
  InstallTestUnits();
}

// The lexer reads unit brackets with the units module's parser: every text reads to the same record, or
// fails with the same code, either way (real unit table).
TEST(TextScannerTest, UnitBracketsReadAsTheUnitsModuleReadsThem) {
  TextScanner::SetUnitLookup({});
  const char* texts[] = {"kN /]", " / s]",  "1/s]",      "kgf s2 / m]", "m2/s]", " kg  m / s2 ]", "N]",
                         "km  ]", "m0]",    "m/s/kg]",   "12]",         "m-1]",  "kN s",          "m2"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    int modelCode = 0;
    saUnits model;
    try {
      model = ParseUnitText(text);
    } catch (const UnitParseError& e) {
      modelCode = e.code;
    }
    saSFile file{kvstring(std::string("3 [") + text), "r"};
    file.Open();
    TextScanner s(&file);
    int lexerCode = 0;
    try {
      s.Next();
    } catch (mvkErrorTF& e) {
      lexerCode = e.code;
    }
    EXPECT_EQ(lexerCode, modelCode);
    if (lexerCode != 0 || modelCode != 0) continue;
    const saUnits& u = s.GetTokenUnits();
    EXPECT_EQ(u.factor, model.factor);
    EXPECT_TRUE(u.IsSameDimension(model));
    EXPECT_EQ(u.kind, model.kind);
    EXPECT_EQ(u.unitIndex, model.unitIndex);
  }
  // "[kN /]" is a force of 1000 N in both.
  const saUnits kN = ParseUnitText("kN /]");
  EXPECT_EQ(kN.factor, 1000.0);
  EXPECT_EQ(kN.kind, 5);
  InstallTestUnits();
}

TEST(TextScannerTest, EndOfText) {
  saSFile file{kvstring("  "), "r"};
  file.Open();
  TextScanner s(&file);
  try {
    s.Next();
    ADD_FAILURE();
  } catch (mvkErrorTF& e) {
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(s.GetKind(), kTokEnd);
  }
}

// The reader's place: a new line starts at column 1 of the next line; un-reading the line break puts the
// place back at the end of the line before (one character can be un-read).
TEST(TextScannerTest, CharReaderCountsLinesAndColumns) {
  saSFile file(kvstring("ab\ncd"), kvstring("r"));
  file.Open();
  CharReader reader;
  reader.file = &file;
  const struct {
    int read, line, column;
  } steps[] = {{'a', 1, 2}, {'b', 1, 3}, {'\n', 2, 1}, {'c', 2, 2}};
  for (const auto& s : steps) {
    EXPECT_EQ(reader.Read(), s.read);
    EXPECT_EQ(reader.line, s.line) << char(s.read);
    EXPECT_EQ(reader.column, s.column) << char(s.read);
    if (s.read == '\n') {
      reader.Unread();
      EXPECT_EQ(reader.line, 1);
      EXPECT_EQ(reader.column, 3);
      EXPECT_EQ(reader.Read(), '\n');
      EXPECT_EQ(reader.line, 2);
    }
  }
}

TEST(TextScannerTest, ErrorPlaceAndPushBack) {
  std::vector<Token> t;
  int line = 0, column = 0;
  EXPECT_EQ(Scan("a\nb +\n  c ^ d", t, &line, &column), 5);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 6);  // just after the offending character (the '^' is column 5)

  saSFile file{kvstring("a + b"), "r"};
  file.Open();
  TextScanner s(&file);
  s.Next();
  s.Next();
  EXPECT_EQ(s.GetKind(), kTokPlus);
  s.PushBack();
  EXPECT_EQ(s.GetKind(), kTokName);
  try {
    s.PushBack();
    ADD_FAILURE() << "second push-back accepted";
  } catch (mvkErrorTF& e) {
    EXPECT_EQ(e.code, 1);
  }
  s.Next();
  EXPECT_EQ(s.GetKind(), kTokPlus);
  s.Next();
  EXPECT_EQ(s.GetText(), "b");
}

TEST(TextScannerTest, CommentsAndMarkedText) {
  saSFile file{kvstring("x\n/* c */ y // z\n;"), "r"};
  file.Open();
  TextScanner s(&file);
  std::vector<std::string> comments;
  s.SetCommentSink([&](const kvstring& c) { comments.push_back(c.str()); });
  s.Next();
  s.Next();
  EXPECT_EQ(s.GetText(), "y");
  s.Next();
  EXPECT_EQ(s.GetKind(), kTokSemicolon);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0], "\n/* c */");
  EXPECT_EQ(comments[1], "// z");

  // Comments are not kept while keep-comments is off; the marked text drops the final ';'.
  saSFile f2{kvstring("  a + /* k */ b ;"), "r"};
  f2.Open();
  TextScanner s2(&f2);
  s2.SetKeepComments(false);
  bool any = false;
  s2.SetCommentSink([&](const kvstring&) { any = true; });
  s2.MarkTextStart();
  do {
    s2.Next();
  } while (s2.GetKind() != kTokSemicolon);
  EXPECT_FALSE(any);
  EXPECT_EQ(s2.GetMarkedText(), "a + /* k */ b");
}

TEST(TextScannerTest, BracketTextStopsAtTheEnd) {
  saSFile file{kvstring("L[i + [2] "), "r"};
  file.Open();
  TextScanner s(&file);
  s.Next();
  ASSERT_EQ(s.GetKind(), kTokLBracket);
  kvstring body;
  try {
    s.ReadBracketText(body);
    ADD_FAILURE() << "an unclosed bracket was accepted";
  } catch (mvkErrorTF& e) {
    EXPECT_EQ(e.code, 4);
  }
  saSFile ok{kvstring("L[i + [2]] x"), "r"};
  ok.Open();
  TextScanner s3(&ok);
  s3.Next();
  kvstring inner;
  EXPECT_EQ(s3.ReadBracketText(inner), 0);
  EXPECT_EQ(inner, "i + [2]");
  EXPECT_EQ(s3.GetKind(), kTokRBracket);
  EXPECT_EQ(s3.ReadBracketText(inner), 1);
}

TEST(TextScannerTest, BuiltinTable) {
  EXPECT_EQ(TextScanner::FindBuiltinFunction("normAngle"), 34);
  EXPECT_EQ(TextScanner::FindBuiltinFunction("Sin"), 0);
  EXPECT_EQ(TextScanner::GetBuiltinFunctionName(43), "distancePP");
  EXPECT_EQ(TextScanner::GetBuiltinFunctionHintId(19), 11177);
  EXPECT_EQ(TextScanner::GetBuiltinFunctionHintId(44), 0);
  EXPECT_EQ(TextScanner::GetBuiltinFunctionName(45), "");
}

}  // namespace
