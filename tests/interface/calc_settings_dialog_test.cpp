// The solver settings dialog and the named-parameter maps under it: typed keys and clicks on the real
// dialog change the program's record only on OK, a refused text keeps the dialog open and names the
// first refused line edit in byte order of the names, the default button and Cancel, the read-only mode
// of a research, the zero tolerance applied at once, and the record's registry round trip.
#include "Interface/CalcSettingsDialog.h"
#include "Interface/InterfaceMain.h"
#include "Interface/ParamNamesMap.h"
#include "Interface/TireCharactsDialog.h"
#include "desk/VeltoError.h"
#include "model/Globals.h"
#include "model/UnitSystem.h"
#include "platform/WinRegistry.h"
#include "platform/WinUser.h"
#include "platform/internal/Settings.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>

using namespace velto::iface;

namespace {

class CalcSettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
    if (!IsInterfaceInitialised()) InitInterface(nullptr);
  }
  void SetUp() override {
    previousSink_ = SetWarningSink([this](QWidget*, const QString& title, const QString& text) {
      warningTitle = title;
      warnings.push_back(text);
    });
    velto::model::ApplyTolerances(1e-12, 1e-6);
  }
  void TearDown() override {
    SetWarningSink(std::move(previousSink_));
    velto::model::ApplyTolerances(1e-12, 1e-6);
  }

  static QLineEdit* Edit(QWidget* dialog, const char* name) {
    auto* e = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
  }
  // Replaces the text of a line edit as the user does: select all, type.
  static void Type(QWidget* dialog, const char* name, const char* text) {
    QLineEdit* e = Edit(dialog, name);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QString::fromLatin1(text));
  }

  std::vector<QString> warnings;
  QString warningTitle;
  WarningSink previousSink_;
};

TEST_F(CalcSettingsDialogTest, NumberTextsReadWholeAndShowOutOfRangeValuesAsIncorrect) {
  struct DoubleCase {
    double value;
    char format;
    int precision;
    const char* shown;
  };
  const DoubleCase shown[] = {
      {0.1, 'g', 10, "0.1"},           {1e8, 'g', 10, "100000000"},   {250000.0, 'e', 5, "2.50000e+05"},
      {0.5, 'f', 9, "0.500000000"},    {NAN, 'g', 10, "incorrect value"}, {INFINITY, 'g', 10, "incorrect value"},
      {-DBL_MAX, 'g', 10, "incorrect value"},
  };
  for (const DoubleCase& c : shown)
    EXPECT_EQ(FormatDoubleText(c.value, c.format, c.precision).toStdString(), c.shown) << c.value;
  EXPECT_EQ(FormatLongText(16).toStdString(), "16");
  EXPECT_EQ(FormatLongText(std::numeric_limits<std::int32_t>::max()).toStdString(), "incorrect value");
  EXPECT_EQ(FormatLongText(std::numeric_limits<std::int32_t>::min()).toStdString(), "incorrect value");

  struct ReadCase {
    const char* text;
    bool reads;
    double value;
  };
  const ReadCase doubles[] = {{"1e-3 ", false, 0}, {" 1e-3", true, 1e-3}, {"", true, 0.0}, {"0.5", true, 0.5},
                              {"0,5", false, 0}, {"1e999", true, INFINITY}};
  for (const ReadCase& c : doubles) {
    double v = -1.0;
    EXPECT_EQ(ParseDoubleText(c.text, &v), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  const ReadCase longs[] = {{"12abc", false, 0}, {"0x10", false, 0}, {" 42", true, 42},
                            {"99999999999", true, 2147483647.0}, {"-99999999999", true, -2147483648.0}};
  for (const ReadCase& c : longs) {
    std::int32_t v = -1;
    EXPECT_EQ(ParseLongText(c.text, &v), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(v, static_cast<std::int32_t>(c.value)) << c.text;
    }
  }
  // A saturated value passes its check but shows as incorrect afterwards.
  std::int32_t big = 0;
  ASSERT_TRUE(ParseLongText("99999999999", &big));
  EXPECT_EQ(FormatLongText(big).toStdString(), "incorrect value");
}

TEST_F(CalcSettingsDialogTest, NumbersReadTheSameUnderAGermanOrRussianLocale) {
  // The process locale may use a decimal comma (set by the user's environment); the texts keep a point.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  double v = 0.0;
  EXPECT_TRUE(ParseDoubleText("0.5", &v));
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(FormatDoubleText(0.25, 'g', 10).toStdString(), "0.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(CalcSettingsDialogTest, TypedValuesReachTheRecordOnlyOnOk) {
  CalcSettings record;
  dlgCalcSettings dialog;
  dialog.Prepare(&record, true);
  dialog.show();
  EXPECT_EQ(Edit(&dialog, "stabKsi")->text().toStdString(), "0.4");
  EXPECT_EQ(Edit(&dialog, "stabKsi_def")->text().toStdString(), "0.4");
  EXPECT_FALSE(Edit(&dialog, "stabKsi_def")->isEnabled());
  EXPECT_EQ(Edit(&dialog, "stabN")->text().toStdString(), "16");
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("flexDepLvl_2")->isChecked());
  EXPECT_TRUE(dialog.OkButton()->isDefault());

  Type(&dialog, "stabKsi", "0.5");
  Type(&dialog, "LMMatrLife_steps", "0");  // zero passes for the matrices' life
  QTest::mouseClick(dialog.findChild<QCheckBox*>("corrVel"), Qt::LeftButton);
  QTest::mouseClick(dialog.findChild<QRadioButton*>("flexDepLvl_0"), Qt::LeftButton);
  EXPECT_EQ(record.stabKsi, 0.4);  // nothing before OK

  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.stabKsi, 0.5);
  EXPECT_EQ(record.LMMatrLife_steps, 0);
  EXPECT_FALSE(record.corrVel);
  EXPECT_TRUE(record.corrPos);
  EXPECT_EQ(record.flexDepLvl, 0);
}

TEST_F(CalcSettingsDialogTest, TheFirstRefusedTextInNameOrderKeepsTheDialogOpen) {
  CalcSettings record;
  dlgCalcSettings dialog;
  dialog.Prepare(&record, true);
  dialog.show();
  Type(&dialog, "stabT", "-1");
  Type(&dialog, "E1amc_PosPrec", "abc");
  Type(&dialog, "velLimit", "7");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  ASSERT_EQ(warnings.size(), 1u);
  // Upper-case names come first: E1amc_PosPrec is checked before stabT.
  EXPECT_EQ(warnings[0].toStdString(), "Строка \"abc\" содержит некорректные данные");
  EXPECT_EQ(warningTitle.toStdString(), "Сообщение VELTO");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), Edit(&dialog, "E1amc_PosPrec"));
  EXPECT_EQ(Edit(&dialog, "E1amc_PosPrec")->selectedText().toStdString(), "abc");
  EXPECT_EQ(record.velLimit, 1e8);

  // The integer values are read before the doubles: a bad stabN is named though stabT is bad too.
  warnings.clear();
  Type(&dialog, "E1amc_PosPrec", "0.002");
  Type(&dialog, "stabN", "0");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].toStdString(), "Строка \"0\" содержит некорректные данные");

  warnings.clear();
  Type(&dialog, "stabN", "20");
  Type(&dialog, "stabT", "0.2");
  QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(record.stabN, 20);
  EXPECT_EQ(record.stabT, 0.2);
  EXPECT_EQ(record.E1amc_PosPrec, 0.002);
  EXPECT_EQ(record.velLimit, 7.0);
}

TEST_F(CalcSettingsDialogTest, DefaultsFillTheCurrentColumnAndCancelKeepsTheRecord) {
  CalcSettings record;
  record.stabN = 40;
  record.zero = 1e-9;
  record.flexDepLvl = 1;
  velto::model::ApplyTolerances(1e-9, 1e-6);
  dlgCalcSettings dialog;
  dialog.Prepare(&record, true);
  dialog.show();
  EXPECT_EQ(Edit(&dialog, "zero")->text().toStdString(), "1e-09");
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("flexDepLvl_1")->isChecked());
  QTest::mouseClick(dialog.DefaultButton(), Qt::LeftButton);
  EXPECT_EQ(Edit(&dialog, "zero")->text().toStdString(), "1e-12");
  EXPECT_EQ(Edit(&dialog, "stabN")->text().toStdString(), "16");
  EXPECT_TRUE(dialog.findChild<QRadioButton*>("flexDepLvl_2")->isChecked());
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(record.stabN, 40);
  EXPECT_EQ(record.flexDepLvl, 1);
  EXPECT_EQ(velto::model::CurrentZERO(), 1e-9);
}

TEST_F(CalcSettingsDialogTest, DuringAResearchEveryCurrentValueIsReadOnlyAndOkOnlyCloses) {
  CalcSettings record;
  dlgCalcSettings dialog;
  dialog.Prepare(&record, false);
  for (const char* name : {"zero", "stabN", "precX"}) EXPECT_FALSE(Edit(&dialog, name)->isEnabled()) << name;
  EXPECT_FALSE(dialog.findChild<QCheckBox*>("corrPos")->isEnabled());
  EXPECT_FALSE(dialog.findChild<QGroupBox*>("flexDepLvl")->isEnabled());
  EXPECT_FALSE(dialog.DefaultButton()->isEnabled());
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  Edit(&dialog, "stabKsi")->setText(QStringLiteral("0.9"));
  dialog.OkButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(record.stabKsi, 0.4);
}

TEST_F(CalcSettingsDialogTest, OkAppliesTheZeroToleranceAtOnce) {
  CalcSettings record;
  dlgCalcSettings dialog;
  dialog.Prepare(&record, true);
  Type(&dialog, "zero", "1e-10");
  Type(&dialog, "geom_zero", "1e-7");
  dialog.OkButton()->click();
  EXPECT_EQ(velto::model::CurrentZERO(), 1e-10);
  EXPECT_EQ(velto::model::CurrentGeomZERO(), 1e-7);
  EXPECT_EQ(record.zero, 1e-10);
}

TEST_F(CalcSettingsDialogTest, TheRecordsNamesRoundTripThroughTheRegistryWithTheirWidths) {
  velto::test::TempDir config;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string oldConfig = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  platform::internal::ReloadSettings();

  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Tarnwell\\Velto\\Precision", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, &disposition),
            ERROR_SUCCESS);
  CalcSettings saved;
  saved.stabKsi = 0.5;
  saved.corrVel = false;
  saved.stabN = 33;
  saved.flexDepLvl = 1;
  CalcSettingsNames(saved, "").SaveToRegistry(key);

  struct Width {
    const char* name;
    DWORD bytes;
  };
  const Width widths[] = {{"corrPos", 1}, {"corrVel", 1}, {"NLT_NIterNoA", 4}, {"stabN", 4},
                          {"flexDepLvl", 4}, {"stabKsi", 8}, {"precX", 8}, {"zero", 8}};
  for (const Width& w : widths) {
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueEx(key, w.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << w.name;
    EXPECT_EQ(type, REG_BINARY) << w.name;
    EXPECT_EQ(size, w.bytes) << w.name;
  }
  // A value the key lacks leaves its field as it was.
  ASSERT_EQ(RegDeleteValue(key, "precP"), ERROR_SUCCESS);
  CalcSettings loaded;
  loaded.precP = 3e-3;
  CalcSettingsNames(loaded, "").LoadFromRegistry(key);
  EXPECT_EQ(loaded.stabKsi, 0.5);
  EXPECT_FALSE(loaded.corrVel);
  EXPECT_EQ(loaded.stabN, 33);
  EXPECT_EQ(loaded.flexDepLvl, 1);
  EXPECT_EQ(loaded.precP, 3e-3);
  RegCloseKey(key);

  // The program's own store of the current settings reads the same values back.
  SetCalcSettingsDefaults();
  LoadPrecisionSettings();
  EXPECT_EQ(GetCalcSettings().stabKsi, 0.5);
  EXPECT_EQ(GetCalcSettings().stabN, 33);
  SetCalcSettingsDefaults();

  setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  platform::internal::ReloadSettings();
}

TEST_F(CalcSettingsDialogTest, ASecondInitialisationIsAProgramError) {
  bool raised = false;
  try {
    InitInterface(nullptr);
  } catch (const VeltoProgException& e) {
    raised = e.Text().ToUtf8().find("!pQApp") != std::string::npos;
  }
  EXPECT_TRUE(raised);
}

}  // namespace

namespace {

// Every label, button and check box of a shown dialog is at least as large as its text needs.
void ExpectNoClippedTexts(QWidget* dialog, const char* what) {
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (auto* box = qobject_cast<QGroupBox*>(w); box != nullptr && !box->title().isEmpty()) {
      EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->title())) << what << ": " << box->title().toStdString();
    }
    if (!w->isVisibleTo(dialog) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
    const QSize need = w->minimumSizeHint();
    EXPECT_GE(w->width(), need.width()) << what << ": " << w->objectName().toStdString();
    EXPECT_GE(w->height(), need.height()) << what << ": " << w->objectName().toStdString();
  }
}

TEST_F(CalcSettingsDialogTest, TheDialogsResizeWithoutClippingTheirTexts) {
  CalcSettings record;
  dlgCalcSettings calc;
  calc.Prepare(&record, true);
  velto::iface::TireCharactsRecord tire(nullptr);
  int owner = 0;
  velto::iface::dlgTireCharacts tires("Характеристики шины", &owner, [](void*) {}, [](void*) { (void)0; }, nullptr);
  tires.SetRecord(&tire);
  const char* shots = std::getenv("VELTO_SCREENSHOT_DIR");
  struct Shown {
    QDialog* dialog;
    const char* name;
  };
  for (const Shown& s : {Shown{&calc, "solver-settings"}, Shown{&tires, "tire-characteristics"}}) {
    s.dialog->show();
    const QSize smallest = s.dialog->minimumSizeHint();
    for (const QSize size : {smallest, smallest * 3 / 2}) {
      s.dialog->resize(size);
      QCoreApplication::processEvents();
      EXPECT_GE(s.dialog->width(), smallest.width()) << s.name;
      ExpectNoClippedTexts(s.dialog, s.name);
      if (shots) {
        QDir().mkpath(shots);
        s.dialog->grab().save(QString::fromLatin1(shots) + "/" + s.name + "-" + QString::number(size.width()) + ".png");
      }
    }
  }
}

}  // namespace
