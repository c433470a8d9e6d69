#include "Interface/FEMSettingsPage.h"

#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "elements/flex/FlexBody.h"
#include "elements/flex/FlexBodyData.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "render/Display3D.h"
#include "render/FEDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace velto::iface {

namespace {

namespace r = velto::render;

QString FemText(const char* utf8) { return QCoreApplication::translate("FEMSettingsPage", utf8); }

// Two or three radio buttons in a row of their own group.
QHBoxLayout* FemRadios(std::initializer_list<QRadioButton*> buttons) {
  auto* row = new QHBoxLayout;
  auto* group = new QButtonGroup(row);
  for (QRadioButton* b : buttons) {
    group->addButton(b);
    row->addWidget(b);
  }
  return row;
}

// An edit with the arrows that step it.
QHBoxLayout* FemSpin(QLineEdit* edit, const std::function<void(bool)>& step) {
  auto* row = new QHBoxLayout;
  auto* up = new QPushButton(FemText("▲"));
  auto* down = new QPushButton(FemText("▼"));
  up->setFixedWidth(28);
  down->setFixedWidth(28);
  row->addWidget(edit);
  row->addWidget(up);
  row->addWidget(down);
  QObject::connect(up, &QPushButton::clicked, [step] { step(true); });
  QObject::connect(down, &QPushButton::clicked, [step] { step(false); });
  return row;
}

// Whether a flexible body with stress output is among the view's objects.
bool FemViewHasStresses(r::Display3D& view) {
  std::function<bool(mvkPassport*)> has = [&](mvkPassport* p) -> bool {
    if (!p) return false;
    if (auto* b = dynamic_cast<mvkFlexBody*>(p))
      if (velto::flex::FlexBodyData* d = b->GetData(); d && d->stressRowCount > 0) return true;
    for (mvkPassport* c : velto::model::detail::Items(p->GetChildren()))
      if (c != p && has(c)) return true;
    return false;
  };
  for (mvkImage* o : view.GetObjects())
    if (has(o)) return true;
  return false;
}

bool FemOptionsEqual(const r::FEMDisplaySettings& a, const r::FEMDisplaySettings& b) {
  return a.enabled == b.enabled && a.deformationMode == b.deformationMode &&
         a.deformationFullPalette == b.deformationFullPalette && a.stressFullPalette == b.stressFullPalette &&
         a.deformationBoth == b.deformationBoth && a.deformationTranslations == b.deformationTranslations &&
         a.deformationByFaces == b.deformationByFaces && a.stressByFaces == b.stressByFaces && a.scaleOn == b.scaleOn &&
         a.deformationFactor == b.deformationFactor && a.stressFactor == b.stressFactor &&
         a.deformationScale == b.deformationScale && a.selection == b.selection;
}

bool FemPositive(QLineEdit* e, double& out) {
  bool ok = false;
  const double v = e->text().trimmed().replace(',', '.').toDouble(&ok);
  if (!ok || !(v > 0.0) || v > 1e30) return false;
  out = v;
  return true;
}

}  // namespace

FEMSettingsPage::FEMSettingsPage(r::Display3D& view, QWidget* parent) : QWidget(parent), view_(view) {
  copy_ = view.GetFEMSettings();
  boundaryOnly_ = r::BoundaryOnlyFlag();
  auto* layout = new QVBoxLayout(this);

  auto* bodies = new QGroupBox(FemText("Визуализация упругих конструкций"));
  whole_ = new QRadioButton(FemText("Всё тело"));
  boundary_ = new QRadioButton(FemText("Граница тела"));
  bodies->setLayout(FemRadios({whole_, boundary_}));
  layout->addWidget(bodies);

  auto* deformations = new QGroupBox(FemText("Визуализация деформаций"));
  auto* dg = new QGridLayout(deformations);
  deformation_ = new QCheckBox(FemText("Включить"));
  deformationFull_ = new QRadioButton(FemText("Полная"));
  deformationTwo_ = new QRadioButton(FemText("Неполная (двухцветная)"));
  byNodes_ = new QRadioButton(FemText("По узлам"));
  byFaces_ = new QRadioButton(FemText("По граням"));
  both_ = new QRadioButton(FemText("Поступ. и вращ."));
  translations_ = new QRadioButton(FemText("Поступ."));
  rotations_ = new QRadioButton(FemText("Вращ."));
  deformationFactor_ = new QLineEdit;
  dg->addWidget(deformation_, 0, 0);
  dg->addLayout(FemSpin(deformationFactor_, [this](bool up) { Spin(0, up); }), 0, 1);
  dg->addWidget(new QLabel(FemText("Тип палитры:")), 1, 0);
  dg->addLayout(FemRadios({deformationFull_, deformationTwo_}), 1, 1);
  dg->addWidget(new QLabel(FemText("Тип заливки:")), 2, 0);
  dg->addLayout(FemRadios({byNodes_, byFaces_}), 2, 1);
  dg->addWidget(new QLabel(FemText("Тип деформаций:")), 3, 0);
  dg->addLayout(FemRadios({both_, translations_, rotations_}), 3, 1);
  layout->addWidget(deformations);

  auto* stresses = new QGroupBox(FemText("Визуализация напряжений"));
  auto* sg = new QGridLayout(stresses);
  stress_ = new QCheckBox(FemText("Включить"));
  parameters_ = new QPushButton(FemText("Параметры"));
  parameters_->setEnabled(false);
  stressFull_ = new QRadioButton(FemText("Полная"));
  stressTwo_ = new QRadioButton(FemText("Неполная (двухцветная)"));
  stressByNodes_ = new QRadioButton(FemText("По узлам"));
  stressByFaces_ = new QRadioButton(FemText("По граням"));
  stressFactor_ = new QLineEdit;
  sg->addWidget(stress_, 0, 0);
  sg->addWidget(parameters_, 0, 1);
  sg->addLayout(FemSpin(stressFactor_, [this](bool up) { Spin(1, up); }), 0, 2);
  sg->addWidget(new QLabel(FemText("Тип палитры:")), 1, 0);
  sg->addLayout(FemRadios({stressFull_, stressTwo_}), 1, 1, 1, 2);
  sg->addWidget(new QLabel(FemText("Тип заливки:")), 2, 0);
  sg->addLayout(FemRadios({stressByNodes_, stressByFaces_}), 2, 1, 1, 2);
  layout->addWidget(stresses);

  auto* scale = new QGroupBox(FemText("Масштаб деформаций"));
  auto* scaleRow = new QHBoxLayout(scale);
  scaleOn_ = new QCheckBox(FemText("Включить"));
  scale_ = new QLineEdit;
  scaleRow->addWidget(scaleOn_);
  scaleRow->addLayout(FemSpin(scale_, [this](bool up) { Spin(2, up); }));
  // The magnification applies to the deformations of a run: only while the project is researched.
  project* p = GetCurrentProject();
  scale->setEnabled(p && p->IsFixed());
  layout->addWidget(scale);
  layout->addStretch(1);

  connect(deformation_, &QCheckBox::clicked, this, [this] { DeformationSwitch(); });
  connect(stress_, &QCheckBox::clicked, this, [this] { StressSwitch(); });
  ShowCopy();
}

void FEMSettingsPage::TakeControls() {
  boundaryOnly_ = boundary_->isChecked();
  copy_.deformationFullPalette = deformationFull_->isChecked();
  copy_.deformationByFaces = byFaces_->isChecked();
  copy_.deformationBoth = both_->isChecked();
  copy_.deformationTranslations = translations_->isChecked();
  copy_.stressFullPalette = stressFull_->isChecked();
  copy_.stressByFaces = stressByFaces_->isChecked();
  copy_.scaleOn = scaleOn_->isChecked();
  FemPositive(deformationFactor_, copy_.deformationFactor);
  FemPositive(stressFactor_, copy_.stressFactor);
  FemPositive(scale_, copy_.deformationScale);
}

void FEMSettingsPage::ShowCopy() {
  (boundaryOnly_ ? boundary_ : whole_)->setChecked(true);
  const bool deformationOn = copy_.enabled && copy_.deformationMode;
  const bool stressOn = copy_.enabled && !copy_.deformationMode;
  deformation_->setChecked(deformationOn);
  stress_->setChecked(stressOn);
  (copy_.deformationFullPalette ? deformationFull_ : deformationTwo_)->setChecked(true);
  (copy_.deformationByFaces ? byFaces_ : byNodes_)->setChecked(true);
  (copy_.deformationBoth ? both_ : copy_.deformationTranslations ? translations_ : rotations_)->setChecked(true);
  (copy_.stressFullPalette ? stressFull_ : stressTwo_)->setChecked(true);
  (copy_.stressByFaces ? stressByFaces_ : stressByNodes_)->setChecked(true);
  deformationFactor_->setText(QString::number(copy_.deformationFactor, 'g', 7));
  stressFactor_->setText(QString::number(copy_.stressFactor, 'g', 7));
  scale_->setText(QString::number(copy_.deformationScale, 'g', 7));
  scaleOn_->setChecked(copy_.scaleOn);
  for (QWidget* w : std::initializer_list<QWidget*>{deformationFull_, deformationTwo_, byNodes_, byFaces_, both_,
                                                     translations_, rotations_, deformationFactor_})
    w->setEnabled(deformationOn);
  for (QWidget* w : std::initializer_list<QWidget*>{stressFull_, stressTwo_, stressByNodes_, stressByFaces_, stressFactor_})
    w->setEnabled(stressOn);
}

void FEMSettingsPage::Spin(int which, bool up) {
  TakeControls();
  if (which == 0) copy_.deformationFactor = r::StepFactor(copy_.deformationFactor, up);
  else if (which == 1) copy_.stressFactor = r::StepFactor(copy_.stressFactor, up);
  else copy_.deformationScale *= up ? 10.0 : 0.1;
  ShowCopy();
}

void FEMSettingsPage::DeformationSwitch() {
  TakeControls();
  // One colouring at a time: switching deformations on switches stresses off.
  const bool wasOn = copy_.enabled && copy_.deformationMode;
  if (wasOn) {
    copy_.enabled = false;
  } else {
    copy_.enabled = true;
    copy_.deformationMode = true;
  }
  ShowCopy();
}

void FEMSettingsPage::StressSwitch() {
  TakeControls();
  if (!FemViewHasStresses(view_)) {
    // Told on the page, in a box of its own caption.
    GetInfoDesk()->AddMessage(3300, 150);
    GetInfoDesk()->Show(kvShell ? kvShell->GetFrame() : nullptr, 467, MB_OK);
    ShowCopy();
    return;
  }
  const bool wasOn = copy_.enabled && !copy_.deformationMode;
  if (wasOn) {
    copy_.enabled = false;
  } else {
    copy_.enabled = true;
    copy_.deformationMode = false;
  }
  ShowCopy();
}

bool FEMSettingsPage::HasChanges() {
  TakeControls();
  return !FemOptionsEqual(copy_, view_.GetFEMSettings()) || boundaryOnly_ != r::BoundaryOnlyFlag();
}

bool FEMSettingsPage::Apply() {
  if (!HasChanges()) return false;
  r::FEMDisplaySettings& target = view_.GetFEMSettings();
  target.enabled = copy_.enabled;
  target.deformationMode = copy_.deformationMode;
  target.deformationFullPalette = copy_.deformationFullPalette;
  target.stressFullPalette = copy_.stressFullPalette;
  target.deformationBoth = copy_.deformationBoth;
  target.deformationTranslations = copy_.deformationTranslations;
  target.deformationByFaces = copy_.deformationByFaces;
  target.stressByFaces = copy_.stressByFaces;
  target.scaleOn = copy_.scaleOn;
  target.deformationFactor = copy_.deformationFactor;
  target.stressFactor = copy_.stressFactor;
  target.deformationScale = copy_.deformationScale;
  target.selection = copy_.selection;
  r::BoundaryOnlyFlag() = boundaryOnly_;
  view_.RebuildPrimitives();
  view_.RebuildScene(false);
  view_.ShowScene();
  return true;
}

}  // namespace velto::iface
