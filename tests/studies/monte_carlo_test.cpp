// Random values and Monte Carlo series on real projects: the generator and the two distributions, the
// realisation lists, and series of a spring-mass model whose stiffness is random, checked against the
// closed form of the oscillation and against the statistics of x(T) over the distribution of k.
#include "studies/MonteCarlo.h"
#include "studies/RandomValues.h"
#include "studies/StudyRuns.h"
#include "tests/studies/StudyTestFixture.h"

#include "model/Variables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using velto::studies::DrawStream;

namespace {

// The stream that always gives one draw, counting how many were taken.
class FixedDraws : public DrawStream {
 public:
  explicit FixedDraws(int value) : value_(value) {}
  int Next() override {
    ++taken;
    return value_;
  }
  int taken = 0;

 private:
  int value_;
};

// The rows of a report: the fields of each line after the title, without the separators.
std::vector<std::vector<std::string>> Rows(const std::string& text, std::string* title = nullptr) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first) {
      first = false;
      if (title) *title = line;
      continue;
    }
    std::vector<std::string> fields;
    std::size_t at = 0, next;
    while ((next = line.find("; ", at)) != std::string::npos) {
      std::string f = line.substr(at, next - at);
      f.erase(0, f.find_first_not_of(' '));
      fields.push_back(f);
      at = next + 2;
    }
    rows.push_back(fields);
  }
  return rows;
}

// A block of 2 kg on a slide held by a spring of stiffness k (N/m) from 0.4 m, released at rest 0.1 m
// out: x(T) = 0.4 m + 0.1 m·cos(√(k/m)·T).
const char* kMonteCarloSpringMass =
    "scalar k = 800 [N/m];\n"
    "scalar dk = 20 [N/m];\n"
    "scalar T = 0.3 [s];\n"
    "scalar dT = 0.8 [s];\n"
    "body g = body();\n"
    "body b = body();\n"
    "point a = point(0 [m], 0 [m], 0 [m]);\n"
    "point c = point(0.5 [m], 0 [m], 0 [m]);\n"
    "vector ax = vector(1, 0, 0);\n"
    "solid ball = sphere(c, 0.05 [m], mass = 2 [kg]);\n"
    "body b < (c, ball);\n"
    "set ground = g;\n"
    "joint slide = translational(g, b, c, ax);\n"
    "force s = spring(g, a, b, c, k, s0 = 0.4 [m]);\n"
    "sensor x = displacement(a, c, ax);\n"
    "command swing = autoRKF5(T, 0.001 [s], 1e-8 [s], 0.01 [s], 1e-11, 1e-11);\n"
    "wwwww rk = normal(k, dk);\n"
    "wwwww rT = equilibrium(T, dT);\n"
    "command mc = MonteCarlo(list(rk), list(x), \"springs\", swing);\n"
    "command mcT = MonteCarlo(list(rT), list(x), \"durations.mcr\", swing);\n";

double ClosedForm(double k, double t) { return 0.4 + 0.1 * std::cos(std::sqrt(k / 2.0) * t); }

class MonteCarloTest : public velto::test::StudyTestFixture {
 protected:
  void TearDown() override {
    velto::studies::SetMonteCarloBatchSeries("1-100");
    StudyTestFixture::TearDown();
  }
  std::string Report(const char* name) { return velto::test::ReadFile(dir / name); }
};

TEST(DrawStreamTest, SeededSequenceCoversItsRangeEvenly) {
  DrawStream a(250159), b(250159), c(250160);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const int x = a.Next();
    EXPECT_EQ(x, b.Next());
    differs |= x != c.Next();
  }
  EXPECT_TRUE(differs);
  DrawStream d(7);
  std::vector<long> bins(64, 0);
  double sum = 0;
  int lowest = 32767, highest = 0;
  const int n = 1000000;
  for (int i = 0; i < n; ++i) {
    const int x = d.Next();
    ASSERT_GE(x, 0);
    ASSERT_LE(x, 32767);
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
    sum += x;
    ++bins[static_cast<std::size_t>(x / 512)];
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 32767);
  EXPECT_NEAR(sum / n, 16383.5, 60);
  double chi2 = 0;
  for (long count : bins) chi2 += (count - n / 64.0) * (count - n / 64.0) / (n / 64.0);
  EXPECT_LT(chi2, 110);
  // Each thread draws from a stream of its own.
  velto::studies::SeedThreadDraws(250159);
  DrawStream e(250159);
  EXPECT_EQ(velto::studies::ThreadDraws().Next(), e.Next());
}

TEST_F(MonteCarloTest, RandomValuesDrawAroundTheirScalar) {
  manager* m = Research(kMonteCarloSpringMass);
  ASSERT_NE(m, nullptr);
  auto* rk = Find<NormalValue>(m, "rk");
  auto* rT = Find<EvenValue>(m, "rT");
  ASSERT_TRUE(rk && rT);
  EXPECT_TRUE(rk->Verify()) << Desk();
  EXPECT_TRUE(rT->Verify()) << Desk();
  // Fixed draws: the extremes of both kinds and the number of draws each value takes.
  struct Case {
    RandomValue* value;
    int draw;
    double expected;
    int draws;
  } cases[] = {
      {rk, 32767, 800 + 20 * 12 / 1.732050808, 12},
      {rk, 0, 800 - 20 * 12 / 1.732050808, 12},
      {rT, 0, 0.3 - 0.4, 1},
      {rT, 32767, 0.3 + 0.4, 1},
  };
  for (const Case& c : cases) {
    FixedDraws draws(c.draw);
    EXPECT_NEAR(c.value->Generate(draws), c.expected, 1e-9) << c.draw;
    EXPECT_EQ(draws.taken, c.draws);
  }
  // Statistics: the normal value scatters with 2/√3 times its spread, the uniform one over its width.
  DrawStream draws(11);
  const int n = 200000;
  double s1 = 0, s2 = 0, u1 = 0, u2 = 0;
  for (int i = 0; i < n; ++i) {
    const double x = rk->Generate(draws) - 800;
    s1 += x;
    s2 += x * x;
    const double u = rT->Generate(draws) - 0.3;
    u1 += u;
    u2 += u * u;
  }
  EXPECT_NEAR(s1 / n, 0, 0.2);
  EXPECT_NEAR(std::sqrt(s2 / n - (s1 / n) * (s1 / n)), 20 * 2 / std::sqrt(3.0), 0.2);
  EXPECT_NEAR(u1 / n, 0, 0.004);
  EXPECT_NEAR(u2 / n, 0.8 * 0.8 / 12, 0.001);

  // A spread of 0 passes and gives the centre; a negative spread or another dimension is refused.
  m->GetProject()->GearUndo();
  auto* dk = Find<mvkBaseVariable>(m, "dk");
  auto* T = Find<mvkBaseVariable>(m, "T");
  struct Refusal {
    RandomValue* value;
    mvkPassport* spread;
    double spreadValue;
    int message;
  } refusals[] = {
      {rk, dk, -1.0, 31},
      {rT, T, -1.0, 33},
      {rk, T, 0.1, 30},
      {rT, dk, 0.1, 32},
  };
  for (const Refusal& r : refusals) {
    auto* spread = dynamic_cast<mvkBaseVariable*>(r.spread);
    spread->SetStudyValue(r.spreadValue);
    mvkPassport* old = r.value->GetParameterRaw(1);
    r.value->SetParameter(1, r.spread, false);
    GetInfoDesk()->SetTop(0);
    EXPECT_FALSE(r.value->Verify()) << r.message;
    EXPECT_EQ(Pending(2000, r.message), 1) << Desk();
    r.value->SetParameter(1, old, false);
    spread->ClearStudyMark();
  }
  dk->SetStudyValue(0.0);
  FixedDraws any(12345);
  EXPECT_TRUE(rk->Verify()) << Desk();
  EXPECT_DOUBLE_EQ(rk->Generate(any), 800.0);
  EXPECT_EQ(any.taken, 12);
  dk->ClearStudyMark();
}

TEST(MonteCarloRangeTest, NumbersAndRangesBecomeTheRealisationList) {
  struct Case {
    const char* text;
    std::vector<int> list;
    int warning;
  } cases[] = {
      {"1,5-10,12", {1, -2, -3, -4, 5, 6, 7, 8, 9, 10, -11, 12}, 0},
      {"2", {-1, 2}, 0},
      {" 1, 3", {1, -2, 3}, 0},
      {"1,,2", {1, 2}, 0},
      {"1 - 3", {1, 2, 3}, 0},
      {"5-", {}, 259},
      {"5-5", {}, 259},
      {"5-3", {}, 259},
      {"1,1", {}, 257},
      {"2,1", {}, 257},
      {"1;2", {}, 258},
      {"x", {}, 258},
      {"-3", {}, 258},
      {"0", {}, 256},
      {"", {}, 259},
      {"1-2-3", {}, 258},
      {"99999999999", {}, 256},
  };
  for (const Case& c : cases) {
    std::vector<int> list = {7};
    MonteCarlo::RangeWarning w;
    const bool ok = MonteCarlo::CreateRealizationRange(c.text, list, &w);
    EXPECT_EQ(ok, c.warning == 0) << c.text;
    EXPECT_EQ(w.text, c.warning) << c.text;
    if (ok) {
      EXPECT_EQ(list, c.list) << c.text;
    }
  }
  EXPECT_EQ(MonteCarlo::StartCountRange(3, 2), (std::vector<int>{-1, -2, 3, 4}));
  EXPECT_EQ(MonteCarlo::StartCountRange(0, 3), (std::vector<int>{0, 1, 2}));
}

// 100 realisations of the spring-mass with k normal around 800 N/m (spread 20 N/m): every row's x(T) is
// the closed form of its drawn k, and the sample's mean and standard deviation are those of x(T) over the
// distribution of k within the sampling error.
TEST_F(MonteCarloTest, SpringMassSeriesFollowsTheClosedForm) {
  manager* m = Research(kMonteCarloSpringMass);
  ASSERT_NE(m, nullptr);
  auto* mc = Find<MonteCarlo>(m, "mc");
  ASSERT_NE(mc, nullptr);
  ASSERT_TRUE(mc->Build()) << Desk();
  ASSERT_TRUE(mc->Execute(false)) << Desk();
  std::string title;
  const auto rows = Rows(Report("springs.mcr"), &title);
  EXPECT_EQ(title.find("\xB9; "), 5u) << title;
  EXPECT_NE(title.find("; k [ kg/ s2 ](i);      x [ m ](o); "), std::string::npos) << title;
  ASSERT_EQ(rows.size(), 100u);
  std::vector<double> xs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u);
    EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    EXPECT_EQ(rows[i][1], "okay");
    const double k = std::stod(rows[i][2]);
    const double x = std::stod(rows[i][3]);
    EXPECT_NEAR(x, ClosedForm(k, 0.3), 1e-6) << i;
    xs.push_back(x);
  }
  double mean = 0, var = 0;
  for (double x : xs) mean += x;
  mean /= xs.size();
  for (double x : xs) var += (x - mean) * (x - mean);
  const double sd = std::sqrt(var / (xs.size() - 1));
  // The distribution of x(T): k = 800 + 20·z with z of standard deviation 2/√3, by quadrature.
  const double sk = 20 * 2 / std::sqrt(3.0);
  double e1 = 0, e2 = 0, w = 0;
  for (int i = -4000; i <= 4000; ++i) {
    const double z = i / 500.0;
    const double p = std::exp(-z * z / 2);
    const double x = ClosedForm(800 + sk * z, 0.3);
    e1 += p * x;
    e2 += p * x * x;
    w += p;
  }
  e1 /= w;
  const double sdTrue = std::sqrt(e2 / w - e1 * e1);
  EXPECT_NEAR(mean, e1, 4 * sdTrue / std::sqrt(100.0)) << mean << " " << e1;
  EXPECT_NEAR(sd, sdTrue, 4 * sdTrue / std::sqrt(200.0)) << sd << " " << sdTrue;
  // The scalar shows its own value again, the project is prepared.
  auto* k = Find<mvkBaseVariable>(m, "k");
  EXPECT_FALSE(k->IsStudyMarked());
  EXPECT_TRUE(m->GetProject()->IsFixed());
  EXPECT_EQ(mc->GetProgress(), 100);

  // Fixed seed: realisation 2 computed alone gets the draws it had in the series; the file is extended.
  velto::studies::SetMonteCarloBatchSeries("2, 4-5");
  ASSERT_TRUE(mc->Execute(false)) << Desk();
  const auto again = Rows(Report("springs.mcr"));
  ASSERT_EQ(again.size(), 103u);
  for (int j : {0, 1, 2}) {
    const auto& row = again[100 + static_cast<std::size_t>(j)];
    const std::size_t original = j == 0 ? 1 : j == 1 ? 3 : 4;
    EXPECT_EQ(row, rows[original]);
  }
}

// The runs of a series may be computed in any order: a runner that computes them backwards gives the
// same report.
TEST_F(MonteCarloTest, ReportDoesNotDependOnTheOrderOfTheRuns) {
  class Backwards : public velto::studies::StudyRunner {
   public:
    std::vector<velto::studies::StudyOutcome> Run(const velto::studies::StudyFunction& f,
                                                  const std::vector<std::vector<double>>& points,
                                                  const std::function<bool()>&) override {
      std::vector<velto::studies::StudyOutcome> out(points.size());
      for (std::size_t i = points.size(); i-- > 0;) out[i] = velto::studies::SerialStudyRunner::Evaluate(f, points[i]);
      return out;
    }
  } backwards;
  manager* m = Research(kMonteCarloSpringMass);
  ASSERT_NE(m, nullptr);
  auto* mc = Find<MonteCarlo>(m, "mc");
  ASSERT_TRUE(mc->Build()) << Desk();
  velto::studies::SetMonteCarloBatchSeries("1-12");
  ASSERT_TRUE(mc->Execute(false));
  const std::string serial = Report("springs.mcr");
  velto::studies::SetStudyRunner(&backwards);
  ASSERT_TRUE(mc->Execute(false));
  velto::studies::SetStudyRunner(nullptr);
  EXPECT_EQ(Report("springs.mcr"), serial);
}

// A realisation whose run fails (a duration of 0 or less) is reported as failed with its message; the series
// goes on and the desk says how many failed.
TEST_F(MonteCarloTest, FailedRealisationsAreRecordedAndCounted) {
  manager* m = Research(kMonteCarloSpringMass);
  ASSERT_NE(m, nullptr);
  auto* mc = Find<MonteCarlo>(m, "mcT");
  ASSERT_TRUE(mc->Build()) << Desk();
  velto::studies::SetMonteCarloBatchSeries("1-40");
  GetInfoDesk()->SetTop(0);
  ASSERT_TRUE(mc->Execute(false));
  const auto rows = Rows(Report("durations.mcr"));
  ASSERT_EQ(rows.size(), 40u);
  int failed = 0;
  for (const auto& row : rows) {
    const double t = std::stod(row[2]);
    if (t <= 0) {
      ++failed;
      EXPECT_EQ(row[1], "error");
      EXPECT_EQ(row[3], "**********");
    } else {
      EXPECT_EQ(row[1], "okay");
      EXPECT_NEAR(std::stod(row[3]), ClosedForm(800, t), 1e-6);
    }
  }
  ASSERT_GT(failed, 0);
  ASSERT_LT(failed, 40);
  EXPECT_EQ(Pending(5200, 36), failed) << Desk();
  ASSERT_EQ(Pending(5200, 35), 1);
  for (int i = 0; i < GetInfoDesk()->GetCount(); ++i) {
    const auto p = GetInfoDesk()->GetPending(i);
    if (p.group == 5200 && p.number == 35) {
      EXPECT_EQ(p.args[1].str(), std::to_string(failed));
    }
    if (p.group == 5200 && p.number == 36) {
      EXPECT_FALSE(p.args[1].IsEmpty());
    }
  }
}

TEST_F(MonteCarloTest, BuildRefusesWhatCannotRun) {
  struct Case {
    const char* command;
    int group;
    int number;
  } cases[] = {
      {"command bad = MonteCarlo(list(), list(x), \"a\", swing);", 3000, 37},
      {"command bad = MonteCarlo(list(rk), list(), \"a\", swing);", 3000, 5},
      {"command bad = MonteCarlo(list(rk), list(x), \"a.txt\", swing);", 3000, 4},
      {"command bad = MonteCarlo(list(rk), list(x), \"a\", mc);", 3000, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    velto::test::WriteFile(dir / "bad.vlr", std::string(kMonteCarloSpringMass) + c.command + "\n");
    GetInfoDesk()->SetTop(0);
    manager* m = NewManager();
    EXPECT_FALSE(m->Open(Path("bad.vlr"), false, false));
    EXPECT_EQ(Pending(c.group, c.number), 1) << Desk();
    CloseManager(m);
  }
  // A name without extension gets "mcr"; a dotted folder does not count as an extension.
  manager* m = Research(kMonteCarloSpringMass);
  auto* mc = Find<MonteCarlo>(m, "mc");
  ASSERT_TRUE(mc->Build()) << Desk();
  EXPECT_EQ(mc->ReportPath().ToUtf8(), (dir / "springs.mcr").string());
}


// An existing report and a series from realisation 1: the answer decides (rewrite, extend, or nothing at
// all); a series that starts later extends the file without asking. A stop ends the series with 5200/34
// and keeps the rows computed before it.
TEST_F(MonteCarloTest, ExistingReportAndStop) {
  manager* m = Research(kMonteCarloSpringMass);
  ASSERT_NE(m, nullptr);
  auto* mc = Find<MonteCarlo>(m, "mc");
  ASSERT_TRUE(mc->Build()) << Desk();
  MonteCarlo::Series series;
  series.realisations = {1, 2};
  ASSERT_TRUE(mc->RunSeries(series, nullptr));
  const std::string first = Report("springs.mcr");
  int asked = 0;
  series.askExisting = [&](const kvstring&) {
    ++asked;
    return MonteCarlo::ExistingFile::Cancel;
  };
  EXPECT_FALSE(mc->RunSeries(series, nullptr));
  EXPECT_EQ(Report("springs.mcr"), first);
  series.askExisting = [&](const kvstring&) {
    ++asked;
    return MonteCarlo::ExistingFile::Extend;
  };
  ASSERT_TRUE(mc->RunSeries(series, nullptr));
  EXPECT_EQ(Report("springs.mcr"), first + first.substr(first.find('\n')));
  series.askExisting = [&](const kvstring&) {
    ++asked;
    return MonteCarlo::ExistingFile::Rewrite;
  };
  ASSERT_TRUE(mc->RunSeries(series, nullptr));
  EXPECT_EQ(Report("springs.mcr"), first);
  EXPECT_EQ(asked, 3);
  series.realisations = {-1, 2};
  ASSERT_TRUE(mc->RunSeries(series, nullptr));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Report("springs.mcr"), first + first.substr(first.rfind('\n')));

  // A stop after the first run.
  class StopAfterOne : public velto::studies::StudyRunner {
   public:
    std::vector<velto::studies::StudyOutcome> Run(const velto::studies::StudyFunction& f,
                                                  const std::vector<std::vector<double>>& points,
                                                  const std::function<bool()>& stop) override {
      std::vector<velto::studies::StudyOutcome> out;
      for (const auto& p : points) {
        if (!out.empty()) stopFlag = true;
        if (stop()) break;
        out.push_back(velto::studies::SerialStudyRunner::Evaluate(f, p));
      }
      return out;
    }
    std::atomic<bool> stopFlag{false};
  } runner;
  series.realisations = {1, 2, 3};
  series.askExisting = nullptr;
  series.stop = &runner.stopFlag;
  velto::studies::SetStudyRunner(&runner);
  MonteCarlo::Report report;
  GetInfoDesk()->SetTop(0);
  EXPECT_TRUE(mc->RunSeries(series, &report));
  velto::studies::SetStudyRunner(nullptr);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.computed, 1);
  EXPECT_EQ(Pending(5200, 34), 1);
  EXPECT_EQ(Rows(Report("springs.mcr")).size(), 1u);
}

}  // namespace
