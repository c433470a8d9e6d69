// Processing and state sensors in dynamics runs of real projects, against closed forms: the integral of a
// sine and its reset by a reform, a delayed sine, a running mean, extremes, first- and second-order
// converters, a "var" driven by its "diff", derivatives and the values at the run's end.
#include "model/KernelLink.h"
#include "elements/sensors/ProcessingSensors.h"
#include "tests/sensors/SensorRunFixture.h"

#include <cmath>
#include <string>

namespace velto::test {
namespace {

namespace kl = velto::kernel_link;

constexpr double kPi = 3.14159265358979323846;

// A body falling freely from 1000 m (a model to run) and the sine of the model time.
const std::string kProcessingBase =
    "vector down = vector(0, 0, -1);\n"
    "vector up = vector(0, 0, 1);\n"
    "gravity g = parallel(down);\n"
    "body base = body();\n"
    "body ball = body();\n"
    "point o = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0 [m], 0 [m], 1000 [m]);\n"
    "solid sp = sphere(c, 0.1 [m], mass = 2 [kg]);\n"
    "body ball < (c, sp);\n"
    "set ground = base;\n"
    "sensor height = displacement(o, c, up);\n"
    "sensor s = sin(time/(1 [s]));\n";

class ProcessingSensorsRun : public SensorRunFixture {
 protected:
  manager* Research(const std::string& text) {
    velto::test::WriteFile(dir / "model.vlr", text);
    manager* m = Open("model.vlr");
    if (!m) return nullptr;
    EXPECT_TRUE(Fix(m)) << Desk();
    return m;
  }
};

// Over [0, π] with RK4 and 1000 steps: every sensor against its closed form at t = π.
TEST_F(ProcessingSensorsRun, SensorsOfASineAndOfTimeMatchTheirClosedForms) {
  manager* m = Research(kProcessingBase +
                        "sensor q = integral(s);\n"
                        "sensor late = sensorDelay(s, 0.5 [s]);\n"
                        "sensor avg = sensorMean(s, 1 [s]);\n"
                        "sensor top = max(s);\n"
                        "sensor low = min(s);\n"
                        "sensor big = maxAbs(height);\n"
                        "sensor first = converter(time, 1, 0, 0.5, 0);\n"
                        "sensor second = converter(time, 1, 1, 0, 0);\n"
                        "sensor grow = var(1);\n"
                        "sensor law = diff(grow, grow);\n"
                        "sensor fall = derivative(height);\n"
                        "sensor both = currentMax(list(s, q));\n"
                        "sensor before = prevValue(q);\n"
                        "command run = constRK4(3.141592653589793 [s], 0.0031415926535897933 [s]);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Run(m)) << Desk();
  const double t = kl::GetModelTime();
  ASSERT_NEAR(t, kPi, 1e-12);
  const double g = 9.80665;
  const struct {
    const char* name;
    double value, tol;
  } expect[] = {
      {"q", 2.0, 1e-8},                                   // ∫₀^π sin
      {"late", std::sin(kPi - 0.5), 1e-7},                // sin(t − τ)
      {"avg", std::cos(kPi - 1.0) - std::cos(kPi), 1e-5}, // (1/τ)∫ sin over [t − τ, t], trapezoids
      {"top", 1.0, 2e-6},                                  // the largest accepted sample of sin
      {"low", 0.0, 1e-12},
      {"big", 1000.0, 1e-9},                              // the start counts
      {"first", t - 0.5 + 0.5 * std::exp(-t / 0.5), 1e-8},  // 0.5·ẏ + y = t
      {"second", t - std::sin(t), 1e-8},                     // ÿ + y = t
      {"grow", std::exp(t), 1e-7},                           // ẏ = y, y(0) = 1
      {"law", std::exp(t), 1e-7},
      {"fall", -g * t, 1e-9},
      {"both", 2.0, 1e-8},
      {"before", 2.0, 1e-8},  // the input's value at its last refresh, after the last accepted step
  };
  for (const auto& e : expect) EXPECT_NEAR(Value(m, e.name), e.value, e.tol) << e.name;
}

// A reform "integralNull" at t = 1 zeroes the integral, which then integrates on: ∫₁^π sin = 1 + cos 1.
TEST_F(ProcessingSensorsRun, IntegralIsResetByAReformAndIntegratesOn) {
  manager* m = Research(kProcessingBase +
                        "sensor q = integral(s);\n"
                        "sensor right = integral(s);\n"
                        "reform reset = integralNull(q);\n"
                        "event at1 = reformsBySensor(list(reset), time, 1 [s]);\n"
                        "command run = constRK4(3.141592653589793 [s], 0.0031415926535897933 [s]);\n");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(Run(m)) << Desk();
  EXPECT_NEAR(Value(m, "q"), 1.0 + std::cos(1.0), 2e-6);
  EXPECT_NEAR(Value(m, "right"), 2.0, 1e-8);
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// Every kind the factory makes, written in text, saved and opened again in each of the program's forms
// (text, *.vbp, *.vpp, text): each sensor keeps its kind, parameters and value.
TEST_F(ProcessingSensorsRun, EveryKindRoundTripsThroughTheProgramsForms) {
  const std::string text =
      kProcessingBase +
      "point p2 = point(0.3 [m], -0.2 [m], 1 [m]);\n"
      "vector e1 = vector(0.3, 1, -0.5);\nvector e2 = vector(1, 2, 0.5);\n"
      "plane pl = plane(e1, 0.2 [m]);\n"
      "body arm = body();\n"
      "body arm < (p2, e2);\n"
      "function f(a [m], b [m]) = #a*2 + #b;\n"
      "function gr(x [m], h [m]) = #x*#x/(1 [m]) - (4 [m]);\n"
      "sensor kb = bodyDisplacement(base, o, e1, arm, p2, fixingVector = lockVector:);\n"
      "sensor k2 = transVelocity(base, e1, arm, p2, fixingVector = unlockVector:);\n"
      "sensor k3 = transAcceleration(base, e1, arm, p2, fixingVector = lockVector:);\n"
      "sensor k4 = rotVelocity(base, e1, arm);\n"
      "sensor k5 = rotAcceleration(base, e1, arm);\n"
      "sensor k6 = componentVelocity(p2, e1);\n"
      "sensor k7 = componentAcceleration(p2, e1);\n"
      "sensor k8 = velocity(p2);\n"
      "sensor k9 = acceleration(p2);\n"
      "sensor k10 = angleVV(e1, e2, axisDirection = up);\n"
      "sensor k11 = angleVP(e2, pl);\n"
      "sensor q = integral(s);\n"
      "sensor late = sensorDelay(height, 0.5 [s]);\n"
      "sensor avg = sensorMean(height, 1 [s]);\n"
      "sensor top = max(height);\n"
      "sensor low = min(height);\n"
      "sensor big = maxAbs(height);\n"
      "sensor conv = converter(height, 2, 0, 0, 0);\n"
      "sensor grow = var(3);\n"
      "sensor law = diff(grow, height);\n"
      "sensor load = 4 [kg];\n"
      "sensor mass = var(3 [kg]);\n"
      "sensor rate = derivative(height);\n"
      "sensor hi = currentMax(list(height, kb));\n"
      "sensor lo = currentMin(list(height, kb));\n"
      "sensor before = prevValue(height);\n"
      "sensor held = currentValue(height, s);\n"
      "sensor proc = processor(f, list(kb, height));\n"
      "sensor root = equationRoot(gr, list(height), domainX0 = 0 [m], domainX1 = 10 [m]);\n";
  WriteFile(dir / "source.vlr", text);
  manager* m = NewManager();
  ASSERT_TRUE(m->Open(Path("source.vlr"), true, false)) << Desk();
  struct Seen {
    std::string name;
    int subtype, parameters;
    bool valued;
    double value;
    saUnits units;
  };
  auto collect = [&] {
    std::vector<Seen> out;
    for (const char* name : {"height", "s", "kb", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11", "q",
                             "late", "avg", "top", "low", "big", "conv", "grow", "law", "rate", "hi", "lo", "before",
                             "held", "proc", "root", "load", "mass"}) {
      mvkBaseVariable* v = Variable(m, name);
      EXPECT_NE(v, nullptr) << name << "\n" << Desk();
      if (v == nullptr) continue;
      double x = 0.0;
      const bool valued = v->GetCachedValue(&x);
      out.push_back({name, v->GetSubtype(), v->GetParameterCount(), valued, x,
                     v->GetUnits() ? *v->GetUnits() : saUnits()});
    }
    return out;
  };
  const std::vector<Seen> original = collect();
  ASSERT_EQ(original.size(), 31u);
  // Values of the editing state the closed forms give.
  auto value = [&](const char* name) {
    for (const Seen& s : original)
      if (s.name == name) return s.value;
    return std::nan("");
  };
  EXPECT_NEAR(value("conv"), 2000.0, 1e-9);
  EXPECT_NEAR(value("proc"), 2 * value("kb") + 1000.0, 1e-9);
  EXPECT_NEAR(value("root"), 2.0, 1e-9);
  EXPECT_NEAR(value("hi"), 1000.0, 1e-12);
  EXPECT_EQ(value("load"), 4.0);
  EXPECT_EQ(value("mass"), 3.0);
  for (const Seen& s : original) {
    if (s.name == "load" || s.name == "mass") {
      EXPECT_TRUE(s.units.IsSameDimension(saUnits("kg"))) << s.name;
    }
  }
  EXPECT_NEAR(value("kb"), VxV(vector3(0.3, -0.2, 1), UnitVector(vector3(0.3, 1, -0.5))), 1e-12);
  for (const char* form : {"first.vlr", "model.vbp", "model.vpp", "last.vlr"}) {
    SCOPED_TRACE(form);
    GetInfoDesk()->SetTop(0);
    ASSERT_TRUE(SaveAndReopen(m, form)) << Desk();
    const std::vector<Seen> again = collect();
    ASSERT_EQ(again.size(), original.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
      EXPECT_EQ(again[i].subtype, original[i].subtype) << again[i].name;
      EXPECT_EQ(again[i].parameters, original[i].parameters) << again[i].name;
      EXPECT_EQ(again[i].valued, original[i].valued) << again[i].name;
      EXPECT_NEAR(again[i].value, original[i].value, 1e-12) << again[i].name;
      EXPECT_TRUE(again[i].units.IsSameDimension(original[i].units)) << again[i].name;
    }
  }
}

}  // namespace
}  // namespace velto::test

// ===== The user program object =====

#include "elements/sensors/ProgramSensors.h"

namespace velto::test {
namespace {

class ProgramRun : public ProcessingSensorsRun {
 protected:
  void SetUp() override {
    ProcessingSensorsRun::SetUp();
    std::filesystem::copy_file(VELTO_TEST_USER_PROGRAM, dir / "userprogram.so");
  }
  SensorProgramm* Program(manager* m) { return dynamic_cast<SensorProgramm*>(m->GetRoot()->FindChild("p")); }
  double Output(manager* m, const char* name) {
    double v = 0.0;
    auto* out = dynamic_cast<mvkBaseVariable*>(Program(m)->FindChild(kvstring(name)));
    EXPECT_TRUE(out && out->GetCachedValue(&v)) << name << "\n" << Desk();
    return v;
  }
  static std::string Program(const std::string& library, const std::string& function, const std::string& readers) {
    return kProcessingBase + "program p = program(\"" + library + "\", \"" + function + "\", list(height, s), \"y, z\");\n" +
           readers + "command run = constRK4(1 [s], 0.01 [s]);\n";
  }
};

// y = 2u₀ + u₁ and z = u₀ − u₁ of the height and sin t at the end of a run; the function is called once
// per evaluation however many sensors read its outputs.
TEST_F(ProgramRun, OutputsAreTheFunctionOfTheInputsCalledOncePerEvaluation) {
  int calls[2] = {0, 0};
  const std::string readers[2] = {"", "sensor top = max(p.y);\nsensor both = currentMax(list(p.y, p.z));\n"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    manager* m = Research(Program("userprogram.so", "twice", readers[k]));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(Program(m), nullptr);
    ASSERT_EQ(Program(m)->GetOutputCount(), 2);
    ASSERT_TRUE(Run(m)) << Desk();
    const double t = kl::GetModelTime(), h = 1000.0 - 0.5 * 9.80665 * t * t;
    EXPECT_NEAR(Output(m, "y"), 2 * h + std::sin(t), 1e-9);
    EXPECT_NEAR(Output(m, "z"), h - std::sin(t), 1e-9);
    calls[k] = Program(m)->GetCallCount();
    EXPECT_GT(calls[k], 100);
    m->GetProject()->GearUndo();
    CloseManager(m);
  }
  EXPECT_EQ(calls[1], calls[0]);
}

// A function that returns 3 fails the evaluation, and the run, with 5500/54 naming the object, the
// function and the result.
TEST_F(ProgramRun, NonZeroResultFailsTheEvaluationWithItsMessage) {
  manager* m = Research(Program("userprogram.so", "fails", "sensor watch = max(p.y);\n"));
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(Run(m));
  ASSERT_GE(Pending(5500, 54), 1) << Desk();
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const auto msg = GetInfoDesk()->GetPending(i);
    if (msg.group != 5500 || msg.number != 54) continue;
    EXPECT_NE(msg.args[0].str().find("p"), std::string::npos);
    EXPECT_EQ(msg.args[1].str(), "fails");
    EXPECT_EQ(msg.args[2].str(), "3");
    break;
  }
}

// Only a library inside the project's folder loads: an absolute name, a name leaving the folder and a
// missing file are refused with 5500/51; a missing function with 5500/52.
TEST_F(ProgramRun, LibraryIsResolvedInTheProjectsFolderOnly) {
  std::filesystem::create_directory(dir / "inner");
  std::filesystem::copy_file(dir / "userprogram.so", dir / "inner" / "userprogram.so");
  const struct {
    std::string library, function;
    int group, number;  // 0: loads
  } cases[] = {
      {"inner/userprogram.so", "twice", 0, 0},
      {(dir / "userprogram.so").string(), "twice", 5500, 51},
      {"inner/../../userprogram.so", "twice", 5500, 51},
      {"absent.so", "twice", 5500, 51},
      {"userprogram.so", "missing", 5500, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library + " " + c.function);
    velto::test::WriteFile(dir / "model.vlr", Program(c.library, c.function, ""));
    manager* m = Open("model.vlr");
    ASSERT_NE(m, nullptr);
    GetInfoDesk()->SetTop(0);
    kl::ResetModelClock();
    EXPECT_EQ(m->GetProject()->Fixation(true, true), c.group == 0) << Desk();
    if (c.group != 0) {
      EXPECT_EQ(Pending(c.group, c.number), 1) << Desk();
    }
    if (m->GetProject()->IsFixed()) m->GetProject()->GearUndo();
    CloseManager(m);
  }
}

}  // namespace
}  // namespace velto::test

// ===== Owned variables and gauge children =====

#include "model/InfoSource.h"
#include "elements/sensors/SensorList.h"

namespace velto::test {
namespace {

// An owner that answers two quantities and records the quantity asked while it is asked if defined.
class Gauge : public mvkPassport, public InfoSource {
 public:
  Gauge() : mvkPassport(114, 99, 0, -1, nullptr, false) {}
  bool GetInfoValue(int code, double* out) override {
    *out = code == 10 ? 1.5 : 2.5;
    return code == 10 || code == 11;
  }
  bool IsDefined() override {
    asked.push_back(GetQueriedQuantity());
    return true;
  }
  std::vector<int> asked;
};

TEST_F(ProcessingSensorsRun, ObjectInfoAsksItsOwnerByQuantity) {
  Gauge owner;
  auto* a = new ObjectInfo(&owner, 10, saUnits(1.0, 0, 1, 0, 0, 0, 0, 1), kvstring("delta1"));
  auto* b = new ObjectInfo(&owner, 11, saUnits(), kvstring("delta2"), 1);
  auto* c = new ObjectInfo(&owner, 12, saUnits(), kvstring("other"));
  double x = 0.0;
  ASSERT_TRUE(a->GetCachedValue(&x));
  EXPECT_EQ(x, 1.5);
  ASSERT_TRUE(b->GetCachedValue(&x));
  EXPECT_EQ(x, 2.5);
  EXPECT_FALSE(c->calc_value(&x));
  EXPECT_EQ(owner.FindChild(kvstring("delta2")), b);
  EXPECT_EQ(a->GetUnits()->length, 1);
  EXPECT_EQ(b->GetFlag(), 1);
  EXPECT_TRUE(a->IsDefined());
  EXPECT_TRUE(b->IsDefined());
  EXPECT_EQ(owner.asked, (std::vector<int>{10, 11}));
  EXPECT_EQ(GetQueriedQuantity(), 0);
  // A second variable under a used name is a program error.
  EXPECT_ANY_THROW(ObjectInfo(&owner, 10, saUnits(), kvstring("delta1")));
}

mvkPassport* Own(mvkPassport* owner, const kvstring& name) {
  saList<mvkPassport> children = owner->GetChildren();
  for (ListNode* n = children.GetHeadNode(); n; n = n->next)
    if (static_cast<mvkPassport*>(n->item)->GetName() == name) return static_cast<mvkPassport*>(n->item);
  return nullptr;
}

// Gauge children: one constant per listed sensor after the owner, values stored on request, children of
// entries no longer listed removed.
TEST_F(ProcessingSensorsRun, GaugeChildrenHoldTheListedSensorsValues) {
  manager* m = Research(kProcessingBase +
                        "sensor q = integral(s);\n"
                        "list both = list(height, s);\n"
                        "list one = list(height);\n"
                        "command run = constRK4(1 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  mvkPassport* owner = m->GetRoot()->FindChild("q");
  mvkPassport* both = m->GetRoot()->FindChild("both");
  mvkPassport* one = m->GetRoot()->FindChild("one");
  ASSERT_TRUE(owner && both && one);
  ASSERT_TRUE(SensorList::MakeChildSensors(owner, both)) << Desk();
  const kvstring heightName = SensorList::NameChildSensor(owner, m->GetRoot()->FindChild("height"));
  const kvstring sineName = SensorList::NameChildSensor(owner, m->GetRoot()->FindChild("s"));
  auto* heightChild = dynamic_cast<mvkSensorConst*>(Own(owner, heightName));
  ASSERT_NE(heightChild, nullptr);
  ASSERT_NE(Own(owner, sineName), nullptr);
  EXPECT_TRUE(heightChild->IsInProject());
  EXPECT_EQ(heightChild->GetUnits()->length, 1);
  ASSERT_TRUE(Run(m)) << Desk();
  ASSERT_TRUE(SensorList::StoreValues(owner, both));
  const double t = kl::GetModelTime();
  EXPECT_NEAR(heightChild->GetConstValue(), 1000.0 - 0.5 * 9.80665 * t * t, 1e-9);
  EXPECT_NEAR(dynamic_cast<mvkSensorConst*>(Own(owner, sineName))->GetConstValue(), std::sin(t), 1e-12);
  m->GetProject()->GearUndo();
  ASSERT_TRUE(SensorList::MakeChildSensors(owner, one)) << Desk();
  EXPECT_EQ(Own(owner, heightName), heightChild);
  EXPECT_EQ(Own(owner, sineName), nullptr);
}

}  // namespace
}  // namespace velto::test

namespace velto::test {
namespace {

// A constant sensor reads its number with its units in editing and in a run, where a reform at t = 0.5
// copies it into a "var" that starts at the same constant's units.
TEST_F(ProcessingSensorsRun, ConstantsReadTheirValueWithTheirUnitsInAndOutOfRuns) {
  manager* m = Research(kProcessingBase +
                        "sensor load = 4 [kg];\n"
                        "sensor held = var(3 [kg]);\n"
                        "sensor kept = var(0 [kg]);\n"
                        "reform copy = updateSensor(kept, load);\n"
                        "event at = reformsBySensor(list(copy), time, 0.5 [s]);\n"
                        "command run = constRK4(1 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  const saUnits kg("kg");
  for (const char* name : {"load", "held", "kept"}) {
    ASSERT_NE(Variable(m, name), nullptr) << name;
    ASSERT_NE(Variable(m, name)->GetUnits(), nullptr) << name;
    EXPECT_TRUE(Variable(m, name)->GetUnits()->IsSameDimension(kg)) << name;
  }
  EXPECT_NEAR(Value(m, "load"), 4.0, 0.0);
  EXPECT_NEAR(Value(m, "held"), 3.0, 0.0);
  ASSERT_TRUE(Run(m)) << Desk();
  EXPECT_NEAR(Value(m, "load"), 4.0, 0.0);
  EXPECT_NEAR(Value(m, "held"), 3.0, 0.0);
  EXPECT_NEAR(Value(m, "kept"), 4.0, 0.0);
}

// Sensors of scalars alone (2·p + 1 = 2.5 and q − p = 2.25 with p = 0.75, q = 4·p) are refreshed by no run:
// they read their formula's value when fixed, in a run (a reform at t = 0.5 copies one into a "var"), after
// it, computed directly, and recomputed after their cache is dropped.
TEST_F(ProcessingSensorsRun, SensorsOfScalarsReadTheirFormulaInAndAfterRuns) {
  manager* m = Research(kProcessingBase +
                        "scalar p = 0.75;\n"
                        "scalar q = 4*p;\n"
                        "sensor twice = p*2+1;\n"
                        "sensor gap = q - p;\n"
                        "sensor kept = var(0);\n"
                        "reform copy = updateSensor(kept, twice);\n"
                        "event at = reformsBySensor(list(copy), time, 0.5 [s]);\n"
                        "command run = constRK4(1 [s], 0.01 [s]);\n");
  ASSERT_NE(m, nullptr);
  const struct {
    const char* name;
    double value;
  } cases[] = {{"twice", 2.5}, {"gap", 2.25}};
  for (const auto& c : cases) EXPECT_NEAR(Value(m, c.name), c.value, 1e-12) << c.name;
  ASSERT_TRUE(Run(m)) << Desk();
  EXPECT_NEAR(Value(m, "kept"), 2.5, 1e-12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mvkBaseVariable* v = Variable(m, c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(Value(m, c.name), c.value, 1e-12);
    double direct = 0.0;
    ASSERT_TRUE(v->CalcValueDirect(&direct));
    EXPECT_NEAR(direct, c.value, 1e-12);
    v->Invalidate();
    v->Update();
    EXPECT_NEAR(Value(m, c.name), c.value, 1e-12);
    ASSERT_TRUE(v->CalcValueDirect(&direct));
    EXPECT_NEAR(direct, c.value, 1e-12);
  }
}

}  // namespace
}  // namespace velto::test
