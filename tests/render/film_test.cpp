// Films of a 3-D view: the AVI files a recording writes are read back by a RIFF reader of the test's own
// and by ffprobe (Debian's ffmpeg; its checks are skipped with a note where it is missing): the stream's
// codec, size, rate and frame count, the index, the frames' pixels against the view's pictures, gaps and
// repeated positions, the size limit, and a second recording that must not overwrite the first. Also the
// view through a camera, against the pinhole projection worked out by hand. Pictures come from Mesa's
// off-screen renderer.
#include "desk/InfoDesk.h"
#include "elements/bodies/SolidPrimitives.h"
#include "kvcore/kvmath.h"
#include "platform/WinUser.h"
#include "render/Camera.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/Video.h"
#include "render/offscreen/OSMesaSurface.h"
#include "tests/support/AviReader.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace velto::render;

namespace {

namespace fs = std::filesystem;

// A sphere of a colour that can change between pictures.
class FilmBall : public mvkImage {
 public:
  FilmBall(const vector3& centre, double radius, COLORREF colour)
      : mvkImage(111, 2, 1, -1, nullptr, false), centre_(centre), radius_(radius), colour(colour) {}
  bool IsHidden() override { return false; }
  void UpdatePrimitives() override {
    GetPrimitives().Clear();
    auto s = std::make_unique<mvkGeomSphere>(colour, false);
    s->Set(trans(centre_), radius_, 3);
    GetPrimitives().Add(std::move(s));
  }
  void Paint(COLORREF c) {
    colour = c;
    RebuildPrimitives();
  }

 private:
  vector3 centre_;
  double radius_;

 public:
  COLORREF colour;
};

// The picture (top-down R, G, B) as an uncompressed frame's bytes.
std::string AsFrame(const std::vector<std::uint8_t>& rgb, int w, int h) {
  const std::size_t row = ((24 * static_cast<std::size_t>(w) + 31) / 32) * 4;
  std::string out(row * static_cast<std::size_t>(h), '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        out[static_cast<std::size_t>(h - 1 - y) * row + 3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c)] =
            static_cast<char>(rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3 + 2 - static_cast<std::size_t>(c)]);
  return out;
}

class FilmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test_render";
    static char* argv[] = {name, nullptr};
    platform::InitApplication(argc, argv);
  }
  void SetUp() override {
    Easel3D::ResetProgramStateForTests();
    // Texts name their id, so that a box shows which message it is.
    saved_ = velto::GetDeskServices();
    velto::DeskServices s = saved_;
    s.resourceText = [](int id, kvstring& text) {
      text = kvstring(("#" + std::to_string(id) + " @1 @2").c_str());
      return true;
    };
    velto::SetDeskServices(s);
    platform::SetMessageBoxHook([this](HWND, const char* text, const char*, UINT type) {
      boxes.push_back(text);
      return (type & 0xF) == MB_YESNO ? answer : IDOK;
    });
    mvkVideo::SharedCodec() = {};
    mvkVideo::CodecDialog() = nullptr;
    auto surface = std::make_unique<OSMesaSurface>(64, 48);
    this->surface = surface.get();
    display = std::make_unique<Display3D>(std::move(surface), 4);
    display->SetZoom(2.0);
    display->AddObject(&ball);
  }
  void TearDown() override {
    platform::SetMessageBoxHook({});
    velto::SetDeskServices(saved_);
    mvkVideo::CodecDialog() = nullptr;
  }
  std::unique_ptr<mvkVideo> NewVideo(const std::string& name) {
    OSMesaSurface* s = surface;
    auto v = std::make_unique<mvkVideo>(nullptr, [s](int& w, int& h, std::vector<std::uint8_t>& rgb) { return s->ReadPicture(w, h, rgb); });
    v->SetFileName(kvstring((dir / name).string().c_str()));
    return v;
  }
  // Draws the ball in a colour and offers the picture to the recording at model time t; the picture.
  std::string Offer(mvkVideo& v, double t, COLORREF c) {
    ball.Paint(c);
    display->BuildScene(true, false);
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    surface->ReadPicture(w, h, rgb);
    v.OnStep(6030, t, true);
    return AsFrame(rgb, w, h);
  }
  bool BoxShown(int text) const {
    for (const auto& b : boxes)
      if (b.rfind("#" + std::to_string(text) + " ", 0) == 0) return true;
    return false;
  }

  velto::test::TempDir dir;
  OSMesaSurface* surface = nullptr;
  std::unique_ptr<Display3D> display;
  FilmBall ball{{0, 0, 0}, 1.0, RGB(200, 0, 0)};
  std::vector<std::string> boxes;
  int answer = IDNO;
  velto::DeskServices saved_;
};

}  // namespace

TEST_F(FilmTest, FramesFollowModelTimeWithRepeatsGapsAndBackwardSteps) {
  auto v = NewVideo("film");
  EXPECT_EQ(std::string(v->GetFileName().c_str()), (dir / "film.avi").string());
  ASSERT_TRUE(v->Start());
  EXPECT_TRUE(mvkVideo::IsAnyRecording());
  // 15 frames a second: 0 and 0.02 s both fall on frame 0 (the second replaces the first), 0.04 and
  // 0.0667 on frame 1; 0.3 s is frame 5, the frames between repeat frame 1; 0.1 s lies behind and
  // writes nothing.
  Offer(*v, 0.0, RGB(250, 0, 0));
  const std::string f0 = Offer(*v, 0.02, RGB(0, 250, 0));
  Offer(*v, 0.04, RGB(0, 0, 250));
  const std::string f1 = Offer(*v, 0.0667, RGB(250, 250, 0));
  const std::string f5 = Offer(*v, 0.3, RGB(0, 250, 250));
  EXPECT_EQ(v->GetLastPosition(), 5);
  Offer(*v, 0.1, RGB(250, 0, 250));
  EXPECT_EQ(v->GetLastPosition(), 6);
  v->Stop();
  EXPECT_FALSE(mvkVideo::IsAnyRecording());
  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "film.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  EXPECT_EQ(f.type, "vids");
  EXPECT_EQ(f.name, "Velto AVI");
  EXPECT_EQ(f.streams, 1u);
  EXPECT_EQ(f.scale, 1u);
  EXPECT_EQ(f.rate, 15u);
  EXPECT_EQ(f.compression, 0u);
  EXPECT_EQ(f.bitCount, 24u);
  EXPECT_EQ(f.width, 64u);
  EXPECT_EQ(f.height, 48u);
  EXPECT_EQ(f.totalFrames, 6u);
  EXPECT_EQ(f.length, 6u);
  ASSERT_EQ(f.frames.size(), 6u);
  for (std::uint32_t flags : f.indexFlags) EXPECT_EQ(flags & 0x10, 0x10u);
  // Each frame is the view's picture, byte for byte.
  const std::string expected[6] = {f0, f1, f1, f1, f1, f5};
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(f.frames[static_cast<std::size_t>(k)] == expected[k]) << "frame " << k;
  // The ball's colour in the middle of the last frame, the background in its corner.
  const COLORREF mid = velto::test::FramePixel(f, 5, 32, 24), corner = velto::test::FramePixel(f, 5, 1, 1);
  EXPECT_TRUE(GetGValue(mid) > 100 && GetBValue(mid) > 100 && GetRValue(mid) < 60) << std::hex << mid;
  EXPECT_EQ(corner, surface->GetBackgroundRGB());
  if (!velto::test::HaveFfprobe()) GTEST_SKIP() << "ffprobe is missing: the film was checked by the test's own reader only";
  const std::string probe = velto::test::Probe(dir / "film.avi");
  EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=64"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=48"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=6"), std::string::npos) << probe;
  EXPECT_EQ(velto::test::DecodeErrors(dir / "film.avi"), "");
}

// A run offers each state twice (as new and as its step done): a picture offered again at its position
// leaves the frame as it is, and a picture that differs still replaces it, the last one offered standing.
TEST_F(FilmTest, EachFrameHoldsTheLastPictureOfferedAtItsPositionWhenPicturesRepeat) {
  auto v = NewVideo("repeats");
  ASSERT_TRUE(v->Start());
  const COLORREF red = RGB(250, 0, 0), green = RGB(0, 250, 0), blue = RGB(0, 0, 250);
  const std::string r0 = Offer(*v, 0.0, red);
  EXPECT_EQ(Offer(*v, 0.0, red), r0);
  Offer(*v, 0.02, green);
  Offer(*v, 0.02, green);
  EXPECT_EQ(Offer(*v, 0.03, red), r0);
  const std::string b1 = Offer(*v, 0.0667, blue);
  Offer(*v, 0.0667, blue);
  v->Stop();
  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "repeats.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  ASSERT_EQ(f.frames.size(), 2u);
  EXPECT_TRUE(f.frames[0] == r0) << "frame 0 holds the red picture offered last at it";
  EXPECT_TRUE(f.frames[1] == b1);
}

// The position of each picture offered, by the recording's settings: every output step'th offer counts,
// the show factor scales model time, and step numbers (no time) count as frames from the first.
TEST_F(FilmTest, PositionsFollowTheOutputStepTheShowFactorAndStepNumbers) {
  struct Offered {
    double value;
    int position;  // the last position after the offer
  };
  struct Case {
    const char* what;
    int outputStep;
    double showFactor;
    bool isTime;
    std::vector<Offered> offers;
    std::size_t frames;
  };
  const Case cases[] = {
      {"every third offer", 3, 1.0, true,
       {{0.0, -1}, {1 / 15.0, -1}, {2 / 15.0, 0}, {3 / 15.0, 0}, {4 / 15.0, 0}, {5 / 15.0, 3}}, 4},
      {"factor 1", 1, 1.0, true, {{0.0, 0}, {0.4, 6}, {0.8, 12}}, 13},
      {"factor 0.5", 1, 0.5, true, {{0.0, 0}, {0.4, 3}, {0.8, 6}}, 7},
      {"step numbers", 1, 1.0, false, {{100, 0}, {101, 101}}, 102},
  };
  for (const Case& c : cases) {
    auto v = NewVideo(std::string("steps-") + std::to_string(&c - cases) + ".avi");
    v->outputStep = c.outputStep;
    v->showFactor = c.showFactor;
    ASSERT_TRUE(v->Start()) << c.what;
    for (const Offered& o : c.offers) {
      v->OnStep(c.isTime ? 6030 : mvkVideo::kStepMessage, o.value, c.isTime);
      EXPECT_EQ(v->GetLastPosition(), o.position) << c.what << " at " << o.value;
    }
    v->Stop();
    const velto::test::AviFile f = velto::test::ReadAviFile(dir / (std::string("steps-") + std::to_string(&c - cases) + ".avi"));
    ASSERT_TRUE(f.ok) << c.what << ": " << f.fault;
    EXPECT_EQ(f.frames.size(), c.frames) << c.what;
    EXPECT_EQ(f.totalFrames, c.frames) << c.what;
  }
}

TEST_F(FilmTest, MotionJpegFilmOfThreeSecondsAtFifteenFrames) {
  int asked = 0;
  mvkVideo::CodecDialog() = [&](HWND, mvkVideo::CodecChoice& c) {
    ++asked;
    c.codec = AviWriter::kMotionJpeg;
    c.quality = 95;
    return true;
  };
  auto v = NewVideo("jpeg.avi");
  ASSERT_TRUE(v->Start());
  EXPECT_EQ(asked, 1);
  // A run of 3 s offers its states at 0, 1/15, ..., 3 s: frame k at k / 15 s, 3 · 15 + 1 frames.
  for (int k = 0; k <= 45; ++k) Offer(*v, k / 15.0, k % 2 ? RGB(0, 0, 220) : RGB(220, 0, 0));
  v->Stop();
  // The choice is remembered for the next recording.
  EXPECT_EQ(mvkVideo::SharedCodec().codec, AviWriter::kMotionJpeg);
  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "jpeg.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  EXPECT_EQ(f.handler, "MJPG");
  ASSERT_EQ(f.frames.size(), 46u);
  EXPECT_EQ(f.totalFrames, 46u);
  // Every frame is a JPEG picture of the view: the ball's colour at the centre.
  for (int k : {0, 1, 44, 45}) {
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(f.frames[static_cast<std::size_t>(k)].data()),
                                          static_cast<int>(f.frames[static_cast<std::size_t>(k)].size()), "JPG");
    ASSERT_FALSE(image.isNull()) << k;
    const QRgb c = image.pixel(32, 24);
    if (k % 2) EXPECT_GT(qBlue(c), 120 + qRed(c)) << k;
    else EXPECT_GT(qRed(c), 120 + qBlue(c)) << k;
  }
  if (!velto::test::HaveFfprobe()) GTEST_SKIP() << "ffprobe is missing: the film was checked by the test's own reader only";
  const std::string probe = velto::test::Probe(dir / "jpeg.avi");
  EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=15/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=46"), std::string::npos) << probe;
  EXPECT_EQ(velto::test::DecodeErrors(dir / "jpeg.avi"), "");
}

TEST_F(FilmTest, AFilmStopsAtItsSizeLimitWithAMessageAndStaysComplete) {
  auto v = NewVideo("limit.avi");
  // Room for the headers, two frames and their index, not for a third.
  const std::uint64_t frame = 8 + AviWriter::ImageSize(64, 48);
  v->sizeLimit = 242 + 2 * frame + 8 + 2 * 16 + frame / 2;
  ASSERT_TRUE(v->Start());
  Offer(*v, 0.0, RGB(250, 0, 0));
  Offer(*v, 1 / 15.0, RGB(0, 250, 0));
  EXPECT_TRUE(v->IsRecording());
  EXPECT_TRUE(boxes.empty());
  Offer(*v, 2 / 15.0, RGB(0, 0, 250));
  EXPECT_FALSE(v->IsRecording());
  EXPECT_TRUE(BoxShown(mvkVideo::kLimitStopped));
  EXPECT_LE(fs::file_size(dir / "limit.avi"), v->sizeLimit);
  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "limit.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  EXPECT_EQ(f.frames.size(), 2u);
  EXPECT_EQ(f.totalFrames, 2u);
}

TEST_F(FilmTest, ASecondRecordingDoesNotOverwriteTheFirst) {
  auto v = NewVideo("first.avi");
  ASSERT_TRUE(v->Start());
  Offer(*v, 0.0, RGB(250, 0, 0));
  Offer(*v, 0.2, RGB(0, 250, 0));
  v->Stop();
  const std::string first = velto::test::ReadFile(dir / "first.avi");
  // Starting again asks before the film is replaced; No keeps it.
  answer = IDNO;
  EXPECT_FALSE(v->Start());
  EXPECT_TRUE(BoxShown(mvkVideo::kReplaceFile));
  EXPECT_TRUE(velto::test::ReadFile(dir / "first.avi") == first);
  // Another view may not record into the file of a recording (also when the name is written otherwise).
  auto other = NewVideo("sub/../first.avi");
  fs::create_directories(dir / "sub");
  boxes.clear();
  EXPECT_FALSE(other->Start());
  EXPECT_TRUE(BoxShown(mvkVideo::kNameInUse));
  EXPECT_TRUE(velto::test::ReadFile(dir / "first.avi") == first);
  // Yes replaces it (the other view's recording gone).
  other.reset();
  answer = IDYES;
  ASSERT_TRUE(v->Start());
  Offer(*v, 0.0, RGB(0, 0, 250));
  v->Stop();
  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "first.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  EXPECT_EQ(f.frames.size(), 1u);
}

TEST_F(FilmTest, AnUnwritableFileIsRefusedWithAMessage) {
  auto v = NewVideo("missing-folder/film.avi");
  EXPECT_FALSE(v->Start());
  EXPECT_FALSE(v->IsRecording());
  EXPECT_TRUE(BoxShown(mvkVideo::kCannotWrite));
}

// The codec chosen for a film cannot take the view's picture (Motion JPEG holds at most 65535 pixels a
// side): the recording does not begin, the user is told, and no file is made. Stopping it afterwards,
// twice, is harmless.
TEST_F(FilmTest, ACodecThatCannotTakeThePictureIsRefusedWithAMessage) {
  mvkVideo::CodecDialog() = [](HWND, mvkVideo::CodecChoice& c) {
    c.codec = AviWriter::kMotionJpeg;
    return true;
  };
  mvkVideo v(nullptr, [](int& w, int& h, std::vector<std::uint8_t>& rgb) {
    w = 70000;
    h = 2;
    rgb.assign(3u * 70000u * 2u, 128);
    return true;
  });
  v.SetFileName(kvstring((dir / "wide.avi").string().c_str()));
  EXPECT_FALSE(v.Start());
  EXPECT_FALSE(v.IsRecording());
  EXPECT_TRUE(BoxShown(mvkVideo::kCodecRefuses));
  EXPECT_FALSE(BoxShown(mvkVideo::kCannotWrite));
  EXPECT_FALSE(fs::exists(dir / "wide.avi"));
  v.Stop();
  v.Stop();
  EXPECT_EQ(boxes.size(), 1u);
}

// Closing a film twice lets its file go once: a film opened in between (which may be given the same
// stream and descriptor) is written to the end, and the first film's bytes stay as its first close left
// them. The same for a recording stopped twice.
TEST_F(FilmTest, ClosingTwiceReleasesTheFileOnlyOnce) {
  const AviWriter::Format format{4, 2, 15, AviWriter::kUncompressed, 90};
  const std::vector<std::uint8_t> grey(3 * 4 * 2, 100), white(3 * 4 * 2, 250);
  AviWriter first;
  ASSERT_EQ(first.Open((dir / "first.avi").string(), format), AviWriter::kOk);
  ASSERT_EQ(first.WriteFrame(0, grey.data()), AviWriter::kOk);
  EXPECT_TRUE(first.Close());
  const std::string closed = velto::test::ReadFile(dir / "first.avi");
  AviWriter second;
  ASSERT_EQ(second.Open((dir / "second.avi").string(), format), AviWriter::kOk);
  EXPECT_TRUE(first.Close());
  EXPECT_FALSE(first.IsOpen());
  for (int k = 0; k < 3; ++k) ASSERT_EQ(second.WriteFrame(k, (k % 2 ? white : grey).data()), AviWriter::kOk) << k;
  EXPECT_TRUE(second.Close());
  EXPECT_TRUE(second.Close());
  const velto::test::AviFile f = velto::test::ReadAviFile(dir / "second.avi");
  ASSERT_TRUE(f.ok) << f.fault;
  ASSERT_EQ(f.frames.size(), 3u);
  EXPECT_EQ(f.frames[1], AsFrame(white, 4, 2));
  EXPECT_TRUE(velto::test::ReadFile(dir / "first.avi") == closed);

  auto v = NewVideo("stopped.avi");
  ASSERT_TRUE(v->Start());
  Offer(*v, 0.0, RGB(250, 0, 0));
  v->Stop();
  const std::string stopped = velto::test::ReadFile(dir / "stopped.avi");
  v->Stop();
  v.reset();
  EXPECT_TRUE(velto::test::ReadFile(dir / "stopped.avi") == stopped);
  EXPECT_TRUE(velto::test::ReadAviFile(dir / "stopped.avi").ok);
}

TEST_F(FilmTest, ACameraViewSeesAlongItsAxesThroughItsAngle) {
  // The camera 5 m from the origin on -y, turned a quarter about x so that it looks along +y with +z up;
  // a view angle of 2·atan(0.5) shows 2.5 m above and below the centre at that distance. A ball at the
  // origin is at the picture's centre; one at (1, 0, 1) is 1 / 2.5 of the half width right of it and as
  // much above (a square window: 100 pixels for the half height).
  auto s = std::make_unique<OSMesaSurface>(200, 200);
  OSMesaSurface* pic = s.get();
  Display3D view(std::move(s), 4);
  FilmBall centre({0, 0, 0}, 0.15, RGB(220, 0, 0)), corner({1, 0, 1}, 0.15, RGB(0, 0, 220));
  view.AddObject(&centre);
  view.AddObject(&corner);
  PreviewCamera cam(trans(vector3(0, -5, 0), REPundo(kvPI / 2, 0, 0)), 2 * std::atan(0.5), nullptr);
  view.SetCamera(&cam);
  view.BuildScene(true, false);
  auto red = [](COLORREF c) { return GetRValue(c) > GetBValue(c) + 60 && GetRValue(c) > GetGValue(c) + 60; };
  auto blue = [](COLORREF c) { return GetBValue(c) > GetRValue(c) + 60 && GetBValue(c) > GetGValue(c) + 60; };
  EXPECT_TRUE(red(pic->PixelAt(100, 100)));
  EXPECT_TRUE(blue(pic->PixelAt(140, 60)));
  EXPECT_FALSE(blue(pic->PixelAt(60, 140)));
  // The ball of radius 0.15 spans 6 pixels each side of its centre at 5 m: 8 pixels off is background.
  EXPECT_FALSE(red(pic->PixelAt(108, 100)));
  EXPECT_TRUE(red(pic->PixelAt(104, 100)));
}
