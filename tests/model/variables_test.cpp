// The value cache of variables: one table of states and answers, referents, the journal record, study
// values, fixation, and two threads reading and writing the cache the way a run does.
#include "model/KernelLink.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "desk/InfoDesk.h"
#include "tests/model/CatalogueTestSupport.h"
#include "tests/model/PassportTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace kl = velto::kernel_link;
using velto::test::DeskEntry;
using velto::test::DeskMessages;

namespace {

// A variable whose computation counts its calls and can be told to fail.
class CountingVariable : public mvkBaseVariable {
 public:
  CountingVariable() : mvkBaseVariable(115, 1, 0) {}
  short GetDerivOrderByTime() override { return 0; }
  bool calc_value(double* out) override {
    ++calls;
    *out = next;
    return !fail;
  }
  bool calc_dValue(double* out) override {
    *out = 0.0;
    return true;
  }
  bool calc_ddValue(double* out) override {
    *out = 0.0;
    return true;
  }
  bool CalcValueDirect(double* out) override { return calc_value(out); }
  bool IsConstant() override { return constant; }
  // Puts the cache into a given state.
  void Force(double v, bool isValid, double step, bool isLastValid) {
    value = v;
    valid = isValid;
    SetStepValue(step);
    SetLastValid(isLastValid);
  }
  int calls = 0;
  double next = 7.0;
  bool fail = false;
  bool constant = false;
};

class ScalarForTest : public mvkScalar {
 public:
  ScalarForTest() : mvkScalar(121, 2, 0) {}
  bool calc_value(double* out) override {
    *out = next;
    return !fail;
  }
  double next = 3.0;
  bool fail = false;
};

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override { GetInfoDesk()->SetTop(0); }
  void TearDown() override {
    kl::SetResearchProbe({});
    kl::SetMultithreaded(false);
    kl::SetProgramState(0);
    kl::SetComputing(false);
    kl::SetUiThread(std::this_thread::get_id());
    kl::ReportComputeFailures();
    GetInfoDesk()->SetTop(0);
  }
  void State(bool research, bool computing, bool multithreaded, bool uiThread, int programState) {
    kl::SetResearchProbe([research] { return research; });
    kl::SetComputing(computing);
    kl::SetMultithreaded(multithreaded);
    // The caller is the interface thread, or another thread is.
    kl::SetUiThread(uiThread ? std::this_thread::get_id() : std::thread::id());
    kl::SetProgramState(programState);
  }
  velto::test::QuietErrors quiet;
};

TEST_F(CacheTest, ProtocolTable) {
  struct Row {
    const char* what;
    bool research, computing, multithreaded, uiThread;
    int programState;
    bool referent;
    bool valid, lastValid, constant, fails;
    // expected
    bool answer;
    double out;
    int calls;       // calc_value calls of the variable (or of its referent)
    bool validAfter;
  };
  // Cache state before each read: value 5, stepValue 6, the calculation gives 7.
  const Row rows[] = {
      {"editing computes afresh", false, false, false, true, 0, false, true, true, false, false, true, 7, 1, true},
      {"editing, failing", false, false, false, true, 0, false, true, true, false, true, false, 7, 1, true},
      {"research, valid", true, false, false, true, 0, false, true, false, false, false, true, 5, 0, true},
      {"research, invalid, no referent", true, false, false, true, 0, false, false, false, false, false, false, 0, 0,
       false},
      {"computing, invalid: computes", true, true, false, true, 2, false, false, false, false, false, true, 7, 1, true},
      {"computing, failing: 0 and true", true, true, false, true, 2, false, false, false, false, true, true, 0, 1,
       false},
      {"computing, valid", true, true, true, false, 2, false, true, false, false, false, true, 5, 0, true},
      {"ui thread, idle state, valid", true, false, true, true, 0, false, true, false, false, false, true, 5, 0, true},
      {"ui thread, idle state 9, invalid", true, false, true, true, 9, false, false, true, false, false, false, 0, 0,
       false},
      {"ui thread, run, last valid: step value", true, false, true, true, 2, false, false, true, false, false, true,
       6, 0, false},
      {"ui thread, run, last invalid", true, false, true, true, 2, false, true, false, false, false, false, 0, 0, true},
      {"ui thread, run, last invalid, constant", true, false, true, true, 4, false, true, false, true, false, true, 5,
       0, true},
      {"run thread, not computing, valid", true, false, true, false, 2, false, true, false, false, false, true, 5, 0,
       true},
      {"referent, research: takes the referent's value", true, false, false, true, 0, true, false, false, false,
       false, true, 5, 0, true},
      {"referent, computing: computes the referent", true, true, false, true, 2, true, false, false, false, false,
       true, 7, 1, true},
      {"referent, editing: the referent computes", false, false, false, true, 0, true, false, false, false, false,
       true, 7, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CountingVariable v, target;
    CountingVariable& s = r.referent ? target : v;
    if (r.referent) {
      target.Force(5, true, 6, r.lastValid);
      v.Force(0, r.valid, 0, false);
      v.MarkFormal();
      v.SetFactValue(&target, 0);
      ASSERT_EQ(v.GetSemantic(true), &target);
    } else {
      v.Force(5, r.valid, 6, r.lastValid);
    }
    s.fail = r.fails;
    s.constant = r.constant;
    State(r.research, r.computing, r.multithreaded, r.uiThread, r.programState);
    double out = -1;
    EXPECT_EQ(v.GetCachedValue(&out), r.answer);
    EXPECT_EQ(out, r.out);
    EXPECT_EQ(s.calls, r.calls);
    EXPECT_EQ(v.IsValid(), r.validAfter);
    kl::SetComputing(false);
  }
}

TEST_F(CacheTest, StudyValueWinsEverywhere) {
  for (bool research : {false, true}) {
    CountingVariable v;
    v.SetStudyValue(42.0);
    State(research, false, true, true, 2);
    double out = 0;
    EXPECT_TRUE(v.GetCachedValue(&out));
    EXPECT_EQ(out, 42.0);
    EXPECT_EQ(v.GetFixedValue(), 42.0);
    EXPECT_EQ(v.calls, 0);
    v.ClearStudyMark();
    EXPECT_FALSE(v.IsStudyMarked());
  }
}

TEST_F(CacheTest, AReferentIsAskedOnce) {
  CountingVariable v, target;
  target.Force(5, true, 5, true);
  v.MarkFormal();
  v.SetFactValue(&target, 0);
  State(true, false, false, true, 0);
  double out = 0;
  ASSERT_TRUE(v.GetCachedValue(&out));
  EXPECT_EQ(out, 5);
  EXPECT_TRUE(v.IsValid());
  target.Force(99, true, 99, true);
  ASSERT_TRUE(v.GetCachedValue(&out));
  EXPECT_EQ(out, 5);  // its own cached copy
}

// A value that cannot be computed, or is not a finite number, counts as 0 and as a failure; the report
// gives the model time of the first and starts afresh.
TEST_F(CacheTest, FailuresInsideAComputationAreCountedAndReportedOnce) {
  CountingVariable v;
  v.fail = true;
  v.Force(0, false, 0, false);
  State(true, true, false, true, 2);
  kl::SetModelTime(0.75);
  double out = -1;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(v.GetCachedValue(&out));
    EXPECT_EQ(out, 0.0);
    EXPECT_FALSE(v.IsValid());  // recomputed at the next read
    kl::SetModelTime(1.0);
  }
  EXPECT_EQ(v.calls, 3);
  EXPECT_EQ(kl::GetComputeFailureCount(), 3);
  EXPECT_TRUE(kl::ReportComputeFailures());
  ASSERT_EQ(DeskMessages().size(), 1u);
  EXPECT_EQ(DeskMessages()[0].group, 5200);
  EXPECT_EQ(DeskMessages()[0].number, 51);
  EXPECT_EQ(std::stod(DeskMessages()[0].args[0]), 0.75);
  EXPECT_FALSE(kl::ReportComputeFailures());

  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    v.fail = false;
    v.next = bad;
    EXPECT_TRUE(v.GetCachedValue(&out));
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(kl::GetComputeFailureCount(), 1);
    kl::ForgetComputeFailures();
  }
  v.next = 2.5;
  EXPECT_TRUE(v.GetCachedValue(&out));
  EXPECT_EQ(out, 2.5);
  EXPECT_EQ(kl::GetComputeFailureCount(), 0);
  kl::ResetModelClock();
}

TEST_F(CacheTest, UpdateAndRefresh) {
  CountingVariable v;
  State(false, false, false, true, 0);
  EXPECT_EQ(velto::test::ProgErrorText([&] { v.Update(); }), "mvkBaseVariable::Update");

  State(true, false, false, true, 2);
  v.Force(0, false, 0, false);
  EXPECT_TRUE(v.Update());
  EXPECT_EQ(v.GetValueField(), 7);
  EXPECT_EQ(v.GetStepValue(), 7);  // on the interface thread
  EXPECT_FALSE(kl::IsComputing());
  EXPECT_TRUE(v.Update());  // already valid: nothing computed
  EXPECT_EQ(v.calls, 1);

  v.fail = true;
  v.Invalidate();
  EXPECT_TRUE(v.Update());
  EXPECT_FALSE(v.IsValid());
  EXPECT_EQ(v.GetValueField(), 0.0);

  // Research: a refresh records the current value; editing: it recomputes.
  v.Force(4, true, 0, false);
  v.RefreshValue();
  double last = 0;
  EXPECT_TRUE(v.GetLastValue(&last));
  EXPECT_EQ(last, 4);
  State(false, false, false, true, 0);
  v.fail = false;
  v.next = 8;
  v.RefreshValue();
  EXPECT_TRUE(v.GetLastValue(&last));
  EXPECT_EQ(last, 8);
  EXPECT_EQ(v.GetValueField(), 8);
  EXPECT_TRUE(v.IsValid());

  // Plot ranges use the signed value.
  State(true, false, false, true, 0);
  v.Force(-2.0, true, 0, false);
  EXPECT_DOUBLE_EQ(v.GetValueMax(), -2.3);
  EXPECT_DOUBLE_EQ(v.GetValueMin(), -1.7);
  v.Force(0, false, 0, false);
  EXPECT_EQ(v.GetValueMax(), 0.0);
  EXPECT_THROW(v.Function(0, 0, 0, 0, 0), VeltoException);
}

TEST_F(CacheTest, JournalRecord) {
  CountingVariable v;
  v.ClearPassportFlag80();
  v.Force(3.5, true, 0, false);
  unsigned char rec[9];
  v.WriteJournalRecord(rec);
  const unsigned char zeros[9] = {};
  EXPECT_EQ(std::memcmp(rec, zeros, 9), 0);
  v.SetPassportFlag80();
  v.Force(1.0, false, 0, false);
  ASSERT_TRUE(v.ReadJournal(rec, 9));
  EXPECT_FALSE(v.IsDefined());
  EXPECT_EQ(v.GetValueField(), 0.0);
  EXPECT_TRUE(v.IsValid());

  CountingVariable d;
  d.SetPassportFlag80();
  d.Force(1.5, true, 0, false);
  d.WriteJournalRecord(rec);
  const unsigned char golden[9] = {1, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(std::memcmp(rec, golden, 9), 0);
  CountingVariable back;
  back.ClearPassportFlag80();
  ASSERT_TRUE(back.ReadJournal(rec, 9));
  EXPECT_TRUE(back.IsDefined());
  EXPECT_EQ(back.GetValueField(), 1.5);
  EXPECT_EQ(back.GetStepValue(), 1.5);
  double x = 0;
  EXPECT_TRUE(mvkBaseVariable::ReadJournalRecord(rec, 9, &x));
  EXPECT_EQ(x, 1.5);
  EXPECT_FALSE(back.ReadJournal(rec, 5));
}

TEST_F(CacheTest, ScalarsStartComputedAndFixThemselves) {
  ScalarForTest s;
  State(true, false, false, true, 0);
  double out = -1;
  EXPECT_TRUE(s.GetCachedValue(&out));
  EXPECT_EQ(out, 0.0);
  EXPECT_EQ(s.CastTo(121), &s);
  EXPECT_EQ(s.CastTo(115), &s);
  EXPECT_EQ(s.CastTo(102), nullptr);

  State(false, false, false, true, 0);
  EXPECT_TRUE(s.GetCachedValue(&out));
  EXPECT_EQ(out, 3.0);

  EXPECT_TRUE(s.Fixation());
  EXPECT_EQ(s.GetValueField(), 3.0);
  EXPECT_EQ(s.GetStepValue(), 3.0);
  s.fail = true;
  EXPECT_FALSE(s.Fixation());
  ASSERT_EQ(DeskMessages().size(), 1u);
  EXPECT_EQ(DeskMessages()[0].group, 1300);
  EXPECT_EQ(DeskMessages()[0].number, 28);

  s.SetText("x + 1");
  s.SetNumber(2.5);
  EXPECT_TRUE(s.GetDefiningText().IsEmpty());
  double last = 0;
  EXPECT_TRUE(s.GetLastValue(&last));
  EXPECT_EQ(last, 2.5);
}

// A variable is a function of no arguments: the guarded evaluation, the argument ranges and the
// quadrature of the function base all see its cached value.
TEST_F(CacheTest, AVariableIsAFunctionOfNoArguments) {
  State(false, false, false, true, 0);
  CountingVariable v;
  double out = 0;
  EXPECT_TRUE(v.Value(&out, 1.5, -2));
  EXPECT_EQ(out, 7.0);
  EXPECT_EQ(v.GetArgCount(), 0);
  EXPECT_EQ(v.GetArgMin(3), 0.0);
  EXPECT_EQ(v.GetArgMax(3), 1.0);
  EXPECT_DOUBLE_EQ(v.GetValueMax(), 7.0 * 1.15);
  double integral = 0;
  ASSERT_TRUE(v.Integrate1(3.0, 1.0, 1e-6, &integral));  // signed: from 3 down to 1
  EXPECT_NEAR(integral, -14.0, 1e-12);
  DerivativeSelector first{1, 0, 0, 0};
  const double args[1] = {2.0};
  EXPECT_TRUE(v.EvaluateBySelector(&out, 1, args, first));
  EXPECT_EQ(out, 0.0);

  v.fail = true;
  out = 42;
  EXPECT_FALSE(v.Value(&out, 1.5, -2));
  EXPECT_EQ(out, 42.0);
  ASSERT_EQ(DeskMessages().size(), 1u);
  EXPECT_EQ(DeskMessages()[0].group, 2000);
  EXPECT_EQ(DeskMessages()[0].number, 19);
  EXPECT_TRUE(DeskMessages()[0].args.empty());  // no name, no arguments
  EXPECT_FALSE(v.Integrate1(0.0, 1.0, 1e-6, &integral));
}

// The run thread evaluates and publishes step values while the interface thread reads during a dynamics
// run: the interface thread never computes and only ever sees a value the run thread published.
TEST_F(CacheTest, InterfaceThreadSeesOnlyPublishedValues) {
  CountingVariable v;
  v.Force(0, false, 0, false);
  kl::SetResearchProbe([] { return true; });
  kl::SetMultithreaded(true);
  kl::SetProgramState(2);
  kl::SetUiThread(std::this_thread::get_id());
  constexpr int kSteps = 100000;
  std::atomic<bool> done{false};
  std::atomic<bool> reading{false};
  std::atomic<int> uiCalls{0};

  std::thread run([&] {
    // The run starts once the interface thread reads, so that the two overlap even on a loaded machine.
    while (!reading) std::this_thread::yield();
    for (int i = 1; i <= kSteps; ++i) {
      v.next = static_cast<double>(i);  // a run value is always a whole step number
      v.Invalidate();
      {
        kl::ComputingScope computing;
        v.Update();
      }
      v.RefreshValue();
      v.KeepStepValue();
    }
    done = true;
  });
  int seen = 0;
  double previous = 0;
  bool ok = true;
  while (!done) {
    reading = true;
    double out = -1;
    if (v.GetCachedValue(&out)) {
      ++seen;
      // Published values are the starting value 0 or a step 1..kSteps, whole, and never go back.
      if (out < 0 || out > kSteps || out != static_cast<int>(out) || out < previous) ok = false;
      previous = out;
    }
    uiCalls++;
  }
  run.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(v.calls, kSteps);  // every computation ran on the run thread
  EXPECT_GT(uiCalls.load(), 0);
  double out = 0;
  ASSERT_TRUE(v.GetCachedValue(&out));
  EXPECT_EQ(out, kSteps);
  (void)seen;
}

}  // namespace
