#include "shell/ObjectManager.h"

#include "Interface/InterfaceMain.h"
#include "Interface/WinWidget.h"
#include "Interface/VeltoTree.h"
#include "Interface/WorkspaceDialog.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "kit/TypeIcons.h"
#include "model/AssemblyLeast.h"
#include "model/ModelBridge.h"
#include "model/Passport.h"
#include "model/ProjectLeast.h"
#include "platform/WinUser.h"
#include "platform/internal/ImageLists.h"
#include "platform/internal/QtBridge.h"
#include "shell/ObjectMenu.h"
#include "texted/ObjectChoiceDialogs.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velto::objmanager {

namespace {

constexpr int kOmJointType = 113, kOmReformType = 119;
constexpr int kOmTitleText = 1, kOmSettingsText = 144, kOmJointChoiceText = 145, kOmNoActionText = 146;
constexpr int kOmObjectRole = Qt::UserRole + 1;
constexpr WPARAM kOmSettingsCommand = 777;
// Posted to the window itself: fit it to its rows of buttons.
constexpr UINT kOmFitMessage = WM_APP + 1;

std::vector<ObjectManager*>& OmWindows() {
  static std::vector<ObjectManager*> windows;
  return windows;
}
int gOmOpenCount = 0;

QString OmQ(const kvstring& s) { return QString::fromStdString(s.ToUtf8()); }
kvstring OmRes(int id) {
  kvstring out;
  LoadResString(out, id);
  return out;
}
kvstring OmFullName(mvkPassport* o) {
  kvstring name;
  if (o) o->GetFullName(name, '.');
  return name;
}
QVariant OmHandle(mvkPassport* o) { return QVariant::fromValue(static_cast<void*>(o)); }

// The default name of the next window: text 1, a blank and the number it will have.
kvstring DefaultTitle(int number) { return OmRes(kOmTitleText) + " " + kvstring(std::to_string(number).c_str()); }

QIcon ObjectIcon(mvkPassport* object) {
  ObjectDescription d;
  velto::model::DescribeObject(object, &d);
  return MarkIcon(d);
}

// The objects the selection dialog chose, for the window being made, and the name typed there.
std::vector<mvkPassport*>& OmChosen() {
  static std::vector<mvkPassport*> chosen;
  return chosen;
}
kvstring& OmSharedName() {
  static kvstring name;
  return name;
}

LRESULT OnObjectManagerCreate(HWND hwnd, UINT, WPARAM, LPARAM) {
  auto* w = new ObjectManager(hwnd, OmChosen());
  SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(static_cast<kvWindow*>(w)));
  const kvstring title = OmSharedName().IsEmpty() ? DefaultTitle(gOmOpenCount) : OmSharedName();
  SetWindowText(hwnd, title.c_str());
  return 0;
}

LRESULT OnObjectManagerSize(HWND hwnd, UINT, WPARAM wParam, LPARAM) {
  if (wParam == SIZE_MINIMIZED) return 0;
  if (ObjectManager* w = ObjectManager::Of(hwnd)) w->OnSize();
  return 0;
}

LRESULT OnObjectManagerMinMax(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  ObjectManager* w = ObjectManager::Of(hwnd);
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  return w && info && w->GetTrackSizes(info) ? 0 : 1;
}

// Only the left and right borders size the window; a hit test over it follows the model first.
LRESULT OnObjectManagerHitTest(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
  if (ObjectManager* w = ObjectManager::Of(hwnd)) w->OnModelChanged();
  return hit >= HTTOP && hit <= HTBOTTOMRIGHT ? HTCLIENT : hit;
}

LRESULT OnObjectManagerCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_SYSCOMMAND) return 0;
  if (wParam != kOmSettingsCommand) return 1;
  if (ObjectManager* w = ObjectManager::Of(hwnd)) w->EditSettings();
  return 0;
}

LRESULT OnObjectManagerActivate(HWND hwnd, UINT, WPARAM, LPARAM lParam) {
  if (!kvShell) return 0;
  kvShell->SetFrameMenu();
  if (reinterpret_cast<HWND>(lParam) == hwnd) kvShell->SetKindMenu("ObjectManager");
  return 0;
}

LRESULT OnObjectManagerBroadcast(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  using namespace velto::broadcast;
  ObjectManager* w = ObjectManager::Of(hwnd);
  if (!w) return 0;
  switch (message) {
    case kProjectClosing:
      // The window goes once the broadcast is done with it.
      if (kvShell && kvShell->GetClient()) PostMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
      return 0;
    case kResearchBegins:
      w->OnResearchBegins();
      return 0;
    case kResearchEnds:
      w->OnResearchEnds();
      return 0;
    case kNewState:
    case kObjectChanged:
      w->OnModelChanged();
      return 0;
    case kObjectRemoved:
      w->OnObjectRemoved(reinterpret_cast<mvkPassport*>(lParam));
      return 0;
    default:
      return 0;
  }
}

LRESULT OnObjectManagerFit(HWND hwnd, UINT, WPARAM, LPARAM) {
  if (ObjectManager* w = ObjectManager::Of(hwnd)) w->FitWindow();
  return 0;
}

const MessageWorker kOmKindTable[] = {
    {WM_CREATE, OnObjectManagerCreate},
    {WM_DESTROY, DeleteWindowObject},
    {WM_SIZE, OnObjectManagerSize},
    {WM_GETMINMAXINFO, OnObjectManagerMinMax},
    {WM_NCHITTEST, OnObjectManagerHitTest},
    {WM_SYSCOMMAND, OnObjectManagerCommand},
    {WM_MDIACTIVATE, OnObjectManagerActivate},
    {kOmFitMessage, OnObjectManagerFit},
    {velto::broadcast::kProjectClosing, OnObjectManagerBroadcast},
    {velto::broadcast::kResearchBegins, OnObjectManagerBroadcast},
    {velto::broadcast::kResearchEnds, OnObjectManagerBroadcast},
    {velto::broadcast::kNewState, OnObjectManagerBroadcast},
    {velto::broadcast::kObjectChanged, OnObjectManagerBroadcast},
    {velto::broadcast::kObjectRemoved, OnObjectManagerBroadcast},
    {0, nullptr},
};

}  // namespace

int GetFirstObjectAction(mvkPassport* object) {
  if (!object) return kActionNone;
  using velto::objmenu::IsObjectCommandEnabled;
  const int t = object->GetType(false);
  if (t == kOmJointType) {
    if (IsObjectCommandEnabled(kLockJoint, object)) return kLockJoint;
    if (IsObjectCommandEnabled(kReleaseJoint, object)) return kReleaseJoint;
    return kActionNone;
  }
  if (IsObjectCommandEnabled(kSwitchOff, object)) return kSwitchOff;
  if (IsObjectCommandEnabled(kSwitchOn, object)) return kSwitchOn;
  if (t == kOmReformType && IsObjectCommandEnabled(kReformCommand, object)) return kReformCommand;
  return kActionNone;
}

kvstring GetObjectActionText(int command) {
  return command == kActionNone ? kvstring() : velto::objmenu::GetObjectCommandText(command);
}

const std::vector<ObjectManager*>& ObjectManager::OpenWindows() { return OmWindows(); }

ObjectManager* ObjectManager::Of(HWND window) {
  return window && IsWindow(window) ? dynamic_cast<ObjectManager*>(GetWindowObject(window)) : nullptr;
}

const MessageWorker* ObjectManager::KindTable() { return kOmKindTable; }

ObjectManager::ObjectManager(HWND window, const std::vector<mvkPassport*>& objects)
    : QWidget(platform::internal::WidgetOf(window)), window_(window) {
  setObjectName(QStringLiteral("ObjectManager"));
  for (mvkPassport* o : objects) names_.push_back(OmFullName(o));
  if (HMENU system = GetSystemMenu(window, FALSE)) {
    const kvstring settings = OmRes(kOmSettingsText);
    InsertMenu(system, 0, MF_BYPOSITION | MF_STRING, kOmSettingsCommand, settings.c_str());
    InsertMenu(system, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }
  BuildToolbar();
  ++gOmOpenCount;
  OmWindows().push_back(this);
  show();
}

ObjectManager::~ObjectManager() {
  std::erase(OmWindows(), this);
  --gOmOpenCount;
}

QString ObjectManager::ButtonLabel(const kvstring& name, int limit) {
  if (limit <= 3) return {};
  const QString text = OmQ(name);
  return text.size() > limit ? text.left(limit - 3) + QStringLiteral("...") : text;
}

void ObjectManager::BuildToolbar() {
  const bool fresh = toolbar_ == nullptr;
  if (fresh) actions_.clear();
  project* p = GetCurrentProject();
  assembly* root = p ? p->GetRoot() : nullptr;
  std::vector<mvkPassport*> found;
  for (const kvstring& name : names_)
    if (mvkPassport* o = root ? root->FindChild(name) : nullptr) found.push_back(o);
  if (found.empty()) return;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const int first = GetFirstObjectAction(found[i]);
    if (fresh) {
      actions_.push_back(first);
    } else if (i >= actions_.size()) {
      actions_.push_back(first);
    } else if (first == kActionNone) {
      actions_[i] = kActionNone;
    }
  }
  actions_.resize(found.size());
  shownObjects_ = found;
  // The old bar goes once the event in hand is done with it (a press of one of its buttons rebuilds it).
  if (toolbar_) {
    toolbar_->hide();
    toolbar_->deleteLater();
  }
  buttons_.clear();
  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("toolbar"));
  QSize cell(1, 1);
  // The pictures come from the type icon list of the image size (the 32 x 32 one for large images).
  HIMAGELIST icons = imageSize_ == 32 ? AcquireLargeTypeIcons() : AcquireTypeIcons();
  for (std::size_t i = 0; i < found.size(); ++i) {
    mvkPassport* o = found[i];
    const QString label = ButtonLabel(o->GetName(), labelLimit_);
    const int picture = GetObjectIconIndex(o);
    auto* a = new QAction(picture >= 0 ? platform::internal::ImageListIcon(icons, picture) : QIcon(), label, toolbar_);
    a->setIconText(label);  // as it stands: a shortened label keeps its "..."
    a->setData(static_cast<int>(i));
    a->setEnabled(GetFirstObjectAction(o) != kActionNone);
    a->setToolTip(OmQ(GetObjectActionText(actions_[i]) + " " + OmFullName(o)));
    connect(a, &QAction::triggered, this, [this, i] { Press(static_cast<int>(i)); });
    auto* b = new QToolButton(toolbar_);
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setIconSize(QSize(imageSize_, imageSize_));
    b->setToolButtonStyle(labelLimit_ > 3 ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    cell = cell.expandedTo(b->sizeHint());
    buttons_.push_back(b);
  }
  ReleaseTypeIcons();
  // Every button is as large as the largest.
  cell_ = cell;
  for (QToolButton* b : buttons_) b->setFixedSize(cell_);
  toolbar_->show();
  FitToButtons();
}

void ObjectManager::OnSize() {
  RECT client{};
  GetClientRect(window_, &client);
  setGeometry(0, 0, client.right, client.bottom);
  FitToButtons();
}

void ObjectManager::Relayout() {
  RECT r{};
  GetWindowRect(window_, &r);
  SendMessage(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(r.right - r.left), static_cast<WORD>(r.bottom - r.top)));
}

// With n buttons of w x h: the client area's width holds c = min(n, width / w) columns (at least one) and
// the buttons wrap into r rows; the window is then made c w + 2 frame widths + 2 border widths wide and
// r h + 2 frame heights + a caption + 6 border heights high, within its sizing bounds. The height follows
// the rows alone: the user sizes the width only.
void ObjectManager::FitToButtons() {
  if (!toolbar_ || buttons_.empty() || cell_.isEmpty()) return;
  const int n = static_cast<int>(buttons_.size());
  const int w = cell_.width(), h = cell_.height();
  const int columns = std::clamp(width() / w, 1, n);
  rows_ = (n + columns - 1) / columns;
  for (int k = 0; k < n; ++k) buttons_[static_cast<std::size_t>(k)]->move(k % columns * w, k / columns * h);
  toolbar_->setGeometry(0, 0, std::max(width(), columns * w), rows_ * h);
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  const QSize outer(columns * w + 2 * fx + 2 * bx, rows_ * h + 2 * fy + GetSystemMetrics(SM_CYCAPTION) + 6 * by);
  RECT now{};
  GetWindowRect(window_, &now);
  if (outer == QSize(now.right - now.left, now.bottom - now.top) || fitting_) return;
  // The window is fitted once the sizing in hand is done with it (a drag of the frame sizes the window
  // step by step, and a size set inside one of its steps would be undone by the next).
  fitting_ = true;
  PostMessage(window_, kOmFitMessage, 0, 0);
}

void ObjectManager::FitWindow() {
  fitting_ = false;
  if (!toolbar_ || buttons_.empty() || cell_.isEmpty()) return;
  const int n = static_cast<int>(buttons_.size());
  const int w = cell_.width(), h = cell_.height();
  const int columns = std::clamp(width() / w, 1, n), rows = (n + columns - 1) / columns;
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  SetWindowPos(window_, nullptr, 0, 0, columns * w + 2 * fx + 2 * GetSystemMetrics(SM_CXBORDER),
               rows * h + 2 * fy + GetSystemMetrics(SM_CYCAPTION) + 6 * GetSystemMetrics(SM_CYBORDER),
               SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

bool ObjectManager::GetTrackSizes(MINMAXINFO* info) const {
  if (!toolbar_ || buttons_.empty() || cell_.isEmpty()) return false;
  const int n = static_cast<int>(buttons_.size());
  const int w = cell_.width(), h = cell_.height();
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  info->ptMaxSize = POINT{n * w + 2 * fx + 4, n * h + 2 * fy + caption + 4};
  info->ptMaxTrackSize = info->ptMaxSize;
  info->ptMaxPosition = POINT{0, 0};
  info->ptMinTrackSize = POINT{w + 2 * fx, h + 2 * fy + caption};
  return true;
}

bool ObjectManager::RefreshActions() {
  bool changed = false;
  for (std::size_t i = 0; i < shownObjects_.size() && i < actions_.size() && toolbar_; ++i) {
    mvkPassport* o = shownObjects_[i];
    if (!o) continue;
    const int first = GetFirstObjectAction(o);
    if (i < buttons_.size()) buttons_[i]->defaultAction()->setEnabled(first != kActionNone);
    const int stored = actions_[i];
    if (stored == kActionNone && first == kActionNone) continue;
    const bool storedEnabled = stored != kActionNone && velto::objmenu::IsObjectCommandEnabled(stored, o);
    if (!storedEnabled || (first == kActionNone && stored != kActionNone)) {
      actions_[i] = first;
      changed = true;
    }
  }
  return changed;
}

void ObjectManager::RefreshAndRebuild() {
  if (toolbar_ && RefreshActions()) {
    BuildToolbar();
    Relayout();
  }
}

void ObjectManager::Press(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= shownObjects_.size() || !shownObjects_[static_cast<std::size_t>(index)])
    return;
  velto::objmenu::RunObjectCommand(actions_[static_cast<std::size_t>(index)], shownObjects_[static_cast<std::size_t>(index)]);
  RefreshAndRebuild();
}

void ObjectManager::OnResearchBegins() {
  ShowWindow(window_, SW_SHOWNA);
  BuildToolbar();
  Relayout();
}

void ObjectManager::OnResearchEnds() {
  delete toolbar_;
  toolbar_ = nullptr;
  buttons_.clear();
  shownObjects_.clear();
  ShowWindow(window_, SW_RESTORE);
  ShowWindow(window_, SW_HIDE);
}

void ObjectManager::OnModelChanged() { RefreshAndRebuild(); }

void ObjectManager::OnObjectRemoved(mvkPassport* object) {
  for (std::size_t i = 0; i < shownObjects_.size(); ++i) {
    if (!object || shownObjects_[i] != object) continue;
    shownObjects_[i] = nullptr;
    if (i < actions_.size()) actions_[i] = kActionNone;
    if (i < buttons_.size()) buttons_[i]->defaultAction()->setEnabled(false);
  }
}

void ObjectManager::contextMenuEvent(QContextMenuEvent* event) {
  // A button's object menu: the first button whose rectangle, edges included, holds the point; between
  // and beside the buttons nothing.
  event->accept();
  if (!toolbar_) return;
  const QPoint at = toolbar_->mapFrom(this, event->pos());
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const QRect r = buttons_[i]->geometry();
    if (at.x() < r.left() || at.x() > r.left() + r.width() || at.y() < r.top() || at.y() > r.top() + r.height()) continue;
    if (i < shownObjects_.size() && shownObjects_[i]) velto::objmenu::ShowObjectPopupMenu(shownObjects_[i], kvstring());
    return;
  }
}

bool ObjectManager::EditSettings() {
  ObjectManagerSettings sheet(this);
  if (RunModalDialog(sheet) != QDialog::Accepted) return false;
  BuildToolbar();
  Relayout();
  return true;
}

// ===== The settings =====

ObjectManagerSettings::ObjectManagerSettings(ObjectManager* window) : QDialog(window), window_(window) {
  setObjectName(QStringLiteral("ObjectManagerSettings"));
  setWindowTitle(OmQ(OmRes(kOmSettingsText)));
  auto* tabs = new QTabWidget;

  auto* actionPage = new QWidget;
  actionPage->setObjectName(QStringLiteral("ObjectManagerAction"));
  auto* list = new QListWidget;
  list->setObjectName(QStringLiteral("objects"));
  auto* text = new QLabel;
  text->setObjectName(QStringLiteral("actionText"));
  auto* lockRadio = new QRadioButton(tr("Заклинить или освободить"));
  lockRadio->setObjectName(QStringLiteral("lockOrRelease"));
  auto* destroyRadio = new QRadioButton(tr("Разрушить"));
  destroyRadio->setObjectName(QStringLiteral("destroy"));
  auto* radios = new QButtonGroup(this);
  radios->addButton(lockRadio, 201);
  radios->addButton(destroyRadio, 202);
  lockRadio->hide();
  destroyRadio->hide();
  auto* actionLayout = new QVBoxLayout(actionPage);
  actionLayout->addWidget(list, 1);
  actionLayout->addWidget(text);
  actionLayout->addWidget(lockRadio);
  actionLayout->addWidget(destroyRadio);
  list_ = list;
  text_ = text;
  lock_ = lockRadio;
  destroy_ = destroyRadio;
  objects_ = window->ShownObjects();
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    auto* item = new QListWidgetItem(objects_[i] ? ObjectIcon(objects_[i]) : QIcon(), OmQ(OmFullName(objects_[i])), list);
    item->setData(kOmObjectRole, OmHandle(objects_[i]));
    working_.push_back(i < window->Actions().size() ? window->Actions()[i] : kActionNone);
  }
  tabs->addTab(actionPage, tr("Действие над объектом"));

  auto* exteriorPage = new QWidget;
  exteriorPage->setObjectName(QStringLiteral("ObjectManagerExterior"));
  auto* small = new QRadioButton(tr("маленькое"));
  small->setObjectName(QStringLiteral("small"));
  auto* large = new QRadioButton(tr("большое"));
  large->setObjectName(QStringLiteral("large"));
  (window->ImageSize() == 32 ? large : small)->setChecked(true);
  auto* limit = new QLineEdit(QString::number(window->LabelLimit()));
  limit->setObjectName(QStringLiteral("labelLimit"));
  large_ = large;
  limit_ = limit;
  auto* exteriorLayout = new QVBoxLayout(exteriorPage);
  exteriorLayout->addWidget(new QLabel(tr("Размер изображения ")));
  exteriorLayout->addWidget(small);
  exteriorLayout->addWidget(large);
  exteriorLayout->addWidget(new QLabel(tr("Ограничение на длину имени :")));
  exteriorLayout->addWidget(limit);
  exteriorLayout->addStretch();
  tabs->addTab(exteriorPage, tr("Внешний вид"));

  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("Отмена"));
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* all = new QVBoxLayout(this);
  all->addWidget(tabs, 1);
  all->addLayout(buttons);

  connect(list, &QListWidget::currentRowChanged, this, [this](int) { ShowActionChoice(); });
  connect(radios, &QButtonGroup::idClicked, this, [this](int id) { Choose(id); });
  connect(ok, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  SelectRow(0);
}

void ObjectManagerSettings::SelectRow(int row) {
  if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
  ShowActionChoice();
}

void ObjectManagerSettings::ShowActionChoice() {
  const int row = list_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= objects_.size()) return;
  mvkPassport* o = objects_[static_cast<std::size_t>(row)];
  const int action = working_[static_cast<std::size_t>(row)];
  if (!o || o->GetType(false) != kOmJointType) {
    lock_->hide();
    destroy_->hide();
    text_->setText(OmQ(GetObjectActionText(action)));
    return;
  }
  const int first = GetFirstObjectAction(o);
  lock_->show();
  destroy_->show();
  lock_->setEnabled(first != kActionNone);
  destroy_->setEnabled(first != kActionNone);
  text_->setText(OmQ(OmRes(first == kActionNone ? kOmNoActionText : kOmJointChoiceText)));
  (action == first ? lock_ : destroy_)->setChecked(true);
}

void ObjectManagerSettings::Choose(int radioId) {
  const int row = list_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= objects_.size()) return;
  mvkPassport* o = objects_[static_cast<std::size_t>(row)];
  int action = kActionNone;
  if (o && o->GetType(false) == kOmJointType) action = radioId == 201 ? GetFirstObjectAction(o) : radioId == 202 ? kDestroyJoint : kActionNone;
  working_[static_cast<std::size_t>(row)] = action;
  if (radioId == 201) lock_->setChecked(true);
  if (radioId == 202) destroy_->setChecked(true);
}

void ObjectManagerSettings::Apply() {
  for (std::size_t j = 0; j < working_.size() && j < window_->Actions().size(); ++j) window_->Actions()[j] = working_[j];
  bool number = false;
  const uint limit = limit_->text().trimmed().toUInt(&number);
  window_->SetLabelLimit(number ? static_cast<int>(std::min<uint>(limit, 1000)) : 0);
  window_->SetImageSize(large_->isChecked() ? 32 : 16);
}

int NewObjectManager(HWND frame) {
  project* p = GetCurrentProject();
  if (!p || !p->GetRoot() || !kvShell || !kvShell->GetClient()) return 1;
  // The objects come from the tree-to-list dialog; its name field starts with the next window's name.
  saList<mvkPassport> list;
  kvstring& name = OmSharedName();
  name = DefaultTitle(gOmOpenCount + 1);
  if (!ChooseObjectManagerObjects(list, name)) return 1;
  std::vector<mvkPassport*>& chosen = OmChosen();
  chosen.clear();
  for (ListNode* n = list.GetHeadNode(); n; n = n->next) chosen.push_back(static_cast<mvkPassport*>(n->item));
  if (chosen.empty()) return 1;
  const kvstring title = OmRes(kOmTitleText);
  MDICREATESTRUCT mcs{};
  mcs.szClass = "ObjectManager";
  mcs.szTitle = title.c_str();
  mcs.hOwner = kvShell->GetInstance();
  mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
  mcs.style = 0x12CC0000;  // visible, clipping its children, caption, system menu, sizing frame
  HWND window = reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  chosen.clear();
  if (!ObjectManager::Of(window)) {
    MessageBox(frame, OmRes(16).c_str(), kvShell->GetTitle(), MB_ICONERROR);
    return 1;
  }
  return 0;
}

}  // namespace velto::objmanager
