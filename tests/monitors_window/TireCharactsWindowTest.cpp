// The characteristics view of a tire parameter set in the running program on a display, opened by the
// object command of the set: the dialog's coefficients and the "Ky" window's cornering stiffness against
// the load, against values the test computes itself from the strips of the tire's cross-section (the
// tread's lateral stiffness formula, inverted at the nominal load to the given cornering stiffness), the
// curve at the pixels the plot layout gives, the ring split of model M3 against its defining equation,
// the refill after a change of the set, and the refusal of a split that cannot be found.
#include "Interface/TireCharactsDialog.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "elements/tires/TireCharacts.h"
#include "elements/tires/TireParams.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/Variables.h"
#include "monitors/Monitor.h"
#include "monitors/MonitorRequest.h"
#include "platform/WinUser.h"
#include "plots/TableDiagram.h"
#include "shell/TireCharactsWindows.h"
#include "tests/shell/ShellTestSupport.h"
#include "ui/ObjectCommands.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ObjectMenuClicks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QPixmap>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using velto::monitors::monitor;
namespace tv = velto::tires_view;

constexpr double kPi = std::numbers::pi;
// The cross-section: width B, outer radius R, profile radius rp, five slices; nominal load and deflection.
constexpr double kB = 0.2, kR = 0.3, kRp = 0.15, kF0 = 3000.0, kDelta0 = 0.02;
constexpr int kSlices = 5;
// The default shares of the set.
constexpr double kKyB = 0.55, kKy0 = 0.2, kKyA = 0.25, kKxA = 0.3, kKxB = 0.6, kKx0 = 0.1;

// Sums over the slices pressed by x: S1 = Σ arc, S2 = Σ arc·chord, S3 = Σ arc·chord² (arc 2r·acos(d/r),
// chord 2√(r² − d²), d = R − x).
struct Sums {
  double S1 = 0, S2 = 0, S3 = 0;
};
Sums SliceSums(double x) {
  const double w = kB / kSlices, d = kR - x;
  Sums s;
  for (int i = 0; i < kSlices; ++i) {
    const double y = (w - kB) / 2 + i * w;
    const double r = std::sqrt(kRp * kRp - y * y) + kR - kRp;
    if (r <= d) continue;
    const double arc = 2 * r * std::acos(d / r), chord = 2 * std::sqrt(r * r - d * d);
    s.S1 += arc;
    s.S2 += arc * chord;
    s.S3 += arc * chord * chord;
  }
  return s;
}

// The coefficients at the tread deflection x for the cornering stiffness Cα [N/rad]: the lateral share
// d = KyB/(Ky0·A·ρ²) (A = w·S1, ρ = R − x) and Cyp = (2/w + d·S3/6)·Cα/S2 make the tread's lateral
// stiffness at x equal to Cα.
struct Coefficients {
  double Cyp, Cxp, Cyr, Cphir, Cbetr, d;
};
Coefficients CoefficientsAt(double x, double calpha, double rkx) {
  const double w = kB / kSlices, rho2 = (kR - x) * (kR - x);
  const Sums s = SliceSums(x);
  const double A = w * s.S1, c = kKy0 * A, d = kKyB / (c * rho2);
  const double cyp = (2 / w + d * s.S3 / 6) * calpha / s.S2;
  return {cyp, rkx * c * cyp / (kKx0 * A), c * cyp / kKyA, cyp / d, rkx * c * cyp * rho2 / kKxB, d};
}

// Cornering stiffness [N/deg] at the load e·F0: deflection (1 − kr)·δ0·e^{2/3}, then w·Cyp·π/180·S2/(w·d·S3/6 + 2).
double CorneringStiffness(double e, double kr, const Coefficients& c) {
  const double w = kB / kSlices;
  const Sums s = SliceSums((1 - kr) * kDelta0 * std::pow(e, 2.0 / 3.0));
  return w * c.Cyp * kPi / 180 * s.S2 / (w * c.d / 6 * s.S3 + 2);
}

void Settle() { velto::test::Settle(std::chrono::seconds(3)); }

std::string Field(QWidget* dialog, const char* name) {
  auto* e = dialog ? dialog->findChild<QLineEdit*>(QString::fromLatin1(name)) : nullptr;
  return e ? e->text().toStdString() : std::string("<none>");
}

std::string Formatted(double v, char format, int digits) { return QString::number(v, format, digits).toStdString(); }

class TireCharactsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
    program_ = std::make_unique<velto::test::RunningProgram>(SW_SHOW);
    frame_ = kvShell->GetFrame();
    ShowWindow(frame_, SW_SHOWNORMAL);
    MoveWindow(frame_, 0, 0, 1240, 960, TRUE);
    std::ofstream(dir_ / "tires.vlr")
        << "scalar ca=30000 [N/rad];\nscalar cq=45000 [N/rad];\nscalar rkx=2;\n"
           "template tg=tireGeom( 0.2 [m], 0.3 [m], 0.2 [m], 0.15 [m] );\n"
           "template tp=tireParams( tg, 3000 [N], 0.02 [m], ca );\n"
           "template tq=tireParams( tg, 3000 [N], 0.02 [m], cq );\n"
           "template t2=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireModel = M2: );\n"
           "template t3=tireParams( tg, 3000 [N], 0.02 [m], 30000 [N/rad], tireModel = M3:, tireRKx = rkx );\n";
    m_ = CreateProjectManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_TRUE(m_->Open(kvstring((dir_ / "tires.vlr").string().c_str()), true, false));
    Settle();
  }
  void TearDown() override {
    if (m_) {
      m_->Close(false);
      DestroyProjectManager(m_);
    }
    program_.reset();
  }
  mvkPassport* Object(const char* name) { return m_->GetRoot()->FindChild(name); }
  MvkTireT& Set(const char* name) { return *dynamic_cast<MvkTireT*>(Object(name)); }
  // The set's item chosen in its object menu (a right click on its row of the reference book); its dialog.
  velto::iface::dlgTireCharacts* Open(const char* name) {
    EXPECT_TRUE(velto::ui::IsObjectCommandEnabled(tv::kShowTireCharacts, Object(name)));
    EXPECT_TRUE(velto::test::ChooseInObjectMenu(Object(name), tv::kShowTireCharacts)) << "the item of " << name << "'s menu";
    MoveWindow(frame_, 0, 0, 1240, 960, TRUE);  // back to the size the pictures' windows are laid out in
    Settle();
    return dynamic_cast<velto::iface::dlgTireCharacts*>(tv::CharactsDialogOf(Set(name)));
  }
  // The set's "Ky" window after its button; null when none opened.
  monitor* LoadTable(velto::iface::dlgTireCharacts* dialog, MvkTireT& set) {
    velto::test::ClickButton(dialog->KyButton());
    Settle();
    return monitor::Of(tv::LoadTableWindowOf(set));
  }
  // Changes a scalar of the project and checks the set again, as an edit of the project does.
  void Change(const char* scalar, double value, MvkTireT& set) {
    // The number that defines the scalar takes the new value.
    auto* number = dynamic_cast<mvkScalar*>(Object(scalar)->GetParam(0));
    ASSERT_NE(number, nullptr) << scalar;
    number->SetNumber(value);
    set.Verify();
    Settle();
  }

  velto::test::TempDir dir_;
  std::unique_ptr<velto::test::RunningProgram> program_;
  HWND frame_ = nullptr;
  manager* m_ = nullptr;
};

// The rows of the diagram against the independent curve; every row's point on the picture in the curve's
// colour at the pixel the plot layout gives.
void ExpectCurve(monitor& m, double kr, const Coefficients& c, const std::string& shot) {
  velto::plots::TableDiagram& d = *m.GetDiagram();
  ASSERT_EQ(d.GetRowCount(), 20);
  for (int i = 0; i < 20; ++i) {
    const double e = 0.1 * (i + 1);
    EXPECT_NEAR(*d(0, i), e * kF0, 1e-9) << i;
    const double want = CorneringStiffness(e, kr, c);
    EXPECT_NEAR(*d(1, i), want, 1e-9 * want) << i;
  }
  // In front of the other table windows, where the display shows it.
  SendMessage(kvShell->GetClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m.GetWindow()), 0);
  MoveWindow(m.GetWindow(), 0, 0, 600, 460, TRUE);
  Settle();
  SendMessage(m.GetWindow(), WM_KEYUP, VK_HOME, 0);
  Settle();
  const auto pixels = velto::test::ShownPixels(m.GetPane());
  RECT client{};
  GetClientRect(m.GetPane(), &client);
  const int W = client.right, H = client.bottom;
  ASSERT_EQ(static_cast<int>(pixels.size()), H);
  ASSERT_GT(W, 0);
  // The plot area of a diagram of one curve, in units of the width, y up.
  const double lh = static_cast<double>(H) / W, u = lh < 1 ? lh : 1;
  const double left = 0.175 * u, bottom = 0.16 * u, right = 1 - 0.05 * u, top = lh - 0.05 * u;
  const auto* ax = d.XAxis();
  const auto* ay = d.YAxis(0);
  const auto px = [&](double x) {
    return static_cast<int>(std::floor((left + (x - ax->low) / (ax->high - ax->low) * (right - left)) * W + 0.5));
  };
  const auto py = [&](double v) {
    return static_cast<int>(std::floor(H - (bottom + (v - ay->low) / (ay->high - ay->low) * (top - bottom)) * W + 0.5));
  };
  const COLORREF pen = velto::monitors::CurveColors()[0];
  const unsigned curve = (GetRValue(pen) << 16) | (GetGValue(pen) << 8) | GetBValue(pen);
  const auto near = [&](int cx, int cy) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = cx + dx, y = cy + dy;
        if (y >= 0 && y < H && x >= 0 && x < W &&
            (pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] & 0xFFFFFF) == curve)
          return true;
      }
    return false;
  };
  for (int i = 0; i < 20; i += 3) {
    const double e = 0.1 * (i + 1);
    EXPECT_TRUE(near(px(e * kF0), py(CorneringStiffness(e, kr, c)))) << "row " << i;
  }
  // Well above the curve's top at the nominal load: background.
  EXPECT_FALSE(near(px(kF0), py(CorneringStiffness(1.0, kr, c)) - 12));
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    velto::test::SaveWindowPicture(m.GetWindow(), std::string(shots) + "/" + shot + ".png");
}

TEST_F(TireCharactsWindow, CoefficientsAndLoadTableOfASetMatchTheSlices) {
  EXPECT_FALSE(velto::ui::IsObjectCommandEnabled(tv::kShowTireCharacts, Object("tg"))) << "a geometry has no view";
  EXPECT_FALSE(velto::ui::RunObjectCommand(tv::kShowTireCharacts, Object("tg")));
  EXPECT_FALSE(velto::test::ChooseInObjectMenu(Object("tg"), tv::kShowTireCharacts)) << "its menu offers no view";
  MvkTireT& tp = Set("tp");
  const StiffnessRecord before = tp.GetSet()->stiffness;
  const bool computedBefore = tp.GetSet()->IsComputed();
  auto* dialog = Open("tp");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Tire characteristics < tp >");
  EXPECT_EQ(dialog->CloseButton()->text().toStdString(), "Close") << "in the program's language";
  // The five coefficients and kr as shown, against the slices at the nominal deflection.
  const Coefficients c = CoefficientsAt(kDelta0, 30000, 2.0);
  const struct {
    const char* name;
    double value;
    char format;
    int digits;
  } fields[] = {{"Cyp", c.Cyp, 'e', 5}, {"Cxp", c.Cxp, 'e', 5},     {"Cyr", c.Cyr, 'e', 5},
                {"Cphir", c.Cphir, 'e', 5}, {"Cbetr", c.Cbetr, 'e', 5}, {"kr", 0.0, 'f', 9}};
  for (const auto& f : fields) EXPECT_EQ(Field(dialog, f.name), Formatted(f.value, f.format, f.digits)) << f.name;
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    dialog->grab().save(QString::fromStdString(std::string(shots) + "/tire-characts-dialog.png"));
  // Looking leaves the set the tire models read as it was.
  EXPECT_EQ(tp.GetSet()->IsComputed(), computedBefore);
  EXPECT_EQ(tp.GetSet()->stiffness.Cyp, before.Cyp);

  monitor* m = LoadTable(dialog, tp);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetTitle().ToUtf8(), "Tire characteristics < tp > - Cornering stiffness against load");
  velto::plots::TableDiagram& d = *m->GetDiagram();
  EXPECT_EQ(d.GetName(0).ToUtf8(), "Vertical load");
  EXPECT_EQ(d.GetName(1).ToUtf8(), "Cornering stiffness");
  // At the nominal load the table gives back the cornering stiffness of the set, in N/deg.
  EXPECT_NEAR(*d(1, 9), 30000 * kPi / 180, 1e-9);
  ExpectCurve(*m, 0.0, c, "tire-ky");

  // A second opening keeps the dialog; a second "Ky" keeps the window.
  const HWND window = m->GetWindow();
  EXPECT_EQ(Open("tp"), dialog);
  EXPECT_EQ(LoadTable(dialog, tp), m);

  // Another set keeps a diagram of its own.
  auto* other = Open("tq");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, dialog);
  monitor* m2 = LoadTable(other, Set("tq"));
  ASSERT_NE(m2, nullptr);
  ASSERT_NE(m2, m);
  EXPECT_NEAR(*m2->GetDiagram()->operator()(1, 9), 45000 * kPi / 180, 1e-9);
  EXPECT_NEAR(*m->GetDiagram()->operator()(1, 9), 30000 * kPi / 180, 1e-9);

  // A change of the set refills the open dialog and table and redraws the curve.
  Change("ca", 36000, tp);
  ASSERT_EQ(monitor::Of(window), m);
  EXPECT_EQ(Field(dialog, "Cyp"), Formatted(CoefficientsAt(kDelta0, 36000, 2.0).Cyp, 'e', 5));
  EXPECT_NEAR(*m->GetDiagram()->operator()(1, 9), 36000 * kPi / 180, 1e-9);
  ExpectCurve(*m, 0.0, CoefficientsAt(kDelta0, 36000, 2.0), "tire-ky-changed");

  // The dialog's Close closes its table window; a later change finds neither open and still shows the values.
  velto::test::ClickButton(dialog->CloseButton());
  Settle();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(tv::LoadTableWindowOf(tp), nullptr);
  EXPECT_FALSE(dialog->isVisible());
  Change("ca", 30000, tp);
  EXPECT_EQ(Field(dialog, "Cyp"), Formatted(c.Cyp, 'e', 5));
  // A table window closed by its user is forgotten: a later change updates the dialog alone.
  SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m2->GetWindow()), 0);
  Settle();
  EXPECT_EQ(tv::LoadTableWindowOf(Set("tq")), nullptr);
  Change("cq", 40000, Set("tq"));
  EXPECT_EQ(Field(other, "Cyp"), Formatted(CoefficientsAt(kDelta0, 40000, 2.0).Cyp, 'e', 5));
  EXPECT_EQ(tv::LoadTableWindowOf(Set("tq")), nullptr);
}

TEST_F(TireCharactsWindow, RingSplitIsShownAndAnUnsolvableOneRefused) {
  // Model M2: no ring share.
  auto* d2 = Open("t2");
  ASSERT_NE(d2, nullptr);
  EXPECT_EQ(Field(d2, "kr"), "0.000000000");

  // Model M3: the shown kr splits δ0 so that the tread's longitudinal stiffness F0/δ0·KxA over
  // kr·Ky0·A·Cyp, taken at (1 − kr)·δ0, is tireRKx.
  MvkTireT& t3 = Set("t3");
  auto* dialog = Open("t3");
  ASSERT_NE(dialog, nullptr);
  const double kr = std::stod(Field(dialog, "kr"));
  ASSERT_GT(kr, 0.01);
  ASSERT_LT(kr, 0.99);
  const double x = (1 - kr) * kDelta0, w = kB / kSlices;
  const Coefficients c = CoefficientsAt(x, 30000, 2.0);
  const double ratio = kF0 / kDelta0 * kKxA / (kr * kKy0 * w * SliceSums(x).S1 * c.Cyp);
  EXPECT_NEAR(ratio, 2.0, 1e-6);
  EXPECT_EQ(Field(dialog, "Cyp"), Formatted(c.Cyp, 'e', 5));
  EXPECT_TRUE(dialog->KyButton()->isEnabled());
  monitor* m = LoadTable(dialog, t3);
  ASSERT_NE(m, nullptr);
  const HWND window = m->GetWindow();
  // At the nominal load the split set gives back Cα too (deflection (1 − kr)·δ0).
  EXPECT_NEAR(*m->GetDiagram()->operator()(1, 9), 30000 * kPi / 180, 1e-6);
  ExpectCurve(*m, kr, c, "tire-ky-ring");

  // tireRKx far below what any split gives: the message in a box, the table window closed, the graphs off.
  velto::test::BoxRecorder boxes(IDOK);
  Change("rkx", 0.01, t3);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const std::string text = boxes.boxes[0].text.ToUtf8();
  EXPECT_NE(text.find("cannot be split between tread and ring"), std::string::npos) << text;
  EXPECT_NE(text.find("t3"), std::string::npos) << text;
  EXPECT_EQ(boxes.boxes[0].caption.ToUtf8(), "Velto");
  ASSERT_TRUE(t3.GetView()->splitFailed);
  const double lo = t3.GetView()->range[0], hi = t3.GetView()->range[1];
  EXPECT_LT(lo, hi);
  EXPECT_GT(lo, 0.01);
  char range[128];
  std::snprintf(range, sizeof range, "between %.17g and %.17g", lo, hi);
  EXPECT_NE(text.find(range), std::string::npos) << text;
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(dialog->KyButton()->isEnabled());
  EXPECT_TRUE(t3.GetView()->dirty) << "the next look tries again";
  // "Ky" is greyed while the split fails: a click there opens nothing. A good value again computes and
  // enables it.
  EXPECT_FALSE(velto::test::ReachedByClick(dialog->KyButton()));
  EXPECT_EQ(monitor::Of(tv::LoadTableWindowOf(t3)), nullptr);
  Change("rkx", 2.0, t3);
  EXPECT_TRUE(dialog->KyButton()->isEnabled());
  EXPECT_EQ(std::stod(Field(dialog, "kr")), kr);
  EXPECT_NE(LoadTable(dialog, t3), nullptr);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
