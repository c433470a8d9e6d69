#include "ui/BodyForceDialog.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "elements/forces/ForceImage.h"
#include "kvcore/kvmath.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "numerics/Tolerance.h"
#include "platform/WinColorDialog.h"
#include "platform/internal/QtBridge.h"
#include "ui/BenchWindow.h"
#include "ui/BodyForceView.h"
#include "ui/ObjectCommands.h"

#include <QtCore/QEvent>
#include <QtGui/QCloseEvent>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

namespace velto::ui {
namespace {

constexpr int kBfPointKind = 111;
constexpr const char* kBfRelayClass = "ViewBodyForceRelay";
// Texts of the language library.
constexpr int kBfHeaderText = 67;  // 67..72: the column headers
constexpr int kBfNoPointText = 75;
constexpr int kBfForceTip = 157, kBfMomentTip = 158;
constexpr int kBfForceLabel = 181, kBfMomentLabel = 188, kBfPickText = 189, kBfPinText = 190, kBfOffText = 159;
constexpr int kBfColumnWidths[BodyForceDialog::kColumnCount] = {70, 20, 20, 120, 150, 70};

std::vector<BodyForceDialog*>& BfDialogs() {
  static std::vector<BodyForceDialog*> all;
  return all;
}

QString BfText(int id) {
  kvstring s;
  LoadResString(s, id);
  return QString::fromStdString(s.ToUtf8());
}

QString BfName(mvkPassport* o) {
  kvstring name;
  if (o) o->GetFullName(name);
  return QString::fromStdString(name.ToUtf8());
}

QString BfNumber(const NumberFormat& f, double x) {
  char buffer[96] = {};
  if (f.mode == 1) FormatFloatSpec(static_cast<short>(f.width), static_cast<short>(f.digits), x, buffer);
  else FormatFixedSpec(static_cast<short>(f.width), static_cast<short>(f.digits), x, buffer);
  return QString::fromLatin1(buffer).trimmed();
}

const saUnits& BfForceUnits() {
  static const saUnits units(1.0, 1, 1, -2, 0, 0, 0, 5);
  return units;
}

const saUnits& BfMomentUnits() {
  static const saUnits units(1.0, 1, 2, -2, 0, 0, 0, 0);
  return units;
}

// A small disc: filled for a shown force, a ring for a hidden one.
QIcon BfShownIcon(bool shown) {
  QPixmap pixmap(11, 11);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(shown ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
  painter.drawEllipse(1, 1, 8, 8);
  return QIcon(pixmap);
}

QColor BfColour(std::uint32_t c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

LRESULT CALLBACK BfRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 6000 && message < 6100) {
    auto* dialog = reinterpret_cast<BodyForceDialog*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    const auto& all = BodyForceDialog::All();
    if (dialog && std::find(all.begin(), all.end(), dialog) != all.end()) dialog->OnMessage(message, wParam, lParam);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND BfMakeRelay() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = BfRelayProc;
    wc.lpszClassName = kBfRelayClass;
    registered = RegisterClassEx(&wc) != 0;
  }
  return CreateWindowEx(0, kBfRelayClass, "ViewBodyForce", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

}  // namespace

const std::vector<BodyForceDialog*>& BodyForceDialog::All() { return BfDialogs(); }

BodyForceDialog::FormatEditor& BodyForceDialog::NumberFormatEditor() {
  static FormatEditor editor;
  return editor;
}

void BodyForceDialog::ChooseFormat(bool moment) {
  const FormatEditor& edit = NumberFormatEditor();
  if (!edit) return;
  view_.SetBusy(true);
  const bool changed = edit(this, moment ? &momentFormat_ : &forceFormat_);
  view_.SetBusy(false);
  if (changed) UpdateValues();
}

BodyForceDialog* BodyForceDialog::Find(const BodyForceView& view, const mvkPassport* body) {
  for (BodyForceDialog* d : BfDialogs())
    if (&d->view_ == &view && d->body_ == body) return d;
  return nullptr;
}

BodyForceDialog::BodyForceDialog(BodyForceView& view, mvkPassport* body)
    : QDialog(platform::internal::WidgetOf(view.GetBench().GetWindow())
                  ? platform::internal::WidgetOf(view.GetBench().GetWindow())->window()
                  : nullptr,
              Qt::Tool),
      view_(view),
      body_(body) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setObjectName(QStringLiteral("ShowBodyForce"));
  BfDialogs().push_back(this);
  // The caption: the body's name, and the view's caption after it.
  QString caption = BfName(body);
  const kvstring& viewCaption = view.GetBench().GetCaption();
  if (!viewCaption.IsEmpty()) caption += " (" + QString::fromStdString(viewCaption.ToUtf8()) + ")";
  setWindowTitle(caption);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("forces"));
  list_->setColumnCount(kColumnCount);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  QStringList headers;
  for (int c = 0; c < kColumnCount; ++c) headers << BfText(kBfHeaderText + c);
  list_->setHeaderLabels(headers);
  for (int c = 0; c < kColumnCount; ++c) list_->setColumnWidth(c, kBfColumnWidths[c]);
  list_->header()->setSectionsClickable(true);

  forceSlider_ = new QSlider(Qt::Horizontal, this);
  momentSlider_ = new QSlider(Qt::Horizontal, this);
  for (QSlider* s : {forceSlider_, momentSlider_}) {
    s->setRange(0, 100);
    s->setPageStep(10);
    s->setSingleStep(1);
    s->setEnabled(false);
  }
  forceSlider_->setToolTip(BfText(kBfForceTip));
  momentSlider_->setToolTip(BfText(kBfMomentTip));
  pick_ = new QToolButton(this);
  pick_->setText(BfText(kBfPickText));
  pick_->setToolTip(pick_->text());
  pick_->setCheckable(true);
  pick_->setEnabled(false);
  pin_ = new QToolButton(this);
  pin_->setText(BfText(kBfPinText));
  pin_->setToolTip(pin_->text());
  pin_->setCheckable(true);
  off_ = new QPushButton(BfText(kBfOffText), this);
  off_->setToolTip(off_->text());
  off_->setAutoDefault(false);

  auto* sliders = new QGridLayout;
  sliders->addWidget(new QLabel(BfText(kBfForceLabel), this), 0, 0);
  sliders->addWidget(forceSlider_, 0, 1);
  sliders->addWidget(new QLabel(BfText(kBfMomentLabel), this), 1, 0);
  sliders->addWidget(momentSlider_, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pick_);
  buttons->addWidget(pin_);
  buttons->addStretch(1);
  buttons->addWidget(off_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(list_);
  all->addLayout(sliders);
  all->addLayout(buttons);

  // The forces of the body: made and shown (all but its inertia force) when it has none yet.
  view_.ShowBody(body);
  view_.BuildBodyImages(body, images_);
  for (std::size_t i = 0; i < images_.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kColName, QString::fromStdString(images_[i]->GetName().ToUtf8()));
    FillRow(static_cast<int>(i));
  }
  UpdateValues();
  view_.MarkForRebuild();
  // The list shows every row.
  if (!images_.empty()) {
    const int rowHeight = std::max(list_->sizeHintForRow(0), list_->fontMetrics().height() + 4);
    list_->setMinimumHeight(list_->header()->sizeHint().height() + rowHeight * static_cast<int>(images_.size()) +
                            2 * list_->frameWidth() + 4);
  }
  int width = 0;
  for (int c = 0; c < kColumnCount; ++c) width += kBfColumnWidths[c];
  resize(width + 40, sizeHint().height());

  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { SelectRow(SelectedRow()); });
  connect(list_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int column) { ClickCell(list_->indexOfTopLevelItem(item), column); });
  connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (column == kColForce || column == kColMoment) ChooseFormat(column == kColMoment);
    if (column != kColColour || images_.empty()) return;
    // One colour for every force of the list.
    COLORREF c = images_.front()->GetColor();
    CHOOSECOLOR request{};
    request.hwndOwner = relay_;
    request.rgbResult = c;
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    view_.SetBusy(true);
    const bool chosen = ChooseColor(&request) != FALSE;
    view_.SetBusy(false);
    if (!chosen) return;
    for (mvkImageForce* image : images_) {
      image->SetColor(request.rgbResult);
      image->RebuildPrimitives();
    }
    Repaint();
    Redraw();
  });
  // The name column's context menu is that of the force's source (an attached element).
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    mvkImageForce* image = index.isValid() && index.column() == kColName ? ImageAt(index.row()) : nullptr;
    if (!image || !image->GetElement()) return;
    view_.SetBusy(true);
    ShowObjectPopupMenu(image->GetElement(), kvstring("bench"));
    view_.SetBusy(false);
  });
  connect(forceSlider_, &QSlider::valueChanged, this, [this] { OnSliderMoved(false); });
  connect(momentSlider_, &QSlider::valueChanged, this, [this] { OnSliderMoved(true); });
  connect(pick_, &QToolButton::toggled, this, [this](bool on) { OnPickToggled(on); });
  connect(off_, &QPushButton::clicked, this, [this] {
    for (mvkImageForce* image : images_) view_.Hide(image);
    Repaint();
    Redraw();
  });

  relay_ = BfMakeRelay();
  if (relay_) {
    SetWindowLongPtr(relay_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (kvShell) kvShell->AddOwnWindow(relay_, "ViewBodyForce");
  }
  Redraw();
  if (kvShell) kvShell->SendAll(velto::broadcast::kHighlightCleared, reinterpret_cast<WPARAM>(relay_), 0);
  show();
  activateWindow();
}

BodyForceDialog::~BodyForceDialog() {
  auto& all = BfDialogs();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (relay_) DestroyWindow(relay_);
}

mvkImageForce* BodyForceDialog::ImageAt(int row) const {
  return row >= 0 && row < static_cast<int>(images_.size()) ? images_[static_cast<std::size_t>(row)] : nullptr;
}

int BodyForceDialog::RowCount() const { return list_->topLevelItemCount(); }

int BodyForceDialog::SelectedRow() const {
  const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
  return chosen.isEmpty() ? -1 : list_->indexOfTopLevelItem(chosen.front());
}

void BodyForceDialog::FillRow(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  mvkImageForce* image = ImageAt(row);
  if (!item || !image) return;
  item->setIcon(kColShown, BfShownIcon(view_.IsShown(image)));
  item->setBackground(kColColour, QBrush(BfColour(image->GetColor())));
  mvkPassport* point = image->GetParameterCount() > 1 ? image->GetParameterRaw(1) : nullptr;
  item->setText(kColPoint, point ? BfName(point) : BfText(kBfNoPointText));
}

void BodyForceDialog::Repaint() {
  for (int row = 0; row < RowCount(); ++row) FillRow(row);
  list_->viewport()->update();
}

void BodyForceDialog::UpdateValues() {
  for (int row = 0; row < RowCount(); ++row) {
    mvkImageForce* image = ImageAt(row);
    vector3 f, m;
    image->GetForce(f, m);
    QTreeWidgetItem* item = list_->topLevelItem(row);
    item->setText(kColForce, BfNumber(forceFormat_, ToCurrentUnits(BfForceUnits(), EuclidNorm(f))) +
                                 QString::fromStdString(BfForceUnits().GetUnitsText().ToUtf8()));
    item->setText(kColMoment, BfNumber(momentFormat_, ToCurrentUnits(BfMomentUnits(), EuclidNorm(m))) +
                                  QString::fromStdString(BfMomentUnits().GetUnitsText().ToUtf8()));
  }
  list_->viewport()->repaint();
}

void BodyForceDialog::SelectRow(int row) {
  if (row != SelectedRow()) {
    const QSignalBlocker block(list_);
    list_->clearSelection();
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setSelected(true);
  }
  mvkImageForce* image = ImageAt(row);
  if (!image) {
    pick_->setEnabled(false);
    forceSlider_->setEnabled(false);
    momentSlider_->setEnabled(false);
    UpdateSliders();
    Highlight(nullptr);
    return;
  }
  pick_->setEnabled(image->GetKind() != mvkImageForce::kGravityKind && image->GetKind() != mvkImageForce::kInertiaKind);
  const QString name = QString::fromStdString(image->GetName().ToUtf8());
  forceSlider_->setToolTip(BfText(kBfForceTip) + name);
  momentSlider_->setToolTip(BfText(kBfMomentTip) + name);
  vector3 f, m;
  image->GetForce(f, m);
  forceSlider_->setEnabled(!IsGeomZero(EuclidNorm(f)));
  momentSlider_->setEnabled(!IsGeomZero(EuclidNorm(m)));
  UpdateSliders();
  if (forceSlider_->isEnabled() || momentSlider_->isEnabled()) Highlight(image);
}

void BodyForceDialog::Highlight(mvkImageForce* image) {
  sending_ = true;
  if (kvShell) kvShell->SendAll(velto::broadcast::kHighlightCleared, reinterpret_cast<WPARAM>(relay_), 0);
  sending_ = false;
  view_.GetBench().Highlight(image);
  Redraw();
}

void BodyForceDialog::UpdateSliders() {
  mvkImageForce* image = ImageAt(SelectedRow());
  vector3 f, m;
  if (image) image->GetForce(f, m);
  // The arrow of the selected force measures L = |F|·scale; position k gives 2·k % of the scene size.
  auto place = [](QSlider* slider, double length, double size) {
    const QSignalBlocker block(slider);
    if (!slider->isEnabled() || size <= 0.0) {
      slider->setValue(0);
      slider->setInvertedAppearance(false);
      return;
    }
    const double x = length * 50.0 / size;
    const double up = std::ceil(x), down = std::floor(x);
    const double k = (x - down <= up - x) ? down : up;
    slider->setInvertedAppearance(k > 100.0);
    slider->setValue(static_cast<int>(std::min(k, 100.0)));
  };
  const double size = view_.SceneSize();
  place(forceSlider_, EuclidNorm(f) * view_.GetForceScale(), size);
  place(momentSlider_, EuclidNorm(m) * view_.GetMomentScale(), size);
}

void BodyForceDialog::OnSliderMoved(bool moment) {
  mvkImageForce* image = ImageAt(SelectedRow());
  if (!image) return;
  vector3 f, m;
  image->GetForce(f, m);
  QSlider* slider = moment ? momentSlider_ : forceSlider_;
  slider->setInvertedAppearance(false);
  // The selected arrow becomes 2·position % of the scene size long; every arrow follows the scale.
  const double fraction = 2.0 * slider->value() * 0.01;
  const double value = EuclidNorm(moment ? m : f);
  if (IsGeomZero(value)) return;
  if (moment) view_.SetRelativeScales(view_.GetRelativeForceScale(), fraction / value);
  else view_.SetRelativeScales(fraction / value, view_.GetRelativeMomentScale());
  view_.MarkForRebuild();
  Redraw();
}

void BodyForceDialog::ClickCell(int row, int column) {
  if (!ImageAt(row)) return;
  if (column == kColShown) ToggleForce(row);
  else if (column == kColColour) ChooseColour(row);
}

void BodyForceDialog::ToggleForce(int row) {
  mvkImageForce* image = ImageAt(row);
  if (!image || !view_.IsOn()) return;
  if (view_.IsShown(image)) view_.Hide(image);
  else view_.Show(image);
  FillRow(row);
  Redraw();
}

void BodyForceDialog::ChooseColour(int row) {
  mvkImageForce* image = ImageAt(row);
  if (!image) return;
  CHOOSECOLOR request{};
  request.hwndOwner = relay_;
  request.rgbResult = image->GetColor();
  request.Flags = CC_RGBINIT | CC_FULLOPEN;
  view_.SetBusy(true);
  const bool chosen = ChooseColor(&request) != FALSE;
  view_.SetBusy(false);
  if (!chosen) return;
  image->SetColor(request.rgbResult);
  image->RebuildPrimitives();
  FillRow(row);
  sending_ = true;
  if (kvShell) kvShell->SendAll(velto::broadcast::kHighlightCleared, reinterpret_cast<WPARAM>(relay_), 0);
  sending_ = false;
  Redraw();
}

void BodyForceDialog::OnPickToggled(bool on) {
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, on ? kBfPointKind : 0, -1);
  if (on) SetFocus(view_.GetBench().GetWindow());
}

void BodyForceDialog::OnPicked(mvkPassport* object) {
  mvkImageForce* image = ImageAt(SelectedRow());
  if (!pick_->isChecked() || !image || !object) return;
  if (!velto::model::IsCompatibleType(kBfPointKind, object) || image->GetKind() == mvkImageForce::kGravityKind) return;
  {
    const QSignalBlocker block(pick_);
    pick_->setChecked(false);
  }
  if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  activateWindow();
  try {
    image->SetParameterChecked(1, object, kBfPointKind, false);
  } catch (...) {
    return;
  }
  image->RebuildPrimitives();
  FillRow(SelectedRow());
  UpdateValues();
  SelectRow(SelectedRow());
  Redraw();
  if (kvShell) kvShell->SendAll(velto::broadcast::kHighlightCleared, reinterpret_cast<WPARAM>(relay_), 0);
}

void BodyForceDialog::Redraw() {
  view_.MarkForRebuild();
  view_.GetBench().Rebuild(false);
}

void BodyForceDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* object = reinterpret_cast<mvkPassport*>(lParam);
  switch (message) {
    case velto::broadcast::kNewState:
    case velto::broadcast::kPositionsChanged:
      UpdateValues();
      break;
    case velto::broadcast::kPickedObject:
      OnPicked(object);
      break;
    case velto::broadcast::kObjectChanged: {
      manager* m = view_.GetBench().GetManager();
      project* p = m ? m->GetProject() : nullptr;
      if (!p || !p->GetModel()) break;
      for (mvkImageForce* image : images_)
        if (image->GetElement() && image->GetElement() == object) {
          Repaint();
          break;
        }
      break;
    }
    case velto::broadcast::kHighlightCleared:
      if (sending_ || pick_->isChecked() || reinterpret_cast<HWND>(wParam) == relay_) break;
      {
        const QSignalBlocker block(list_);
        list_->clearSelection();
      }
      break;
    case velto::broadcast::kHighlight: {
      if (pick_->isChecked() || !object) break;
      const QString name = BfName(object);
      const QSignalBlocker block(list_);
      for (int row = 0; row < RowCount(); ++row) list_->topLevelItem(row)->setSelected(BfName(ImageAt(row)) == name);
      break;
    }
    case velto::broadcast::kResearchEnds:
      CloseDialog();
      break;
    default:
      break;
  }
}

void BodyForceDialog::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // A light dialog: it goes when another window is activated, unless pinned, picking or running a
  // nested dialog.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && !closing_ &&
      !pin_->isChecked() && !pick_->isChecked() && !view_.IsBusy())
    CloseDialog();
}

void BodyForceDialog::closeEvent(QCloseEvent* e) {
  e->ignore();
  CloseDialog();
}

void BodyForceDialog::CloseDialog() {
  if (closing_) return;
  closing_ = true;
  {
    const QSignalBlocker block(list_);
    list_->clearSelection();
  }
  if (pick_->isChecked() && kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, 0, -1);
  auto& all = BfDialogs();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  hide();
  deleteLater();
}

void CloseBodyForceDialogs(const BodyForceView& view) {
  const std::vector<BodyForceDialog*> all = BfDialogs();
  for (BodyForceDialog* d : all)
    if (&d->GetView() == &view) {
      d->CloseDialog();
      // The view goes now: the dialog must not wait for the event loop.
      delete d;
    }
}

void RepaintBodyForceDialogs(const BodyForceView& view) {
  for (BodyForceDialog* d : BfDialogs())
    if (&d->GetView() == &view) d->Repaint();
}

void BodyForceView::OpenDialog(mvkPassport* body) {
  if (!body) return;
  if (BodyForceDialog* open = BodyForceDialog::Find(*this, body)) {
    open->raise();
    open->activateWindow();
    return;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    ShowBody(body);
    return;
  }
  new BodyForceDialog(*this, body);
}

}  // namespace velto::ui
