#include "Interface/ModeShapeDialog.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "platform/WinUser.h"
#include "ui/BenchWindow.h"
#include "elements/flex/FlexBody.h"
#include "render/Display3D.h"
#include "render/FEDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <cmath>
#include <utility>
#include <vector>

namespace velto::iface {

namespace {
QString ModeText(const char* utf8) { return QCoreApplication::translate("ModeShapeDialog", utf8); }
// The program-wide count of animations opened (shown in the captions).
int g_animationsOpened = 0;
}  // namespace

ModeShapeDialog::ModeShapeDialog(velto::render::Display3D& view, mvkFlexBody& body, std::function<void()> redraw,
                                 bool modeShapes, QWidget* parent)
    : QDialog(parent), view_(&view), redraw_(std::move(redraw)) {
  animation_ = std::make_unique<velto::render::FEMAnimation>(&body, &view.GetFEMSettings());
  animation_->modeShapes = modeShapes;
  animation_->Start(rows_);
  ++g_animationsOpened;
  kvstring name;
  body.GetFullName(name);
  setWindowTitle(ModeText("Формы колебаний ") + QString::fromUtf8(name.c_str()) + ModeText(", показ ") +
                 QString::number(g_animationsOpened));
  auto* heading = new QLabel(ModeText("Собственные формы упругого тела"));
  list_ = new QTreeWidget;
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setHeaderLabels({ModeText("№"), ModeText("Частота, Гц")});
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, QString::number(static_cast<int>(i) + 1));
    item->setText(1, QString::number(rows_[i].value, 'g', 10));
  }
  amplitude_ = new QLineEdit;
  frequency_ = new QLineEdit;
  start_ = new QPushButton;
  pause_ = new QPushButton;
  next_ = new QPushButton(ModeText("Следующая форма"));
  auto* close = new QPushButton(ModeText("Закрыть"));
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(ModeText("Масштаб амплитуды показа формы:")), 0, 0);
  grid->addWidget(amplitude_, 0, 1);
  grid->addWidget(new QLabel(ModeText("Масштаб частоты показа формы:")), 1, 0);
  grid->addWidget(frequency_, 1, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {start_, pause_, next_, close}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(list_, 1);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  connect(start_, &QPushButton::clicked, this, [this] { StartStop(); });
  connect(pause_, &QPushButton::clicked, this, [this] { PauseContinue(); });
  connect(next_, &QPushButton::clicked, this, [this] { NextMode(); });
  connect(close, &QPushButton::clicked, this, [this] { this->close(); });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
  if (!rows_.empty()) {
    list_->setCurrentItem(list_->topLevelItem(0));
    selectedMode = 0;
  }
  ShowMembers();
  // The first tick sets the swing up for the first mode at full amplitude.
  OnTick();
}

ModeShapeDialog::~ModeShapeDialog() {
  if (timer_) timer_->stop();
  if (animation_) {
    animation_.reset();  // the body's nodes back to their places
    if (redraw_) redraw_();
  }
}

void ModeShapeDialog::closeEvent(QCloseEvent* e) {
  if (playing && !paused && animation_) {
    // The swing plays on in the view without its controls.
    playingOn_ = true;
    e->ignore();
    hide();
    return;
  }
  EndSwing(true);
  QDialog::closeEvent(e);
}

void ModeShapeDialog::EndSwing(bool closeView) {
  // The body back undeformed in the view, and the view opened for the body alone goes with the swing.
  playingOn_ = false;
  timer_->stop();
  animation_.reset();
  if (redraw_) redraw_();
  if (closeView && viewWindow_ && IsWindow(viewWindow_) && kvShell && kvShell->GetClient())
    PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(viewWindow_), 0);
  viewWindow_ = nullptr;
}

void ModeShapeDialog::Detach() {
  playingOn_ = false;
  if (timer_) timer_->stop();
  animation_.reset();
  redraw_ = nullptr;
  view_ = nullptr;
  viewWindow_ = nullptr;
}

int ModeShapeDialog::SelectedRow() const {
  const QList<QTreeWidgetItem*> items = list_->selectedItems();
  return items.size() == 1 ? list_->indexOfTopLevelItem(items.front()) : -1;
}

void ModeShapeDialog::TakeControls() {
  const auto take = [](QLineEdit* e, double& member) {
    bool ok = false;
    const double v = e->text().trimmed().replace(',', '.').toDouble(&ok);
    if (ok && v >= 1e-10 && v <= 1e10) member = v;
  };
  take(amplitude_, amplitudeScale);
  take(frequency_, frequencyScale);
}

void ModeShapeDialog::ShowMembers() {
  amplitude_->setText(QString::number(amplitudeScale, 'g', 10));
  frequency_->setText(QString::number(frequencyScale, 'g', 10));
  start_->setText(playing ? ModeText("Стоп") : ModeText("Пуск"));
  pause_->setText(paused ? ModeText("Продолжить") : ModeText("Пауза"));
  pause_->setEnabled(playing);
  list_->setEnabled(!playing);
  amplitude_->setEnabled(!playing || paused);
  frequency_->setEnabled(!playing || paused);
}

void ModeShapeDialog::StartStop() {
  TakeControls();
  const int row = SelectedRow();
  if (row < 0) {
    ShowMembers();
    return;
  }
  selectedMode = row;
  playing = !playing;
  if (playing) {
    restartRequested = true;
  } else {
    changeRequested = true;
    if (animation_) animation_->ShowFullAmplitude();
  }
  paused = false;
  ShowMembers();
}

void ModeShapeDialog::PauseContinue() {
  TakeControls();
  paused = !paused;
  if (!paused) changeRequested = true;
  ShowMembers();
}

void ModeShapeDialog::NextMode() {
  TakeControls();
  const int count = list_->topLevelItemCount();
  if (count == 0) return;
  selectedMode = (SelectedRow() + 1) % count;
  list_->setCurrentItem(list_->topLevelItem(selectedMode));
  if (SelectedRow() == selectedMode) {
    restartRequested = true;
    if (animation_) animation_->ShowFullAmplitude();
    list_->scrollToItem(list_->topLevelItem(selectedMode));
  }
  ShowMembers();
}

void ModeShapeDialog::OnTick() {
  if (!animation_) return;
  if (restartRequested || changeRequested) {
    animation_->BuildFrames(selectedMode, amplitudeScale, frequencyScale, restartRequested);
    restartRequested = changeRequested = false;
    timer_->start(std::max(1, animation_->TimerPeriod()));
  }
  // A stopped or paused swing keeps its frame (a stop shows full amplitude); a playing one moves on.
  animation_->Tick(playing && !paused);
  if (redraw_) redraw_();
}

namespace {
// The dialogs whose swing plays on out of sight, with their views.
std::vector<std::pair<QPointer<ModeShapeDialog>, velto::ui::BenchWindow*>>& PlayingOn() {
  static std::vector<std::pair<QPointer<ModeShapeDialog>, velto::ui::BenchWindow*>> all;
  return all;
}
}  // namespace

ModeShapeDialog* OpenModeShapeDialog(velto::ui::BenchWindow& view, mvkFlexBody& body, bool modeShapes) {
  velto::ui::BenchWindow* bench = &view;
  // A swing that plays on in this view ends before the new dialog takes the view.
  auto& on = PlayingOn();
  for (auto it = on.begin(); it != on.end();) {
    if (!it->first) {
      it = on.erase(it);
    } else if (it->second == bench && it->first->PlaysOn()) {
      ModeShapeDialog* old = it->first.data();
      it = on.erase(it);
      old->EndSwing(false);
      delete old;
    } else {
      ++it;
    }
  }
  auto* dialog = new ModeShapeDialog(view.GetDisplay(), body, [bench] { bench->Redraw(); }, modeShapes);
  if (!dialog->HasRows()) {
    delete dialog;
    GetInfoDesk()->AddMessage(3300, 130);
    GetInfoDesk()->Flush();
    return nullptr;
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  on.emplace_back(QPointer<ModeShapeDialog>(dialog), bench);
  if (view.GetFlexBody() == &body) dialog->SetViewWindow(view.GetWindow());
  // The view that goes first takes the dialog with it.
  QPointer<ModeShapeDialog> guarded(dialog);
  view.AddCompanion([guarded] {
    if (!guarded) return;
    guarded->Detach();
    delete guarded.data();
  });
  dialog->show();
  return dialog;
}

void InstallModeShapeDialog() {
  velto::ui::BenchWindow::FlexAnimationOpener() = [](velto::ui::BenchWindow& view, mvkFlexBody& body, bool modeShapes) {
    return OpenModeShapeDialog(view, body, modeShapes) != nullptr;
  };
}

}  // namespace velto::iface
