// The dialogs of a view's film recording: the codec choice asked at every start (uncompressed RGB or
// Motion JPEG with its quality; the last choice is offered again), and the recording settings
// ("Настройка записи анимационного файла": file name, frames per second, show factor, output step,
// exact copy of the window). InstallVideoDialogs hands them to the recordings (render/Video.h).
#pragma once

#include "platform/WinTypes.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class mvkVideo;

namespace velto::iface {

class VideoCodecDialog : public QDialog {
 public:
  // codec: 0 uncompressed, 1 Motion JPEG; quality 1..100.
  VideoCodecDialog(int codec, int quality, QWidget* parent = nullptr);
  int Codec() const;
  int Quality() const;
  QRadioButton* UncompressedButton() const { return raw_; }
  QRadioButton* JpegButton() const { return jpeg_; }
  QSpinBox* QualityBox() const { return quality_; }

 private:
  QRadioButton* raw_;
  QRadioButton* jpeg_;
  QSpinBox* quality_;
};

class VideoSetupDialog : public QDialog {
 public:
  explicit VideoSetupDialog(mvkVideo& video, QWidget* parent = nullptr);
  // OK: checks the fields (a show factor not above zero: message 285 and the dialog stays; an empty
  // file name: a beep and the dialog stays; a name in use by another recording: the dialog stays) and
  // stores them in the recording.
  void accept() override;
  QLineEdit* FileEdit() const { return file_; }
  QLineEdit* RateEdit() const { return rate_; }
  QLineEdit* FactorEdit() const { return factor_; }
  QLineEdit* StepEdit() const { return step_; }
  QCheckBox* ExactCopyBox() const { return exact_; }

 private:
  mvkVideo& video_;
  QLineEdit* file_;
  QLineEdit* rate_;
  QLineEdit* factor_;
  QLineEdit* step_;
  QCheckBox* exact_;
};

// Gives the recordings their codec dialog, settings dialog and file choice.
void InstallVideoDialogs();

}  // namespace velto::iface
