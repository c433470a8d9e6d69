// Object manager windows on the slider-crank example in the running program (hidden): opened by the
// frame command through its tree-to-list dialog, shown during research with a button per object, each
// performing its object's command on the model.
#include "shell/ObjectManager.h"
#include "shell/ObjectMenu.h"

#include "Interface/InterfaceMain.h"
#include "elements/joints/Joint.h"
#include "kit/ObjectTrees.h"
#include "objman/TreeRename.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinTreeView.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/objman/SliderCrankFixture.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/TreeItemClicks.h"

#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using velto::objmanager::ObjectManager;

class ObjectManagerTest : public velto::test::SliderCrankProject {
 protected:
  void SetUp() override {
    SliderCrankProject::SetUp();
    if (HasFatalFailure()) return;
    // The windows are used as the user sees them: in the shown frame.
    ShowWindow(kvShell->GetFrame(), SW_SHOW);
    velto::test::PumpMessages();
  }
  void TearDown() override {
    SetModalQtDialogHook(nullptr);
    platform::SetModalDialogHook(nullptr);
    for (ObjectManager* w : std::vector<ObjectManager*>(ObjectManager::OpenWindows()))
      SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(w->Window()), 0);
    if (manager_ && manager_->GetProject() && manager_->GetProject()->IsFixed()) manager_->EndResearch(true);
    SliderCrankProject::TearDown();
  }

  // Frame command 1319, chosen on the frame's menu, with the named objects clicked in its tree and added, one by one, and `name`
  // written as the window's name.
  ObjectManager* Open(const std::vector<std::string>& objects, const QString& name, bool ok = true) {
    platform::SetModalDialogHook([&](HWND d, const char* form) {
      EXPECT_STREQ(form, "ObjectManager");
      HWND tree = GetDlgItem(d, 103);
      HWND list = GetDlgItem(d, 104);
      for (const std::string& n : objects) {
        HTREEITEM item = TreeView::FindObjectItem(tree, Object(n.c_str()), true);
        EXPECT_NE(item, nullptr) << n;
        if (!item) continue;
        ClickItem(tree, item);
        velto::test::PressControl(d, 105);
      }
      std::vector<mvkPassport*> listed;
      for (int i = 0; i < SendMessage(list, LVM_GETITEMCOUNT, 0, 0); ++i) listed.push_back(ListView::ObjectAt(list, i));
      std::vector<mvkPassport*> wanted;
      for (const std::string& n : objects) wanted.push_back(Object(n.c_str()));
      EXPECT_EQ(listed, wanted);
      char shown[256] = {};
      GetDlgItemText(d, 102, shown, sizeof shown);
      defaultName_ = QString::fromStdString(kvstring(shown).ToUtf8());
      SetDlgItemText(d, 102, kvstring::FromUtf8(name.toStdString()).c_str());
      velto::test::PressControl(d, ok ? 506 : 507);
      if (::testing::Test::HasFailure() && IsWindow(d)) EndDialog(d, 0);  // a failed check leaves no dialog waiting
    });
    const std::size_t before = ObjectManager::OpenWindows().size();
    if (manager_->GetProject()->IsFixed()) {
      EXPECT_EQ(velto::test::ChooseFromFrameMenus(1319), velto::test::MenuChoice::kChosen);
    } else {
      // The frame offers the item in calculation mode only; a window opened while editing is made by its
      // command as the program's callers give it.
      SendMessage(kvShell->GetFrame(), WM_COMMAND, MAKEWPARAM(1319, 0), 0);
    }
    platform::SetModalDialogHook(nullptr);
    if (ObjectManager::OpenWindows().size() == before) return nullptr;
    return ObjectManager::OpenWindows().back();
  }
  // A user's click on the tree item (made visible first), which selects it.
  static void ClickItem(HWND tree, HTREEITEM item) {
    velto::test::ClickTreeItem(tree, item);
  }

  static std::vector<std::string> Labels(ObjectManager* w) {
    std::vector<std::string> out;
    for (QToolButton* b : w->Buttons()) out.push_back(b->text().toStdString());
    return out;
  }
  static std::vector<bool> Enabled(ObjectManager* w) {
    std::vector<bool> out;
    for (QToolButton* b : w->Buttons()) out.push_back(b->isEnabled());
    return out;
  }
  // The grey level of the darkest pixel a button shows.
  static int Darkest(QToolButton* b) {
    const QImage shot = b->grab().toImage();
    int least = 255;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) least = std::min(least, qGray(shot.pixel(x, y)));
    return least;
  }
  static QString Numbered(int n) {
    kvstring t;
    LoadResString(t, 1);
    return QString::fromStdString(t.ToUtf8()) + QStringLiteral(" %1").arg(n);
  }
  joint* Joint(const char* name) { return dynamic_cast<joint*>(Object(name)); }
  static QString Title(ObjectManager* w) {
    char text[256] = {};
    GetWindowText(w->Window(), text, sizeof text);
    return QString::fromStdString(kvstring(text).ToUtf8());
  }
  // The window's outer rectangle (caption and frame included) in its client's coordinates.
  static QRect Outer(ObjectManager* w) {
    RECT r{};
    GetWindowRect(w->Window(), &r);
    POINT at{r.left, r.top};
    ScreenToClient(kvShell->GetClient(), &at);
    return QRect(at.x, at.y, r.right - r.left, r.bottom - r.top);
  }
  static QMdiSubWindow* FrameOf(ObjectManager* w) {
    return qobject_cast<QMdiSubWindow*>(platform::internal::WidgetOf(w->Window())->parentWidget());
  }
  // A user's drag with the left button from a point of the window's frame (in the frame's coordinates)
  // by `by`, in a few steps.
  static void DragFrame(ObjectManager* w, QPoint from, QPoint by) {
    QMdiSubWindow* frame = FrameOf(w);
    const QPoint start = frame->mapToGlobal(from);
    const auto send = [frame](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent e(type, frame->mapFromGlobal(global), global, button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(frame, &e);
    };
    send(QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int k = 1; k <= 4; ++k) send(QEvent::MouseMove, start + by * k / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + by, Qt::LeftButton, Qt::NoButton);
    velto::test::PumpMessages();
  }

  QString defaultName_;
};

TEST_F(ObjectManagerTest, ButtonsPerformTheirObjectsCommandsDuringResearch) {
  ASSERT_TRUE(manager_->BeginResearch());
  EXPECT_EQ(Open({"j1"}, {}, false), nullptr) << "a cancelled dialog opens nothing";
  EXPECT_EQ(Open({}, {}), nullptr) << "no object chosen: no window";
  ObjectManager* w = Open({"j1", "tipX", "j2"}, {});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(defaultName_, Numbered(1));
  EXPECT_EQ(Title(w), Numbered(1)) << "an emptied name gives the default title";
  char kind[64] = {};
  GetClassName(w->Window(), kind, sizeof kind);
  EXPECT_STREQ(kind, "ObjectManager");
  EXPECT_EQ(GetParent(w->Window()), kvShell->GetClient()) << "a child window of the frame's workspace";
  ASSERT_NE(FrameOf(w), nullptr);
  EXPECT_FALSE(FrameOf(w)->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
      << "no minimise or maximise box";

  EXPECT_TRUE(IsWindowVisible(w->Window()));
  ASSERT_NE(w->Toolbar(), nullptr);
  EXPECT_EQ(Labels(w), (std::vector<std::string>{"j1", "tipX", "j2"}));
  EXPECT_EQ(Enabled(w), (std::vector<bool>{true, false, true})) << "a sensor has no command to perform";
  EXPECT_EQ(w->Actions(), (std::vector<int>{10011, -1, 10011}));
  EXPECT_TRUE(w->Buttons()[0]->toolTip().endsWith(QStringLiteral(" j1")));
  for (QToolButton* b : w->Buttons()) EXPECT_EQ(b->icon().availableSizes(), QList<QSize>{QSize(16, 16)});
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR"))
    w->grab().save(QStringLiteral("%1/object-manager.png").arg(shots));
  // A button without a command is shown greyed (indeterminate, not clickable): picture and label are
  // drawn lighter than on a button with one.
  const int enabledInk = Darkest(w->Buttons()[0]);
  EXPECT_LT(enabledInk, 90);
  EXPECT_GT(Darkest(w->Buttons()[1]), enabledInk + 60);

  // Locking j1 from its button: the joint is frozen, and its button now releases it.
  ASSERT_TRUE(Joint("j1") && Joint("j1")->IsElementActive());
  QTest::mouseClick(w->Buttons()[0], Qt::LeftButton);
  EXPECT_FALSE(Joint("j1")->IsElementActive());
  EXPECT_EQ(w->Actions()[0], 10012);
  QTest::mouseClick(w->Buttons()[0], Qt::LeftButton);
  EXPECT_TRUE(Joint("j1")->IsElementActive());
  EXPECT_EQ(w->Actions()[0], 10011);

  // The settings: destroying j2; a long-name limit of 4 and large pictures.
  SetModalQtDialogHook([](QDialog& d) {
    auto* sheet = dynamic_cast<velto::objmanager::ObjectManagerSettings*>(&d);
    ASSERT_NE(sheet, nullptr);
    sheet->SelectRow(1);
    EXPECT_FALSE(d.findChild<QRadioButton*>(QStringLiteral("destroy"))->isVisible()) << "a sensor has no choice";
    sheet->SelectRow(2);
    EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("lockOrRelease"))->isChecked());
    velto::test::ClickButton(d.findChild<QRadioButton*>(QStringLiteral("lockOrRelease")));
    EXPECT_EQ(sheet->WorkingActions()[2], 10011) << "the joint's first locking command";
    velto::test::ClickButton(d.findChild<QRadioButton*>(QStringLiteral("destroy")));
    EXPECT_EQ(sheet->WorkingActions()[2], 10013);
    d.findChild<QLineEdit*>(QStringLiteral("labelLimit"))->setText(QStringLiteral("3"));
    d.findChild<QRadioButton*>(QStringLiteral("large"))->setChecked(true);
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
  });
  // The settings are the window's system command 777, the first item of its system menu, chosen with a
  // click in the menu a right click on the window's caption brings up.
  HMENU system = GetSystemMenu(w->Window(), FALSE);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(GetMenuItemID(system, 0), 777u);
  QMenu* frameMenu = FrameOf(w)->systemMenu();
  ASSERT_NE(frameMenu, nullptr);
  Q_EMIT frameMenu->aboutToShow();
  ASSERT_GE(frameMenu->actions().size(), 3);
  kvstring settingsText;
  LoadResString(settingsText, 144);
  EXPECT_EQ(frameMenu->actions()[0]->text().toStdString(), settingsText.ToUtf8());
  EXPECT_TRUE(frameMenu->actions()[1]->isSeparator());
  EXPECT_FALSE(frameMenu->actions()[2]->isSeparator());
  velto::test::ChooseFromSystemMenu(w->Window(), 777);
  SetModalQtDialogHook(nullptr);
  EXPECT_EQ(w->Actions()[2], 10013);
  EXPECT_EQ(w->ImageSize(), 32);
  // Large images: the pictures of the 32 x 32 type icon list, not small ones enlarged.
  for (QToolButton* b : w->Buttons()) {
    EXPECT_EQ(b->iconSize(), QSize(32, 32));
    EXPECT_EQ(b->icon().availableSizes(), QList<QSize>{QSize(32, 32)});
  }
  EXPECT_EQ(Labels(w), (std::vector<std::string>{"", "", ""})) << "a limit below 4 shows no labels";
  // A limit that is no number is 0; Cancel keeps the window as it is.
  for (const bool ok : {false, true}) {
    SetModalQtDialogHook([ok](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("labelLimit"))->setText(QStringLiteral("abc"));
      d.findChild<QRadioButton*>(QStringLiteral("small"))->setChecked(true);
      QTest::mouseClick(d.findChild<QPushButton*>(ok ? QStringLiteral("ok") : QStringLiteral("cancel")), Qt::LeftButton);
    });
    EXPECT_EQ(w->EditSettings(), ok);
    SetModalQtDialogHook(nullptr);
    EXPECT_EQ(w->LabelLimit(), ok ? 0 : 3);
    EXPECT_EQ(w->ImageSize(), ok ? 16 : 32);
  }
  EXPECT_EQ(w->Actions()[2], 10013);
  // The chosen action stays while it is enabled; once done (the joint destroyed) the joint's first
  // action takes its place.
  kvShell->SendAll(6036, 0, 0);
  EXPECT_FALSE(w->RefreshActions());
  EXPECT_EQ(w->Actions()[2], 10013);
  QTest::mouseClick(w->Buttons()[2], Qt::LeftButton);
  EXPECT_FALSE(velto::objmenu::IsObjectCommandEnabled(10013, Joint("j2")));
  EXPECT_EQ(w->Actions()[2], velto::objmanager::GetFirstObjectAction(Joint("j2")));
  EXPECT_EQ(w->Actions()[2], -1) << "a destroyed joint can be neither locked nor released";
  EXPECT_FALSE(w->Buttons()[2]->isEnabled());
  EXPECT_GT(Darkest(w->Buttons()[2]), Darkest(w->Buttons()[0]) + 60) << "the joint's button is greyed";
  QTest::mouseClick(w->Buttons()[2], Qt::LeftButton);
  EXPECT_EQ(w->Actions()[2], -1) << "a greyed button does nothing";

  // Back to editing: hidden, without a tool bar. A renamed object loses its button; the actions start
  // again from each object's first action.
  manager_->EndResearch(false);
  EXPECT_FALSE(IsWindowVisible(w->Window()));
  EXPECT_EQ(w->Toolbar(), nullptr);
  ASSERT_TRUE(velto::objman::RenameObject(Object("tipX"), kvstring("tipXX")));
  ASSERT_TRUE(manager_->BeginResearch());
  EXPECT_EQ(w->Actions(), (std::vector<int>{10011, 10011}));
  EXPECT_EQ(w->ShownObjects(), (std::vector<mvkPassport*>{Object("j1"), Object("j2")}));
}

TEST_F(ObjectManagerTest, AnObjectDeletedWhileEditedLosesItsButton) {
  ObjectManager* w = Open({"j1", "j2", "tipZ"}, QStringLiteral("panel"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Title(w), QStringLiteral("panel"));
  ASSERT_EQ(w->Buttons().size(), 3u);
  ASSERT_TRUE(mvkPassport::DeleteObjectWithDependents(Object("j2"), true, true));
  EXPECT_EQ(w->ShownObjects()[1], nullptr) << "the window holds no deleted object";
  EXPECT_FALSE(w->Buttons()[1]->isEnabled());
  w->RefreshActions();
  ASSERT_TRUE(manager_->BeginResearch());
  EXPECT_EQ(w->ShownObjects(), (std::vector<mvkPassport*>{Object("j1"), Object("tipZ")}));
  EXPECT_EQ(Labels(w), (std::vector<std::string>{"j1", "tipZ"}));
}

// A right click on a button opens its object's menu; one beside the buttons (the empty place at the end
// of the last row) opens none.
TEST_F(ObjectManagerTest, ARightClickOpensTheMenuOfTheButtonsObjectOnly) {
  ASSERT_TRUE(manager_->BeginResearch());
  ObjectManager* w = Open({"j1", "j2", "j3"}, {});
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->Buttons().size(), 3u);
  const QSize cell = w->ButtonSize();
  // Two columns: j3 alone in the second row.
  SetWindowPos(w->Window(), nullptr, 0, 0, 2 * cell.width() + 2 * GetSystemMetrics(SM_CXFRAME) + 2, Outer(w).height(),
               SWP_NOMOVE | SWP_NOZORDER);
  velto::test::PumpMessages();
  ASSERT_EQ(w->Rows(), 2);
  std::vector<std::string> menus;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    char text[256] = {};
    GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
    menus.emplace_back(text);
    return 0;
  };
  const auto rightClick = [w](QPoint inToolbar) {
    const QPoint at = w->Toolbar()->mapTo(w, inToolbar);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QCoreApplication::sendEvent(w, &click);
  };
  rightClick(w->Buttons()[1]->geometry().center());
  rightClick(QPoint(cell.width() * 3 / 2, cell.height() * 3 / 2));
  velto::objmenu::ObjectMenuTracker() = nullptr;
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_NE(menus[0].find("j2="), std::string::npos) << menus[0];
}

// The window is a child of the frame's workspace. Its buttons, all of one size w x h, wrap into as many
// columns c as its client area's width holds; the window is then made c w + 2 frame widths + 2 borders wide
// and, with r rows, r h + 2 frame heights + a caption + 6 borders high, never wider than all buttons in one
// row (n w + 2 frames + 4) nor higher than all in one column (n h + 2 frames + caption + 4), nor smaller
// than one button. Only the width is the user's: dragging the left or right border sizes the window,
// dragging the top or bottom border does nothing. The picture shows the buttons where the rows put them
// and nothing in the place left at the end of the last row.
TEST_F(ObjectManagerTest, TheButtonsWrapIntoRowsAndTheWindowFitsThem) {
  ASSERT_TRUE(manager_->BeginResearch());
  ObjectManager* w = Open({"j1", "j2", "j3", "j4", "crankBody"}, QStringLiteral("rows"));
  ASSERT_NE(w, nullptr);
  velto::test::PumpMessages();
  ASSERT_EQ(w->Buttons().size(), 5u);
  ASSERT_NE(FrameOf(w), nullptr);
  const int n = 5, cw = w->ButtonSize().width(), ch = w->ButtonSize().height();
  ASSERT_GT(cw, 16);
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), caption = GetSystemMetrics(SM_CYCAPTION);
  const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  const auto fitted = [&](int columns) {
    const int rows = (n + columns - 1) / columns;
    return QSize(columns * cw + 2 * fx + 2 * bx, std::min(rows * ch + 2 * fy + caption + 6 * by, n * ch + 2 * fy + caption + 4));
  };
  for (QToolButton* b : w->Buttons()) EXPECT_EQ(b->size(), w->ButtonSize()) << "one size for every button";
  MINMAXINFO info{};
  EXPECT_EQ(SendMessage(w->Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(QPoint(info.ptMaxTrackSize.x, info.ptMaxTrackSize.y), QPoint(n * cw + 2 * fx + 4, n * ch + 2 * fy + caption + 4));
  EXPECT_EQ(QPoint(info.ptMaxSize.x, info.ptMaxSize.y), QPoint(info.ptMaxTrackSize.x, info.ptMaxTrackSize.y));
  EXPECT_EQ(QPoint(info.ptMaxPosition.x, info.ptMaxPosition.y), QPoint(0, 0));
  EXPECT_EQ(QPoint(info.ptMinTrackSize.x, info.ptMinTrackSize.y), QPoint(cw + 2 * fx, ch + 2 * fy + caption));

  const struct {
    int width;  // of the whole window, as the user drags its right border to
    int columns;
  } cases[] = {{n * cw + 300, 5}, {3 * cw + cw / 2 + 2 * fx, 3}, {2 * cw + 2 * fx, 2}, {2 * cw + 2 * fx - 1, 1}, {cw / 2, 1},
               {4 * cw + 2 * fx + 2 * bx, 4}};
  const QColor ground = w->palette().color(QPalette::Window);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const QRect before = Outer(w);
    DragFrame(w, QPoint(before.width() - 2, before.height() / 2), QPoint(c.width - before.width(), 0));
    const int rows = (n + c.columns - 1) / c.columns;
    EXPECT_EQ(w->Rows(), rows);
    EXPECT_EQ(Outer(w), QRect(before.topLeft(), fitted(c.columns))) << "the left border stays";
    for (int k = 0; k < n; ++k)
      EXPECT_EQ(w->Buttons()[static_cast<std::size_t>(k)]->geometry(), QRect(k % c.columns * cw, k / c.columns * ch, cw, ch)) << k;
    // A cell with a button shows it (its picture); the rest of the client area is bare.
    const QImage shot = w->grab().toImage();
    ASSERT_EQ(shot.size(), w->size() * shot.devicePixelRatio());
    const auto drawn = [&](QRect r) {
      int count = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) count += shot.pixelColor(x, y) != ground;
      return count;
    };
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < c.columns; ++col) {
        const bool button = row * c.columns + col < n;
        const int seen = drawn(QRect(col * cw, row * ch, cw, ch));
        if (button) EXPECT_GT(seen, 30) << "button " << row * c.columns + col;
        else EXPECT_EQ(seen, 0) << "empty cell " << row << "," << col;
      }
    EXPECT_EQ(drawn(QRect(c.columns * cw, 0, w->width() - c.columns * cw, w->height())), 0) << "beside the columns";
    EXPECT_EQ(drawn(QRect(0, rows * ch, w->width(), w->height() - rows * ch)), 0) << "below the rows";
  }
  // The left border sizes the window too; the top and bottom borders do nothing.
  ASSERT_EQ(Outer(w).size(), fitted(4));
  DragFrame(w, QPoint(1, Outer(w).height() / 2), QPoint(2 * cw, 0));
  EXPECT_EQ(Outer(w).size(), fitted(2));
  const QRect before = Outer(w);
  for (const int y : {1, before.height() - 2})
    for (const int dy : {3 * ch, -ch / 2}) {
      DragFrame(w, QPoint(before.width() / 2, y), QPoint(0, dy));
      EXPECT_EQ(Outer(w), before) << y << " " << dy;
    }
  if (const char* shots = std::getenv("VELTO_SCREENSHOT_DIR")) {
    w->grab().save(QStringLiteral("%1/object-manager-rows.png").arg(shots));
    platform::internal::WidgetOf(kvShell->GetFrame())->window()->grab().save(QStringLiteral("%1/object-manager-frame.png").arg(shots));
  }
  // A shorter label limit: a name longer than it shows its first letters and "..." on its button.
  w->SetLabelLimit(4);
  w->BuildToolbar();
  EXPECT_EQ(Labels(w), (std::vector<std::string>{"j1", "j2", "j3", "j4", "c..."}));
}

TEST(ObjectManagerLabels, NamesAreCutToTheLimit) {
  struct Case {
    const char* name;
    int limit;
    const char* label;
  } cases[] = {{"abcdef", 4, "a..."}, {"abcdef", 6, "abcdef"}, {"abcdef", 5, "ab..."}, {"abcdef", 3, ""},
               {"abcdef", 0, ""},     {"ab", 20, "ab"}};
  for (const Case& c : cases)
    EXPECT_EQ(ObjectManager::ButtonLabel(kvstring(c.name), c.limit).toStdString(), c.label) << c.name << " " << c.limit;
}

}  // namespace
