#include "Interface/DisplayColourPage.h"

#include "Interface/StudyDialogText.h"
#include "desk/WindowShell.h"
#include "kit/MagicBox.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/internal/Gdi.h"
#include "ui/BenchWindow.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velto::iface {

namespace {

QColor AsQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF AsColorRef(const QColor& c) {
  return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

mdiProperties* FindEntry(const char* name) {
  for (mdiProperties& p : GetMdiProperties())
    if (p.name == name) return &p;
  return nullptr;
}

// Sets a named colour of the window colour list: an entry that holds a brush gets a new solid brush of
// the colour; a missing entry is appended.
void SetNamedColour(const char* name, COLORREF colour) {
  mdiProperties* e = FindEntry(name);
  if (!e) return AddMdiProperties(nullptr, colour, name);
  if (e->brush) e->SetBrush(CreateSolidBrush(colour));
  else e->color = colour;
}

// The kinds the page lists: visible kinds 100..139 that have a picture, but for the bodies' own kind and
// kind 102.
std::vector<int> ListedKinds() {
  std::vector<int> kinds;
  const mvkObjectStruct* types = GetObjectStruct();
  if (!types) return kinds;
  for (int code = 100; code <= 139; ++code)
    if (code != 102 && code != 112 && types->HasIcon(code) && types->IsVisualType(code)) kinds.push_back(code);
  return kinds;
}

// The page's sample picture: the views' background with the coordinate axes in their colour, a disc in
// the colour of each listed kind, and the last disc drawn as a highlighted object.
class ColourSample : public QWidget {
 public:
  explicit ColourSample(DisplayColourPage& page) : page_(page) { setMinimumSize(240, 90); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AsQColor(page_.BackgroundColour()));
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor axes = AsQColor(page_.CoordinateColour());
    p.setPen(QPen(axes, 2));
    const QPointF origin(14, height() - 14);
    p.drawLine(origin, origin + QPointF(30, 0));
    p.drawLine(origin, origin + QPointF(0, -30));
    p.drawLine(origin, origin + QPointF(-10, 10));
    const std::vector<int> kinds = ListedKinds();
    const int n = static_cast<int>(kinds.size()) + 1;
    const int columns = std::max(1, std::min(n, 8));
    const double cell = (width() - 60.0) / columns;
    const double r = std::max(3.0, std::min(cell, 30.0) * 0.35);
    for (int i = 0; i < n; ++i) {
      const QPointF c(60 + cell * (i % columns + 0.5), 20 + (i / columns) * 2.4 * r);
      const bool highlighted = i == n - 1;
      const QColor fill = AsQColor(highlighted ? page_.HighlightColour() : page_.KindColour(kinds[i]));
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawEllipse(c, r, r);
    }
  }

 private:
  DisplayColourPage& page_;
};

// The kind's picture: its cell of the kinds' 24 x 24 strip.
QIcon KindIcon(const QImage& strip, int code) {
  const int cell = GetKindIconIndex(code);
  if (strip.isNull() || (cell + 1) * 24 > strip.width()) return QIcon();
  return QIcon(QPixmap::fromImage(strip.copy(cell * 24, 0, 24, std::min(24, strip.height()))));
}

}  // namespace

COLORREF GetCoordinateSystemColour() { return GetWindowColor("Coord"); }

void SetCoordinateSystemColour(COLORREF colour) { SetNamedColour("Coord", colour); }

std::function<bool(COLORREF*, QWidget*)>& ColourChooser() {
  static std::function<bool(COLORREF*, QWidget*)> choose = [](COLORREF* colour, QWidget* owner) {
    // The dialog offers the program's 16 custom colours and hands back what the user made of them.
    for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, AsQColor(GetCustomColor(i)));
    const QColor chosen = QColorDialog::getColor(AsQColor(*colour), owner);
    for (int i = 0; i < 16; ++i) SetCustomColor(i, AsColorRef(QColorDialog::customColor(i)));
    if (!chosen.isValid()) return false;
    *colour = AsColorRef(chosen);
    return true;
  };
  return choose;
}

DisplayColourPage::DisplayColourPage(QWidget* parent) : QWidget(parent) {
  colours_ = GetObjectColors();
  coordinates_ = openingCoordinates_ = GetCoordinateSystemColour();
  background_ = GetWindowColor("bench");
  if (!FindEntry("bench")) background_ = 0xFFFFFF;
  auto* layout = new QGridLayout(this);
  list_ = new QListWidget;
  list_->setObjectName(QString::number(kKindList));
  const mvkObjectStruct* types = GetObjectStruct();
  QImage strip;
  if (HBITMAP bitmap = kvShell ? LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(5002)) : nullptr) {
    strip = platform::internal::BitmapOf(bitmap);
    DeleteObject(bitmap);
  }
  list_->setIconSize(QSize(16, 16));
  for (int code : ListedKinds()) {
    auto* item = new QListWidgetItem(KindIcon(strip, code), study::ToQt(types->GetKeyword(code)), list_);
    item->setData(Qt::UserRole, code);
  }
  layout->addWidget(list_, 0, 0, 5, 1);
  const int ids[4] = {kBackground, kCoordinates, kObject, kHighlight};
  const int texts[4] = {1711, 1712, 1713, 1714};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QPushButton(study::Res(texts[i]));
    buttons_[i]->setObjectName(QString::number(ids[i]));
    layout->addWidget(buttons_[i], i, 1);
  }
  preview_ = new ColourSample(*this);
  preview_->setObjectName(QString::number(kPreview));
  layout->addWidget(preview_, 5, 0, 1, 2);
  layout->setRowStretch(4, 1);
  // Every command gives the focus back to the list.
  auto back = [this](void (DisplayColourPage::*action)()) {
    return [this, action] {
      (this->*action)();
      list_->setFocus();
    };
  };
  connect(buttons_[0], &QPushButton::clicked, this, back(&DisplayColourPage::OnBackground));
  connect(buttons_[1], &QPushButton::clicked, this, back(&DisplayColourPage::OnCoordinates));
  connect(buttons_[2], &QPushButton::clicked, this, back(&DisplayColourPage::OnObjectColour));
  connect(buttons_[3], &QPushButton::clicked, this, back(&DisplayColourPage::OnHighlight));
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnObjectColour(); });
}

QPushButton* DisplayColourPage::Button(int id) const {
  return id >= kBackground && id <= kHighlight ? buttons_[id - kBackground] : nullptr;
}

void DisplayColourPage::Changed() {
  changed_ = true;
  preview_->update();
}

void DisplayColourPage::OnBackground() {
  COLORREF c = background_;
  if (!ColourChooser()(&c, this)) return;
  background_ = c;
  backgroundChanged_ = true;
  Changed();
}

void DisplayColourPage::OnCoordinates() {
  COLORREF c = coordinates_;
  if (!ColourChooser()(&c, this)) return;
  // The coordinate colour is the program's at once; Cancel puts the old one back.
  coordinates_ = c;
  SetCoordinateSystemColour(c);
  Changed();
}

void DisplayColourPage::OnObjectColour() {
  QListWidgetItem* item = list_->currentItem();
  if (!item || !item->isSelected()) return;
  const int code = item->data(Qt::UserRole).toInt();
  COLORREF c = colours_.GetColor(code);
  if (!ColourChooser()(&c, window())) return;
  colours_.SetColor(code, c);
  Changed();
}

void DisplayColourPage::OnHighlight() {
  COLORREF c = colours_.Highlight();
  if (!ColourChooser()(&c, window())) return;
  colours_.SetHighlight(c);
  Changed();
}

int DisplayColourPage::Apply() {
  if (!changed_) return 0;
  ObjectColors& table = GetObjectColors();
  if (const mvkObjectStruct* types = GetObjectStruct())
    for (int code = 100; code <= 139; ++code)
      if (types->IsVisualType(code)) table.SetColor(code, colours_.GetColor(code));
  table.SetHighlight(colours_.Highlight());
  SetCoordinateSystemColour(coordinates_);
  openingCoordinates_ = coordinates_;
  SetNamedColour("Highlight", colours_.Highlight());
  if (GetShellHooks().setHighlightColor) GetShellHooks().setHighlightColor(colours_.Highlight());
  if (backgroundChanged_) {
    // The views' window class takes the new brush first; the list's entry then lets the old one go.
    HBRUSH brush = CreateSolidBrush(background_);
    const std::vector<velto::ui::BenchWindow*> views = velto::ui::BenchWindow::All();
    if (!views.empty()) SetClassLongPtr(views.front()->GetWindow(), GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    if (mdiProperties* e = FindEntry("bench")) e->SetBrush(brush);
    else AddMdiProperties(brush, background_, "bench");
    backgroundChanged_ = false;
  }
  if (project* p = GetCurrentProject()) p->ResetImages();
  changed_ = false;
  return 0x200;
}

void DisplayColourPage::Reset() {
  SetCoordinateSystemColour(openingCoordinates_);
  coordinates_ = openingCoordinates_;
  changed_ = false;
}

}  // namespace velto::iface
