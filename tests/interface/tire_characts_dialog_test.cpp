// The tire characteristics dialog through the program's entry functions: the record's numbers in their
// formats, the Ky and close buttons calling only their own call-backs, the graphs switch, a second open
// that only retitles, a refresh after the tire changed, and the program error for missing call-backs.
#include "Interface/InterfaceMain.h"
#include "Interface/TireCharactsDialog.h"
#include "Interface/WinWidget.h"
#include "desk/VeltoError.h"
#include "platform/WinUser.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using velto::iface::TireCharactsRecord;

namespace {

int gKyCalls = 0, gCloseCalls = 0;
void* gLastUser = nullptr;
void OnKy(void* user) {
  ++gKyCalls;
  gLastUser = user;
}
void OnClosed(void* user) {
  ++gCloseCalls;
  gLastUser = user;
}

class TireCharactsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override { gKyCalls = gCloseCalls = 0; }
  void TearDown() override { DeleteQtWidget(host); }

  static QString Text(QWidget* dialog, const char* name) {
    auto* e = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    return e != nullptr ? e->text() : QStringLiteral("<none>");
  }

  QWidget* dialog = nullptr;
  QWinWidget* host = nullptr;
  int tire = 0;  // stands for the tire object
};

TEST_F(TireCharactsDialogTest, ShowsTheRecordAndCallsTheOwnersCallBacks) {
  ASSERT_TRUE(OpenTireCharacts(nullptr, "Характеристики < car.tire >", &dialog, &host, &tire, OnKy, OnClosed));
  ASSERT_NE(dialog, nullptr);
  TireCharactsRecord values(nullptr);
  values.Cyp = 250000.0;
  values.Cxp = 1.5e5;
  values.Cyr = 80000.0;
  values.kr = 0.5;
  ASSERT_TRUE(ShowTireCharacts(dialog, &values));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(Text(dialog, "Cyp").toStdString(), "2.50000e+05");
  EXPECT_EQ(Text(dialog, "Cxp").toStdString(), "1.50000e+05");
  EXPECT_EQ(Text(dialog, "Cyr").toStdString(), "8.00000e+04");
  EXPECT_EQ(Text(dialog, "kr").toStdString(), "0.500000000");
  EXPECT_TRUE(dialog->findChild<QLineEdit*>("Cyp")->isReadOnly());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Характеристики < car.tire >");

  auto* d = static_cast<velto::iface::dlgTireCharacts*>(dialog);
  QTest::mouseClick(d->KyButton(), Qt::LeftButton);
  EXPECT_EQ(gKyCalls, 1);
  EXPECT_EQ(gCloseCalls, 0);
  EXPECT_EQ(gLastUser, &tire);

  // The tire changed: a refresh shows the new values without reopening.
  values.Cyp = 3e5;
  UpdateTireCharacts(dialog);
  EXPECT_EQ(Text(dialog, "Cyp").toStdString(), "3.00000e+05");

  EnableTireCharacts(dialog, false);
  EXPECT_FALSE(d->KyButton()->isEnabled());
  EXPECT_EQ(Text(dialog, "Cyr").toStdString(), "8.00000e+04");
  EnableTireCharacts(dialog, true);
  EXPECT_TRUE(d->KyButton()->isEnabled());

  QTest::mouseClick(d->CloseButton(), Qt::LeftButton);
  EXPECT_EQ(gCloseCalls, 1);
  EXPECT_EQ(gKyCalls, 1);
  EXPECT_FALSE(dialog->isVisible());
  // Shown again by the owner.
  ASSERT_TRUE(ShowTireCharacts(dialog, &values));
  EXPECT_TRUE(dialog->isVisible());

  // A second open while the dialog exists only retitles it.
  QWidget* first = dialog;
  QWinWidget* firstHost = host;
  EXPECT_FALSE(OpenTireCharacts(nullptr, "other", &dialog, &host, &tire, OnKy, OnClosed));
  EXPECT_EQ(dialog, first);
  EXPECT_EQ(host, firstHost);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "other");

  // Deleting the host deletes the dialog.
  QPointer<QWidget> watched(dialog);
  DeleteQtWidget(host);
  host = nullptr;
  EXPECT_TRUE(watched.isNull());
  EXPECT_FALSE(ShowTireCharacts(nullptr, &values));
  UpdateTireCharacts(nullptr);
  EnableTireCharacts(nullptr, false);
}

TEST_F(TireCharactsDialogTest, MissingOrEqualCallBacksAreAProgramError) {
  struct Case {
    void* user;
    void (*ky)(void*);
    void (*closed)(void*);
  };
  const Case cases[] = {{nullptr, OnKy, OnClosed}, {&tire, nullptr, OnClosed}, {&tire, OnKy, nullptr},
                        {&tire, OnKy, OnKy}};
  for (const Case& c : cases) {
    kvstring text;
    try {
      OpenTireCharacts(nullptr, "t", &dialog, &host, c.user, c.ky, c.closed);
    } catch (const VeltoProgException& e) {
      text = e.Text();
    }
    EXPECT_NE(text.ToUtf8().find("param_pF && pF_show_Ky && pF_close_Ky && pF_show_Ky != pF_close_Ky"),
              std::string::npos);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(host, nullptr);
  }
}

}  // namespace
