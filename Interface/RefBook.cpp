#include "Interface/RefBook.h"

#include "Interface/DependentsDialog.h"
#include "Interface/StudyDialogText.h"
#include "Interface/TreeLabelDelegate.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/RegistryValues.h"
#include "desk/WindowShell.h"
#include "kit/ObjectBar.h"
#include "kit/ObjectTrees.h"
#include "kit/StatusLine.h"
#include "model/AssemblyLeast.h"
#include "model/Globals.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "objman/RelationTrees.h"
#include "objman/TreeRename.h"
#include "platform/WinControls.h"
#include "platform/WinUser.h"
#include "texted/UnitsChoice.h"
#include "platform/internal/QtBridge.h"
#include "ui/EditorLink.h"
#include "ui/ObjectCommands.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>

#include <list>
#include <map>

namespace velto::iface {
namespace {

constexpr int kRbObjectRole = Qt::UserRole;
constexpr int kRbFilledRole = Qt::UserRole + 1;
constexpr int kRbValueType = 7, kRbAssemblyType = 102, kRbBodyType = 112, kRbFlagType = 136;
// Deeper searches than this are taken as a relation that leads round in a circle.
constexpr int kRbSearchDepth = 24;

struct RefBookGlobals {
  RefBook* book = nullptr;
  HWND pane = nullptr;
  HWND mdi = nullptr;
  bool docked = true;
  // Shown at the next project: set while the user leaves the book open.
  bool present = false;
  int x0 = 0, y0 = 0, width = -220, height = 350;
  int ignoredMessage = 0;
  bool paneClassRegistered = false;
};

RefBookGlobals& Rb() {
  static RefBookGlobals globals;
  return globals;
}

QString RbText(const kvstring& text) { return study::ToQt(text); }

void RbStatus(int id) {
  StatusLine* line = GetStatusLineObject();
  if (!line) return;
  kvstring text;
  LoadResString(text, id);
  line->SetText(text, false);
}

manager* RbManager() { return GetCurrentManager(); }
assembly* RbRoot() {
  project* p = GetCurrentProject();
  return p ? p->GetRoot() : nullptr;
}
bool RbBusy() {
  manager* m = RbManager();
  return m && m->IsProjectBusy();
}
bool RbShows(int kind, mvkPassport* object) {
  return kind == 0 || object->GetType(false) == kind || velto::model::IsCompatibleType(kind, object);
}
HWND RbFrame() { return kvShell ? kvShell->GetFrame() : nullptr; }

// The object an item shows, followed to the object it finally stands for.
mvkPassport* RbFinal(mvkPassport* object) {
  if (!object) return nullptr;
  mvkPassport* target = object->HasReferent() ? object->GetSemantic(true) : object;
  return target ? target : object;
}

kvstring RbFullName(mvkPassport* object) { return study::FullName(object); }

// The objects of a container that the book lists for a kind (with the containers that lead to them).
std::list<mvkPassport*> RbListed(mvkPassport* container, int kind, int bound, const UnitsFilter* units = nullptr) {
  std::list<mvkPassport*> out;
  velto::model::ListObjects(out, container, 0, kind, bound, kind == 0 ? nullptr : units, 0);
  return out;
}

// The kind's picture (16 x 16), made once per kind.
QIcon RbKindPicture(int type) {
  static std::map<int, QIcon> made;
  auto it = made.find(type);
  if (it != made.end()) return it->second;
  QIcon icon;
  const std::vector<std::uint32_t> pixels = KindPicturePixels(type);
  if (pixels.size() == 16u * 16u) {
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) image.setPixel(x, y, pixels[static_cast<std::size_t>(y * 16 + x)]);
    icon = QIcon(QPixmap::fromImage(image));
  }
  made[type] = icon;
  return icon;
}

// The unit texts chosen in the book's units box during this run.
std::vector<QString>& RbRecentUnitTexts() {
  static std::vector<QString> texts;
  return texts;
}

// The text of an item of the book's own lists: the name, and "=" with the referent's dotted name for an
// object that stands for another.
kvstring RbOwnText(mvkPassport* object) {
  kvstring text = object->GetName();
  if (object->HasReferent()) {
    mvkPassport* referent = object->GetSemantic(false);
    if (referent && referent != object) text = text + kvstring("=") + RbFullName(referent);
  }
  return text;
}

// The tree: its editing state for the book.
class RbTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
};


LRESULT CALLBACK RbRelayProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 6025 && message <= 6064 && Rb().book) {
    Rb().book->OnBroadcast(message, wParam, lParam);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A button of the tool row: its picture, its text as its hint (the row fits the narrow pane).
QAbstractButton* RbToolButton(QWidget* owner, QHBoxLayout* row, int id, const QString& text, bool checkable,
                              QStyle::StandardPixmap picture) {
  auto* b = new QToolButton(owner);
  b->setObjectName(QString::number(id));
  b->setText(text);
  b->setToolTip(text);
  b->setIcon(owner->style()->standardIcon(picture));
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  b->setCheckable(checkable);
  b->setAutoRaise(true);
  row->addWidget(b);
  return b;
}

// ---- the containers ----

int RbHeightOf(HWND w) {
  RECT r{};
  if (!w || !IsWindow(w)) return 0;
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}
int RbWidthOf(HWND w) {
  RECT r{};
  if (!w || !IsWindow(w)) return 0;
  GetWindowRect(w, &r);
  return r.right - r.left;
}

// Where the workspace begins under the frame's menu, main tool bar and a docked message window.
int RbWorkspaceTop() {
  HWND frame = RbFrame();
  if (!frame || !kvShell) return 0;
  int top = platform::MenuBarHeight(frame) + RbHeightOf(kvShell->GetBarWindow(FrameBar::ToolbarContainer));
  HWND output = kvShell->GetBarWindow(FrameBar::OutputDock);
  if (output && IsWindow(output) && IsWindowVisible(output)) top += RbHeightOf(output);
  return top;
}

// Puts the book into the container window and sizes it to the window's client area.
void RbPlaceBook(HWND container, int width, int height) {
  RefBook* book = Rb().book;
  QWidget* host = platform::internal::WidgetOf(container);
  if (!book || !host) return;
  if (book->parentWidget() != host) book->setParent(host);
  book->setGeometry(0, 0, width, height);
  book->show();
}

// Takes the book out of a container that is going, so that it does not go with it.
void RbRescueBook(HWND container) {
  RefBook* book = Rb().book;
  QWidget* host = platform::internal::WidgetOf(container);
  if (book && host && book->parentWidget() == host) {
    book->hide();
    book->setParent(nullptr);
  }
}

// The book's end: the widget goes and the globals forget it.
void RbDropBook() {
  RefBook* book = Rb().book;
  Rb().book = nullptr;
  if (book) {
    book->hide();
    book->setParent(nullptr);
    book->deleteLater();
  }
  if (kvShell)
    if (HWND bar = kvShell->GetBarWindow(FrameBar::MainToolbar)) SendMessage(bar, TB_CHECKBUTTON, 2205, FALSE);
}

LRESULT CALLBACK RbPaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: {
      if (kvShell) kvShell->SendAll(velto::broadcast::kHideObjectHint, 0, 0);
      const LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
      // The pane is sized at its right edge only.
      switch (hit) {
        case HTLEFT:
        case HTTOP:
        case HTTOPLEFT:
        case HTTOPRIGHT:
        case HTBOTTOM:
        case HTBOTTOMLEFT:
        case HTBOTTOMRIGHT:
          return HTCLIENT;
        default:
          return hit;
      }
    }
    case WM_LBUTTONDBLCLK:
      ToggleRefBookDocking();
      return 0;
    case WM_SIZE:
      if (Rb().pane == hwnd || !Rb().pane) {
        Rb().pane = hwnd;
        RbPlaceBook(hwnd, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
        const int width = RbWidthOf(hwnd);
        // Only a new width changes the workspace beside the pane.
        static bool laying = false;
        if (width != Rb().width && !laying && kvShell) {
          Rb().width = width;
          laying = true;
          kvShell->Relayout();
          laying = false;
        }
        Rb().width = width;
      }
      return 0;
    case WM_DESTROY:
      if (Rb().pane == hwnd) {
        RbRescueBook(hwnd);
        Rb().pane = nullptr;
        if (kvShell && kvShell->GetBarWindow(FrameBar::RefBookDock) == hwnd) kvShell->SetBarWindow(FrameBar::RefBookDock, nullptr);
        if (Rb().docked && !Rb().mdi) RbDropBook();
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT RbMdiSize(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  RbPlaceBook(hwnd, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
  Rb().width = RbWidthOf(hwnd);
  Rb().height = RbHeightOf(hwnd);
  return 0;
}

LRESULT RbMdiDoubleClick(HWND, UINT, WPARAM, LPARAM) {
  ToggleRefBookDocking();
  return 0;
}

LRESULT RbMdiActivate(HWND hwnd, UINT, WPARAM wParam, LPARAM lParam) {
  if (!kvShell) return 0;
  if (reinterpret_cast<HWND>(wParam) == hwnd) kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu("RefBookMDI");
  return 0;
}

LRESULT RbMdiDestroy(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (Rb().mdi == hwnd) {
    RbRescueBook(hwnd);
    Rb().mdi = nullptr;
    if (!Rb().docked) RbDropBook();
  }
  return 0;
}

const MessageWorker kRefBookKindTable[] = {
    {WM_SIZE, RbMdiSize},
    {WM_NCLBUTTONDBLCLK, RbMdiDoubleClick},
    {WM_LBUTTONDBLCLK, RbMdiDoubleClick},
    {WM_MDIACTIVATE, RbMdiActivate},
    {WM_DESTROY, RbMdiDestroy},
    {0, nullptr},
};

void RbRegisterPaneClass() {
  if (Rb().paneClassRegistered) return;
  WNDCLASS wc{};
  wc.style = CS_CLASSDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = RbPaneProc;
  wc.hInstance = kvShell ? kvShell->GetInstance() : nullptr;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = "RefBookDlgWnd";
  Rb().paneClassRegistered = RegisterClass(&wc) != 0;
}

HWND RbMdiClient() { return kvShell ? kvShell->GetClient() : nullptr; }

HWND RbMakePane(bool visible) {
  HWND frame = RbFrame();
  if (!frame) return nullptr;
  RbRegisterPaneClass();
  RECT r{};
  GetClientRect(frame, &r);
  const int top = RbWorkspaceTop();
  const int height = std::max(0, static_cast<int>(r.bottom) - 2 * GetSystemMetrics(SM_CYFRAME) - top);
  HWND pane = CreateWindowEx(WS_EX_CLIENTEDGE, "RefBookDlgWnd", "",
                             WS_CHILD | WS_CLIPCHILDREN | WS_THICKFRAME | (visible ? WS_VISIBLE : 0), 0, top,
                             Rb().width, height, frame, nullptr, kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  Rb().pane = pane;
  if (pane && kvShell) kvShell->SetBarWindow(FrameBar::RefBookDock, pane);
  return pane;
}

HWND RbMakeMdiChild() {
  HWND client = RbMdiClient();
  if (!client) return nullptr;
  kvstring title;
  LoadResString(title, 110);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "RefBookMDI";
  mcs.szTitle = title.c_str();
  mcs.hOwner = kvShell ? kvShell->GetInstance() : nullptr;
  mcs.x = Rb().x0;
  mcs.y = Rb().y0;
  mcs.cx = Rb().width;
  mcs.cy = Rb().height;
  mcs.style = 0x00CE0000 | WS_VISIBLE;
  HWND child = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  Rb().mdi = child;
  return child;
}

void RbSendClientSize(HWND w) {
  RECT r{};
  GetClientRect(w, &r);
  SendMessage(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
}

}  // namespace

// ---- the book ----

struct RefBook::UnitsChoice {
  saUnits chosen;
  UnitsFilter filter;
  int entry = 1;  // the units box's entry in force
};

RefBook::RefBook() : units_(std::make_unique<UnitsChoice>()) {
  units_->filter.units = &units_->chosen;
  units_->filter.on = false;
  setObjectName(QStringLiteral("refBook"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  pick_ = RbToolButton(this, row, 506, study::Res(51), false, QStyle::SP_DialogApplyButton);
  delete_ = RbToolButton(this, row, 510, study::Res(245), false, QStyle::SP_TrashIcon);
  dependent_ = RbToolButton(this, row, 105, study::Res(9), true, QStyle::SP_ArrowDown);
  used_ = RbToolButton(this, row, 106, study::Res(10), true, QStyle::SP_ArrowUp);
  attached_ = RbToolButton(this, row, 107, study::Res(6), true, QStyle::SP_FileLinkIcon);
  kinds_ = RbToolButton(this, row, 101, study::Res(249), false, QStyle::SP_FileDialogDetailedView);
  row->addStretch();
  // The units filter on a row of its own.
  auto* unitsRow = new QHBoxLayout;
  unitsRow->setContentsMargins(0, 0, 0, 0);
  unitsRow->setSpacing(1);
  unitsButton_ = RbToolButton(this, unitsRow, 307, study::Res(357), true, QStyle::SP_FileDialogInfoView);
  unitsBox_ = new QComboBox(this);
  unitsBox_->setObjectName(QStringLiteral("108"));
  unitsBox_->addItem(study::Res(358));
  unitsBox_->addItem(QStringLiteral(" [ ]"));
  for (const QString& text : RbRecentUnitTexts()) unitsBox_->addItem(text);
  unitsBox_->setCurrentIndex(1);
  unitsBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  unitsBox_->setMinimumContentsLength(6);
  unitsRow->addWidget(unitsBox_, 1);
  kindLabel_ = new QLabel(this);
  kindLabel_->setObjectName(QStringLiteral("777"));
  tree_ = new RbTree(this);
  tree_->setObjectName(QStringLiteral("102"));
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);
  labels_ = new TreeLabelDelegate(tree_, &RefBook::ItemObject, kRbObjectRole, &ownChange_);
  tree_->setItemDelegate(labels_);
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tree_->installEventFilter(this);
  tree_->viewport()->installEventFilter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->addLayout(row);
  column->addLayout(unitsRow);
  column->addWidget(kindLabel_);
  column->addWidget(tree_);

  connect(pick_, &QAbstractButton::clicked, this, [this] { PickSelection(); });
  connect(delete_, &QAbstractButton::clicked, this, [this] { DeleteSelection(); });
  for (QAbstractButton* b : {dependent_, used_, attached_})
    connect(b, &QAbstractButton::clicked, this, [this, b] { PressRelation(b->objectName().toInt()); });
  connect(kinds_, &QAbstractButton::clicked, this, [this] { ShowKindMenu(); });
  connect(unitsButton_, &QAbstractButton::clicked, this, [this](bool checked) {
    units_->filter.on = checked;
    if (checked) ChooseUnitsEntry(unitsBox_->currentIndex());
    UpdateUnitsFilter();
    Refill();
  });
  connect(unitsBox_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    ChooseUnitsEntry(i);
    Refill();
  });
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, kRbFilledRole).toBool()) FillBranch(item);
  });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // A closed branch is filled again when it is opened next.
    if (item == tree_->topLevelItem(0)) return;
    qDeleteAll(item->takeChildren());
    item->setData(0, kRbFilledRole, false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    UpdateRenameStyle();
    mvkPassport* object = ItemObject(item);
    if (!object || object == RbRoot()) {
      delete_->setEnabled(false);
      return;
    }
    delete_->setEnabled(!RbBusy());
    if (kind_ != kRbAssemblyType && !RbBusy()) {
      dependent_->setEnabled(true);
      used_->setEnabled(true);
      attached_->setEnabled(mode_ == 3 || object->GetType(false) == kRbBodyType ||
                            (object->GetContainer() && object->HasContainerOfType(kRbBodyType)));
    }
    if (filling_ || !tree_->isVisible() || !kvShell) return;
    kvShell->SendAll(velto::broadcast::kHighlight, reinterpret_cast<WPARAM>(relay_),
                     reinterpret_cast<LPARAM>(RbFinal(object)->Dereference()));
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (!item || item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator) return;
    mvkPassport* object = ItemObject(item);
    if (!object || !kvShell) return;
    if (!RbBusy() && !velto::ui::IsObjectCommandEnabled(10023, object) &&
        velto::ui::IsObjectCommandEnabled(10006, object)) {
      PostMessage(RbFrame(), velto::broadcast::kEditObject, 0, reinterpret_cast<LPARAM>(object));
      return;
    }
    PickSelection();
  });

  relay_ = MakeRelayWindow("RefBookRelay", "refBook", RbRelayProc);
  if (kvShell && relay_) kvShell->AddOwnWindow(relay_, "refBook");
  resize(220, 350);
  if (RbRoot()) {
    int kind = ObjectBar::GetCheckedKind();
    if (RbBusy() && StatusLine::GetState() != 0) kind = 301;
    SetKind(kind, -1);
  }
}

RefBook::~RefBook() {
  if (relay_ && IsWindow(relay_)) DestroyWindow(relay_);
  if (Rb().book == this) Rb().book = nullptr;
}

QAbstractButton* RefBook::Button(int id) const {
  switch (id) {
    case 506: return pick_;
    case 510: return delete_;
    case 105: return dependent_;
    case 106: return used_;
    case 107: return attached_;
    case 101: return kinds_;
    case 307: return unitsButton_;
    default: return nullptr;
  }
}

mvkPassport* RefBook::ItemObject(const QTreeWidgetItem* item) {
  return item ? static_cast<mvkPassport*>(item->data(0, kRbObjectRole).value<void*>()) : nullptr;
}

mvkPassport* RefBook::SelectedObject() const { return ItemObject(tree_->currentItem()); }

bool RefBook::IsEditingLabel() const { return static_cast<RbTree*>(tree_)->IsEditing(); }

void RefBook::RootText() {
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  manager* m = RbManager();
  if (!top || !m || ItemObject(top) != RbRoot()) return;
  kvstring name = GetFileNameOfPath(m->GetFileName());
  if (name.IsEmpty()) LoadResString(name, 8);
  top->setText(0, QStringLiteral("[") + RbText(name) + QStringLiteral("]"));
}

QTreeWidgetItem* RefBook::AddItem(QTreeWidgetItem* parent, mvkPassport* object, const QString& text,
                                  bool hasChildren, bool bold) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, text);
  item->setData(0, kRbObjectRole, QVariant::fromValue(static_cast<void*>(object)));
  item->setData(0, kRbFilledRole, false);
  if (object) item->setIcon(0, RbKindPicture(object->GetType(false)));
  if (bold) {
    QFont font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
  }
  if (object && object->HasComment()) item->setToolTip(0, RbText(object->GetComment()));
  // An item not known to hold more still shows what is put under it (the file's item, filled at once).
  item->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                            : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  if (parent)
    parent->addChild(item);
  else
    tree_->addTopLevelItem(item);
  return item;
}

void RefBook::Fill(mvkPassport* parent, QTreeWidgetItem* parentItem) {
  if (!parent || !RbRoot()) return;
  const bool was = filling_;
  filling_ = true;
  if (!parentItem) {
    tree_->clear();
    delete_->setEnabled(false);
    if (RbBusy() || kind_ == kRbAssemblyType) {
      mode_ = 0;
      for (QAbstractButton* b : {dependent_, used_, attached_}) b->setEnabled(false);
    } else {
      dependent_->setEnabled(true);
      used_->setEnabled(true);
      attached_->setEnabled(kind_ == kRbBodyType);
    }
    if (mode_ == 3 && kind_ != kRbBodyType) mode_ = 0;
    dependent_->setChecked(mode_ == 1);
    used_->setChecked(mode_ == 2);
    attached_->setChecked(mode_ == 3);
    const bool rootAssembly = parent == RbRoot() || !parent->GetOwner();
    parentItem = AddItem(nullptr, parent, rootAssembly ? QString() : RbText(RbFullName(parent)), false, false);
    RootText();
  }
  parentItem->setData(0, kRbFilledRole, true);
  for (mvkPassport* object : RbListed(parent, kind_, bound_, &units_->filter)) {
    const bool shown = RbShows(kind_, object);
    bool children = false;
    if (!shown) {
      children = true;  // a container on the way to objects of the kind
    } else if (mode_ != 0) {
      children = velto::objman::HasRelations(object, mode_);
    } else if (kind_ == 0 || kind_ == 8 || kind_ == kRbAssemblyType || kind_ == 127 ||
               object->GetType(false) == kRbAssemblyType) {
      children = !RbListed(object, kind_, bound_, &units_->filter).empty();
    }
    const QString text = mode_ != 0 && shown ? RbText(velto::objman::RelationItemText(object, mode_, false))
                                             : RbText(shown ? RbOwnText(object) : object->GetName());
    AddItem(parentItem, object, text, children, object->IsFlag4());
  }
  if (parentItem == tree_->topLevelItem(0) && parentItem->childCount() > 0) parentItem->setExpanded(true);
  filling_ = was;
}

void RefBook::FillBranch(QTreeWidgetItem* item) {
  item->setData(0, kRbFilledRole, true);
  mvkPassport* object = RbFinal(ItemObject(item));
  if (!object) return;
  const auto relation = [&](int mode) {
    for (const velto::objman::RelationItem& r : velto::objman::RelationBranch(object, mode))
      AddItem(item, r.object, RbText(r.text), r.hasChildren, r.bold);
  };
  const auto ancestorOfKind = [&] {
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
      if (mvkPassport* o = ItemObject(p); o && o->GetType(false) == kind_) return true;
    return false;
  };
  const int type = object->GetType(false);
  if (type == kind_ || (kind_ != 0 && RbShows(kind_, object))) {
    if (kind_ == kRbAssemblyType)
      Fill(object, item);
    else
      relation(mode_);
  } else if (mode_ == 0 && kind_ == 0) {
    Fill(object, item);
  } else if (kind_ == 0 || ancestorOfKind()) {
    if (type == kRbAssemblyType)
      Fill(object, item);
    else
      relation(mode_);
  } else {
    Fill(object, item);
  }
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void RefBook::Refill() {
  assembly* root = RbRoot();
  if (!root) {
    tree_->clear();
    return;
  }
  Fill(root, nullptr);
}

int RefBook::ApplyLabel(QTreeWidgetItem* item, const QString& text) {
  // The change is announced to every window (6036); this tree updates its item itself.
  return labels_->Apply(item, text);
}

void RefBook::SetKind(int kind, int bound) {
  kind_ = kind;
  bound_ = bound;
  kvstring caption;
  if (kind == 0) {
    LoadResString(caption, 169);
  } else if (mvkObjectStruct* cat = GetObjectStruct()) {
    caption = cat->GetTypeCaption(kind);
    const std::string text = caption.str();
    const std::size_t open = text.find('(');
    if (open != std::string::npos) {
      const std::size_t close = text.find(')', open + 1);
      caption = kvstring(text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    }
  }
  kindLabel_->setText(RbText(caption));
  UpdateUnitsFilter();
  Refill();
}

void RefBook::UpdateUnitsFilter() {
  mvkObjectStruct* cat = GetObjectStruct();
  const bool hasUnits = kind_ != 0 && cat && cat->HasUnits(kind_);
  unitsButton_->setEnabled(hasUnits);
  unitsBox_->setEnabled(hasUnits && unitsButton_->isChecked());
}

void RefBook::ChooseUnitsEntry(int i) {
  if (i < 0 || i >= unitsBox_->count()) return;
  if (i == 0) {
    // Any unit text, typed in the units dialog; a cancel keeps the entry in force.
    saUnits typed;
    const INT_PTR result = kvShell ? DialogBoxParam(kvShell->GetResources(), "SELECT_UNITS", RbFrame(), SelectUnitsDlgProc,
                                                    reinterpret_cast<LPARAM>(&typed))
                                   : 0;
    if (result != IDOK) {
      unitsBox_->setCurrentIndex(units_->entry);
      return;
    }
    const QString text = RbText(typed.GetUnitsText());
    int at = unitsBox_->findText(text);
    if (at < 0) {
      unitsBox_->addItem(text);
      at = unitsBox_->count() - 1;
      RbRecentUnitTexts().push_back(text);
    }
    unitsBox_->setCurrentIndex(at);
    units_->chosen = typed;
    units_->entry = at;
    return;
  }
  saUnits* read = nullptr;
  if (!velto::model::ParseUnitsText(unitsBox_->itemText(i).toStdString(), &read)) {
    delete read;
    unitsBox_->setCurrentIndex(units_->entry);
    return;
  }
  units_->chosen = *read;
  delete read;
  units_->entry = i;
  unitsBox_->setCurrentIndex(i);
}

bool RefBook::IsUnitsFilterOn() const { return units_->filter.IsUnitsFilterOn() && unitsButton_->isEnabled(); }

QString RefBook::UnitsFilterText() const { return IsUnitsFilterOn() ? RbText(units_->chosen.GetUnitsText()) : QString(); }

void RefBook::UpdateButtons() {
  dependent_->setChecked(mode_ == 1);
  used_->setChecked(mode_ == 2);
  attached_->setChecked(mode_ == 3);
}

void RefBook::UpdateRenameStyle() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return;
  mvkPassport* object = ItemObject(item);
  bool editable = false;
  if (object && RbRoot() && !RbBusy()) editable = velto::objman::IsTreeLabelEditable(object, mode_ == 1 || mode_ == 3);
  item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
}

void RefBook::PressRelation(int buttonId) {
  QAbstractButton* pressed = Button(buttonId);
  if (!pressed) return;
  const int relation = buttonId == 105 ? 1 : buttonId == 106 ? 2 : 3;
  mode_ = pressed->isChecked() ? relation : 0;
  UpdateButtons();
  UpdateRenameStyle();
  mvkPassport* object = SelectedObject();
  if (object) {
    const int t = object->GetType(false);
    if (t == kRbValueType || t == kRbFlagType) object = nullptr;
  }
  if (buttonId == 107) {
    if (object && mode_ == 0 && object->GetType(false) != kRbBodyType) object = nullptr;
    SetKind(kRbBodyType, bound_);
    if (kvShell) kvShell->SendAll(velto::broadcast::kKindToCreate, kRbBodyType, bound_);
  } else {
    if (object && (!RbRoot() || object == RbRoot() || object->GetType(false) == kRbAssemblyType || mode_ == 0))
      object = nullptr;
    SetKind(object ? object->GetType(false) : kind_, bound_);
  }
  if (object) SelectObject(object);
}

QTreeWidgetItem* RefBook::SearchBranch(QTreeWidgetItem* first, mvkPassport* object, bool siblings) {
  static int depth = 0;
  if (!first || depth > kRbSearchDepth) return nullptr;
  ++depth;
  QTreeWidgetItem* parent = first->parent();
  const int from = parent ? parent->indexOfChild(first) : tree_->indexOfTopLevelItem(first);
  const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
  QTreeWidgetItem* found = nullptr;
  for (int i = from; i < count && !found; ++i) {
    QTreeWidgetItem* item = parent ? parent->child(i) : tree_->topLevelItem(i);
    if (ItemObject(item) == object) {
      found = item;
      break;
    }
    mvkPassport* o = ItemObject(item);
    const bool opens = item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    if (o && opens && (o->GetType(false) != object->GetType(false) || o->GetType(false) == kRbAssemblyType)) {
      const bool expandedHere = !item->isExpanded();
      if (expandedHere) item->setExpanded(true);
      if (item->childCount() > 0) found = SearchBranch(item->child(0), object, true);
      if (!found && expandedHere) item->setExpanded(false);
    }
    if (!siblings) break;
  }
  --depth;
  return found;
}

QTreeWidgetItem* RefBook::FindItem(mvkPassport* object, bool descend) {
  if (!object || !RbRoot()) return nullptr;
  QTreeWidgetItem* top = tree_->topLevelItem(0);
  if (!top) return nullptr;
  RbStatus(165);
  if (ItemObject(top) == object) return top;
  // Items already shown first: they need no branch opened.
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if (ItemObject(*it) == object) return *it;
  QTreeWidgetItem* found = nullptr;
  if (descend && top->childCount() > 0) {
    const bool was = filling_;
    filling_ = true;
    tree_->setUpdatesEnabled(false);
    found = SearchBranch(top->child(0), object, true);
    tree_->setUpdatesEnabled(true);
    filling_ = was;
  }
  if (!found) RbStatus(127);
  return found;
}

bool RefBook::SelectObject(mvkPassport* object) {
  QTreeWidgetItem* item = FindItem(object, true);
  const bool was = filling_;
  filling_ = true;
  if (item) {
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
  } else {
    tree_->setCurrentItem(nullptr);
  }
  filling_ = was;
  return item != nullptr;
}

void RefBook::PickSelection() {
  mvkPassport* object = SelectedObject();
  if (!object || !kvShell) return;
  if (RbBusy()) {
    kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
    return;
  }
  if (velto::ui::IsObjectCommandEnabled(10023, object)) {
    const int limit = velto::ui::GetPickNumberLimit();
    if (limit >= 0 && object->GetNumber() >= limit) {
      GetInfoDesk()->Add(5400, 8);
      GetInfoDesk()->Flush();
    } else {
      kvShell->SendAll(velto::broadcast::kPickedObject, 0, reinterpret_cast<LPARAM>(object));
    }
    return;
  }
  if (!velto::ui::IsObjectCommandEnabled(10006, object)) return;
  mvkPassport* referent = object->HasReferent() ? object->GetSemantic(false) : nullptr;
  if (referent && referent != object) {
    kvstring question, caption;
    LoadResString(question, 433);
    LoadResString(caption, 44);
    if (MessageBox(RbFrame(), question.c_str(), caption.c_str(), MB_YESNO) == IDYES)
      velto::ui::RunObjectCommand(10006, RbFinal(object));
    return;
  }
  velto::ui::RunObjectCommand(10006, object);
}

bool RefBook::DeleteSelection() {
  mvkPassport* object = SelectedObject();
  manager* m = RbManager();
  project* p = GetCurrentProject();
  if (!object || !m || !p) return false;
  kvstring name = RbFullName(object);
  if (!velto::ui::IsObjectCommandEnabled(10024, object)) {
    GetInfoDesk()->Add(5400, 14, name);
    GetInfoDesk()->Show(RbFrame(), 44, MB_ICONWARNING);
    return false;
  }
  const bool sub = m->GetCurrentSubproject() != nullptr;
  if (p->IsSelfContained(object)) {
    kvstring question;
    LoadResString(question, 20, &name);
    if (MessageBox(RbFrame(), question.c_str(), GetProgramCaption().c_str(), MB_ICONQUESTION | MB_YESNO) != IDYES)
      return false;
    if (mvkPassport::DeleteObjectWithDependents(object, true, true)) {
      m->SetModified(true);
      if (sub) SetKind(kind_, velto::ui::GetPickNumberLimit());
      if (kvShell) kvShell->SendAll(velto::broadcast::kManyChanged, 0, 0);
    } else {
      if (kvShell) kvShell->SendAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(object));
      GetInfoDesk()->Flush();
    }
    return true;
  }
  if (!RunDeleteDependentDialog(object, true)) return false;
  m->SetModified(true);
  if (sub) SetKind(kind_, velto::ui::GetPickNumberLimit());
  return true;
}

void RefBook::ShowKindMenu() {
  mvkObjectStruct* cat = GetObjectStruct();
  QMenu menu(this);
  std::vector<int> kinds{0};
  for (int k : ObjectBar::GetKinds())
    if (k > 0) kinds.push_back(k);
  for (int k : {101, 301, 303, 302}) kinds.push_back(k);
  for (int k : kinds) {
    kvstring caption;
    if (k == 0)
      LoadResString(caption, 169);
    else if (cat)
      caption = cat->GetTypeCaption(k);
    if (caption.IsEmpty()) continue;
    menu.addAction(RbText(caption))->setData(k);
  }
  filling_ = true;
  QAction* chosen = menu.exec(QCursor::pos() + QPoint(16, -16));
  if (chosen) {
    const int k = chosen->data().toInt();
    SetKind(k, -1);
    if (kvShell) kvShell->SendAll(velto::broadcast::kKindChosen, static_cast<WPARAM>(k), 0);
  }
  filling_ = false;
}

void RefBook::OnBroadcast(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool fromBook = reinterpret_cast<HWND>(wParam) == relay_;
  auto* object = reinterpret_cast<mvkPassport*>(lParam);
  switch (message) {
    case velto::broadcast::kProjectOpened:
      if (RbRoot()) {
        mode_ = 0;
        SetKind(0, -1);
      }
      break;
    case velto::broadcast::kProjectClosing:
      tree_->clear();
      if (kvShell && kvShell->GetDocuments().size() <= 1) QTimer::singleShot(0, [] { CloseRefBook(); });
      break;
    case velto::broadcast::kResearchBegins: {
      delete_->setEnabled(false);
      UpdateRenameStyle();
      manager* m = RbManager();
      if (m && m->IsJournalView()) {
        if (kind_ != 115) SetKind(115, -1);
      } else if (kind_ != 301) {
        SetKind(301, -1);
      }
      break;
    }
    case velto::broadcast::kResearchEnds:
      UpdateRenameStyle();
      SetKind(ObjectBar::GetCheckedKind(), -1);
      break;
    case velto::broadcast::kObjectChanged: {
      // Followed whatever the keyboard: a new object from the editor must appear.
      if (fromBook || ownChange_ || !object || !RbRoot() || !mvkPassport::IsLiveObject(object)) break;
      if (mode_ == 0 && kind_ == kRbAssemblyType && object->GetType(false) != kRbAssemblyType) break;
      const bool wasRelation = mode_ != 0;
      mode_ = 0;
      if (!RbShows(kind_, object) || wasRelation) {
        if (object == RbRoot()) {
          RootText();
          break;
        }
        SetKind(object->GetType(false), velto::ui::GetPickNumberLimit());
      }
      if (object->IsFlag3() && object != RbRoot()) break;
      bound_ = velto::ui::GetPickNumberLimit();
      Refill();
      if (QTreeWidgetItem* item = FindItem(object, true)) {
        filling_ = true;
        tree_->setCurrentItem(item);
        tree_->scrollToItem(item, QAbstractItemView::PositionAtTop);
        filling_ = false;
      }
      break;
    }
    case velto::broadcast::kObjectRemoved: {
      if (Rb().ignoredMessage == velto::broadcast::kObjectRemoved || !object) break;
      std::vector<QTreeWidgetItem*> items;
      for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (ItemObject(*it) == object && *it != tree_->topLevelItem(0)) items.push_back(*it);
      const bool was = filling_;
      filling_ = true;
      // Deepest first, so that no item is deleted twice.
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        QTreeWidgetItem* parent = (*it)->parent();
        delete *it;
        if (parent && parent->childCount() == 0)
          parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
      }
      filling_ = was;
      RootText();
      RbStatus(127);
      break;
    }
    case velto::broadcast::kKindToCreate: {
      const int kind = static_cast<int>(wParam);
      if (kind == kind_ && static_cast<int>(lParam) == bound_) break;
      // The object selected stays selected when the new kind lists it: the editor announces the kind it
      // creates next after the object it made, which the book has just selected.
      mvkPassport* selected = SelectedObject();
      SetKind(kind, static_cast<int>(lParam));
      if (selected && mvkPassport::IsLiveObject(selected))
        if (QTreeWidgetItem* item = FindItem(selected, false)) {
          filling_ = true;
          tree_->setCurrentItem(item);
          tree_->scrollToItem(item);
          filling_ = false;
        }
      break;
    }
    case velto::broadcast::kProjectToLoad:
      tree_->clear();
      break;
    case velto::broadcast::kHighlight: {
      if (fromBook || !object || IsEditingLabel() || !mvkPassport::IsLiveObject(object)) break;
      if (object->IsIndirect() || object->IsFlag3() || object->GetNameIndex() < 0 || !object->GetOwner()) break;
      const int asked = velto::ui::GetNextParameterKind();
      if (asked != 0 && asked != kind_) break;
      if (mode_ != 0 || !RbShows(kind_, object)) {
        mode_ = 0;
        SetKind(object->GetType(false), bound_);
      }
      SelectObject(object);
      break;
    }
    case velto::broadcast::kHighlightCleared:
      filling_ = true;
      tree_->setCurrentItem(nullptr);
      filling_ = false;
      break;
    case velto::broadcast::kKindChosen: {
      const int kind = static_cast<int>(wParam);
      bound_ = -1;
      if (kind != kind_) {
        filling_ = true;
        SetKind(kind, -1);
        filling_ = false;
      }
      break;
    }
    default:
      break;
  }
}

bool RefBook::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress && !IsEditingLabel()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
      DeleteSelection();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      mvkPassport* object = SelectedObject();
      if (object && velto::ui::IsObjectCommandEnabled(10023, object)) PickSelection();
      return true;
    }
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier))) {
      if (mvkPassport* object = SelectedObject()) velto::ui::ShowObjectPopupMenu(object, "refBook");
      return true;
    }
  }
  if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QTreeWidgetItem* item = tree_->itemAt(mouse->pos());
    if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier) && item &&
        item == tree_->currentItem() && kvShell)
      kvShell->PostAll(velto::broadcast::kHighlightCleared, 0, 0);
  }
  return QWidget::eventFilter(watched, event);
}

void RefBook::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = tree_->viewport()->mapFrom(this, event->pos());
  QTreeWidgetItem* item = tree_->itemAt(at);
  mvkPassport* object = ItemObject(item);
  if (!object) return;
  if (object->GetType(false) == kRbFlagType && item != tree_->currentItem()) tree_->setCurrentItem(item);
  velto::ui::ShowObjectPopupMenu(object, "refBook");
  event->accept();
}

void RefBook::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click beside the tree moves the book between the pane and a window of its own.
  ToggleRefBookDocking();
  event->accept();
}

// ---- the book's window ----

RefBook* GetRefBook() { return Rb().book; }

HWND GetRefBookContainer() { return Rb().docked ? Rb().pane : Rb().mdi; }

bool IsRefBookDocked() { return Rb().docked; }

int& RefBookIgnoredMessage() { return Rb().ignoredMessage; }

const MessageWorker* RefBookKindTable() { return kRefBookKindTable; }

HWND OpenRefBook() {
  if (Rb().book) return GetRefBookContainer();
  if (!RbFrame()) return nullptr;
  Rb().book = new RefBook();
  if (Rb().width < 0) Rb().width = Rb().book->width();
  HWND container = nullptr;
  if (Rb().docked) {
    container = RbMakePane(true);
    if (container) RbSendClientSize(container);
  } else {
    container = RbMakeMdiChild();
    if (container) RbSendClientSize(container);
  }
  if (!container) {
    RbDropBook();
    return nullptr;
  }
  if (kvShell) kvShell->Relayout();
  Rb().present = true;
  if (kvShell)
    if (HWND bar = kvShell->GetBarWindow(FrameBar::MainToolbar)) SendMessage(bar, TB_CHECKBUTTON, 2205, TRUE);
  return container;
}

void CloseRefBook() {
  HWND container = GetRefBookContainer();
  if (Rb().mdi && container == Rb().mdi) {
    Rb().width = RbWidthOf(container);
    Rb().height = RbHeightOf(container);
    RECT r{};
    GetWindowRect(container, &r);
    POINT corner{r.left, r.top};
    if (HWND client = RbMdiClient()) ScreenToClient(client, &corner);
    Rb().x0 = corner.x;
    Rb().y0 = corner.y;
  }
  if (container) RbRescueBook(container);
  RbDropBook();
  if (Rb().pane) {
    HWND pane = Rb().pane;
    Rb().pane = nullptr;
    if (kvShell) kvShell->SetBarWindow(FrameBar::RefBookDock, nullptr);
    if (IsWindow(pane)) DestroyWindow(pane);
  }
  if (Rb().mdi) {
    HWND child = Rb().mdi;
    Rb().mdi = nullptr;
    if (IsWindow(child) && RbMdiClient()) SendMessage(RbMdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
  }
  if (kvShell) kvShell->Relayout();
}

void ToggleRefBook() {
  if (Rb().book) {
    Rb().present = false;
    CloseRefBook();
  } else {
    Rb().present = true;
    OpenRefBook();
  }
}

void ToggleRefBookDocking() {
  RefBook* book = Rb().book;
  if (!book) {
    Rb().docked = !Rb().docked;
    return;
  }
  if (Rb().docked) {
    Rb().docked = false;
    HWND pane = Rb().pane;
    HWND child = RbMakeMdiChild();
    if (!child) {
      Rb().docked = true;
      return;
    }
    if (pane) {
      RbRescueBook(pane);
      ShowWindow(pane, SW_HIDE);
      Rb().pane = nullptr;
      if (kvShell) kvShell->SetBarWindow(FrameBar::RefBookDock, nullptr);
      DestroyWindow(pane);
    }
    if (kvShell) kvShell->Relayout();
    RbSendClientSize(child);
    if (HWND client = RbMdiClient()) SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
  } else {
    Rb().docked = true;
    HWND child = Rb().mdi;
    HWND pane = RbMakePane(false);
    if (!pane) {
      Rb().docked = false;
      return;
    }
    if (child) {
      RbRescueBook(child);
      Rb().mdi = nullptr;
      if (RbMdiClient()) SendMessage(RbMdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
    }
    ShowWindow(pane, SW_SHOW);
    RbSendClientSize(pane);
    if (kvShell) kvShell->Relayout();
  }
}

void ResizeDockedRefBook(int top, int bottom) {
  HWND pane = Rb().pane;
  if (!Rb().docked || !pane || !IsWindow(pane)) return;
  RECT r{};
  GetWindowRect(pane, &r);
  const int height = std::max(0, bottom - top);
  if (RbHeightOf(pane) == height) {
    POINT corner{r.left, r.top};
    if (HWND frame = GetParent(pane)) ScreenToClient(frame, &corner);
    if (corner.x == 0 && corner.y == top) return;
  }
  MoveWindow(pane, 0, top, r.right - r.left, height, TRUE);
}

void OpenRefBookIfPresent() {
  if (Rb().present && !Rb().book && RbRoot()) OpenRefBook();
}

void UpdateRefBookMenu(HMENU menu) {
  if (!menu || !kvShell) return;
  const bool open = Rb().book != nullptr;
  CheckMenuItem(menu, 2205, MF_BYCOMMAND | (open ? MF_CHECKED : MF_UNCHECKED));
  if (open)
    kvShell->EnableCommand(2206);
  else
    kvShell->GrayCommand(2206);
  CheckMenuItem(menu, 2206, MF_BYCOMMAND | (Rb().docked ? MF_CHECKED : MF_UNCHECKED));
}

void LoadRefBookSettings() {
  velto::SettingsKey key;
  if (!key.OpenRead(HKEY_CURRENT_USER, velto::globals::kRegistryRefBook)) {
    // First start: the book docks at the left edge when it is opened, as wide as its dialog; it is not
    // shown by itself. (A program started again in the same process starts from the same place.)
    Rb().docked = true;
    Rb().present = false;
    Rb().x0 = Rb().y0 = 0;
    Rb().width = -220;
    Rb().height = 350;
    return;
  }
  DWORD v = 0;
  if (key.ReadDword("Present", &v)) Rb().present = v != 0;
  if (key.ReadDword("Docking", &v)) Rb().docked = v != 0;
  if (key.ReadDword("x0", &v)) Rb().x0 = static_cast<std::int32_t>(v);
  if (key.ReadDword("y0", &v)) Rb().y0 = static_cast<std::int32_t>(v);
  if (key.ReadDword("width", &v)) Rb().width = static_cast<std::int32_t>(v);
  if (key.ReadDword("height", &v)) Rb().height = static_cast<std::int32_t>(v);
}

void SaveRefBookSettings() {
  velto::SettingsKey key;
  if (!key.OpenWrite(HKEY_CURRENT_USER, velto::globals::kRegistryRefBook)) return;
  key.WriteDword("Present", Rb().present ? 1 : 0);
  key.WriteDword("Docking", Rb().docked ? 1 : 0);
  key.WriteDword("x0", static_cast<DWORD>(Rb().x0));
  key.WriteDword("y0", static_cast<DWORD>(Rb().y0));
  key.WriteDword("width", static_cast<DWORD>(Rb().width));
  key.WriteDword("height", static_cast<DWORD>(Rb().height));
}

bool IsRefBookEditingLabel() { return Rb().book && Rb().book->IsEditingLabel(); }

void InstallRefBook() {
  ShellHooks& hooks = GetShellHooks();
  hooks.loadRefBookSettings = [] { LoadRefBookSettings(); };
  hooks.saveRefBookSettings = [] { SaveRefBookSettings(); };
  hooks.isRefBookLabelEditing = [] { return IsRefBookEditingLabel(); };
}

}  // namespace velto::iface
