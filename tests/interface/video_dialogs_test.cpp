// The dialogs of a view's film: the recording settings refuse a show factor that is not above zero
// (message 285, the dialog stays), give a name without extension ".avi", refuse a file another
// recording uses, and store nothing on Cancel; the codec dialog offers the last choice.
#include "Interface/VideoDialogs.h"
#include "Interface/InterfaceMain.h"
#include "desk/InfoDesk.h"
#include "platform/WinBeep.h"
#include "platform/WinUser.h"
#include "render/Video.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class VideoDialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_interface";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override {
    saved = velto::GetDeskServices();
    velto::DeskServices s = saved;
    s.resourceText = [](int id, kvstring& text) {
      text = kvstring(("#" + std::to_string(id)).c_str());
      return true;
    };
    velto::SetDeskServices(s);
    platform::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
      shown.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHook({});
    velto::SetDeskServices(saved);
  }
  static mvkVideo::PictureSource NoPicture() {
    return [](int&, int&, std::vector<std::uint8_t>&) { return false; };
  }
  velto::DeskServices saved;
  std::vector<std::string> shown;
};

}  // namespace

TEST_F(VideoDialogsTest, SettingsAreCheckedAndStoredOnlyOnOk) {
  mvkVideo video(nullptr, NoPicture());
  struct Case {
    const char* factor;
    const char* file;
    bool accepted;
    const char* box;  // the message shown, or ""
    const char* focus;  // the field that has the focus after a refusal
  };
  const Case cases[] = {
      {"0", "film", false, "#285", "factor"},
      {"abc", "film", false, "#285", "factor"},
      {"", "film", false, "#285", "factor"},
      {"0.5", "", false, "", "file"},
      {"5.000e-01", "/tmp/film", true, "", ""},
  };
  for (const Case& c : cases) {
    shown.clear();
    velto::iface::VideoSetupDialog dialog(video);
    dialog.FactorEdit()->setText(c.factor);
    dialog.FileEdit()->setText(c.file);
    dialog.RateEdit()->setText("25");
    dialog.StepEdit()->setText("2");
    dialog.ExactCopyBox()->setChecked(true);
    dialog.RateEdit()->setFocus();
    const long beeps = platform::GetBeepCount();
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.factor << " " << c.file;
    EXPECT_EQ(shown.empty() ? std::string() : shown.front(), c.box) << c.factor << " " << c.file;
    // A refusal beeps once and puts the caret into the field to correct.
    EXPECT_EQ(platform::GetBeepCount() - beeps, c.accepted ? 0 : 1) << c.factor << " " << c.file;
    const std::string focus = dialog.focusWidget() == dialog.FactorEdit() ? "factor"
                              : dialog.focusWidget() == dialog.FileEdit() ? "file"
                                                                          : "";
    if (!c.accepted) { EXPECT_EQ(focus, c.focus) << c.factor << " " << c.file; }
    if (!c.accepted) {
      EXPECT_EQ(video.framesPerSecond, 15);
      EXPECT_EQ(video.showFactor, 1.0);
      EXPECT_TRUE(video.GetFileName().IsEmpty());
    }
  }
  EXPECT_EQ(std::string(video.GetFileName().c_str()), "/tmp/film.avi");
  EXPECT_EQ(video.showFactor, 0.5);
  EXPECT_EQ(video.framesPerSecond, 25);
  EXPECT_EQ(video.outputStep, 2);
  EXPECT_TRUE(video.exactCopy);
  // Another view's recording may not take the same file; Cancel keeps everything.
  mvkVideo other(nullptr, NoPicture());
  {
    velto::iface::VideoSetupDialog dialog(other);
    dialog.FileEdit()->setText("/tmp/film.avi");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shown.back().rfind("#283", 0), 0u);
    dialog.FileEdit()->setText("/tmp/other");
    dialog.RateEdit()->setText("5");
    dialog.reject();
  }
  EXPECT_TRUE(other.GetFileName().IsEmpty());
  EXPECT_EQ(other.framesPerSecond, 15);
}

TEST_F(VideoDialogsTest, CodecDialogOffersTheGivenChoice) {
  velto::iface::VideoCodecDialog jpeg(1, 70);
  EXPECT_TRUE(jpeg.JpegButton()->isChecked());
  EXPECT_EQ(jpeg.Quality(), 70);
  EXPECT_TRUE(jpeg.QualityBox()->isEnabled());
  velto::iface::VideoCodecDialog raw(0, 70);
  EXPECT_EQ(raw.Codec(), 0);
  EXPECT_FALSE(raw.QualityBox()->isEnabled());
  raw.JpegButton()->setChecked(true);
  EXPECT_EQ(raw.Codec(), 1);
  EXPECT_TRUE(raw.QualityBox()->isEnabled());
}

// A dialog run modally is shown wide enough for its whole title (bold in the dialog's font) beside the
// title bar's icon and three buttons, in either language's title: the codec dialog's own narrow layout
// would cut "Video compression".
TEST_F(VideoDialogsTest, TheCodecDialogIsShownWideEnoughForItsTitle) {
  for (const char* title : {"", "Video compression"}) {
    SCOPED_TRACE(title);
    velto::iface::VideoCodecDialog dialog(0, 70);
    if (*title) dialog.setWindowTitle(QString::fromUtf8(title));
    QFont bold = dialog.font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 3 * 24 + 24;
    int shown = 0;
    SetModalQtDialogHook([&shown](QDialog& d) { shown = d.width(); });
    RunModalDialog(dialog);
    SetModalQtDialogHook(nullptr);
    EXPECT_GE(shown, needed);
  }
}

