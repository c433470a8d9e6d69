// A recording (mvkVideo): the pictures of one 3-D view written into an AVI file while a run goes on or a
// journal is replayed, each at the film position of its model time.
//
// The owner (a view window) makes the recording on first use, starts and stops it, and offers it every
// model-state broadcast through OnStep. With the defaults (15 frames a second, output step 1, show
// factor 1) a picture at model time t, counted from the first picture, becomes frame
// (int)((t - t0) · factor · rate + 0.5): a repeated position replaces the frame, a gap repeats the last
// frame so that the film keeps the model's time, and a journal played backwards writes nothing (the last
// position moves on by one per step).
//
// Every start asks for the codec (uncompressed RGB or Motion JPEG; the last choice is offered again) in
// the codec dialog the program installs. A file that exists is not overwritten without the user's yes.
// A write that fails, or a file that would pass its size limit, stops the recording with a message; the
// file stays a complete film of the frames before.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"
#include "render/AviWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class mvkVideo {
 public:
  // Reads the view's present picture: width, height and top-down rows of R, G, B bytes; false when there
  // is none.
  using PictureSource = std::function<bool(int& width, int& height, std::vector<std::uint8_t>& rgb)>;
  struct CodecChoice {
    velto::render::AviWriter::Codec codec = velto::render::AviWriter::kUncompressed;
    int quality = 90;
  };
  // Resource texts of the recording's messages.
  enum Text { kCaption = 44, kPaletteDisplay = 280, kCannotWrite = 281, kCodecRefuses = 282, kNameInUse = 283,
              kCaptionSuffix = 284, kBadFactor = 285, kWriteStopped = 286, kLimitStopped = 287, kReplaceFile = 288 };
  // The broadcast of a finished (or played) step; its value may be a step number.
  static constexpr unsigned kStepMessage = 6033;

  // view: the view's window (its caption names the file while recording), may be null.
  mvkVideo(HWND view, PictureSource source);
  ~mvkVideo();
  mvkVideo(const mvkVideo&) = delete;
  mvkVideo& operator=(const mvkVideo&) = delete;

  // The settings dialog ("VIDEOSETUP") the program installs; true when confirmed.
  bool Setup();
  // Starts recording (asks for a file name when there is none); the recording flag.
  bool Start();
  void Stop();
  void OnStep(unsigned message, double value, bool isTime);
  static bool IsAnyRecording();

  bool IsRecording() const { return recording_; }
  const kvstring& GetFileName() const { return fileName_; }
  // Stores a name; a name without "." gets ".avi" (WithExtension).
  void SetFileName(const kvstring& name) { fileName_ = WithExtension(name); }
  static kvstring WithExtension(const kvstring& name);
  const kvstring& GetSavedCaption() const { return savedCaption_; }
  int GetLastPosition() const { return lastPosition_; }
  HWND GetView() const { return view_; }

  int framesPerSecond = 15;
  int outputStep = 1;
  double showFactor = 1.0;
  bool exactCopy = false;
  std::uint64_t sizeLimit = velto::render::AviWriter::kDefaultSizeLimit;

  // The codec choice shared by every recording (the last one made).
  static CodecChoice& SharedCodec();
  // Dialogs the program installs: the codec choice (false: cancelled), the settings dialog, and the file
  // choice (the chosen name, empty when cancelled). Without a codec dialog the shared choice is used;
  // without a file dialog a recording without a name does not start.
  static std::function<bool(HWND owner, CodecChoice& choice)>& CodecDialog();
  static std::function<bool(mvkVideo& video)>& SetupDialog();
  static std::function<kvstring(HWND owner, const kvstring& initial, mvkVideo& video)>& FileDialog();

 private:
  bool Begin();
  void WriteFrame();
  void Close();
  // Stops after a failed write or the size limit, with the message.
  void Abort(int text);
  void Tell(int text, UINT icon, const kvstring* a1 = nullptr, const kvstring* a2 = nullptr);
  void SetCaption(const kvstring& text);

  HWND view_;
  PictureSource source_;
  kvstring savedCaption_;
  kvstring fileName_;
  int width_ = 0, height_ = 0;
  double startTime_ = -1.0;
  int lastPosition_ = -1;
  int stepCount_ = 0;
  bool recording_ = false;
  std::vector<std::uint8_t> picture_;
  // The last frame written and its position: a run sends each state to the views twice (the new state
  // and the finished step), and the same picture again at the same position leaves the frame as it is.
  std::vector<std::uint8_t> written_;
  int writtenPosition_ = -1;
  std::unique_ptr<velto::render::AviWriter> writer_;
};

// False (after a warning naming the other view) when another recording uses the file.
bool CheckVideoFileName(HWND owner, const kvstring& name, mvkVideo* recording);
