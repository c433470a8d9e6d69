#include "Interface/TireCharactsDialog.h"

#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <string>

namespace velto::iface {

namespace {

QString Tr(const char* utf8) { return QCoreApplication::translate("dlgTireCharacts", utf8); }

// Texts of the language library: the two group titles and the close button.
constexpr int kStiffnessGroupText = 473, kGraphsGroupText = 474, kCloseText = 475;

QString CharactsRes(int id) {
  kvstring out;
  LoadResString(out, id);
  return QString::fromStdString(out.ToUtf8());
}

// A read-only value line edit with its label, into a grid cell pair.
QLineEdit* AddValue(QGridLayout* grid, int row, int column, const char* name, const char* label) {
  auto* l = new QLabel(Tr(label));
  l->setObjectName(QString::fromLatin1(("lbl_" + std::string(name)).c_str()));
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(true);
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0.000000000e+00")));
  l->setBuddy(e);
  grid->addWidget(l, row, column);
  grid->addWidget(e, row, column + 1);
  return e;
}

}  // namespace

TireCharactsRecord::TireCharactsRecord(const char* suffix) { RegisterNames(suffix); }

void TireCharactsRecord::RegisterNames(const char* suffix) {
  if (suffix == nullptr) return;
  auto* doubles = AddMap<double>();
  auto n = [suffix](const char* base) { return std::string(base) + suffix; };
  doubles->AddFormatted(n("Cyp"), &Cyp, nullptr, 'e', 5);
  doubles->AddFormatted(n("Cxp"), &Cxp, nullptr, 'e', 5);
  doubles->AddFormatted(n("Cyr"), &Cyr, nullptr, 'e', 5);
  doubles->AddFormatted(n("Cphir"), &Cphir, nullptr, 'e', 5);
  doubles->AddFormatted(n("Cbetr"), &Cbetr, nullptr, 'e', 5);
  doubles->AddFormatted(n("kr"), &kr, nullptr, 'f', 9);
}

void TireCharactsRecord::CopyValues(const TireCharactsRecord& from) {
  Cyp = from.Cyp;
  Cxp = from.Cxp;
  Cyr = from.Cyr;
  Cphir = from.Cphir;
  Cbetr = from.Cbetr;
  kr = from.kr;
}

dlgTireCharacts::dlgTireCharacts(const char* title, void* userData, TireCallback showKy, TireCallback closed,
                                 QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      own_(nullptr),
      userData_(userData),
      showKy_(showKy),
      closed_(closed) {
  if (!(userData && showKy && closed && showKy != closed))
    ReportError(kvstring("Interface/dlgTireCharacts/dlgTireCharacts, line 12: "
                         "param_pF && pF_show_Ky && pF_close_Ky && pF_show_Ky != pF_close_Ky"));
  setObjectName(QStringLiteral("dlgTireCharacts"));

  auto* top = new QVBoxLayout(this);
  auto* stiffs = new QGroupBox(CharactsRes(kStiffnessGroupText));
  stiffs->setObjectName(QStringLiteral("stiffs"));
  auto* grid = new QGridLayout(stiffs);
  QLineEdit* cyr = AddValue(grid, 0, 0, "Cyr", "Cyr [N/m]");
  QLineEdit* cphir = AddValue(grid, 1, 0, "Cphir", "Cphir [N m/rad]");
  QLineEdit* cbetr = AddValue(grid, 2, 0, "Cbetr", "Cbetr [N m/rad]");
  QLineEdit* cyp = AddValue(grid, 0, 2, "Cyp", "Cyp [N/m3]");
  QLineEdit* cxp = AddValue(grid, 1, 2, "Cxp", "Cxp [N/m3]");
  top->addWidget(stiffs);

  auto* krRow = new QGridLayout;
  QLineEdit* kr = AddValue(krRow, 0, 0, "kr", "kr");
  krRow->setColumnStretch(2, 1);
  top->addLayout(krRow);

  graphs_ = new QGroupBox(CharactsRes(kGraphsGroupText));
  graphs_->setObjectName(QStringLiteral("graphs"));
  auto* graphRow = new QHBoxLayout(graphs_);
  ky_ = new QPushButton(Tr("Ky"));
  ky_->setObjectName(QStringLiteral("btn_Ky"));
  graphRow->addWidget(ky_);
  graphRow->addStretch(1);
  top->addWidget(graphs_);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  close_ = new QPushButton(CharactsRes(kCloseText));
  close_->setObjectName(QStringLiteral("btnClose"));
  bottom->addWidget(close_);
  top->addLayout(bottom);
  top->addStretch(1);

  QWidget::setTabOrder(ky_, close_);
  QWidget* order[] = {close_, cyr, cphir, cbetr, cyp, cxp, kr};
  for (int i = 0; i + 1 < 7; ++i) QWidget::setTabOrder(order[i], order[i + 1]);

  own_.RegisterNames("");
  setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
  connect(ky_, &QPushButton::clicked, this, &dlgTireCharacts::onClick_btn_Ky);
  connect(close_, &QPushButton::clicked, this, &dlgTireCharacts::onClickClose);
}

dlgTireCharacts::~dlgTireCharacts() = default;

void dlgTireCharacts::SetRecord(TireCharactsRecord* record) {
  record_ = record;
  Refresh();
  show();
}

void dlgTireCharacts::Refresh() {
  if (record_ != nullptr) own_.CopyValues(*record_);
  own_.ToWidgets(this);
}

void dlgTireCharacts::RefreshAndRepaint() {
  Refresh();
  repaint();
}

void dlgTireCharacts::EnableGraphs(bool on) { graphs_->setEnabled(on); }

void dlgTireCharacts::onClick_btn_Ky() { showKy_(userData_); }

void dlgTireCharacts::onClickClose() {
  closed_(userData_);
  close();
}

}  // namespace velto::iface
