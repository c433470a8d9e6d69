// Object manager windows: a tool bar with one button for each of a few chosen objects, each performing
// one command of the object's context menu (locking, releasing or destroying a joint, switching a force
// element, motion, event or actuator) while the project is in research. The window keeps the objects'
// names and finds them again at every build, so a deleted or renamed object loses its button. It is
// shown while research runs and hidden when the project returns to editing; its settings choose each
// button's command, the size of the pictures and the longest label. The buttons, all of one size, wrap
// into rows: only the width is the user's to choose, and the window always fits its rows of buttons.
//
// The window is an MDI child of the kind "ObjectManager"; the ObjectManager widget fills its client area
// and is the window's object (its user data), made by WM_CREATE and deleted by WM_DESTROY.
#pragma once

#include "desk/WindowShell.h"
#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"
#include "platform/WinUser.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <vector>

class mvkPassport;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QToolButton;

namespace velto::objmanager {

constexpr int kActionNone = -1;
constexpr int kSwitchOn = 10009, kSwitchOff = 10010, kLockJoint = 10011, kReleaseJoint = 10012,
              kDestroyJoint = 10013, kReformCommand = 10014;

// The default command of an object's button: for a joint its lock or else its release command, for other
// objects the switching commands (10010, else 10009) and for a reform 10014, each only while it is
// enabled for the object; -1 when none is.
int GetFirstObjectAction(mvkPassport* object);
// The text of the command as the object menu shows it; empty for -1.
kvstring GetObjectActionText(int command);

class ObjectManager : public QWidget, public kvWindow {
 public:
  // Made for the window `window` (an MDI child of the kind), inside its client area.
  ObjectManager(HWND window, const std::vector<mvkPassport*>& objects);
  ~ObjectManager() override;

  // The windows now open, in the order they were opened.
  static const std::vector<ObjectManager*>& OpenWindows();
  // The object of a window of the kind; null for any other window.
  static ObjectManager* Of(HWND window);
  // The message table of the window kind "ObjectManager".
  static const MessageWorker* KindTable();
  HWND Window() const { return window_; }

  // Builds the tool bar again from the names: one button per object found, in the chosen order. Without
  // a tool bar (the first build after research ended) every button starts with its object's first action.
  void BuildToolbar();
  // Follows the model: a button's action that is no longer enabled is replaced by its object's first
  // action. True when an action changed (the tool bar is then rebuilt by the callers).
  bool RefreshActions();
  // The settings dialog; OK applies and rebuilds the tool bar.
  bool EditSettings();

  // The bar that holds the buttons; null while research is not running.
  QWidget* Toolbar() const { return toolbar_; }
  const std::vector<QToolButton*>& Buttons() const { return buttons_; }
  // The size every button has (that of the largest picture and label).
  QSize ButtonSize() const { return cell_; }
  int Rows() const { return rows_; }
  std::vector<int>& Actions() { return actions_; }
  // The objects of the buttons, in button order.
  const std::vector<mvkPassport*>& ShownObjects() const { return shownObjects_; }
  int LabelLimit() const { return labelLimit_; }
  int ImageSize() const { return imageSize_; }
  void SetLabelLimit(int limit) { labelLimit_ = limit; }
  void SetImageSize(int size) { imageSize_ = size == 32 ? 32 : 16; }
  // The label of an object's button for a label limit (empty below 4).
  static QString ButtonLabel(const kvstring& name, int limit);

  // The program's broadcasts.
  void OnResearchBegins();
  void OnResearchEnds();
  void OnModelChanged();
  // An object being removed loses its button's object: the button is disabled until the next build.
  void OnObjectRemoved(mvkPassport* object);
  // The client area changed (WM_SIZE): the widget fills it, the buttons wrap into its width and the
  // window is fitted to their rows.
  void OnSize();
  // The window's sizing bounds (WM_GETMINMAXINFO): all buttons in one row or one column at most, one
  // button at least. False without buttons.
  bool GetTrackSizes(MINMAXINFO* info) const;
  // WM_SIZE with the window's outer size, as after a rebuild.
  void Relayout();
  // Sizes the window to the rows its client area's width gives (asked for by FitToButtons).
  void FitWindow();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Press(int index);
  void RefreshAndRebuild();
  // Wraps the buttons into as many columns as the width holds and fits the window to the rows.
  void FitToButtons();

  HWND window_ = nullptr;
  std::vector<kvstring> names_;
  std::vector<int> actions_;
  std::vector<mvkPassport*> shownObjects_;
  QWidget* toolbar_ = nullptr;
  std::vector<QToolButton*> buttons_;
  QSize cell_;
  int rows_ = 0;
  bool fitting_ = false;
  int labelLimit_ = 20;
  int imageSize_ = 16;
};

// The settings of a window: the command of each object's button (a joint: lock or release, or destroy)
// and the exterior (small or large pictures, the longest label). OK copies them into the window.
class ObjectManagerSettings : public QDialog {
 public:
  explicit ObjectManagerSettings(ObjectManager* window);
  // The working copy of the actions, one per button.
  const std::vector<int>& WorkingActions() const { return working_; }
  void SelectRow(int row);
  void Choose(int radioId);
  void Apply();

 private:
  void ShowActionChoice();
  ObjectManager* window_;
  std::vector<mvkPassport*> objects_;
  std::vector<int> working_;
  QListWidget* list_ = nullptr;
  QLabel* text_ = nullptr;
  QRadioButton* lock_ = nullptr;
  QRadioButton* destroy_ = nullptr;
  QRadioButton* large_ = nullptr;
  QLineEdit* limit_ = nullptr;
};

// Frame command 1319: the objects and the window's name are chosen in a dialog, then the window opens.
// Returns 1 when nothing was opened (cancelled, no object), 0 when a window opened.
int NewObjectManager(HWND frame);

}  // namespace velto::objmanager
