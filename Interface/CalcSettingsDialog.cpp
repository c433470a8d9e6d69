#include "Interface/CalcSettingsDialog.h"
#include "Interface/InterfaceMain.h"

#include "model/Globals.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <string>

namespace velto::iface {

namespace {

QString Tr(const char* utf8) { return QCoreApplication::translate("dlgCalcSettings", utf8); }

constexpr RadioPair kFlexPairs[3] = {{"flexDepLvl_0", 0}, {"flexDepLvl_1", 1}, {"flexDepLvl_2", 2}};

std::string Named(const char* base, const char* suffix) { return std::string(base) + suffix; }

// One row of a block: a base name and its label (null: a centred section title in `label`).
struct Row {
  const char* name;
  const char* label;
};

constexpr Row kLeftRows[] = {
    {"zero", "Точность контроля чисел"},
    {"geom_zero", "Точность контроля\nгеометрических величин"},
    {"velLimit", "Ограничение на максимальную скорость"},
    {"accLimit", "Ограничение на максимальное ускорение"},
    {"minMass", "Ограничение на минимальную массу [kg]"},
    {nullptr, "Параметры решения нелинейных задач"},
    {"NLT_NIterNoA", "Число проходов без пересчета матрицы\nпроизводных"},
    {"NLT_maxNIter", "Максимальное число итераций"},
    {"NLT_goalPrec", "Целевая точность соблюдения связей"},
    {nullptr, "Параметры неявных методов интегрирования"},
    {"LMMatrLife_steps", "Число проходов без пересчета матриц\nлинейной модели"},
    {"LMMatrLife_time", "Время жизни матриц линейной модели [s]"},
};
constexpr const char* kLeftSections[] = {"label_NLT", "label_ImplicitParams"};

constexpr Row kRightRows[] = {
    {"stabT", "Базовый период колебаний стабилизации"},
    {"stabN", "Минимальное число шагов интегрирования\nв периоде колебаний стабилизации"},
    {"stabKsi", "Коэффициент затухания\nколебаний стабилизации"},
    {"stabAbsAccLim", "Предел абсолютной добавки\nстабилизации ускорения связей"},
    {"stabRelAccLim", "Предел относительной добавки\nстабилизации ускорения связей"},
    {nullptr, "Допустимые погрешности соблюдения связей"},
    {"E2amc_PosPrec", "Допустимая погрешность положения\nдвусторонней связи"},
    {"E2amc_VelPrec", "Допустимая погрешность скорости\nдвусторонней связи"},
    {"E1amc_PosPrec", "Допустимая погрешность положения\nодносторонней связи"},
    {"E1amc_VelPrec", "Допустимая погрешность скорости\nодносторонней связи"},
    {nullptr, "Параметры точности совершения событий"},
    {"precP", "Относительная точность\nхарактеристик совершения событий"},
    {"precX", "Минимальный интервал\nсовершения событий [s]"},
};
constexpr const char* kRightSections[] = {"label_amcPrec", "label_eventPrec"};

QLabel* SectionLabel(const char* objectName, const char* text) {
  auto* label = new QLabel(Tr(text));
  label->setObjectName(QString::fromLatin1(objectName));
  label->setAlignment(Qt::AlignCenter);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// The column titles of a block.
void AddTitles(QGridLayout* grid, int row, const char* defName, const char* curName) {
  auto* def = new QLabel(Tr("Рекомендуемые"));
  def->setObjectName(QString::fromLatin1(defName));
  auto* cur = new QLabel(Tr("Действующие"));
  cur->setObjectName(QString::fromLatin1(curName));
  grid->addWidget(def, row, 1);
  grid->addWidget(cur, row, 2);
}

// The rows of a block from `row` on; returns the next free row.
template <std::size_t N, std::size_t S>
int AddRows(QGridLayout* grid, int row, const Row (&rows)[N], const char* const (&sections)[S]) {
  std::size_t section = 0;
  for (const Row& r : rows) {
    if (r.name == nullptr) {
      grid->addWidget(SectionLabel(sections[section++], r.label), row++, 0, 1, 3);
      continue;
    }
    auto* label = new QLabel(Tr(r.label));
    label->setObjectName(QString::fromLatin1(("label_" + std::string(r.name)).c_str()));
    auto* def = new QLineEdit;
    def->setObjectName(QString::fromLatin1(Named(r.name, "_def").c_str()));
    def->setEnabled(false);
    auto* cur = new QLineEdit;
    cur->setObjectName(QString::fromLatin1(r.name));
    label->setBuddy(cur);
    for (QLineEdit* e : {def, cur}) e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0.0000000e-00")));
    grid->addWidget(label, row, 0);
    grid->addWidget(def, row, 1);
    grid->addWidget(cur, row, 2);
    ++row;
  }
  return row;
}

}  // namespace

// ---- CalcSettingsNames

CalcSettingsNames::CalcSettingsNames(CalcSettings& v, const char* suffix) : values_(v) {
  if (suffix == nullptr) return;
  auto n = [suffix](const char* base) { return Named(base, suffix); };
  auto* bools = CheckBoxes::AddMap<bool>();
  bools->AddValue(n("corrPos"), &v.corrPos);
  bools->AddValue(n("corrVel"), &v.corrVel);

  auto* longs = LineEdits::AddMap<std::int32_t>();
  bool (*posL)(std::int32_t) = &IsPositive;
  bool (*nonNegL)(std::int32_t) = &IsNonNegative;
  longs->Add(n("NLT_NIterNoA"), &v.NLT_NIterNoA, posL);
  longs->Add(n("NLT_maxNIter"), &v.NLT_maxNIter, posL);
  longs->Add(n("LMMatrLife_steps"), &v.LMMatrLife_steps, nonNegL);
  longs->Add(n("stabN"), &v.stabN, posL);

  auto* doubles = LineEdits::AddMap<double>();
  bool (*posD)(double) = &IsPositive;
  bool (*nonNegD)(double) = &IsNonNegative;
  doubles->Add(n("zero"), &v.zero, posD);
  doubles->Add(n("geom_zero"), &v.geom_zero, posD);
  doubles->Add(n("velLimit"), &v.velLimit, posD);
  doubles->Add(n("accLimit"), &v.accLimit, posD);
  doubles->Add(n("minMass"), &v.minMass, posD);
  doubles->Add(n("NLT_goalPrec"), &v.NLT_goalPrec, posD);
  doubles->Add(n("LMMatrLife_time"), &v.LMMatrLife_time, nonNegD);
  doubles->Add(n("stabT"), &v.stabT, posD);
  doubles->Add(n("stabKsi"), &v.stabKsi, posD);
  doubles->Add(n("stabAbsAccLim"), &v.stabAbsAccLim, posD);
  doubles->Add(n("stabRelAccLim"), &v.stabRelAccLim, posD);
  doubles->Add(n("E2amc_PosPrec"), &v.E2amc_PosPrec, posD);
  doubles->Add(n("E2amc_VelPrec"), &v.E2amc_VelPrec, posD);
  doubles->Add(n("E1amc_PosPrec"), &v.E1amc_PosPrec, posD);
  doubles->Add(n("E1amc_VelPrec"), &v.E1amc_VelPrec, posD);
  doubles->Add(n("precP"), &v.precP, posD);
  doubles->Add(n("precX"), &v.precX, posD);

  static_assert(sizeof(FlexMassDepOnW) == sizeof(v.flexDepLvl), "the level is stored in 4 bytes");
  // Only its bytes are moved through this address (registry), never typed values.
  GroupBoxes::AddMap<FlexMassDepOnW>()->AddValue(n("flexDepLvl"), reinterpret_cast<FlexMassDepOnW*>(&v.flexDepLvl));
}

void CalcSettingsNames::SetEnabled(QObject* parent, bool on) {
  CheckBoxes::SetEnabled(parent, on);
  LineEdits::SetEnabled(parent, on);
  GroupBoxes::SetEnabled(parent, on);
}

void CalcSettingsNames::SaveToRegistry(HKEY key) {
  CheckBoxes::SaveToRegistry(key);
  LineEdits::SaveToRegistry(key);
  GroupBoxes::SaveToRegistry(key);
}

void CalcSettingsNames::LoadFromRegistry(HKEY key) {
  CheckBoxes::LoadFromRegistry(key);
  LineEdits::LoadFromRegistry(key);
  GroupBoxes::LoadFromRegistry(key);
  velto::model::ApplyTolerances(values_.zero, values_.geom_zero);
}

const CalcSettings& RecommendedCalcSettings() {
  static const CalcSettings defaults;
  return defaults;
}

// ---- radio buttons

void SetRadioByValue(QWidget* parent, std::int32_t value, const RadioPair* pairs, int count) {
  for (int i = 0; i < count; ++i)
    if (pairs[i].value == value) {
      if (auto* b = parent->findChild<QRadioButton*>(QString::fromLatin1(pairs[i].name))) b->setChecked(true);
      return;
    }
}

bool GetRadioValue(QWidget* parent, std::int32_t* address, const RadioPair* pairs, int count) {
  for (int i = 0; i < count; ++i) {
    *address = pairs[i].value;
    auto* b = parent->findChild<QRadioButton*>(QString::fromLatin1(pairs[i].name));
    if (b != nullptr && b->isChecked()) break;
  }
  return true;
}

// ---- dlgCalcSettings

dlgCalcSettings::dlgCalcSettings(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      workingNames_(working_, ""),
      recommended_(RecommendedCalcSettings()),
      recommendedNames_(recommended_, "_def") {
  setObjectName(QStringLiteral("dlgCalcSettings"));
  BuildForm();
  connect(ok_, &QPushButton::clicked, this, &dlgCalcSettings::onClickOK);
  connect(cancel_, &QPushButton::clicked, this, &dlgCalcSettings::onClickCancel);
  connect(setDefault_, &QPushButton::clicked, this, &dlgCalcSettings::onClickSetDefault);
}

dlgCalcSettings::~dlgCalcSettings() = default;

void dlgCalcSettings::BuildForm() {
  setWindowTitle(Tr("Настройки метода расчета"));
  auto* top = new QVBoxLayout(this);

  auto* header = new QLabel(Tr("ВНИМАНИЕ! Изменять данные только после консультации с разработчиком"));
  header->setObjectName(QStringLiteral("label_Header"));
  header->setAlignment(Qt::AlignCenter);
  header->setWordWrap(true);
  top->addWidget(header);
  auto* line = new QFrame;
  line->setObjectName(QStringLiteral("frame"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  top->addWidget(line);

  auto* blocks = new QHBoxLayout;
  top->addLayout(blocks, 1);

  // Left block.
  auto* left = new QGridLayout;
  AddTitles(left, 0, "label_Def_1", "label_Cur_1");
  int row = AddRows(left, 1, kLeftRows, kLeftSections);
  // The group's title is a label of its own: a long title in the frame of a group box is cut by some
  // styles instead of widening the box.
  auto* flex = new QGroupBox;
  flex->setObjectName(QStringLiteral("flexDepLvl"));
  auto* flexColumn = new QVBoxLayout(flex);
  auto* flexTitle = new QLabel(Tr("Уровень зависимости обобщенной массы от упр. перемещений"));
  flexTitle->setObjectName(QStringLiteral("label_flexDepLvl"));
  flexTitle->setAlignment(Qt::AlignCenter);
  flexTitle->setWordWrap(true);
  flexColumn->addWidget(flexTitle);
  auto* flexRow = new QHBoxLayout;
  flexColumn->addLayout(flexRow);
  const char* flexTexts[3] = {"Не зависит", "Зависит линейно", "Зависит квадратично"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(Tr(flexTexts[i]));
    b->setObjectName(QString::fromLatin1(kFlexPairs[i].name));
    flexRow->addWidget(b);
  }
  left->addWidget(flex, row++, 0, 1, 3);
  left->setRowStretch(row, 1);
  left->setColumnStretch(0, 1);
  blocks->addLayout(left, 1);

  auto* separator = new QFrame;
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  blocks->addWidget(separator);

  // Right block.
  auto* right = new QGridLayout;
  AddTitles(right, 0, "label_Def_2", "label_Cur_2");
  right->addWidget(SectionLabel("label_CorrStab", "Параметры коррекции и стабилизации уравнений связи"), 1, 0, 1, 3);
  auto* corr = new QHBoxLayout;
  auto* corrPos = new QCheckBox(Tr("Включить коррекцию положений"));
  corrPos->setObjectName(QStringLiteral("corrPos"));
  auto* corrVel = new QCheckBox(Tr("Включить коррекцию скоростей"));
  corrVel->setObjectName(QStringLiteral("corrVel"));
  corr->addWidget(corrPos);
  corr->addWidget(corrVel);
  right->addLayout(corr, 2, 0, 1, 3);
  row = AddRows(right, 3, kRightRows, kRightSections);
  right->setRowStretch(row, 1);
  right->setColumnStretch(0, 1);
  blocks->addLayout(right, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  setDefault_ = new QPushButton(Tr("По умолчанию"));
  setDefault_->setObjectName(QStringLiteral("btnSetDefault"));
  ok_ = new QPushButton(Tr("Да"));
  ok_->setObjectName(QStringLiteral("btnOK"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(Tr("Отмена"));
  cancel_->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* b : {setDefault_, ok_, cancel_}) buttons->addWidget(b);
  top->addLayout(buttons);
}

void dlgCalcSettings::Prepare(CalcSettings* record, bool editable) {
  record->zero = velto::model::CurrentZERO();
  record->geom_zero = velto::model::CurrentGeomZERO();
  record_ = record;
  working_ = *record;
  ShowValues();
  SetEditable(editable);
}

int dlgCalcSettings::Run(CalcSettings* record, bool editable) {
  Prepare(record, editable);
  return RunModalDialog(*this);
}

void dlgCalcSettings::ShowValues() {
  recommendedNames_.LineEdits::ToWidgets(this);
  workingNames_.LineEdits::ToWidgets(this);
  workingNames_.CheckBoxes::ToWidgets(this);
  SetRadioByValue(this, working_.flexDepLvl, kFlexPairs, 3);
}

bool dlgCalcSettings::ReadValues() {
  if (!workingNames_.LineEdits::FromWidgets(this)) return false;
  if (!workingNames_.CheckBoxes::FromWidgets(this)) return false;
  return GetRadioValue(this, &working_.flexDepLvl, kFlexPairs, 3);
}

void dlgCalcSettings::SetEditable(bool on) {
  editable_ = on;
  workingNames_.SetEnabled(this, on);
  setDefault_->setEnabled(on);
}

void dlgCalcSettings::onClickOK() {
  if (editable_) {
    if (!ReadValues()) return;
    if (record_ != nullptr) {
      *record_ = working_;
      velto::model::ApplyTolerances(record_->zero, record_->geom_zero);
    }
  }
  accept();
}

void dlgCalcSettings::onClickCancel() { reject(); }

void dlgCalcSettings::onClickSetDefault() {
  working_ = recommended_;
  ShowValues();
}

}  // namespace velto::iface
