// The co-simulation object through real projects and runs, against the closed form of the test
// library's model (x' = −x + u, y = gain·x + bias, x(0) = 0): the sub-step methods, parameters given new
// values, units of inputs and outputs, outputs read by other sensors, the program's three forms and the
// failures of a project fixed for a research; the settings record's grammar and the bridge call-backs it
// reads.
#include "expressions/Table.h"
#include "files/JournalSerialize.h"
#include "files/TextForm.h"
#include "kernel/Run.h"
#include "kernel/ProjectJournal.h"
#include "model/KernelLink.h"
#include "model/ModelBridge.h"
#include "model/Units.h"
#include "elements/sensors/CoSimSensor.h"
#include "tests/sensors/SensorRunFixture.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace velto::test {
namespace {

namespace kl = velto::kernel_link;

// A body falling freely (a model to run) and the values the co-simulation objects read.
const std::string kBase =
    "vector down = vector(0, 0, -1);\n"
    "gravity g = parallel(down);\n"
    "body base = body();\n"
    "body ball = body();\n"
    "point c = point(0 [m], 0 [m], 1000 [m]);\n"
    "solid sp = sphere(c, 0.1 [m], mass = 2 [kg]);\n"
    "body ball < (c, sp);\n"
    "set ground = base;\n"
    "scalar u = 1;\n"
    "scalar umm = 1000 [mm];\n"
    "scalar len = 2 [m];\n"
    "scalar dt = 0.0001 [s];\n";

class CoSimRun : public SensorRunFixture {
 protected:
  void SetUp() override {
    SensorRunFixture::SetUp();
    InstallTextObjectReader();
    for (const char* name : {"cosim", "cosim_nogety"})
      std::filesystem::copy_file(std::filesystem::path(VELTO_TEST_COSIM_DIR) / (std::string(name) + ".so"),
                                 dir / (std::string(name) + ".so"));
  }
  manager* OpenText(const std::string& text) {
    WriteFile(dir / "model.vlr", text);
    return Open("model.vlr");
  }
  SensorSimulink* Object(manager* m, const char* name = "co") {
    return dynamic_cast<SensorSimulink*>(m->GetRoot()->FindChild(kvstring(name)));
  }
};

// Every parameter of the test library, with no new value.
const std::string kDefaults = "gain,, [ ]; bias,, [ ];";

std::string CoSim(const std::string& inputs, const std::string& outputs, const std::string& parameters,
                  const std::string& tail) {
  return "program co = simulink(\"cosim.so\", \"" + inputs + "\", \"" + outputs + "\", \"" + parameters + "\"" + tail +
         ");\n";
}

// x(1) = 1 − e⁻¹ with u = 1: the Runge–Kutta sub-step to round-off, Euler's sub-step h·e⁻¹/2 high; new
// parameter values (y = 2x + 0.5); u = t, sampled after each accepted step and held; an input and an output in millimetres (u = 1000 mm, y read in mm, so
// the output is 1000·x mm = x m); and the integral of the output over the run, ∫₀¹ (1 − e⁻ᵗ) dt = e⁻¹,
// which the model's own steps read between the sub-steps.
TEST_F(CoSimRun, FirstOrderLagMatchesItsClosedForm) {
  const double x1 = 1.0 - std::exp(-1.0);
  // u = t sampled at the accepted steps t_k = k/100 and held: x_{k+1} = x_k·e^{-h} + t_k·(1 − e^{-h}). The
  // sub-step that reaches t_k may be made before the sample at t_k exists (with the one before): at most
  // 1e-4 s·0.01 per step, under 1e-4 in all, against 3e-3 from the unsampled ramp and 0.36 unsampled.
  double held = 0.0;
  for (int k = 0; k < 100; ++k) held = held * std::exp(-0.01) + 0.01 * k * (1.0 - std::exp(-0.01));
  const struct {
    const char* name;
    std::string object;
    double y, tol;
  } cases[] = {
      {"rk4", CoSim("u, [ ];", "x, [ ];", kDefaults, ", dt, integrMethod = constRK4:"), x1, 1e-10},
      {"euler", CoSim("u, [ ];", "x, [ ];", kDefaults, ", dt, integrMethod = velto:"), x1 + 1e-4 * std::exp(-1.0) / 2,
       1e-6},
      {"parameters", CoSim("u, [ ];", "x, [ ];", "gain, 2, [ ]; bias, 0.5, [ ];", ", dt"), 2 * x1 + 0.5, 1e-10},
      {"ramp", CoSim("time, [ s ];", "x, [ ];", kDefaults, ", dt"), held, 1e-4},
      {"units", CoSim("umm, [ mm ];", "x, [ mm ];", kDefaults, ", dt"), x1, 1e-10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    manager* m = OpenText(kBase + c.object + "sensor q = integral(co.x);\n" +
                          "command run = constRK4(1 [s], 0.01 [s]);\n");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(Fix(m)) << Desk();
    ASSERT_TRUE(Run(m)) << Desk();
    ASSERT_NEAR(kl::GetModelTime(), 1.0, 1e-12);
    EXPECT_NEAR(Value(m, "co.x"), c.y, c.tol);
    if (std::string(c.name) == "euler") {
      EXPECT_GT(Value(m, "co.x") - x1, 1.5e-5);
    }
    if (std::string(c.name) == "rk4") {
      EXPECT_NEAR(Value(m, "q"), std::exp(-1.0), 1e-8);
    }
    m->GetProject()->GearUndo();
    CloseManager(m);
  }
}

// The output sensor's value is in every journal frame of a run: 1 − e⁻ᵗ at the frame's time; a run
// after the return to the start gives the same values again.
TEST_F(CoSimRun, OutputIsRecordedInJournalFrames) {
  manager* m = OpenText(kBase + CoSim("u, [ ];", "x, [ ];", kDefaults, ", dt") +
                        "command run = constRK4(0.5 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Fix(m)) << Desk();
  JournalSerialize j;
  velto::kernel::ProjectJournalSubject subject(m);
  j.SetSubject(&subject);
  ASSERT_TRUE(j.Open(Path("run.vpp"), BinaryFile::kWrite, true)) << Desk();
  ASSERT_TRUE(j.BeginBlock(velto::kernel::MakeJournalCommand(nullptr)));
  m->runCount = 1;
  velto::kernel::GetRunHooks().writeJournalFrame = [&j](double) { return j.WriteFrame(); };
  const bool ran = Run(m);
  velto::kernel::GetRunHooks().writeJournalFrame = nullptr;
  ASSERT_TRUE(ran) << Desk();
  const std::int64_t count = j.GetFrameCount();
  ASSERT_GE(count, 50);
  Table table(2, 0, false);
  const double factors[] = {1.0, 1.0};
  j.SeekFrame(0, false);
  ASSERT_TRUE(j.ReadTable(true, {"co.x"}, factors, table, "")) << Desk();
  ASSERT_EQ(table.GetRowCount(), count);
  for (int k = 0; k < count; ++k) EXPECT_NEAR(*table(1, k), 1.0 - std::exp(-*table(0, k)), 1e-10) << k;
  j.Close();
  // Back to the start, the subsystem starts again with the model.
  auto* back = dynamic_cast<mvkCommand*>(m->GetRoot()->FindChild("comStartingLine"));
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Execute(false)) << Desk();
  EXPECT_EQ(Value(m, "co.x"), 0.0);
  ASSERT_TRUE(Run(m)) << Desk();
  EXPECT_NEAR(Value(m, "co.x"), 1.0 - std::exp(-0.5), 1e-10);
}

// The object and its output sensor made from text keep their texts, sub-step, method and units through
// the program's forms; outside a research the output has no value.
TEST_F(CoSimRun, RoundTripsThroughTheProgramsForms) {
  manager* m = OpenText(kBase + CoSim("umm, [ mm ];", "x, [ mm ];", "gain, 2, [ ]; bias, , [ ];",
                                      ", dt, integrMethod = velto:"));
  ASSERT_NE(m, nullptr);
  auto snapshot = [&] {
    SensorSimulink* co = Object(m);
    EXPECT_NE(co, nullptr) << Desk();
    std::vector<std::string> seen;
    if (co == nullptr) return seen;
    for (int i = 0; i < 4; ++i) seen.push_back(velto::model::GetStringText(co->GetParam(i)).ToUtf8());
    seen.push_back(std::to_string(co->StepNow()));
    seen.push_back(std::to_string(co->MethodNow()));
    seen.push_back(std::to_string(co->GetOutputCount()));
    const saUnits* u = co->OutputSensor(0) ? co->OutputSensor(0)->GetUnits() : nullptr;
    seen.push_back(u ? std::to_string(u->length) + " " + std::to_string(u->factor) : "none");
    return seen;
  };
  const std::vector<std::string> original = snapshot();
  ASSERT_EQ(original.size(), 8u);
  EXPECT_EQ(original[5], "0");  // Euler
  EXPECT_EQ(original[6], "1");
  EXPECT_EQ(original[7], "1 0.001000");
  double v = 0.0;
  EXPECT_FALSE(Variable(m, "co.x")->GetCachedValue(&v));
  for (const char* form : {"first.vlr", "model.vbp", "model.vpp", "last.vlr"}) {
    SCOPED_TRACE(form);
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(SaveAndReopen(m, form)) << Desk();
    EXPECT_EQ(snapshot(), original);
  }
}

// Editing through the installed editor: a cancelled edit that leaves nothing behind; the record it gets (numbers, step text, lists read, library
// loaded) and what an accepted record writes back: library, lists, name, method, step, the output
// sensor renamed with its output, and the step scalars it made and dropped removed again. The edited object then runs as edited: y = 2·x of
// u = 1000 (millimetres) with Euler's sub-step.
TEST_F(CoSimRun, EditWritesTheAcceptedRecordBack) {
  manager* m = OpenText(kBase + CoSim("u, [ ];", "x, [ ];", kDefaults, ", dt") +
                        "command run = constRK4(1 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  SensorSimulink* co = Object(m);
  ASSERT_NE(co, nullptr);
  EXPECT_FALSE(co->Edit());  // no editor installed
  // A cancelled edit changes nothing and leaves none of the step scalars it made.
  auto countSteps = [&](double value) {
    int n = 0;
    for (ListNode* node = m->GetProject()->GetHeadNode(); node; node = node->next) {
      auto* obj = static_cast<mvkPassport*>(node->item);
      double v = 0.0;
      if (obj->GetType(false) == 121 && AsVariable(obj)->GetCachedValue(&v) && v == value) ++n;
    }
    return n;
  };
  velto::sensors::SetCoSimEditor([&](SensorSimulink*, mvkPassport*, CoSimSettings* record) {
    EXPECT_TRUE(record->CheckStepText("0.003 [s]"));
    EXPECT_TRUE(record->CheckStepText("0.004 [s]"));
    EXPECT_FALSE(record->CheckStepText("3 [m]"));
  });
  EXPECT_FALSE(co->Edit());
  EXPECT_EQ(countSteps(0.003) + countSteps(0.004) + countSteps(3.0), 0);
  EXPECT_EQ(velto::model::GetStringText(co->GetParam(1)).ToUtf8(), "u, [ ];");
  bool seen = false;
  velto::sensors::SetCoSimEditor([&](SensorSimulink* object, mvkPassport* owner, CoSimSettings* record) {
    seen = true;
    EXPECT_EQ(object, co);
    EXPECT_EQ(owner, m->GetRoot());
    EXPECT_EQ(record->highestNumber, co->GetNumber());
    EXPECT_FALSE(record->readOnly);
    EXPECT_EQ(record->stepText, "dt");
    EXPECT_TRUE(record->library->IsLoaded());
    EXPECT_EQ(record->inputs.size(), 2u);
    EXPECT_EQ(record->parameters.size(), 8u);
    EXPECT_TRUE(record->CheckStepText("0.001 [s]"));
    EXPECT_TRUE(record->CheckStepText("0.002 [s]"));
    EXPECT_TRUE(record->ParseInputs("umm, [ mm ];", false));
    EXPECT_TRUE(record->ParseOutputs("y, [ ];", true));
    EXPECT_TRUE(record->ParseParameters("gain, 2, [ ]; bias,, [ ];"));
    record->method = 1;
    record->objectName = "lag";
    record->accepted = true;
  });
  const bool edited = co->Edit();
  velto::sensors::SetCoSimEditor(nullptr);
  ASSERT_TRUE(seen);
  ASSERT_TRUE(edited) << Desk();
  EXPECT_EQ(m->GetRoot()->FindChild("lag"), co);
  const std::vector<std::string> texts = {velto::model::GetStringText(co->GetParam(1)).ToUtf8(),
                                          velto::model::GetStringText(co->GetParam(3)).ToUtf8()};
  EXPECT_EQ(texts, (std::vector<std::string>{"umm,[ mm ];", "gain,2,[ ];bias,,[ ];"}));
  EXPECT_EQ(co->MethodNow(), 0);
  EXPECT_NEAR(co->StepNow(), 0.002, 1e-15);
  // The dropped step scalar (0.001 s) is gone, the kept one (0.002 s) is there.
  EXPECT_EQ(countSteps(0.001), 0);
  EXPECT_EQ(countSteps(0.002), 1);
  ASSERT_TRUE(Fix(m)) << Desk();
  ASSERT_TRUE(Run(m)) << Desk();
  const double x1 = 1.0 - std::exp(-1.0);
  EXPECT_EQ(m->GetRoot()->FindChild("lag.x"), nullptr);
  EXPECT_NEAR(Value(m, "lag.y"), 2000 * (x1 + 0.002 * std::exp(-1.0) / 2), 2000 * 1e-5);
}

// Failures when the project is fixed: lists that do not fit the library (two inputs for one; no output
// for its one), a sub-step that is not a positive time, a library that lacks an export or lies outside
// the project's folder; and two outputs of one name when the project is read.
TEST_F(CoSimRun, FixationRefusesWhatDoesNotFit) {
  const struct {
    std::string object;
    int group, number;
  } cases[] = {
      {CoSim("u, [ ]; u, [ ];", "x, [ ];", kDefaults, ", dt"), 5500, 92},
      {CoSim("u, [ ];", "", kDefaults, ", dt"), 5500, 92},
      {CoSim("u, [ ];", "x, [ ];", "gain, 2, [ ];", ", dt"), 5500, 92},
      {CoSim("u, [ ];", "x, [ ];", kDefaults, ", len"), 5500, 93},
      {"program co = simulink(\"cosim_nogety.so\", \"u, [ ];\", \"x, [ ];\", \"gain,, [ ]; bias,, [ ];\", dt);\n", 5500, 51},
      {"program co = simulink(\"../cosim.so\", \"u, [ ];\", \"x, [ ];\", \"gain,, [ ]; bias,, [ ];\", dt);\n", 5500, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    manager* m = OpenText(kBase + c.object);
    ASSERT_NE(m, nullptr);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(Fix(m));
    EXPECT_GE(Pending(c.group, c.number), 1) << Desk();
    // A library that does not load is reported with the reason its loader gave.
    for (int i = 0; c.number == 51 && i < GetInfoDesk()->GetCount(); ++i) {
      if (const auto e = GetInfoDesk()->GetPending(i); e.group == 5500 && e.number == 51) {
        EXPECT_FALSE(e.args[1].str().empty()) << Desk();
      }
    }
    if (m->GetProject()->IsFixed()) m->GetProject()->GearUndo();
    CloseManager(m);
  }
  // Two outputs of one name: the object is refused when read (not a program error).
  WriteFile(dir / "twice.vlr", kBase + CoSim("u, [ ];", "x, [ ]; x, [ ];", kDefaults, ", dt"));
  GetInfoDesk()->SetTop(0);
  EXPECT_FALSE(NewManager()->Open(Path("twice.vlr"), true, false));
  EXPECT_EQ(Pending(5400, 5), 1) << Desk();
}

// ===== the settings record and the bridge =====

class CoSimSettingsRecord : public CoSimRun {
 protected:
  void SetUp() override {
    CoSimRun::SetUp();
    m_ = OpenText(kBase);
    ASSERT_NE(m_, nullptr);
    record_.container = m_->GetRoot();
    GetInfoDesk()->SetTop(0);
  }
  manager* m_ = nullptr;
  CoSimSettings record_;
};

// Each list's grammar without and with the library (1 input, 1 output, parameters "gain", "bias"): the
// outcome, the cells made and the desk message of a refusal.
TEST_F(CoSimSettingsRecord, ListsParseToTheirCells) {
  enum List { kIn, kOut, kPar };
  const struct {
    List list;
    const char* text;
    bool loaded, ok;
    std::size_t cells;
    int group, number;  // the refusal's message (0: none)
  } cases[] = {
      {kIn, "", false, true, 0, 0, 0},
      {kIn, "", true, false, 0, 0, 0},
      {kIn, " u , [ ] ;", true, true, 2, 0, 0},
      {kIn, "len, [ mm ];", false, true, 2, 0, 0},
      {kIn, "len, [ s ];", false, false, 0, 5500, 12},
      {kIn, "len, m;", false, false, 0, 5300, 73},
      {kIn, "u, [ ]", false, false, 0, 0, 0},      // unfinished
      {kIn, "nosuch(, [ ];", false, false, 0, 0, 0},  // neither a name nor a value
      {kOut, "y, [ m ]; z, [ ];", false, true, 4, 0, 0},
      {kOut, "y, [ m ]; , [ ];", false, false, 0, 0, 0},  // a name missing after a good entry
      {kOut, "2y, [ ];", false, false, 0, 0, 0},
      {kOut, "y, [ m ]; z, [ ];", true, false, 0, 0, 0},
      {kPar, "gain, 2, [ ]; bias, , [ ];", true, true, 8, 0, 0},
      {kPar, "gain, len, [ s ];", false, false, 0, 5500, 12},
      {kPar, "gain, 2, [ ]", false, false, 0, 0, 0},
      {kPar, "gain, 2, [ ];", true, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.list) + " \"" + c.text + "\" loaded " + std::to_string(c.loaded));
    GetInfoDesk()->SetTop(0);
    if (c.loaded != record_.library->IsLoaded()) {
      if (c.loaded)
        ASSERT_TRUE(record_.library->Load("cosim.so"));
      else
        record_.library->Unload();
    }
    CoSimSettings::Items* items[] = {&record_.inputs, &record_.outputs, &record_.parameters};
    const bool ok = c.list == kIn    ? record_.ParseInputs(c.text, false)
                    : c.list == kOut ? record_.ParseOutputs(c.text, true)
                                     : record_.ParseParameters(c.text);
    EXPECT_EQ(ok, c.ok) << Desk();
    EXPECT_EQ(items[c.list]->size(), c.cells);
    if (c.number != 0) {
      EXPECT_EQ(Pending(c.group, c.number), 1) << Desk();
    }
  }
}

// Parameters read with the library: name, the library's default, the new value and units per row; an
// empty new value leaves free units without a record. Written back as three fields per row, which read
// again into the same cells; the written inputs and outputs read again too.
TEST_F(CoSimSettingsRecord, ParametersWriteBackAsTheyRead) {
  ASSERT_TRUE(record_.library->Load("cosim.so"));
  ASSERT_TRUE(record_.ParseInputs("u, [ ];", false));
  ASSERT_TRUE(record_.ParseOutputs("x, [ mm ];", true));
  ASSERT_TRUE(record_.ParseParameters("gain, len, [ m ]; bias,, [ ];")) << Desk();
  ASSERT_EQ(record_.parameters.size(), 8u);
  const auto& p = record_.parameters;
  EXPECT_EQ(p[0]->text, "gain");
  EXPECT_EQ(p[1]->text, "1.0000000e+00");
  EXPECT_EQ(p[2]->Object(), m_->GetRoot()->FindChild("len"));
  EXPECT_FALSE(p[3]->freeUnits);
  EXPECT_EQ(p[5]->text, "0.0000000e+00");
  EXPECT_EQ(p[6]->Object(), nullptr);
  EXPECT_TRUE(p[7]->freeUnits);
  EXPECT_EQ(p[7]->Units(), nullptr);
  ASSERT_TRUE(record_.MatchesLibrary());
  std::string in, out, par;
  ASSERT_TRUE(record_.WriteInputs(in) && record_.WriteOutputs(out) && record_.WriteParameters(par));
  EXPECT_EQ(in, "u,[ ];");
  EXPECT_EQ(out, "x,[ mm ];");
  EXPECT_EQ(par, "gain,len,[ m ];bias,,[ ];");
  ASSERT_TRUE(record_.ParseParameters(par));
  EXPECT_EQ(record_.parameters.size(), 8u);
  // A copy takes the lists; its output units are its own.
  CoSimSettings copy;
  copy.CopyFrom(record_);
  ASSERT_TRUE(copy.library->IsLoaded());
  ASSERT_EQ(copy.outputs.size(), 2u);
  EXPECT_NE(copy.outputs[1]->Units(), record_.outputs[1]->Units());
  EXPECT_EQ(copy.outputs[1]->Units()->factor, 0.001);
  std::string again;
  ASSERT_TRUE(copy.WriteParameters(again));
  EXPECT_EQ(again, par);
  record_.library->Unload();
  EXPECT_FALSE(record_.MatchesLibrary());
  EXPECT_FALSE(record_.WriteInputs(in));
}

// A step text must name (or make) a time: a length is refused and discarded; a time replaces the step,
// the replaced one being discarded; the unchanged text is accepted as it is.
TEST_F(CoSimSettingsRecord, StepTextMustBeATime) {
  mvkPassport* dt = m_->GetRoot()->FindChild("dt");
  record_.stepObject = dt;
  record_.stepText = "dt";
  EXPECT_TRUE(record_.CheckStepText("dt"));
  EXPECT_FALSE(record_.CheckStepText("len"));
  ASSERT_EQ(record_.discarded.size(), 1u);
  EXPECT_EQ(record_.discarded[0], m_->GetRoot()->FindChild("len"));
  EXPECT_EQ(record_.stepObject, dt);
  EXPECT_TRUE(record_.CheckStepText("0.001 [s]")) << Desk();
  EXPECT_NE(record_.stepObject, dt);
  ASSERT_EQ(record_.discarded.size(), 2u);
  EXPECT_EQ(record_.discarded[1], dt);
}

// The bridge: names, units texts, scalars found or made without desk messages left behind, and what a
// description shows of an expression sensor.
TEST_F(CoSimSettingsRecord, BridgeCallBacks) {
  using namespace velto::model;
  for (const char* name : {"_a", "x1", "Имя"}) EXPECT_TRUE(ValidateName(name, nullptr)) << name;
  for (const char* name : {"", "1x", "a-b", "a b"}) EXPECT_FALSE(ValidateName(name, nullptr)) << name;
  // Another object's name, and the object's own.
  mvkPassport* len = m_->GetRoot()->FindChild("len");
  EXPECT_FALSE(ValidateName("u", len));
  EXPECT_EQ(Pending(5400, 5), 1);
  EXPECT_TRUE(ValidateName("len", len));

  const saUnits metre("m");
  EXPECT_TRUE(CheckUnitsText(nullptr, "  "));
  EXPECT_TRUE(CheckUnitsText(&metre, "[ mm ]"));
  EXPECT_FALSE(CheckUnitsText(&metre, "[ s ]"));
  EXPECT_FALSE(CheckUnitsText(nullptr, "[ m ]"));
  saUnits* made = nullptr;
  ASSERT_TRUE(ParseUnitsText("[ km ]", &made));
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsSameDimension(metre));
  EXPECT_EQ(made->factor, 1000.0);
  delete made;

  GetInfoDesk()->SetTop(0);
  EXPECT_EQ(FindOrMakeScalar("len", nullptr), len);
  mvkPassport* scalar = FindOrMakeScalar("2*len", nullptr);
  ASSERT_NE(scalar, nullptr);
  EXPECT_EQ(scalar->GetType(false), 121);
  EXPECT_EQ(FindOrMakeScalar("2*(", nullptr), nullptr);
  EXPECT_EQ(GetInfoDesk()->GetCount(), 0) << Desk();

  ObjectDescription d;
  d.wantValue = true;
  DescribeObject(len, &d);
  EXPECT_EQ(d.name, "len");
  EXPECT_EQ(d.marks.front(), "scalar");
  ASSERT_NE(d.units, nullptr);
  EXPECT_EQ(d.valueText, "  2.0000000e+00");
  EXPECT_NE(d.unitsText.find('m'), std::string::npos);
  ObjectDescription e;
  DescribeObject(scalar->GetParam(0), &e);
  EXPECT_EQ(e.marks.front(), "value");
}

}  // namespace
}  // namespace velto::test
