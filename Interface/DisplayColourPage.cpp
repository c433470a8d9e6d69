#include "Interface/DisplayColourPage.h"

#include "Interface/StudyDialogText.h"
#include "desk/WindowShell.h"
#include "files/TextForm.h"
#include "kit/ColorChoice.h"
#include "kit/MagicBox.h"
#include "kvcore/kvstring.h"
#include "model/AssemblyLeast.h"
#include "model/ImageLeast.h"
#include "model/NameTable.h"
#include "model/Passport.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/Variables.h"
#include "model/catalogue/ObjectStruct.h"
#include "model/saFile.h"
#include "platform/Resources.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/internal/Gdi.h"
#include "platform/internal/QtBridge.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "ui/BenchWindow.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <string>

namespace velto::iface {

namespace {

// The sample scene's text (the string table) and the name of its object that stands for a highlighted
// one; the sub-kind of RGB colour objects.
constexpr UINT kSampleSceneText = 1725;
constexpr const char* kSampleSelection = "Select";
constexpr int kRgbColourKind = 209;

QColor AsQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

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

// The page's preview: a small 3-D view of the sample scene on the views' background. Drawing waits for
// the OpenGL context the view gets once shown.
class SampleScenePreview : public QWidget {
 public:
  SampleScenePreview() {
    setMinimumSize(240, 140);
    setAutoFillBackground(true);
    view_ = std::make_unique<velto::render::Display3D>(
        std::unique_ptr<velto::render::GLSurface>(new velto::render::QtGLSurface(this)), 4, 0);
  }
  ~SampleScenePreview() override {
    view_->ClearScene();
    view_.reset();
  }
  velto::render::Display3D& View() { return *view_; }
  void SetBackground(COLORREF back) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AsQColor(back));
    setPalette(palette);
  }
  // Shows the sample's visible objects (none without a sample), fitted to the area.
  void Show(mvkPassport* sample) {
    view_->ClearScene();
    if (sample)
      for (mvkPassport* c : velto::model::detail::Items(sample->GetChildren()))
        if (c != sample && c->IsKindOf(1))
          if (mvkImage* image = c->GetImage()) view_->AddObject(image);
    fitted_ = false;
    Draw();
  }
  // Draws the scene anew (every object's picture made again).
  void Draw() {
    if (!view_->GetCanvas().IsReady()) return;
    for (mvkImage* image : view_->GetObjects()) image->primitivesBuilt = 0;
    view_->GetCanvas().UpdateViewport();
    if (!fitted_) {
      view_->RebuildScene(false);
      view_->FitToScene();
      fitted_ = true;
    }
    view_->BuildScene(true, false);
    view_->ShowScene();
  }

 protected:
  void showEvent(QShowEvent* e) override {
    QWidget::showEvent(e);
    QTimer::singleShot(0, this, [this] { Draw(); });
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    fitted_ = false;
    if (isVisible()) QTimer::singleShot(0, this, [this] { Draw(); });
  }

 private:
  std::unique_ptr<velto::render::Display3D> view_;
  bool fitted_ = false;
};

// The colour parameter of a visible sample object (its last but one) when it is an RGB colour object.
mvkPassport* SampleColourObject(mvkPassport* object) {
  if (!object || !object->IsKindOf(1) || object->GetParameterCount() < 2) return nullptr;
  mvkPassport* colour = object->GetParameterRaw(static_cast<std::int16_t>(object->GetParameterCount() - 2));
  return colour && colour->GetSubtype() == kRgbColourKind ? colour : nullptr;
}

// Writes a colour's three bytes into an RGB colour object; the object draws itself anew.
void PaintSampleObject(mvkPassport* object, COLORREF c) {
  mvkPassport* colour = SampleColourObject(object);
  if (!colour) return;
  const double parts[3] = {static_cast<double>(GetRValue(c)), static_cast<double>(GetGValue(c)),
                           static_cast<double>(GetBValue(c))};
  for (int i = 0; i < 3; ++i)
    if (auto* v = dynamic_cast<mvkScalar*>(colour->GetParameterRaw(static_cast<std::int16_t>(i)))) v->SetNumber(parts[i]);
  if (mvkImage* image = object->GetImage()) image->primitivesBuilt = 0;
}

bool IsSampleSelection(mvkPassport* object) { return object->GetName() == kvstring(kSampleSelection); }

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
  // The system colour dialog with the program's 16 custom colours.
  static std::function<bool(COLORREF*, QWidget*)> choose = [](COLORREF* colour, QWidget* owner) {
    return ChooseColorDialog(colour, owner ? platform::internal::NearestWindowOf(owner) : nullptr);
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
  auto* preview = new SampleScenePreview;
  preview->SetBackground(background_);
  preview_ = preview;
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
  MakeSample();
  preview->Show(sample_);
}

DisplayColourPage::~DisplayColourPage() {
  // The preview lets the sample's pictures go before the sample leaves the project.
  if (auto* preview = dynamic_cast<SampleScenePreview*>(preview_)) preview->View().ClearScene();
  if (sample_) {
    project* p = GetCurrentProject();
    if (!p || !p->Remove(sample_)) delete sample_;
    sample_ = nullptr;
  }
}

// The sample scene read from its text into an assembly of its own that stays in the project while the
// page lives; its objects take the page's colours. A text that cannot be read leaves no sample.
void DisplayColourPage::MakeSample() {
  project* p = GetCurrentProject();
  std::string text;
  if (!p || !platform::FindResourceText(platform::ResourceSet::Language, kSampleSceneText, text) || text.empty())
    return;
  auto* sample = new assembly(2, 3);
  sample->SetTableObject(new mvkTableName);
  p->Add(sample);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool read = false;
  try {
    saSFile file(kvstring(text.c_str()), "rt");
    mvkTF reader;
    read = reader.Read(&file, sample) != 0;
  } catch (mvkErrorTF& e) {
    read = e.code == 0;
  } catch (mvkFileError&) {
  } catch (...) {
  }
  QApplication::restoreOverrideCursor();
  if (!read) {
    if (!p->Remove(sample)) delete sample;
    return;
  }
  sample_ = sample;
  FillSampleColours();
}

void DisplayColourPage::FillSampleColours() {
  if (!sample_) return;
  for (mvkPassport* c : velto::model::detail::Items(sample_->GetChildren())) {
    if (c == sample_ || !SampleColourObject(c)) continue;
    if (mvkImage* image = c->GetImage(); image && image->IsHidden()) continue;
    PaintSampleObject(c, IsSampleSelection(c) ? colours_.Highlight() : colours_.GetColor(c->GetType(false)));
  }
}

void DisplayColourPage::SetKindColour(int typeCode, COLORREF colour) {
  colours_.SetColor(typeCode, colour);
  if (!sample_) return;
  for (mvkPassport* c : velto::model::detail::Items(sample_->GetChildren()))
    if (c != sample_ && c->GetType(false) == typeCode && !IsSampleSelection(c)) PaintSampleObject(c, colour);
}

velto::render::Display3D& DisplayColourPage::PreviewView() const {
  return static_cast<SampleScenePreview*>(preview_)->View();
}

QPushButton* DisplayColourPage::Button(int id) const {
  return id >= kBackground && id <= kHighlight ? buttons_[id - kBackground] : nullptr;
}

void DisplayColourPage::Changed() {
  changed_ = true;
  auto* preview = static_cast<SampleScenePreview*>(preview_);
  preview->SetBackground(background_);
  preview->Draw();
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
  SetKindColour(code, c);
  Changed();
}

void DisplayColourPage::OnHighlight() {
  COLORREF c = colours_.Highlight();
  if (!ColourChooser()(&c, window())) return;
  colours_.SetHighlight(c);
  if (sample_)
    if (mvkPassport* selection = sample_->FindChild(kvstring(kSampleSelection))) PaintSampleObject(selection, c);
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
