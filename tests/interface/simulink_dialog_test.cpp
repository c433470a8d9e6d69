// The co-simulation dialog as the program opens it (the object's Edit through the installed editor, the
// modal dialog driven by events): the model library's information, the rows of a library typed in, a
// new parameter value and method accepted and saved with the project and read back from its text form;
// Cancel leaves the saved project byte for byte as it was; a library that does not load turns its field
// red and OK accepts nothing.
#include "Interface/InterfaceMain.h"
#include "Interface/ItemTable.h"
#include "Interface/SimulinkDialog.h"
#include "elements/sensors/CoSimSensor.h"
#include "files/TextForm.h"
#include "model/ModelBridge.h"
#include "tests/sensors/SensorRunFixture.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>

#include <filesystem>
#include <functional>

namespace velto::test {
namespace {

using velto::iface::SimulinkDialog;

const std::string kCoSimModel =
    "scalar u = 1;\n"
    "scalar g2 = 2;\n"
    "scalar dt = 0.0001 [s];\n"
    "program co = simulink(\"cosim.so\", \"u, [ ];\", \"y, [ ];\", \"gain,, [ ]; bias,, [ ];\", dt);\n";

class SimulinkDialogTest : public SensorRunFixture {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
    velto::model::InstallBridgeCallbacks();
  }
  void SetUp() override {
    SensorRunFixture::SetUp();
    InstallTextObjectReader();
    velto::sensors::InstallCoSimMakers();
    velto::iface::InstallSimulinkDialog();
    for (const char* lib : {"cosim", "cosim_nogety"})
      std::filesystem::copy_file(std::filesystem::path(VELTO_TEST_COSIM_DIR) / (std::string(lib) + ".so"),
                                 dir / (std::string(lib) + ".so"));
    WriteFile(dir / "cosim.vlr", kCoSimModel);
    m = Open("cosim.vlr");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(Object(), nullptr) << Desk();
  }
  void TearDown() override {
    velto::sensors::SetCoSimEditor(nullptr);
    SensorRunFixture::TearDown();
  }
  SensorSimulink* Object() { return dynamic_cast<SensorSimulink*>(m->GetRoot()->FindChild("co")); }
  // Runs the object's Edit; `act` works on the open dialog.
  bool Edit(const std::function<void(SimulinkDialog&)>& act) {
    bool acted = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<SimulinkDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      acted = true;
      act(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    const bool edited = Object()->Edit();
    EXPECT_TRUE(acted);
    return edited;
  }
  static void Type(QTableWidgetItem* cell, const char* text) { cell->setText(QString::fromUtf8(text)); }
  static std::string Read(const std::filesystem::path& p) { return ReadFile(p); }

  manager* m = nullptr;
};

TEST_F(SimulinkDialogTest, ANewParameterValueAndMethodAreSavedWithTheProject) {
  ASSERT_NE(Object(), nullptr) << Desk();
  const bool edited = Edit([](SimulinkDialog& d) {
    const std::string info = d.Information()->toPlainText().toStdString();
    EXPECT_NE(info.find("Имя модели:lag"), std::string::npos) << info;
    EXPECT_NE(info.find("Количество входных данных:1"), std::string::npos) << info;
    EXPECT_NE(info.find("Количество настраиваемых параметров:2"), std::string::npos) << info;
    EXPECT_NE(info.find("Интервал дискретизации:1.0000000e-04"), std::string::npos) << info;
    EXPECT_EQ(d.NameField()->text().toStdString(), "co");
    mvkTableQt* inputs = d.Tab(0)->Table();
    ASSERT_EQ(inputs->rowCount(), 1);
    EXPECT_EQ(inputs->item(0, 0)->text().toStdString(), "u");
    mvkTableQt* parameters = d.Tab(2)->Table();
    ASSERT_EQ(parameters->rowCount(), 2);
    EXPECT_EQ(parameters->item(0, 0)->text().toStdString(), "gain");
    Type(parameters->item(0, 2), "g2");
    EXPECT_EQ(static_cast<mvkListItem*>(static_cast<mvkListItemQt*>(parameters->item(0, 2)))->Object(),
              d.Working().container->FindChild("g2"));
    d.MethodList()->setCurrentIndex(1);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  });
  ASSERT_TRUE(edited) << Desk();
  ASSERT_TRUE(SaveAndReopen(m, "saved.vlr")) << Desk() << WriteProjectTextToString(m->GetProject());
  const std::string text = Read(dir / "saved.vlr");
  EXPECT_NE(text.find("gain,g2,"), std::string::npos) << text;
  EXPECT_NE(text.find("velto:"), std::string::npos) << text;  // Euler's method
  // Read back: the object has the new value and method.
  SensorSimulink* co = Object();
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(co->MethodNow(), 0);  // 0: Euler
}

TEST_F(SimulinkDialogTest, CancelLeavesTheSavedProjectByteForByte) {
  ASSERT_TRUE(SaveAndReopen(m, "before.vlr")) << Desk();
  ASSERT_NE(Object(), nullptr);
  const std::string before = Read(dir / "before.vlr");
  EXPECT_FALSE(Edit([](SimulinkDialog& d) {
    Type(d.Tab(2)->Table()->item(1, 2), "5");
    d.NameField()->setText(QStringLiteral("renamed"));
    QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
  }));
  EXPECT_FALSE(Object()->Settings().accepted);
  ASSERT_NE(Object(), nullptr);
  ASSERT_TRUE(SaveAndReopen(m, "after.vlr")) << Desk();
  EXPECT_EQ(Read(dir / "after.vlr"), before);
}

TEST_F(SimulinkDialogTest, ALibraryThatDoesNotLoadTurnsItsFieldRedAndIsNotAccepted) {
  EXPECT_FALSE(Edit([](SimulinkDialog& d) {
    // The same name again changes nothing.
    d.LibraryField()->setText(QStringLiteral("cosim.so"));
    d.SetLibraryName();
    EXPECT_EQ(d.Tab(2)->Table()->rowCount(), 2);
    d.LibraryField()->setText(QStringLiteral("cosim_nogety.so"));
    d.SetLibraryName();
    EXPECT_FALSE(d.LibraryField()->styleSheet().isEmpty());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.Tab(i)->Table()->rowCount(), 0);
    EXPECT_NE(d.Information()->toPlainText().toStdString().find("Количество входных данных:\n"), std::string::npos);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    // Back to a library that loads: its rows come again, outputs named sensor1.
    d.LibraryField()->setText(QStringLiteral("cosim.so"));
    d.SetLibraryName();
    EXPECT_TRUE(d.LibraryField()->styleSheet().isEmpty());
    ASSERT_EQ(d.Tab(1)->Table()->rowCount(), 1);
    EXPECT_EQ(d.Tab(1)->Table()->item(0, 0)->text().toStdString(), "sensor1");
    EXPECT_EQ(d.Tab(0)->Table()->rowCount(), 1);
  }));
}

}  // namespace
}  // namespace velto::test
