#include "Interface/VideoDialogs.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WinWidget.h"
#include "desk/InfoDesk.h"
#include "platform/WinUser.h"
#include "render/Video.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace velto::iface {

namespace {

QString Utf8(const char* s) { return QCoreApplication::translate("VideoDialogs", s); }

QDialogButtonBox* OkCancel(QDialog* d) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  buttons->button(QDialogButtonBox::Ok)->setText(Utf8("ОК"));
  buttons->button(QDialogButtonBox::Cancel)->setText(Utf8("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// The file of a film, chosen in the save dialog; empty when cancelled.
QString ChooseFilmFile(QWidget* parent, const QString& initial) {
  return QFileDialog::getSaveFileName(parent, QString(), initial, Utf8("Windows video (*.avi)"), nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

}  // namespace

VideoCodecDialog::VideoCodecDialog(int codec, int quality, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Utf8("Сжатие видео"));
  auto* layout = new QVBoxLayout(this);
  raw_ = new QRadioButton(Utf8("Без сжатия (RGB)"), this);
  jpeg_ = new QRadioButton(Utf8("Motion JPEG"), this);
  quality_ = new QSpinBox(this);
  quality_->setRange(1, 100);
  quality_->setValue(quality < 1 || quality > 100 ? 90 : quality);
  (codec == 1 ? jpeg_ : raw_)->setChecked(true);
  quality_->setEnabled(codec == 1);
  connect(jpeg_, &QRadioButton::toggled, quality_, &QSpinBox::setEnabled);
  auto* form = new QFormLayout;
  form->addRow(Utf8("Качество:"), quality_);
  layout->addWidget(raw_);
  layout->addWidget(jpeg_);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

int VideoCodecDialog::Codec() const { return jpeg_->isChecked() ? 1 : 0; }
int VideoCodecDialog::Quality() const { return quality_->value(); }

VideoSetupDialog::VideoSetupDialog(mvkVideo& video, QWidget* parent) : QDialog(parent), video_(video) {
  setWindowTitle(Utf8("Настройка записи анимационного файла"));
  auto* form = new QFormLayout;
  file_ = new QLineEdit(QString::fromLocal8Bit(video.GetFileName().c_str()), this);
  auto* browse = new QPushButton(Utf8("..."), this);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = ChooseFilmFile(this, file_->text());
    if (!chosen.isEmpty()) file_->setText(chosen);
  });
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_);
  fileRow->addWidget(browse);
  form->addRow(Utf8("Имя файла:"), fileRow);
  rate_ = new QLineEdit(QString::number(video.framesPerSecond), this);
  form->addRow(Utf8("Количество кадров в секунду:"), rate_);
  char factor[32];
  std::snprintf(factor, sizeof factor, "%10.3e", video.showFactor);
  factor_ = new QLineEdit(QString::fromLatin1(factor).trimmed(), this);
  form->addRow(Utf8("Коэффициент показа:"), factor_);
  step_ = new QLineEdit(QString::number(video.outputStep), this);
  form->addRow(Utf8("Шаг вывода:"), step_);
  exact_ = new QCheckBox(Utf8("Точная копия окна"), this);
  exact_->setChecked(video.exactCopy);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(exact_);
  layout->addWidget(OkCancel(this));
}

void VideoSetupDialog::accept() {
  // The show factor is read from the start of its text as far as it reads as a number.
  const QByteArray factorText = factor_->text().trimmed().toLatin1();
  const double factor = factorText.isEmpty() ? 0.0 : std::strtod(factorText.constData(), nullptr);
  if (!(factor > 0.0)) {
    MessageBeep(MB_OK);
    kvstring text, caption;
    LoadResString(text, mvkVideo::kBadFactor);
    LoadResString(caption, mvkVideo::kCaption);
    MessageBox(video_.GetView(), text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    factor_->setFocus();
    return;
  }
  QString name = file_->text().trimmed();
  if (name.isEmpty()) {
    MessageBeep(MB_OK);
    file_->setFocus();
    return;
  }
  const kvstring chosen = mvkVideo::WithExtension(kvstring(name.toLocal8Bit().constData()));
  if (!CheckVideoFileName(video_.GetView(), chosen, &video_)) {
    file_->setFocus();
    return;
  }
  video_.SetFileName(chosen);
  video_.showFactor = factor;
  video_.framesPerSecond = rate_->text().toInt();
  video_.outputStep = step_->text().toInt();
  video_.exactCopy = exact_->isChecked();
  QDialog::accept();
}

void InstallVideoDialogs() {
  mvkVideo::CodecDialog() = [](HWND owner, mvkVideo::CodecChoice& choice) {
    QWinWidget* host = NewWinWidget(owner);
    bool ok = false;
    {
      VideoCodecDialog dialog(choice.codec, choice.quality, host);
      ok = RunModalDialog(dialog) == QDialog::Accepted;
      if (ok) {
        choice.codec = dialog.Codec() == 1 ? velto::render::AviWriter::kMotionJpeg : velto::render::AviWriter::kUncompressed;
        choice.quality = dialog.Quality();
      }
    }
    delete host;
    return ok;
  };
  mvkVideo::SetupDialog() = [](mvkVideo& video) {
    QWinWidget* host = NewWinWidget(video.GetView());
    bool ok = false;
    {
      VideoSetupDialog dialog(video, host);
      ok = RunModalDialog(dialog) == QDialog::Accepted;
    }
    delete host;
    return ok;
  };
  mvkVideo::FileDialog() = [](HWND owner, const kvstring& initial, mvkVideo& video) {
    QWinWidget* host = NewWinWidget(owner);
    kvstring result;
    for (;;) {
      const QString chosen = ChooseFilmFile(host, QString::fromLocal8Bit(initial.c_str()));
      if (chosen.isEmpty()) break;
      if (CheckVideoFileName(owner, kvstring(chosen.toLocal8Bit().constData()), &video)) {
        result = kvstring(chosen.toLocal8Bit().constData());
        break;
      }
    }
    delete host;
    return result;
  };
}

}  // namespace velto::iface
