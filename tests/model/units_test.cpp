// Dimensions, unit texts, the unit parser, unit systems, conversions, precision settings and the program's
// constants. Expected factors come from the unit tables (1 N = 1e5 din, 1 in = 0.0254 m, 1 atm = 101325 Pa),
// not from the code under test.
#include "kvcore/kvtolerance.h"
#include "model/Globals.h"
#include "model/UnitSystem.h"
#include "model/Units.h"
#include "platform/WinRegistry.h"
#include "desk/InfoDesk.h"
#include "tests/model/CatalogueTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using velto::test::DeskEntry;
using velto::test::DeskMessages;
using velto::test::ProgErrorText;

namespace {

class UnitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUnitSystems();
    InitUnitSystems();
    GetInfoDesk()->SetTop(0);
  }
  void TearDown() override {
    ClearUnitSystems();
    GetInfoDesk()->SetTop(0);
    SetZERO(1e-12);
    SetGeomZERO(1e-6);
    velto::model::SetToleranceSink({});
  }
  velto::test::QuietErrors quiet;
};

std::string Text(const saUnits& u) { return u.GetUnitsText().ToUtf8(); }

TEST_F(UnitsTest, UnitTextsInSI) {
  const struct {
    saUnits u;
    const char* text;
  } cases[] = {
      {saUnits(1, 0, 1, -2, 0, 0, 0, 0), " [ m/ s2 ]"},   {saUnits(1, 1, 2, -2, 0, 0, 0, 0), " [ kg m2/ s2 ]"},
      {saUnits(1, 0, 0, -1, 0, 0, 0, 0), " [ 1/ s ]"},    {saUnits(1, 0, 0, -1, 1, 0, 0, 0), " [ rad/ s ]"},
      {saUnits(1, 1, 2, 0, 0, 0, 0, 0), " [ kg m2 ]"},    {saUnits(1, 0, -2, 0, 0, 0, 0, 0), " [ 1/ m2 ]"},
      {saUnits(1, 1, 0, 0, 0, 0, -1, 0), " [ kg/ A ]"},   {saUnits(1, 0, 0, 0, 0, 0, 0, 5), " [ N ]"},
      {saUnits(1, 0, 0, 0, 0, 0, 0, 0), ""},              {saUnits("kN"), " [ N ]"},
      {saUnits(1, 0, 0, 0, 0, 1, 0, 0), " [ K ]"},        {saUnits(1, 0, 1, -1, 0, 0, 0, 0), " [ m/ s ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.u), c.text);
}

TEST_F(UnitsTest, UnitTextsFollowTheCurrentSystem) {
  const saUnits length(1, 0, 1, 0, 0, 0, 0, 1), force(1, 1, 1, -2, 0, 0, 0, 5), power(1, 1, 2, -3, 0, 0, 0, 8),
      pressure(1, 1, -1, -2, 0, 0, 0, 7), mass(1, 1, 0, 0, 0, 0, 0, 2);
  EXPECT_EQ(Text(length), " [ m ]");
  ASSERT_TRUE(SelectUnitSystem("CGS"));
  EXPECT_EQ(Text(force), " [ din ]");
  EXPECT_EQ(Text(power), " [ erg / s ]");
  EXPECT_EQ(Text(pressure), " [ din / cm2 ]");
  EXPECT_EQ(Text(saUnits(1, 0, 1, -1, 0, 0, 0, 0)), " [ cm/ s ]");
  ASSERT_TRUE(SelectUnitSystem("MKGFS"));
  EXPECT_EQ(Text(mass), " [ kgf s2 / m ]");
  EXPECT_EQ(Text(force), " [ kgf ]");
  EXPECT_FALSE(SelectUnitSystem("nonesuch"));
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "MKGFS");
}

TEST_F(UnitsTest, NamedUnits) {
  const saUnits kN("kN");
  EXPECT_EQ(kN.factor, 1000);
  EXPECT_EQ(kN.mass, 1);
  EXPECT_EQ(kN.length, 1);
  EXPECT_EQ(kN.time, -2);
  EXPECT_EQ(kN.kind, 5);
  EXPECT_EQ(kN.unitIndex, 17);
  EXPECT_EQ(saUnits("t").kind, 2);
  EXPECT_EQ(saUnits("T").kind, 16);
  EXPECT_EQ(saUnits("deg").factor, 0.01745329251994);
  EXPECT_EQ(saUnits("deg").kind, 4);
  EXPECT_EQ(saUnits("Gs").unitIndex, 57);
  EXPECT_EQ(saUnits("m").unitIndex, 0);

  const saUnits p("din / cm2");
  EXPECT_DOUBLE_EQ(p.factor, 0.1);
  EXPECT_TRUE(p.IsSameDimension(saUnits(1, 1, -1, -2, 0, 0, 0, 0)));
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.unitIndex, -1);

  EXPECT_TRUE(saUnits("kN").IsSameDimension(saUnits("N")));
  EXPECT_TRUE(saUnits(1, 1, 2, -2, 0, 0, 0, 0).IsSameDimension(saUnits("J")));

  EXPECT_THROW(saUnits("xyz"), VeltoException);
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 13, {}}}));
  GetInfoDesk()->SetTop(0);
  // An unknown name inside a compound text makes the text unreadable.
  EXPECT_THROW(saUnits("N / furlong"), VeltoException);
}

TEST_F(UnitsTest, Arithmetic) {
  const saUnits length(1, 0, 1, 0, 0, 0, 0, 1), time(1, 0, 0, 1, 0, 0, 0, 3);
  saUnits thousand(1000, 0, 0, 0, 0, 0, 0, 0);
  const saUnits same = saUnits("km").Multiply(thousand);
  EXPECT_EQ(same.factor, 1000);
  EXPECT_EQ(same.kind, 1);
  EXPECT_EQ(same.unitIndex, 4);

  const saUnits area = length.Multiply(length);
  EXPECT_EQ(area.length, 2);
  EXPECT_EQ(area.kind, 0);
  EXPECT_EQ(area.unitIndex, -1);
  EXPECT_EQ(Text(area), " [ m2 ]");
  EXPECT_EQ(Text(length.Divide(time)), " [ m/ s ]");
  EXPECT_EQ(Text(time.Divide(length)), " [ s/ m ]");
  EXPECT_DOUBLE_EQ(saUnits("km").Divide(saUnits("h")).factor, 1000.0 / 3600.0);

  EXPECT_EQ(length.Sum(saUnits("mm")).unitIndex, -1);  // a copy of this record
  EXPECT_THROW(length.Sum(time), VeltoException);
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5500, 12, {" [ m ]", " [ s ]"}}}));

  saUnits acc2(1, 0, 2, -4, 0, 0, 0, 0);
  acc2.Sqrt();
  EXPECT_TRUE(acc2.IsSameDimension(saUnits(1, 0, 1, -2, 0, 0, 0, 0)));
  saUnits odd(1, 0, 1, 0, 0, 0, 0, 0);
  EXPECT_THROW(odd.Sqrt(), VeltoException);
  EXPECT_EQ(odd.length, 1);
  saUnits inv(1, 0, -2, 0, 0, 0, 0, 0);
  inv.Sqrt();
  EXPECT_EQ(inv.length, -1);
}

TEST_F(UnitsTest, ParserReadsWhatTheWriterWrites) {
  // Compound dimensions (kind 0), and every quantity kind.
  std::vector<saUnits> dims = {saUnits(1, 0, 1, -2, 0, 0, 0, 0),  saUnits(1, 1, 2, -2, 0, 0, 0, 0),
                               saUnits(1, 0, 0, -1, 0, 0, 0, 0),  saUnits(1, 0, 0, -1, 1, 0, 0, 0),
                               saUnits(1, -1, -2, 4, 0, 0, 2, 0), saUnits(1, 1, 0, 0, 0, 0, -1, 0),
                               saUnits(1, 2, 0, 0, 0, 0, 0, 0),   saUnits(1, 1, 2, 0, 0, 0, 0, 0),
                               saUnits(1, -1, 0, 2, 0, 0, 0, 0),  saUnits(1, 3, -1, 0, 1, 0, 0, 0),
                               saUnits(1, 1, -1, 0, 0, 0, 0, 0),  saUnits(1, -2, 2, -1, 0, 1, 0, 0)};
  for (int k = 1; k <= saUnits::kKindCount; ++k) {
    const UnitKindRow& r = GetUnitKinds()[k - 1];
    dims.emplace_back(1, r.mass, r.length, r.time, r.angle, r.temperature, r.current, k);
  }
  for (const char* system : {"SI", "CGS", "US", "MKGFS"}) {
    SelectUnitSystem(system);
    for (const saUnits& d : dims) {
      saUnits back;
      ASSERT_TRUE(TextToUnitValue(d.GetUnitsText(), &back)) << system << Text(d);
      EXPECT_TRUE(back.IsSameDimension(d)) << system << Text(d);
      EXPECT_DOUBLE_EQ(back.factor, FromCurrentUnits(d, 1.0)) << system << Text(d);
    }
  }
}

// The mass unit of MKGFS is itself a quotient: powers apply to the whole unit, and the text keeps one
// slash. Sizes from the unit table: 1 kgf = 9.80665 N.
TEST_F(UnitsTest, CompoundBaseUnitsWriteReadableTexts) {
  SelectUnitSystem("MKGFS");
  const double kgf = 9.80665;
  const struct {
    saUnits dim;
    const char* text;
    double size;  // SI size of one unit of the text
  } cases[] = {
      {saUnits(1, 1, 0, 0, 0, 0, 0, 0), " [ kgf s2/ m ]", kgf},
      {saUnits(1, 2, 0, 0, 0, 0, 0, 0), " [ kgf2 s4/ m2 ]", kgf * kgf},
      {saUnits(1, 1, 2, 0, 0, 0, 0, 0), " [ kgf s2 m ]", kgf},           // moment of inertia
      {saUnits(1, -1, 0, 0, 0, 0, 0, 0), " [ m/ kgf s2 ]", 1 / kgf},
      {saUnits(1, 1, 1, -2, 0, 0, 0, 0), " [ kgf ]", kgf},               // a force as exponents
      {saUnits(1, 1, 0, 0, 0, 0, 0, 2), " [ kgf s2 / m ]", kgf},          // the mass kind
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.dim), c.text);
    saUnits back;
    ASSERT_TRUE(TextToUnitValue(c.dim.GetUnitsText(), &back)) << c.text;
    EXPECT_TRUE(back.IsSameDimension(c.dim)) << c.text;
    EXPECT_NEAR(back.factor, c.size, 1e-15 * c.size) << c.text;
  }
}

TEST_F(UnitsTest, ParserErrors) {
  const struct {
    const char* text;
    int code;
  } cases[] = {{" m ; ]", 35}, {" m", 4}, {" 12 ]", 35}, {" m/ s", 4}, {" m / s / s ]", 35}, {" m-1 ]", 35},
               {" / ", 4}};
  for (const auto& c : cases) {
    try {
      ParseUnitText(c.text);
      ADD_FAILURE() << c.text;
    } catch (const UnitParseError& e) {
      EXPECT_EQ(e.code, c.code) << c.text;
    }
  }
  saUnits u(1, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_FALSE(TextToUnitValue("[ m ] [ s ]", &u));
  EXPECT_FALSE(TextToUnitValue("[ m ]]", &u));
  EXPECT_FALSE(TextToUnitValue("[ furlong ]", &u));
  EXPECT_EQ(u.kind, 1);  // unchanged
  ASSERT_TRUE(TextToUnitValue("2.5 [ ]", &u));
  EXPECT_TRUE(u.IsDimensionless());
  ASSERT_TRUE(TextToUnitValue("[ m2 / s ]", &u));
  EXPECT_EQ(u.length, 2);
  EXPECT_EQ(u.time, -1);
  // An empty denominator is the no-units record: "[ kN / ]" is "[ kN ]", a single unit keeps its kind.
  ASSERT_TRUE(TextToUnitValue("[ kN / ]", &u));
  EXPECT_EQ(u.factor, 1000.0);
  EXPECT_EQ(u.kind, 5);
  EXPECT_TRUE(u.IsSameDimension(saUnits("N")));
}

// Unit texts read before are answered without a new reading: the answer must stay the one a reading
// gives, and a refused text must be refused with its message every time, not only the first.
TEST_F(UnitsTest, ATextReadAgainGetsTheSameAnswer) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    saUnits u(1, 0, 1, 0, 0, 0, 0, 1);
    ASSERT_TRUE(TextToUnitValue("[ kN m / s2 ]", &u));
    EXPECT_EQ(u.factor, 1000.0);
    EXPECT_EQ(u.mass, 1);
    EXPECT_EQ(u.length, 2);
    EXPECT_EQ(u.time, -4);
    ASSERT_TRUE(TextToUnitValue("[ mm ]", &u));
    EXPECT_EQ(u.factor, 0.001);
    EXPECT_EQ(u.kind, 1);

    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(TextToUnitValue("[ furlong ]", &u));
    EXPECT_EQ(u.factor, 0.001);  // unchanged
    const auto messages = DeskMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].group, 5500);
    EXPECT_EQ(messages[0].number, 13);
  }
}

TEST_F(UnitsTest, ConversionsAgainstTheTableFactors) {
  const saUnits force(1, 1, 1, -2, 0, 0, 0, 5), velocity(1, 0, 1, -1, 0, 0, 0, 0), length(1, 0, 1, 0, 0, 0, 0, 1),
      power(1, 1, 2, -3, 0, 0, 0, 8), pressure(1, 1, -1, -2, 0, 0, 0, 7);
  SelectUnitSystem("CGS");
  EXPECT_NEAR(ToCurrentUnits(force, 1.0), 1e5, 1e-9);
  EXPECT_NEAR(ToCurrentUnits(velocity, 1.0), 100.0, 1e-12);
  EXPECT_NEAR(FromCurrentUnits(velocity, 100.0), 1.0, 1e-15);
  EXPECT_NEAR(ToCurrentUnits(pressure, 1.0), 10.0, 1e-12);  // 1 Pa = 10 din/cm2
  SelectUnitSystem("US");
  EXPECT_NEAR(ToCurrentUnits(length, 1.0), 39.370078740157, 1e-9);
  EXPECT_NEAR(ToCurrentUnits(power, 1.0), 1.0 / 745.7, 1e-15);
  EXPECT_NEAR(ToCurrentUnits(pressure, 101325.0), 1.0, 1e-15);
  SelectUnitSystem("MKGFS");
  EXPECT_NEAR(ToCurrentUnits(force, 9.80665), 1.0, 1e-15);
  // A mass of 1 kg in kgf s2/m, through the base dimensions of a kind-0 record.
  EXPECT_NEAR(ToCurrentUnits(saUnits(1, 1, 0, 0, 0, 0, 0, 0), 9.80665), 1.0, 1e-15);

  EXPECT_NEAR(ConvertFromUnitText("[ km / h ]", 36.0), 10.0, 1e-12);
  EXPECT_NEAR(EvalUnitsFactor("[ km / h ]", 10.0), 36.0, 1e-12);
  EXPECT_NEAR(ConvertFromUnitText(" [ mm ]", 2.5), 0.0025, 1e-18);
  EXPECT_NEAR(ConvertFromUnitText("[ deg ]", 180.0), 3.14159265359, 1e-11);
  EXPECT_TRUE(DeskMessages().empty());
  EXPECT_EQ(ConvertFromUnitText("[ furlong ]", 3.0), 3.0);  // reported, x unchanged
  EXPECT_FALSE(DeskMessages().empty());

  EXPECT_EQ(PowInt(2.0, -3), 0.125);
  EXPECT_EQ(PowInt(0.0, 0), 1.0);
  EXPECT_EQ(PowInt(3.0, 5), 243.0);
  EXPECT_EQ(PowInt(-2.0, 3), -8.0);
}

TEST_F(UnitsTest, FailingLookupsRaiseTheirProgrammingErrors) {
  saUnitSystem bad = *GetCurrentUnitNames();
  for (unsigned i = 1; i <= 16; ++i) bad[i] = "furlong";
  SetCurrentUnitsNames(bad);
  const saUnits force(1, 1, 1, -2, 0, 0, 0, 5), velocity(1, 0, 1, -1, 0, 0, 0, 0);
  EXPECT_EQ(ProgErrorText([&] { FromCurrentUnits(force, 1); }), "Ошибка при переводе единиц(default1)");
  EXPECT_EQ(ProgErrorText([&] { FromCurrentUnits(velocity, 1); }), "Ошибка при переводе единиц(SI)");
  EXPECT_EQ(ProgErrorText([&] { ToCurrentUnits(force, 1); }), "Ошибка при переводе единиц(default2)");
  EXPECT_EQ(ProgErrorText([&] { ToCurrentUnits(velocity, 1); }), "Ошибка при переводе единиц(default)");
}

TEST_F(UnitsTest, RecordImage) {
  const saUnits u = saUnits("kN");
  unsigned char rec[40];
  u.ToRecord(rec);
  const unsigned char golden[40] = {0, 0, 0, 0, 0, 0x40, 0x8F, 0x40,  // 1000.0
                                    1, 0, 0, 0,   1, 0, 0, 0,   0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                    0, 0, 0, 0,   0, 0, 0, 0,   5, 0, 0, 0,   17, 0, 0, 0};
  EXPECT_EQ(std::memcmp(rec, golden, 40), 0);
  saUnits back;
  ASSERT_TRUE(saUnits::FromRecord(rec, 40, &back));
  unsigned char again[40];
  back.ToRecord(again);
  EXPECT_EQ(std::memcmp(rec, again, 40), 0);

  // A damaged record is refused with a message, and never ends the program.
  const struct {
    int offset;
    std::int32_t value;
    const char* field;
  } bad[] = {{32, 17, "kind"},           {32, -1, "kind"},
             {36, 58, "unitIndex"},      {36, -2, "unitIndex"},
             {8, INT32_MIN, "mass"},     {12, 1001, "length"},
             {28, -1001, "current"}};
  for (const auto& b : bad) {
    GetInfoDesk()->SetTop(0);
    unsigned char damaged[40];
    std::memcpy(damaged, rec, 40);
    for (int i = 0; i < 4; ++i) damaged[b.offset + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(b.value) >> (8 * i));
    saUnits out(1, 0, 0, 0, 0, 0, 0, 3);
    EXPECT_FALSE(saUnits::FromRecord(damaged, 40, &out)) << b.field;
    EXPECT_EQ(out.kind, 3);
    EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5300, 80, {b.field, std::to_string(b.value)}}}));
  }
  EXPECT_FALSE(saUnits::FromRecord(rec, 39, &back));
  // A factor that is no finite number.
  unsigned char notANumber[40];
  std::memcpy(notANumber, rec, 40);
  std::memset(notANumber, 0xFF, 8);
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(saUnits::FromRecord(notANumber, 40, &back));
  EXPECT_EQ(DeskMessages(), (std::vector<DeskEntry>{{5300, 80, {"factor", "0"}}}));
}

TEST_F(UnitsTest, BuiltInSystemsAndTheUserSystem) {
  auto names = [] {
    std::vector<std::string> out;
    for (ListNode* n = GetUnitSystems().GetHeadNode(); n; n = n->next)
      out.push_back(static_cast<saUnitSystem*>(n->item)->GetName().ToUtf8());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"SI", "CGS", "US", "MKGFS"}));
  EXPECT_EQ(GetCurrentUnitNames()->GetName(), "SI");
  InitUnitSystems();  // a second start-up creates nothing
  EXPECT_EQ(names().size(), 4u);

  SelectUnitSystem("CGS");
  SetCurrentUnit(1, "mm");
  EXPECT_EQ(names(), (std::vector<std::string>{"SI", "CGS", "US", "MKGFS", "user"}));
  const saUnitSystem* cur = GetCurrentUnitNames();
  EXPECT_EQ((*cur)[0], "user");
  EXPECT_EQ((*cur)[1], "mm");
  EXPECT_EQ((*cur)[5], "N");  // the rest is SI
  SetCurrentUnit(3, "ms");
  EXPECT_EQ(names().size(), 5u);
  EXPECT_EQ((*FindUnitSystem("user"))[1], "mm");
  EXPECT_EQ((*FindUnitSystem("user"))[3], "ms");
  EXPECT_EQ(Text(saUnits(1, 0, 1, -1, 0, 0, 0, 0)), " [ mm/ ms ]");
  SelectUnitSystem("US");
  SetCurrentUnit(2, "g");  // replaces the user system
  EXPECT_EQ(names().size(), 5u);
  EXPECT_EQ((*FindUnitSystem("user"))[1], "m");
  EXPECT_EQ((*FindUnitSystem("user"))[2], "g");

  EXPECT_EQ(ProgErrorText([&] { (*GetCurrentUnitNamesForEdit())[17]; }), "Error index in saUnitsSystem");
  // A kind above 16 in a record reaches the same check instead of ending the program.
  EXPECT_EQ(ProgErrorText([&] { saUnits(1, 0, 0, 0, 0, 0, 0, 17).GetUnitsText(); }), "Error index in saUnitsSystem");
}

TEST_F(UnitsTest, UnitSystemRecord) {
  std::vector<unsigned char> bytes;
  GetCurrentUnitNames()->AppendRecord(bytes);
  const std::string expected = std::string("SI\0m\0kg\0s\0rad\0N\0J\0Pa\0W\0Hz\0K\0A\0V\0Ohm\0F\0C\0T\0", 42);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  saUnitSystem back;
  std::size_t used = 0;
  ASSERT_TRUE(back.ReadRecord(bytes.data(), bytes.size(), &used));
  EXPECT_EQ(used, bytes.size());
  std::vector<unsigned char> again;
  back.AppendRecord(again);
  EXPECT_EQ(again, bytes);
  saUnitSystem cut;
  EXPECT_FALSE(cut.ReadRecord(bytes.data(), bytes.size() - 1, &used));
}

TEST_F(UnitsTest, PrecisionSettingsInTheRegistry) {
  const kvstring key = GetProgramRegistryRoot() + "\\Precision";
  RegDeleteKey(HKEY_CURRENT_USER, key.c_str());
  std::vector<std::pair<double, double>> applied;
  velto::model::SetToleranceSink([&](double z, double g) { applied.emplace_back(z, g); });

  // No key: defaults stay and nothing is applied.
  SetCalcSettingsDefaults();
  LoadPrecisionSettings();
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(GetCalcSettings().stabN, 16);

  SavePrecisionSettings();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  int count = 0;
  const CalcSettingField* fields = GetCalcSettingFields(&count);
  EXPECT_EQ(count, 24);
  for (int i = 0; i < count; ++i) {
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueEx(k, fields[i].name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << fields[i].name;
    EXPECT_EQ(type, REG_BINARY);
    const std::string name = fields[i].name;
    const DWORD want = (name == "corrPos" || name == "corrVel") ? 1
                       : (name == "NLT_NIterNoA" || name == "NLT_maxNIter" || name == "LMMatrLife_steps" ||
                          name == "flexDepLvl" || name == "stabN")
                           ? 4
                           : 8;
    EXPECT_EQ(size, want) << name;
  }
  const double zero = 1e-10;
  RegSetValueEx(k, "zero", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&zero), 8);
  RegDeleteValue(k, "stabN");
  const std::int32_t wrongSize = 7;
  RegSetValueEx(k, "stabKsi", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&wrongSize), 4);
  RegCloseKey(k);

  GetCalcSettings().stabN = 20;  // an earlier value stays when the registry has none
  LoadPrecisionSettings();
  EXPECT_EQ(GetCalcSettings().stabN, 20);
  EXPECT_EQ(GetCalcSettings().stabKsi, 0.4);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].first, 1e-10);
  EXPECT_EQ(applied[0].second, 1e-6);
  RegDeleteKey(HKEY_CURRENT_USER, key.c_str());
}

TEST(ProgramGlobals, StartUpValues) {
  namespace g = velto::globals;
  EXPECT_EQ(g::kTwoPi, 6.283185307179586);
  EXPECT_EQ(g::kFortyPi, 125.66370614359172);
  EXPECT_EQ(g::kThreePiQuarter, 2.356194490192345);
  EXPECT_EQ(g::kThreePiEighth, 1.1780972450961724);
  EXPECT_EQ(g::kDegree, 0.017453292519943295);
  EXPECT_EQ(g::kPiOver36, 0.08726646259971647);
  EXPECT_EQ(g::kTireGridCount, 20);
  EXPECT_EQ(g::kRigidRingTireValue, 3);
  bool automatic = false;
  const g::RunVariant* v = g::FindRunVariantByCommand(3027, &automatic);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(automatic);
  EXPECT_EQ(v->subKind, 228);
  EXPECT_EQ(v->mode, 6);
  v = g::FindRunVariantByCommand(3025, &automatic);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(automatic);
  EXPECT_EQ(v->subKind, 230);
  EXPECT_EQ(v->mode, 5);
  EXPECT_EQ(g::RunModeOfSubKind(227), 2);
  EXPECT_EQ(g::FindRunVariantByCommand(-1, &automatic), nullptr);
}

}  // namespace
