#include "Interface/DisplaySettingsDialog.h"

#include "Interface/DisplayColourPage.h"
#include "Interface/StudyDialogText.h"

#include "Interface/DisplaySettingsPages.h"
#include "Interface/FEMSettingsPage.h"
#include "Interface/InterfaceMain.h"
#include "Interface/QualityPreview.h"
#include "model/AssemblyLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "ui/BenchWindow.h"
#include "desk/WindowShell.h"

#include "platform/WinControls.h"
#include "platform/internal/Gdi.h"
#include "render/Display3D.h"
#include "render/DisplaySettings.h"
#include "render/DisplaySettingsSheet.h"
#include "render/Easel3D.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFont>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velto::iface {

namespace {

namespace r = velto::render;

QString Text(const char* utf8) { return QCoreApplication::translate("DisplaySettingsDialog", utf8); }

// A trackbar with its caption above and its two end labels below.
QSlider* AddTrackbar(QGridLayout* grid, int row, const char* caption, const char* low, const char* high, int min,
                     int max, int position) {
  auto* label = new QLabel(Text(caption));
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(min, max);
  slider->setValue(position);
  auto* lowLabel = new QLabel(Text(low));
  auto* highLabel = new QLabel(Text(high));
  highLabel->setAlignment(Qt::AlignRight);
  grid->addWidget(label, row, 0, 1, 2);
  grid->addWidget(slider, row + 1, 0, 1, 2);
  grid->addWidget(lowLabel, row + 2, 0);
  grid->addWidget(highLabel, row + 2, 1);
  return slider;
}

QString FaceOf(HFONT font) {
  QFont f;
  return font && platform::internal::FontOf(font, &f) ? f.family() : QString();
}

}  // namespace

DisplaySettingsDialog::DisplaySettingsDialog(r::Display3D& view, QWidget* parent) : QDialog(parent), view_(view) {
  r::sheet::Begin(&view);
  pendingFont_ = view.GetSettings().font;
  setWindowTitle(Text("Настройки вида"));
  tabs_ = new QTabWidget(this);
  filter_ = new DisplayFilterPage(view, this);
  tabs_->addTab(filter_, Text("Фильтры"));
  pageOfTab_.push_back(r::kFilterPage);
  tabs_->addTab(MakeImagePage(), Text("Изображение"));
  pageOfTab_.push_back(r::kImagePage);
  fem_ = new FEMSettingsPage(view);
  tabs_->addTab(fem_, Text("МКЭ"));
  pageOfTab_.push_back(r::kFEMPage);
  // A camera's picture has the first three pages only.
  if (!view.GetCamera()) {
    tabs_->addTab(MakeQualityPage(), Text("Качество"));
    pageOfTab_.push_back(r::kQualityPage);
  }
  // The grid and stereo belong to a project's 3-D window (a camera's picture has neither).
  bool projectView = false;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (&b->GetDisplay() == &view && !view.GetCamera()) {
      projectView = true;
      grid_ = new DisplayGridPage(*b, this);
      tabs_->addTab(grid_, Text("Сетка"));
      pageOfTab_.push_back(r::kGridPage);
      composition_ = new DisplayCompositionPage(*b, this);
      tabs_->addTab(composition_, Text("Состав"));
      pageOfTab_.push_back(r::kCompositionPage);
    }
  if (projectView) {
    stereo_ = new DisplayStereoPage(view, this);
    tabs_->addTab(stereo_, study::Res(1715));
    pageOfTab_.push_back(r::kStereoPage);
  }
  // The program's colours are not changed while the model is busy or the project is researched.
  manager* m = GetCurrentManager();
  project* p = GetCurrentProject();
  if (!view.GetCamera() && !IsModelBusy() && !(m && m->IsProjectBusy()) && !(p && p->IsFixed())) {
    colour_ = new DisplayColourPage(this);
    tabs_->addTab(colour_, study::Res(1710));
    pageOfTab_.push_back(r::kColourPage);
  }
  // The sheet opens at the page that was active last.
  tabs_->setCurrentIndex(std::max(0, TabOfPage(r::sheet::RememberedPage())));
  shownTab_ = tabs_->currentIndex();
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
    // The grid page is left only with steps that read and suit the view.
    const int gridTab = grid_ ? tabs_->indexOf(grid_) : -1;
    if (grid_ && i != gridTab && shownTab_ == gridTab && r::sheet::IsChanged(r::kGridPage) && !grid_->CheckSteps()) {
      tabs_->setCurrentIndex(gridTab);
      return;
    }
    shownTab_ = i;
    if (i >= 0 && i < static_cast<int>(pageOfTab_.size())) r::sheet::SetRememberedPage(pageOfTab_[i]);
  });
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply | QDialogButtonBox::Help, this);
  buttons->button(QDialogButtonBox::Ok)->setText(Text("ОК"));
  // Help (the button and F1 on every page): the page on the display settings.
  QPushButton* help = buttons->button(QDialogButtonBox::Help);
  help->setText(Text("Справка"));
  help->setObjectName(QStringLiteral("help"));
  const auto showHelp = [] {
    if (kvShell) kvShell->ShowHelpTopic("::/ViewProject1_p5.htm");
  };
  connect(buttons, &QDialogButtonBox::helpRequested, this, showHelp);
  ShowHelpOnF1(this, "::/ViewProject1_p5.htm");
  buttons->button(QDialogButtonBox::Cancel)->setText(Text("Отмена"));
  apply_ = buttons->button(QDialogButtonBox::Apply);
  apply_->setText(Text("Применить"));
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (Apply()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    DiscardFont();
    if (colour_) colour_->Reset();
    reject();
  });
  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  // Every edit of the filter and grid pages may change the Apply button.
  for (QObject* o : filter_->findChildren<QAbstractButton*>())
    connect(static_cast<QAbstractButton*>(o), &QAbstractButton::clicked, this, [this] { UpdateApply(); });
  for (QWidget* page : {static_cast<QWidget*>(grid_), static_cast<QWidget*>(composition_), static_cast<QWidget*>(stereo_)})
    if (page) for (QObject* o : page->findChildren<QWidget*>()) {
      if (auto* b = qobject_cast<QAbstractButton*>(o)) connect(b, &QAbstractButton::toggled, this, [this] { UpdateApply(); });
      if (auto* e = qobject_cast<QLineEdit*>(o)) connect(e, &QLineEdit::textEdited, this, [this] { UpdateApply(); });
    }
  if (colour_) {
    for (QPushButton* b : colour_->findChildren<QPushButton*>())
      connect(b, &QPushButton::clicked, this, [this] { ColourEdited(); });
    connect(colour_->KindList(), &QListWidget::itemDoubleClicked, this, [this] { ColourEdited(); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
  UpdateApply();
}

DisplaySettingsDialog::~DisplaySettingsDialog() {
  DiscardFont();
  if (colour_ && colour_->IsChanged()) colour_->Reset();
  r::sheet::ClearChangedPages();
}

QWidget* DisplaySettingsDialog::MakeImagePage() {
  const r::ImagePageValues v = r::ReadImagePage(view_.GetSettings());
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* fontRow = new QHBoxLayout;
  auto* fontButton = new QPushButton(Text("Шрифт"));
  face_ = new QLineEdit(FaceOf(pendingFont_));
  face_->setReadOnly(true);
  fontRow->addWidget(fontButton);
  fontRow->addWidget(face_, 1);
  layout->addLayout(fontRow);
  wire_ = new QRadioButton(Text("Каркасное изображение"));
  shaded_ = new QRadioButton(Text("Реальное изображение"));
  trail_ = new QCheckBox(Text("След движения"));
  const bool gl = r::Easel3D::IsOpenGLAvailable();
  (gl && v.shaded ? shaded_ : wire_)->setChecked(true);
  shaded_->setEnabled(gl);
  trail_->setChecked(v.trail);
  layout->addWidget(wire_);
  layout->addWidget(shaded_);
  layout->addWidget(trail_);
  auto* grid = new QGridLayout;
  arrow_ = AddTrackbar(grid, 0, "Размер векторов", "меньше", "больше", 5, 55, v.arrowSize);
  projection_ = AddTrackbar(grid, 3, "Тип проекции", "параллельная", "перспективная", 0, 11, v.projection);
  material_ = AddTrackbar(grid, 6, "Материал", "матовый", "блестящий", 0, 100, v.material);
  depth_ = AddTrackbar(grid, 9, "Затенение по глубине", "отключить", "максимум", 0, 32, v.depthShading);
  trailShading_ = AddTrackbar(grid, 12, "Затенение следа", "отключить", "максимум", 0, 32, v.trailShading);
  material_->setEnabled(gl && v.shaded);
  projection_->setEnabled(gl);
  layout->addLayout(grid);
  layout->addStretch(1);
  connect(fontButton, &QPushButton::clicked, this, [this] { OnFontButton(); });
  connect(wire_, &QRadioButton::toggled, this, [this] { ImageEdited(); });
  connect(trail_, &QCheckBox::toggled, this, [this] { ImageEdited(); });
  for (QSlider* s : {arrow_, projection_, material_, depth_, trailShading_})
    connect(s, &QSlider::valueChanged, this, [this] { ImageEdited(); });
  return page;
}

QWidget* DisplaySettingsDialog::MakeQualityPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* grid = new QGridLayout;
  quality_ = AddTrackbar(grid, 0, "Качество", "Грубее", "Точнее", 4, 9, r::GetQualityLevel());
  auto* speed = new QHBoxLayout;
  speed->addWidget(new QLabel(Text("Быстрее")));
  speed->addStretch(1);
  speed->addWidget(new QLabel(Text("Медленнее")));
  layout->addLayout(grid);
  layout->addLayout(speed);
  // The picture shows the page's level; the program's level changes only at apply.
  qualityPreview_ = new QualityPreview(quality_->value());
  qualityPreview_->setObjectName("100");
  layout->addWidget(qualityPreview_, 1);
  connect(quality_, &QSlider::valueChanged, this, [this] {
    qualityPreview_->SetLevel(quality_->value());
    QualityEdited();
  });
  return page;
}

r::ImagePageValues DisplaySettingsDialog::ImageValues() const {
  r::ImagePageValues v;
  v.arrowSize = arrow_->value();
  v.shaded = shaded_->isChecked();
  v.trail = trail_->isChecked();
  v.depthShading = depth_->value();
  v.trailShading = trailShading_->value();
  v.material = material_->value();
  v.projection = projection_->value();
  return v;
}

void DisplaySettingsDialog::ImageEdited() {
  material_->setEnabled(shaded_->isChecked() && r::Easel3D::IsOpenGLAvailable());
  const r::ImagePageValues v = ImageValues();
  const bool fontChanged = pendingFont_ && pendingFont_ != view_.GetSettings().font;
  if (r::ImagePageMatches(v, view_.GetSettings()) && !fontChanged) r::sheet::PageUnchanged(r::kImagePage);
  else r::sheet::PageChanged(r::kImagePage);
  UpdateApply();
}

void DisplaySettingsDialog::QualityEdited() {
  if (quality_->value() == r::GetQualityLevel()) r::sheet::PageUnchanged(r::kQualityPage);
  else r::sheet::PageChanged(r::kQualityPage);
  UpdateApply();
}

void DisplaySettingsDialog::ChooseFont(HFONT font) {
  DiscardFont();
  pendingFont_ = font ? font : view_.GetSettings().font;
  face_->setText(FaceOf(pendingFont_));
  ImageEdited();
}

void DisplaySettingsDialog::OnFontButton() {
  QFont current;
  platform::internal::FontOf(pendingFont_, &current);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, current, this, Text("Шрифт"));
  if (!ok) return;
  const int points = std::clamp(chosen.pointSize() > 0 ? chosen.pointSize() : 10, 5, 48);
  const QByteArray face = chosen.family().toUtf8();
  ChooseFont(CreateFont(-(points * 96 + 36) / 72, 0, 0, 0, chosen.bold() ? FW_BOLD : FW_NORMAL, chosen.italic() ? 1 : 0,
                        0, 0, RUSSIAN_CHARSET, 0, 0, 0, 0, face.constData()));
}

void DisplaySettingsDialog::DiscardFont() {
  if (pendingFont_ && pendingFont_ != view_.GetSettings().font) DeleteObject(pendingFont_);
  pendingFont_ = view_.GetSettings().font;
}

int DisplaySettingsDialog::TabOfPage(int page) const {
  for (std::size_t i = 0; i < pageOfTab_.size(); ++i)
    if (pageOfTab_[i] == page) return static_cast<int>(i);
  return -1;
}

void DisplaySettingsDialog::ColourEdited() {
  if (colour_->IsChanged()) r::sheet::PageChanged(r::kColourPage);
  UpdateApply();
}

bool DisplaySettingsDialog::HasChanges() const {
  for (int page : pageOfTab_)
    if (page != r::kFEMPage && r::sheet::IsChanged(page)) return true;
  if (colour_ && colour_->IsChanged()) return true;
  if (stereo_ && stereo_->Differs()) return true;
  if (composition_ && composition_->Differs()) return true;
  return fem_ && fem_->HasChanges();
}

void DisplaySettingsDialog::UpdateApply() { apply_->setEnabled(HasChanges()); }

bool DisplaySettingsDialog::Apply() {
  // Steps that do not read keep the grid page, and nothing is applied.
  if (grid_ && r::sheet::IsChanged(r::kGridPage) && !grid_->CheckSteps()) {
    tabs_->setCurrentWidget(grid_);
    return false;
  }
  // A stereo page with a bad eye base refuses, and nothing is applied.
  const bool stereoChanged = stereo_ && (r::sheet::IsChanged(r::kStereoPage) || stereo_->Differs());
  if (stereoChanged && !stereo_->Apply()) return false;
  // Every page applies, the unchanged ones with no flags; the view is rebuilt once, by the last.
  const bool filterChanged = r::sheet::IsChanged(r::kFilterPage);
  const bool imageChanged = r::sheet::IsChanged(r::kImagePage);
  const bool qualityChanged = quality_ && r::sheet::IsChanged(r::kQualityPage);
  const bool gridChanged = grid_ && r::sheet::IsChanged(r::kGridPage);
  const int filterFlags = filterChanged ? filter_->Apply() : 0;
  r::sheet::PageApplied(filterFlags, r::kFilterPage);
  int imageFlags = 0;
  if (imageChanged) {
    r::ImagePageValues v = ImageValues();
    v.font = pendingFont_;
    imageFlags = r::ApplyImagePage(v, view_.GetSettings());
    pendingFont_ = view_.GetSettings().font;
  }
  const int qualityFlags = qualityChanged ? r::ApplyQualityLevel(quality_->value(), view_) : 0;
  r::sheet::PageApplied(imageFlags, r::kImagePage);
  const int gridFlags = gridChanged ? grid_->Apply() : 0;
  r::sheet::PageApplied(gridFlags, r::kGridPage);
  r::sheet::PageApplied(qualityFlags, r::kQualityPage);
  const int compositionFlags = composition_ ? composition_->Apply() : 0;
  r::sheet::PageApplied(compositionFlags, r::kCompositionPage);
  if (compositionFlags)
    for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
      if (&b->GetDisplay() == &view_) b->ApplyComposition(compositionFlags);
  r::sheet::PageApplied(0, r::kStereoPage);
  const int colourFlags = colour_ && colour_->IsChanged() ? colour_->Apply() : 0;
  r::sheet::PageApplied(colourFlags, r::kColourPage);
  // The finite-element page redraws the view itself when it changed something.
  if (fem_) fem_->Apply();
  // The window of the view shows what was applied at once; the colours are every view's.
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (colourFlags || ((filterFlags | imageFlags | gridFlags | qualityFlags || stereoChanged) && &b->GetDisplay() == &view_)) {
      if (colourFlags && &b->GetDisplay() != &view_) b->GetDisplay().Invalidate(colourFlags);
      b->Redraw();
    }
  UpdateApply();
  return true;
}

void InstallDisplaySettingsDialog() {
  r::DisplaySettingsEditor() = [](r::Display3D& view) {
    // One sheet at a time: a second request while it is open (the grid's step question) is refused.
    static bool open = false;
    if (open) return false;
    open = true;
    DisplaySettingsDialog dialog(view);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    open = false;
    return accepted;
  };
}

}  // namespace velto::iface
