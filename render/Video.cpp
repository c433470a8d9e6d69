#include "render/Video.h"

#include "desk/InfoDesk.h"
#include "platform/WinUser.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

std::vector<mvkVideo*>& Recordings() {
  static std::vector<mvkVideo*> list;
  return list;
}

// The same file, also when written differently (relative, "." and ".." parts).
bool SameFile(const kvstring& a, const kvstring& b) {
  if (a == b) return true;
  std::error_code e1, e2;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a.c_str(), e1), e1);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b.c_str(), e2), e2);
  return !e1 && !e2 && pa == pb;
}

kvstring CaptionOf(HWND window) {
  if (!window || !IsWindow(window)) return kvstring();
  char buffer[1024] = {0};
  GetWindowText(window, buffer, static_cast<int>(sizeof buffer));
  return kvstring(buffer);
}

}  // namespace

mvkVideo::mvkVideo(HWND view, PictureSource source) : view_(view), source_(std::move(source)) {
  savedCaption_ = CaptionOf(view_);
  Recordings().push_back(this);
}

mvkVideo::~mvkVideo() {
  Close();
  std::erase(Recordings(), this);
}

mvkVideo::CodecChoice& mvkVideo::SharedCodec() {
  static CodecChoice choice;
  return choice;
}

std::function<bool(HWND, mvkVideo::CodecChoice&)>& mvkVideo::CodecDialog() {
  static std::function<bool(HWND, CodecChoice&)> dialog;
  return dialog;
}

std::function<bool(mvkVideo&)>& mvkVideo::SetupDialog() {
  static std::function<bool(mvkVideo&)> dialog;
  return dialog;
}

std::function<kvstring(HWND, const kvstring&, mvkVideo&)>& mvkVideo::FileDialog() {
  static std::function<kvstring(HWND, const kvstring&, mvkVideo&)> dialog;
  return dialog;
}

bool mvkVideo::IsAnyRecording() {
  return std::any_of(Recordings().begin(), Recordings().end(), [](mvkVideo* v) { return v->recording_; });
}

kvstring mvkVideo::WithExtension(const kvstring& name) {
  const std::string s = name.c_str();
  const std::size_t slash = s.find_last_of("/\\");
  const std::size_t dot = s.find_last_of('.');
  return (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? kvstring((s + ".avi").c_str()) : name;
}

void mvkVideo::Tell(int text, UINT icon, const kvstring* a1, const kvstring* a2) {
  kvstring message, caption;
  LoadResString(message, text, a1, a2);
  LoadResString(caption, kCaption);
  MessageBox(view_, message.c_str(), caption.c_str(), MB_OK | icon);
}

void mvkVideo::SetCaption(const kvstring& text) {
  if (view_ && IsWindow(view_)) SetWindowText(view_, text.c_str());
}

bool mvkVideo::Setup() {
  if (recording_ || !SetupDialog()) return false;
  return SetupDialog()(*this);
}

bool mvkVideo::Start() {
  if (recording_) return true;
  if (fileName_.IsEmpty()) {
    if (!FileDialog()) return false;
    const kvstring chosen = FileDialog()(view_, fileName_, *this);
    if (chosen.IsEmpty()) return false;
    SetFileName(chosen);
  }
  recording_ = Begin();
  if (recording_) {
    kvstring suffix;
    LoadResString(suffix, kCaptionSuffix, &fileName_);
    if (!savedCaption_.IsEmpty()) SetCaption(savedCaption_ + suffix);
  }
  return recording_;
}

void mvkVideo::Stop() {
  if (recording_) Close();
  if (!savedCaption_.IsEmpty()) SetCaption(savedCaption_);
}

bool mvkVideo::Begin() {
  if (!source_ || !source_(width_, height_, picture_) || width_ <= 0 || height_ <= 0) {
    Close();
    return false;
  }
  if (!CheckVideoFileName(view_, fileName_, this)) {
    Close();
    return false;
  }
  // A film already there (the last one of this view, for example) goes only with the user's yes.
  std::error_code error;
  if (std::filesystem::exists(fileName_.c_str(), error)) {
    kvstring question, caption;
    LoadResString(question, kReplaceFile, &fileName_);
    LoadResString(caption, kCaption);
    if (MessageBox(view_, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
      Close();
      return false;
    }
  }
  CodecChoice choice = SharedCodec();
  if (CodecDialog()) {
    if (!CodecDialog()(view_, choice)) {
      Close();
      return false;
    }
    SharedCodec() = choice;
  }
  velto::render::AviWriter::Format format;
  format.width = width_;
  format.height = height_;
  format.rate = framesPerSecond;
  format.codec = choice.codec;
  format.quality = choice.quality;
  writer_ = std::make_unique<velto::render::AviWriter>();
  writer_->SetSizeLimit(sizeLimit);
  switch (writer_->Open(fileName_.c_str(), format)) {
    case velto::render::AviWriter::kOk:
      return true;
    case velto::render::AviWriter::kCannotOpen:
      Close();
      Tell(kCannotWrite, MB_ICONWARNING, &fileName_);
      return false;
    default:
      Close();
      Tell(kCodecRefuses, MB_ICONERROR);
      return false;
  }
}

void mvkVideo::OnStep(unsigned message, double value, bool isTime) {
  if (!recording_) return;
  if (++stepCount_ < outputStep) return;
  stepCount_ = 0;
  float t = static_cast<float>(value);
  if (message == kStepMessage && !isTime) t = startTime_ < 0.0 ? 0.0f : static_cast<float>(value / framesPerSecond);
  if (startTime_ < 0.0) startTime_ = t;
  const int position = static_cast<int>((t - startTime_) * showFactor * framesPerSecond + 0.5);
  if (position < lastPosition_) {
    ++lastPosition_;
    return;
  }
  lastPosition_ = position;
  WriteFrame();
}

void mvkVideo::WriteFrame() {
  int w = 0, h = 0;
  if (!source_(w, h, picture_)) return;
  if (w != width_ || h != height_) {
    // The view changed its size: the picture is cut or widened to the film's frame.
    std::vector<std::uint8_t> fitted(static_cast<std::size_t>(3 * width_ * height_), 0);
    for (int y = 0; y < std::min(h, height_); ++y)
      std::copy_n(picture_.begin() + 3 * y * w, 3 * std::min(w, width_), fitted.begin() + 3 * y * width_);
    picture_.swap(fitted);
  }
  if (lastPosition_ == writtenPosition_ && picture_ == written_) return;
  switch (writer_->WriteFrame(lastPosition_, picture_.data())) {
    case velto::render::AviWriter::kOk:
      writtenPosition_ = lastPosition_;
      written_ = picture_;
      break;
    case velto::render::AviWriter::kLimitReached:
      Abort(kLimitStopped);
      break;
    case velto::render::AviWriter::kWriteFailed:
    case velto::render::AviWriter::kCannotEncode:
      Abort(kWriteStopped);
      break;
    default:
      break;
  }
}

void mvkVideo::Abort(int text) {
  const kvstring name = fileName_;
  Stop();
  Tell(text, MB_ICONWARNING, &name);
}

void mvkVideo::Close() {
  if (writer_) writer_->Close();
  writer_.reset();
  startTime_ = -1.0;
  lastPosition_ = -1;
  writtenPosition_ = -1;
  written_.clear();
  stepCount_ = 0;
  recording_ = false;
}

bool CheckVideoFileName(HWND owner, const kvstring& name, mvkVideo* recording) {
  for (mvkVideo* other : Recordings()) {
    if (other == recording || other->GetFileName().IsEmpty() || !SameFile(name, other->GetFileName())) continue;
    kvstring message, caption;
    LoadResString(message, mvkVideo::kNameInUse, &name, &other->GetSavedCaption());
    LoadResString(caption, mvkVideo::kCaption);
    MessageBox(owner, message.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}
