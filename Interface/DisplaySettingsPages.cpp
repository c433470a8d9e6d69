#include "Interface/DisplaySettingsPages.h"

#include "Interface/StudyDialogText.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "files/TextForm.h"
#include "model/AssemblyLeast.h"
#include "model/ModelBridge.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/geometry/GeometryCommon.h"
#include "numerics/Tolerance.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/DisplaySettings.h"
#include "render/DisplaySettingsSheet.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velto::iface {

namespace {

namespace r = velto::render;

QString PageText(const char* utf8) { return QCoreApplication::translate("DisplaySettingsPages", utf8); }

constexpr int kProjectObjectsBox = 558, kJointPictogramBox = 1070, kForcePictogramBox = 1071, kHideNamesBox = 545,
              kFiltersSwitch = 131, kStandardButton = 516, kShowAllButton = 1094, kFilteringNote = 508;

// The value objects the grid's step fields are read into.
constexpr int kStepValueType = 121;

// A step as its field shows it: the number in the current units, then their name.
QString StepText(double si, const saUnits& dimension) {
  return QString::number(ToCurrentUnits(dimension, si), 'g', 10) +
         QString::fromStdString(dimension.GetUnitsText().ToUtf8());
}

bool StepValueOf(mvkPassport* p, double* out) {
  mvkBaseVariable* v = p ? AsVariable(p) : nullptr;
  try {
    return v && v->GetCachedValue(out);
  } catch (...) {
    return false;
  }
}

}  // namespace

// ---- filters

const std::vector<DisplayFilterPage::Row>& DisplayFilterPage::Rows() {
  static const std::vector<Row> rows = {
      {{111, -1}, 550, 517, "Точки"},       {{110, -1}, 551, 518, "Векторы"},       {{109, -1}, 552, 519, "Узлы"},
      {{106, -1}, 553, 520, "Поверхности"}, {{108, -1}, 554, 521, "Плоскости"},    {{107, -1}, 555, 522, "Линии"},
      {{105, -1}, 557, 526, "Тела"},        {{125, -1}, 562, 530, "Массы"},         {{112, -1}, 559, 527, "Тела системы"},
      {{113, -1}, 560, 528, "Шарниры"},     {{114, 116}, 561, 529, "Силовые элементы"},
  };
  return rows;
}

QCheckBox* DisplayFilterPage::AddBox(int id, const QString& text) {
  auto* box = new QCheckBox(text);
  box->setObjectName(QString::number(id));
  controls_.emplace_back(id, box);
  // Every command of the page marks it changed; the switch also acts on the edited filter at once.
  connect(box, &QCheckBox::clicked, this, [this, id] {
    Changed();
    if (id == kFiltersSwitch) OnFiltersSwitch();
  });
  return box;
}

DisplayFilterPage::DisplayFilterPage(r::Display3D& view, QWidget* parent) : QWidget(parent), view_(view) {
  edited_.Assign(view.GetSettings().filter);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(PageText("Вспомогательные объекты")), 0, 0);
  grid->addWidget(new QLabel(PageText("Имя")), 0, 1);
  int row = 1;
  for (const Row& r : Rows()) {
    if (r.visibilityId == 557) {
      grid->addWidget(new QLabel(PageText("Основные объекты")), row, 0);
      grid->addWidget(new QLabel(PageText("Имя")), row++, 1);
    }
    QCheckBox* shown = AddBox(r.visibilityId, PageText(r.label));
    QCheckBox* named = AddBox(r.nameId, QString());
    const int t = r.types[0];
    shown->setChecked(edited_.hidden[t] == 0);
    named->setChecked(edited_.labelled[t] != 0);
    grid->addWidget(shown, row, 0);
    grid->addWidget(named, row, 1);
    if (r.visibilityId == 560 || r.visibilityId == 561) {
      QCheckBox* pictogram = AddBox(r.visibilityId == 560 ? kJointPictogramBox : kForcePictogramBox,
                                    PageText("Пиктограмма"));
      pictogram->setChecked((r.visibilityId == 560 ? edited_.switchA : edited_.switchB) == 0);
      grid->addWidget(pictogram, row, 2);
    }
    ++row;
  }
  QCheckBox* project = AddBox(kProjectObjectsBox, PageText("Объекты проекта"));
  project->setChecked(edited_.hidden[0] == 0);
  grid->addWidget(project, row++, 0);
  layout->addLayout(grid);
  QCheckBox* hideNames = AddBox(kHideNamesBox, PageText("Не показывать все имена"));
  hideNames->setChecked(edited_.labelsOff != 0);
  layout->addWidget(hideNames);
  auto* buttons = new QHBoxLayout;
  QCheckBox* filters = AddBox(kFiltersSwitch, PageText("Включить фильтры"));
  filters->setChecked(edited_.mode == 1);
  auto* standard = new QPushButton(PageText("Стандартный фильтр"));
  auto* showAll = new QPushButton(PageText("Показать все объекты"));
  controls_.emplace_back(kStandardButton, standard);
  controls_.emplace_back(kShowAllButton, showAll);
  connect(standard, &QPushButton::clicked, this, [this] {
    Changed();
    OnStandard();
  });
  connect(showAll, &QPushButton::clicked, this, [this] {
    Changed();
    OnShowAll();
  });
  buttons->addWidget(filters);
  buttons->addWidget(standard);
  buttons->addWidget(showAll);
  layout->addLayout(buttons);
  // Until the switch is used the note keeps its first visibility.
  filteringNote_ = new QLabel(PageText("Фильтры действуют"));
  controls_.emplace_back(kFilteringNote, filteringNote_);
  layout->addWidget(filteringNote_);
  layout->addStretch(1);
}

QWidget* DisplayFilterPage::Control(int id) const {
  for (const auto& [cid, w] : controls_)
    if (cid == id) return w;
  return nullptr;
}

QCheckBox* DisplayFilterPage::Box(int id) const { return qobject_cast<QCheckBox*>(Control(id)); }

void DisplayFilterPage::Changed() { r::sheet::PageChanged(r::kFilterPage); }

void DisplayFilterPage::OnFiltersSwitch() {
  const bool on = Box(kFiltersSwitch)->isChecked();
  filteringNote_->setVisible(on);
  edited_.mode = on ? 1 : 0;
}

void DisplayFilterPage::OnStandard() {
  TypeFilter standard;
  standard.SetViewDefaults();
  for (const Row& r : Rows()) Box(r.visibilityId)->setChecked(standard.hidden[r.types[0]] == 0);
  Box(kProjectObjectsBox)->setChecked(standard.hidden[0] == 0);
  Box(kJointPictogramBox)->setChecked(standard.switchA == 0);
  Box(kForcePictogramBox)->setChecked(standard.switchB == 0);
  Box(kHideNamesBox)->setChecked(true);
  Box(kFiltersSwitch)->setChecked(true);
  OnFiltersSwitch();
}

void DisplayFilterPage::OnShowAll() {
  for (const Row& r : Rows()) Box(r.visibilityId)->setChecked(true);
  Box(kJointPictogramBox)->setChecked(true);
  Box(kForcePictogramBox)->setChecked(true);
  Box(kHideNamesBox)->setChecked(false);
}

int DisplayFilterPage::Apply() {
  for (const Row& r : Rows())
    for (int t : r.types) {
      if (t < 0) continue;
      edited_.labelled[t] = Box(r.nameId)->isChecked() ? 1 : 0;
      edited_.hidden[t] = Box(r.visibilityId)->isChecked() ? 0 : 1;
    }
  edited_.switchA = Box(kJointPictogramBox)->isChecked() ? 0 : 1;
  edited_.switchB = Box(kForcePictogramBox)->isChecked() ? 0 : 1;
  edited_.hidden[0] = Box(kProjectObjectsBox)->isChecked() ? 0 : 1;
  edited_.labelsOff = Box(kHideNamesBox)->isChecked() ? 1 : 0;
  TypeFilter& viewFilter = view_.GetSettings().filter;
  if (edited_.Equals(viewFilter)) return 0;
  viewFilter.Assign(edited_);
  return r::kFilterChanged;
}

// ---- grid

DisplayGridPage::DisplayGridPage(velto::ui::BenchWindow& bench, QWidget* parent) : QWidget(parent), bench_(bench) {
  velto::ui::BenchTools& tools = bench.GetTools();
  auto* layout = new QVBoxLayout(this);
  grid_ = new QCheckBox(PageText("Показывать сетку"));
  snap_ = new QCheckBox(PageText("Привязка к сетке"));
  grid_->setChecked(tools.IsGridShown());
  snap_->setChecked(tools.IsSnapOn());
  layout->addWidget(grid_);
  layout->addWidget(snap_);
  auto* steps = new QGridLayout;
  length_ = new QLineEdit(StepText(tools.GetLengthStep(), velto::geometry::LengthUnits()));
  angle_ = new QLineEdit(StepText(tools.GetAngleStep(), velto::geometry::AngleUnits()));
  steps->addWidget(new QLabel(PageText("Шаг сетки")), 0, 0);
  steps->addWidget(length_, 0, 1);
  steps->addWidget(new QLabel(PageText("Шаг угла")), 1, 0);
  steps->addWidget(angle_, 1, 1);
  layout->addLayout(steps);
  layout->addStretch(1);
  connect(grid_, &QCheckBox::toggled, this, [this] { Edited(); });
  connect(snap_, &QCheckBox::toggled, this, [this] { Edited(); });
  connect(length_, &QLineEdit::textEdited, this, [this] { Edited(); });
  connect(angle_, &QLineEdit::textEdited, this, [this] { Edited(); });
}

DisplayCompositionPage::DisplayCompositionPage(velto::ui::BenchWindow& bench, QWidget* parent)
    : QWidget(parent), bench_(bench) {
  auto* layout = new QVBoxLayout(this);
  toolBar_ = new QCheckBox(PageText("Панель инструментов"));
  coordinateBar_ = new QCheckBox(PageText("Строка состояния"));
  coordinateWindow_ = new QCheckBox(PageText("Система координат"));
  topView_ = new QCheckBox(PageText("Вид сверху"));
  toolBar_->setChecked(bench.IsToolBarShown());
  coordinateBar_->setChecked(bench.GetTools().IsBarShown());
  coordinateWindow_->setChecked(bench.IsCoordinateWindowShown());
  coordinateWindow_->setEnabled(bench.GetCoordinateWindow() != nullptr);
  topView_->setChecked(bench.HasTopView());
  for (QCheckBox* b : {toolBar_, coordinateBar_, coordinateWindow_, topView_}) layout->addWidget(b);
  layout->addStretch(1);
}

int DisplayCompositionPage::Apply() const {
  int flags = 0;
  if (toolBar_->isChecked() != bench_.IsToolBarShown()) flags |= velto::ui::BenchWindow::kToolBarPart;
  if (coordinateBar_->isChecked() != bench_.GetTools().IsBarShown()) flags |= velto::ui::BenchWindow::kCoordinateBarPart;
  if (topView_->isChecked() != bench_.HasTopView()) flags |= velto::ui::BenchWindow::kTopViewPart;
  if (coordinateWindow_->isChecked() != bench_.IsCoordinateWindowShown())
    flags |= velto::ui::BenchWindow::kCoordinateWindowPart;
  return flags;
}

bool DisplayGridPage::ReadStep(QLineEdit* e, bool angle, double* out) {
  const saUnits& dimension = angle ? velto::geometry::AngleUnits() : velto::geometry::LengthUnits();
  const kvstring text = kvstring::FromUtf8(e->text().trimmed().toStdString());
  project* p = GetCurrentProject();
  double value = 0.0;
  bool read = false, fits = false;
  if (text.IsEmpty() || !p || !p->GetRoot()) {
    read = false;
  } else if (mvkPassport* named = p->GetRoot()->FindChild(text)) {
    // A scalar of the project by its name: its value in its units, or in the current units when it
    // has none.
    const saUnits* units = named->GetUnits();
    read = velto::model::IsCompatibleType(kStepValueType, named) && StepValueOf(named, &value);
    fits = read && (!units || units->IsDimensionless() || units->IsSameDimension(dimension));
    if (fits && (!units || units->IsDimensionless())) value = FromCurrentUnits(dimension, value);
  } else if (mvkPassport* v = CreateObjectFromText(kStepValueType, -1, text)) {
    // A number, a number with its units or a formula, read as a value of the project and taken out
    // again at once.
    fits = v->ChangeUnits(dimension);
    read = StepValueOf(v, &value);
    mvkPassport::DeleteObjectWithDependents(v, false, true);
  }
  if (read && !fits) GetInfoDesk()->Add(5500, angle ? 10 : 9);
  if (!read || !fits) return false;
  *out = value;
  return true;
}

bool DisplayGridPage::CheckSteps() {
  InfoDesk* desk = GetInfoDesk();
  const int level = desk->GetCount();
  double length = 0, angle = 0;
  if (ReadStep(length_, false, &length) && ReadStep(angle_, true, &angle)) {
    // The steps must suit the view; leaving the page only checks, so the steps in force come back.
    velto::ui::BenchTools& tools = bench_.GetTools();
    const double savedLength = tools.GetLengthStep(), savedAngle = tools.GetAngleStep();
    if (std::isfinite(length) && std::isfinite(angle) && tools.SetSteps(length, angle)) {
      tools.SetSteps(savedLength, savedAngle);
      return true;
    }
    desk->Add(5400, 44);
  }
  desk->Show(GetFocus(), 44, MB_OK | MB_ICONWARNING);
  desk->SetTop(level);
  return false;
}

bool DisplayGridPage::Differs() const {
  velto::ui::BenchTools& tools = bench_.GetTools();
  const bool stepsDiffer = length_->text() != StepText(tools.GetLengthStep(), velto::geometry::LengthUnits()) ||
                           angle_->text() != StepText(tools.GetAngleStep(), velto::geometry::AngleUnits());
  return grid_->isChecked() != tools.IsGridShown() || snap_->isChecked() != tools.IsSnapOn() || stepsDiffer;
}

void DisplayGridPage::Edited() {
  if (Differs()) r::sheet::PageChanged(r::kGridPage);
  else r::sheet::PageUnchanged(r::kGridPage);
}

int DisplayGridPage::Apply() {
  velto::ui::BenchTools& tools = bench_.GetTools();
  int flags = 0;
  double length = 0, angle = 0;
  if (ReadStep(length_, false, &length) && ReadStep(angle_, true, &angle)) {
    const double oldLength = tools.GetLengthStep(), oldAngle = tools.GetAngleStep();
    if ((length != oldLength || angle != oldAngle) && tools.SetSteps(length, angle)) flags |= 0x1000;
  }
  // Refused steps: the fields show the steps in force.
  length_->setText(StepText(tools.GetLengthStep(), velto::geometry::LengthUnits()));
  angle_->setText(StepText(tools.GetAngleStep(), velto::geometry::AngleUnits()));
  if (grid_->isChecked() != tools.IsGridShown()) {
    tools.ToggleGrid();
    flags |= 0x400;
  }
  grid_->setChecked(tools.IsGridShown());
  if (snap_->isChecked() != tools.IsSnapOn() && tools.IsGridOn()) {
    tools.ToggleSnap();
    flags |= 0x800;
  }
  snap_->setChecked(tools.IsSnapOn());
  return flags;
}

// ---- stereo

namespace {
QString EyeBaseText(double offset) {
  char text[40];
  FormatFloatSpec(14, 6, 2.0 * offset, text);
  return QString::fromLatin1(text).trimmed();
}
}  // namespace

DisplayStereoPage::DisplayStereoPage(r::Display3D& view, QWidget* parent) : QWidget(parent), view_(view) {
  const r::StereoSettings& s = view.GetCanvas().GetStereo();
  auto* layout = new QVBoxLayout(this);
  stereo_ = new QCheckBox(study::Res(1716));
  stereo_->setObjectName("100");
  left_ = new QCheckBox(study::Res(1717));
  left_->setObjectName("300");
  right_ = new QCheckBox(study::Res(1718));
  right_->setObjectName("301");
  stereo_->setChecked(s.enabled);
  left_->setChecked(s.mirrorLeft);
  right_->setChecked(s.mirrorRight);
  base_ = new QLineEdit(EyeBaseText(s.separation));
  base_->setObjectName("200");
  layout->addWidget(stereo_);
  layout->addWidget(left_);
  layout->addWidget(right_);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(study::Res(1719)));
  row->addWidget(base_, 1);
  layout->addLayout(row);
  layout->addStretch(1);
  for (QCheckBox* b : {stereo_, left_, right_}) connect(b, &QCheckBox::toggled, this, [this] { Edited(); });
  connect(base_, &QLineEdit::textEdited, this, [this] { Edited(); });
}

bool DisplayStereoPage::Differs() const {
  const r::StereoSettings& s = view_.GetCanvas().GetStereo();
  return stereo_->isChecked() != s.enabled || left_->isChecked() != s.mirrorLeft ||
         right_->isChecked() != s.mirrorRight || base_->text().trimmed() != EyeBaseText(s.separation);
}

void DisplayStereoPage::Edited() {
  if (Differs()) r::sheet::PageChanged(r::kStereoPage);
  else r::sheet::PageUnchanged(r::kStereoPage);
}

bool DisplayStereoPage::Apply() {
  bool ok = false;
  const double base = base_->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(base) || base < 0 || IsGeomZero(base)) {
    if (InfoDesk* desk = GetInfoDesk()) {
      desk->Add(5400, 87);
      desk->Show(GetFocus(), 44, MB_OK | MB_ICONWARNING);
    }
    return false;
  }
  // Stereo drawing is for the whole screen: switched on from a view in a window, it goes to a new
  // full-screen view of the project and the window's own record stays as it is.
  r::Display3D* target = &view_;
  velto::ui::BenchWindow* bench = nullptr;
  for (velto::ui::BenchWindow* b : velto::ui::BenchWindow::All())
    if (&b->GetDisplay() == &view_) bench = b;
  if (stereo_->isChecked() && bench && !bench->IsFullScreen()) {
    velto::ui::BenchWindow* full = velto::ui::BenchWindow::FullScreen();
    if (!full) return true;
    target = &full->GetDisplay();
  }
  r::StereoSettings& s = target->GetCanvas().GetStereo();
  s.separation = base / 2.0;
  s.enabled = stereo_->isChecked();
  s.mirrorLeft = left_->isChecked();
  s.mirrorRight = right_->isChecked();
  base_->setText(EyeBaseText(s.separation));
  if (target != &view_) target->Redraw();
  return true;
}

}  // namespace velto::iface
