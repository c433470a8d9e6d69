// In-place editing of report list cells as a user meets it: the pointer over a cell, the field laid over
// it, keys typed into it. The list shows the slider-crank's point and vector coordinates; its owner
// writes each typed value into the model. Column kinds, geometry, one field at a time, Escape, units,
// numbers, refusals that keep the field open, the owner's own text, the object chooser, and a hundred
// values typed in and then undone.
#include "texted/ListCellEdit.h"
#include "objman/ReportCells.h"

#include "desk/Broadcasts.h"
#include "kit/ObjectTrees.h"
#include "model/EditArchive.h"
#include "model/Variables.h"
#include "platform/WinControls.h"
#include "platform/WinListView.h"
#include "platform/WinToolbar.h"
#include "platform/internal/QtBridge.h"
#include "tests/objman/SliderCrankFixture.h"
#include "tests/support/ListCellClicks.h"
#include "tests/support/MouseInput.h"
#include "tests/support/TreeItemClicks.h"
#include "texted/UnitsPopup.h"

#include <QtCore/QAbstractNativeEventFilter>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kNameColumn = 0, kValueColumn = 1, kUnitsColumn = 2, kNumberColumn = 3;
const std::vector<int> kKinds = {kCellNone, kCellObject, kCellUnits, kCellNumber};

std::function<void(int row, int column, CellEditedNotice&)> g_cellOwner;
int g_cellNotices = 0;
// The owner's answer to a click on a cell of its list, when it opens a field there as a report window does.
std::function<void()> g_cellClicked;

LRESULT CellOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && g_cellClicked) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == NM_CLICK) g_cellClicked();
    return 0;
  }
  if (message == velto::broadcast::kCellEdited) {
    ++g_cellNotices;
    auto* notice = reinterpret_cast<CellEditedNotice*>(lParam);
    if (g_cellOwner) g_cellOwner(LOWORD(wParam), HIWORD(wParam), *notice);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class ReportListEditing : public velto::test::SliderCrankProject {
 protected:
  void SetUp() override {
    SliderCrankProject::SetUp();
    platform::RegisterListViewClass();
    static const bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = CellOwnerProc;
      wc.lpszClassName = "CellListOwner";
      return RegisterClass(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    g_cellNotices = 0;
    g_cellOwner = [this](int row, int column, CellEditedNotice& notice) { Owner(row, column, notice); };
    owner_ = CreateWindowEx(0, "CellListOwner", "", WS_OVERLAPPEDWINDOW, 40, 40, 360, 320, nullptr, nullptr, nullptr, nullptr);
    list_ = CreateWindowEx(WS_EX_CLIENTEDGE, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL,
                           0, 0, 300, 280, owner_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(100)), nullptr, nullptr);
    ASSERT_TRUE(owner_ && list_);
    const int widths[4] = {110, 60, 60, 60};
    for (int c = 0; c < 4; ++c) {
      std::string title = "c" + std::to_string(c);
      LVCOLUMN column{LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM, LVCFMT_LEFT, widths[c], title.data(), 0, c};
      SendMessage(list_, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    for (const char* name : {"a", "b", "c", "crankMiddle", "rodMiddle", "tip", "sliderPoint", "ex", "ey", "ez", "slide"})
      for (int position = 0; position < 3; ++position) {
        mvkPassport* o = Object(name);
        ASSERT_NE(o, nullptr);
        const int row = static_cast<int>(rows_.size());
        std::string first = std::string(name) + "[" + std::to_string(position + 1) + "]";
        LVITEM item{LVIF_TEXT, row, 0, 0, 0, first.data(), 0, 0, 0};
        SendMessage(list_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        SetCell(row, kValueColumn, Shown(o->GetParameterRaw(position)));
        SetCell(row, kUnitsColumn, "[m]");
        SetCell(row, kNumberColumn, "1.5");
        rows_.push_back({o, position});
      }
    ShowWindow(owner_, SW_SHOW);
    SetActiveWindow(owner_);
    QApplication::processEvents();
  }
  void TearDown() override {
    EndListViewCellEdit();
    g_cellOwner = nullptr;
    g_cellClicked = nullptr;
    if (IsWindow(owner_)) DestroyWindow(owner_);
    QApplication::processEvents();
    SliderCrankProject::TearDown();
  }

  static std::string Shown(mvkPassport* value) {
    mvkBaseVariable* v = value ? AsVariable(value) : nullptr;
    return v ? std::string(v->GetText().c_str()) : std::string();
  }
  // The owner writes a value into its object's parameter and shows the value's own text; the number
  // column refuses 13.
  void Owner(int row, int column, CellEditedNotice& notice) {
    if (column == kNumberColumn && std::string(notice.text) == "13") {
      GetInfoDesk()->AddMessage(5400, 45);
      notice.accepted = 0;
      return;
    }
    if (column != kValueColumn) return;
    const auto [object, position] = rows_[static_cast<std::size_t>(row)];
    if (!velto::objman::CommitParameterCell(object, position, kvstring(notice.text))) {
      notice.accepted = 0;
      return;
    }
    notice.Replace(kvstring(Shown(object->GetParameterRaw(position)).c_str()));
  }

  void SetCell(int row, int column, const std::string& text) {
    std::string t = text;
    LVITEM item{LVIF_TEXT, row, column, 0, 0, t.data(), 0, 0, 0};
    SendMessage(list_, LVM_SETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  std::string Cell(int row, int column) {
    char buffer[256] = {};
    LVITEM item{LVIF_TEXT, row, column, 0, 0, buffer, 256, 0, 0};
    SendMessage(list_, LVM_GETITEMTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // The cell's rectangle on the screen, the row made visible first.
  RECT ScreenCell(int row, int column) {
    SendMessage(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    QApplication::processEvents();
    RECT r{LVIR_LABEL, column, 0, 0};
    EXPECT_TRUE(SendMessage(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(list_, &a);
    ClientToScreen(list_, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }
  // The pointer to the middle of the cell, and an edit begun there (as the list's click does).
  int Begin(int row, int column, const std::vector<int>& kinds = kKinds, bool notify = true, int bound = -1) {
    // The list may still scroll to the row while the pointer moves: until the cell stays where it is.
    RECT r = ScreenCell(row, column);
    for (int turn = 0; turn < 5; ++turn) {
      QCursor::setPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      QApplication::processEvents();
      const RECT now = ScreenCell(row, column);
      if (now.left == r.left && now.top == r.top) break;
      r = now;
    }
    return BeginListViewCellEdit(list_, kinds, notify, nullptr, bound);
  }
  static QLineEdit* Field() {
    HWND edit = GetListViewCellEdit();
    return edit ? qobject_cast<QLineEdit*>(platform::internal::WidgetOf(edit)) : nullptr;
  }
  // Types over the whole text of the open field and ends with the key.
  static void Type(const std::string& text, Qt::Key end = Qt::Key_Return) {
    QLineEdit* field = Field();
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromStdString(text));
    QTest::keyClick(field, end);
    QApplication::processEvents();
  }
  // The text the last box showed is that of the desk message with its argument.
  static bool LastShows(const velto::test::BoxRecorder& boxes, int group, int number, const char* argument = "") {
    if (boxes.boxes.empty()) return false;
    GetInfoDesk()->Add(group, number, kvstring(argument));
    kvstring expected;
    GetInfoDesk()->PopText(expected);
    return boxes.boxes.back().text == expected;
  }

  HWND owner_ = nullptr, list_ = nullptr;
  std::vector<std::pair<mvkPassport*, int>> rows_;
};

TEST_F(ReportListEditing, TheFieldLiesOverTheCellOneAtATimeAndEscapeLeavesTheCell) {
  EXPECT_EQ(Begin(0, kNameColumn), kNameColumn) << "a column of kind 0 opens nothing";
  EXPECT_EQ(GetListViewCellEdit(), nullptr);

  // Below the last row nothing opens.
  const int count = static_cast<int>(rows_.size());
  const RECT last = ScreenCell(count - 1, kValueColumn);
  QCursor::setPos((last.left + last.right) / 2, last.bottom + (last.bottom - last.top) / 2);
  int column = -2, row = -2;
  POINT below{(last.left + last.right) / 2, last.bottom + (last.bottom - last.top) / 2};
  ListViewHitTest(list_, 4, below, &column, &row);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(column, kValueColumn);
  EXPECT_EQ(BeginListViewCellEdit(list_, kKinds, true, nullptr, -1), kValueColumn);
  EXPECT_EQ(GetListViewCellEdit(), nullptr);

  // A 60-pixel column: a 100-pixel field from the column's left, one row high, the row selected.
  ASSERT_EQ(Begin(0, kValueColumn), kValueColumn);
  HWND edit = GetListViewCellEdit();
  ASSERT_NE(edit, nullptr);
  RECT field{}, cell = ScreenCell(0, kValueColumn);
  GetWindowRect(edit, &field);
  EXPECT_EQ(field.right - field.left, 100);
  EXPECT_EQ(field.left, cell.left);
  EXPECT_EQ(field.bottom - field.top, cell.bottom - cell.top);
  EXPECT_TRUE(SendMessage(list_, LVM_GETITEMSTATE, 0, LVIS_SELECTED) & LVIS_SELECTED);
  EXPECT_EQ(Field()->text().toStdString(), Cell(0, kValueColumn));
  EXPECT_EQ(Field()->selectedText(), Field()->text()) << "the whole text is selected";
  EXPECT_EQ(Begin(1, kValueColumn), -1) << "one field at a time";
  EXPECT_EQ(GetListViewCellEdit(), edit);

  const std::string before = Cell(0, kValueColumn), text = Text();
  Type("0.25", Qt::Key_Escape);
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(0, kValueColumn), before) << "Escape leaves the cell";
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(g_cellNotices, 0);

  // The last column ends near the list's right edge: its field is moved left to end there.
  ASSERT_EQ(Begin(2, kNumberColumn), kNumberColumn);
  RECT listRect{};
  GetWindowRect(list_, &listRect);
  GetWindowRect(GetListViewCellEdit(), &field);
  EXPECT_EQ(field.right - field.left, 100);
  EXPECT_EQ(field.right, listRect.right);
  Type("", Qt::Key_Escape);

  // A read-only column: the text can be selected, nothing is written.
  ASSERT_EQ(Begin(2, kUnitsColumn, {kCellNone, kCellReadOnly, kCellReadOnly, kCellReadOnly}), kUnitsColumn);
  EXPECT_TRUE(Field()->isReadOnly());
  Type("x");
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(2, kUnitsColumn), "[m]");
  EXPECT_EQ(g_cellNotices, 0);
}

TEST_F(ReportListEditing, UnitsAndNumbersAreCheckedAndARefusedTextKeepsTheField) {
  velto::test::BoxRecorder boxes;
  UnitsPopup::SetMenuActive(false);  // "[" typed opens no units menu here

  // Units of another dimension, where the owner is not asked: refused over the list's owner, the field
  // open with its text selected.
  ASSERT_EQ(Begin(0, kUnitsColumn, kKinds, false), kUnitsColumn);
  Type("[kg]");
  ASSERT_NE(GetListViewCellEdit(), nullptr);
  EXPECT_TRUE(LastShows(boxes, 5500, 8, "[kg]"));
  EXPECT_EQ(boxes.boxes.back().owner, owner_);
  EXPECT_EQ(Field()->selectedText().toStdString(), "[kg]");
  EXPECT_EQ(Cell(0, kUnitsColumn), "[m]");
  // A unit name without brackets: the cell shows the units text of the value it makes.
  Type("mm");
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(0, kUnitsColumn), "[ mm ]") << "the unit typed, in brackets";
  ASSERT_EQ(Begin(1, kUnitsColumn), kUnitsColumn);
  Type("[km]");
  EXPECT_EQ(Cell(1, kUnitsColumn), "[km]") << "a text with brackets is written as typed";
  // F3 opens the units menu over the field; the unit chosen replaces the selection, and the key after the
  // menu only closes it.
  ASSERT_EQ(Begin(3, kUnitsColumn, kKinds, false), kUnitsColumn);
  UnitsPopup::SetChooser([] { return kvstring("cm"); });
  QTest::keyClick(Field(), Qt::Key_F3);
  UnitsPopup::SetChooser(nullptr);
  EXPECT_EQ(Field()->text().toStdString(), "cm");
  QTest::keyClick(Field(), Qt::Key_Return);
  ASSERT_NE(GetListViewCellEdit(), nullptr);
  QTest::keyClick(Field(), Qt::Key_Return);
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(3, kUnitsColumn), "[ cm ]");
  UnitsPopup::SetMenuActive(false);
  ASSERT_EQ(Begin(2, kUnitsColumn, kKinds, false), kUnitsColumn);
  Type("[nosuch]");
  ASSERT_NE(GetListViewCellEdit(), nullptr) << "a units text that does not read";
  Type("", Qt::Key_Escape);
  EXPECT_EQ(g_cellNotices, 1);
  g_cellNotices = 0;

  // A number column: not a number is refused; an emptied cell is written without asking the owner.
  const std::size_t shown = boxes.boxes.size();
  ASSERT_EQ(Begin(0, kNumberColumn), kNumberColumn);
  Type("1,5");
  ASSERT_NE(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(boxes.boxes.size(), shown + 1);
  EXPECT_TRUE(LastShows(boxes, 5400, 45));
  Type("");
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(0, kNumberColumn), "");
  EXPECT_EQ(g_cellNotices, 0) << "an emptied cell is not offered to the owner";

  // The owner refuses 13: its message, the field stays; 12 is taken.
  ASSERT_EQ(Begin(1, kNumberColumn), kNumberColumn);
  Type("13");
  ASSERT_NE(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(g_cellNotices, 1);
  EXPECT_EQ(boxes.boxes.size(), shown + 2);
  EXPECT_EQ(Cell(1, kNumberColumn), "1.5");
  Type("12");
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(g_cellNotices, 2);
  EXPECT_EQ(Cell(1, kNumberColumn), "12");

  // Leaving the field commits it; a value that does not read keeps it open with the reader's message.
  ASSERT_EQ(Begin(0, kValueColumn), kValueColumn);
  const std::string text = Text();
  Type("2*(");
  ASSERT_NE(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Text(), text);
  QTest::keyClick(Field(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Field(), "0.25");
  SetFocus(list_);
  QApplication::processEvents();
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(0, kValueColumn), "0.25 [ m ]") << "the owner's own text";
  EXPECT_NE(Text().find("point a=point( 0.25 [ m ], 0 [m], 0 [m] );"), std::string::npos) << Text();
  UnitsPopup::SetMenuActive(true);
}

// Without an owner to ask, an object cell keeps the units of its previous object and shows a value by
// its own text.
TEST_F(ReportListEditing, WithoutTheOwnerAnObjectCellKeepsItsUnits) {
  velto::test::BoxRecorder boxes;
  UnitsPopup::SetMenuActive(false);
  ASSERT_EQ(Begin(0, kValueColumn, kKinds, false), kValueColumn);
  Type("2 [kg]");
  ASSERT_NE(GetListViewCellEdit(), nullptr);
  EXPECT_TRUE(LastShows(boxes, 5500, 8, "2 [kg]"));
  Type("2*crank");
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(0, kValueColumn), "2*crank");
  EXPECT_EQ(g_cellNotices, 0);
  UnitsPopup::SetMenuActive(true);
}

// The "..." button of object cells: its hint, and the object choice over the field, which offers no
// object numbered above the bound and writes the name chosen into the field. The cells are clicked and the
// button is pressed with the pointer, the list's owner opening the field on the click.
TEST_F(ReportListEditing, TheChooserButtonPutsTheObjectChosenIntoTheField) {
  manager_->GetProject()->Renumber(true);
  mvkPassport* crank = Object("crank");
  mvkPassport* rod = Object("rod");
  mvkPassport* tipX = Object("tipX");
  ASSERT_TRUE(crank && rod && tipX);
  ASSERT_LT(crank->GetNumber(), rod->GetNumber());
  ASSERT_GT(tipX->GetNumber(), rod->GetNumber());
  int bound = -1;
  g_cellClicked = [&] { BeginListViewCellEdit(list_, kKinds, true, nullptr, bound); };
  ASSERT_NE(velto::test::ClickCellForField(list_, 0, kNumberColumn), nullptr) << "a click on the number cell";
  EXPECT_EQ(GetListViewCellChooser(), nullptr) << "a number cell has no chooser";
  Type("", Qt::Key_Escape);

  bound = rod->GetNumber();
  HWND edit = velto::test::ClickCellForField(list_, 0, kValueColumn);
  ASSERT_NE(edit, nullptr) << "a click on the object cell";
  HWND button = GetListViewCellChooser();
  ASSERT_NE(button, nullptr);
  const auto shown = [](HWND h) {
    QWidget* w = platform::internal::WidgetOf(h);
    return w && w->isVisible() && !w->visibleRegion().isEmpty();
  };
  ASSERT_TRUE(velto::test::WaitFor([&] { return GetListViewCellEdit() == edit && shown(edit) && shown(button); }))
      << "the field and its button on the screen";
  RECT field{}, square{};
  GetWindowRect(edit, &field);
  GetWindowRect(button, &square);
  EXPECT_EQ(square.right - square.left, square.bottom - square.top);
  EXPECT_LE(field.right - square.right, 2) << "at the field's right end";

  NMTTDISPINFO tip{};
  tip.hdr = NMHDR{button, 0, TTN_NEEDTEXT};
  SendMessage(edit, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
  kvstring expected;
  LoadResString(expected, 51);
  ASSERT_NE(tip.lpszText, nullptr);
  EXPECT_STREQ(tip.lpszText, expected.c_str());

  bool offeredCrank = false, offeredTipX = true;
  platform::SetModalDialogHook([&](HWND dialog, const char* name) {
    EXPECT_STREQ(name, "SELECT_OBJECT");
    HWND tree = GetDlgItem(dialog, 100);
    HTREEITEM item = TreeView::FindObjectItem(tree, crank, true);
    offeredCrank = item != nullptr;
    offeredTipX = TreeView::FindObjectItem(tree, tipX, true) != nullptr;
    if (item) velto::test::ClickTreeItem(tree, item);
    if (IsWindow(dialog) && IsWindowVisible(dialog)) EndDialog(dialog, 0);
  });
  RECT client{};
  GetClientRect(button, &client);
  velto::test::ClickIn(button, POINT{client.right / 2, client.bottom / 2});
  platform::SetModalDialogHook(nullptr);
  EXPECT_TRUE(offeredCrank);
  EXPECT_FALSE(offeredTipX) << "an object numbered above the bound is not offered";
  // The window system gives the list's window the activation back after the choice: the field outlives it.
  QWidget* list = platform::internal::WidgetOf(list_);
  EXPECT_TRUE(velto::test::WaitFor([list] { return QApplication::activeWindow() == list->window(); }))
      << "the list's window is active again";
  ASSERT_EQ(GetListViewCellEdit(), edit) << "the field stays open while and after choosing";
  EXPECT_EQ(Field()->text().toStdString(), "crank");
  QTest::keyClick(Field(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_EQ(Cell(0, kValueColumn), Shown(rows_[0].first->GetParameterRaw(0)));
  EXPECT_NE(Text().find("point a=point( crank, 0 [m], 0 [m] );"), std::string::npos) << Text();
}

// The window system's reports of a window taking the focus, kept from the program while `holding`: the
// activation a window system hands back late.
class FocusReportsHeld : public QAbstractNativeEventFilter {
 public:
  bool holding = false;
  bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
    constexpr std::uint8_t kFocusIn = 9;  // the X protocol's event number
    return holding && type == "xcb_generic_event_t" && (static_cast<const std::uint8_t*>(message)[0] & 0x7f) == kFocusIn;
  }
};

// The list's window gets the activation back only well after the choice closed (a busy machine): the
// field is still open then, with the name chosen, and Enter writes it.
TEST_F(ReportListEditing, TheChoiceOutlivesTheActivationHandedBackLate) {
  mvkPassport* crank = Object("crank");
  ASSERT_NE(crank, nullptr);
  g_cellClicked = [&] { BeginListViewCellEdit(list_, kKinds, true, nullptr, -1); };
  HWND edit = velto::test::ClickCellForField(list_, 0, kValueColumn);
  ASSERT_NE(edit, nullptr) << "a click on the object cell";
  HWND button = GetListViewCellChooser();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(velto::test::WaitFor([button] {
    QWidget* w = platform::internal::WidgetOf(button);
    return w && w->isVisible() && !w->visibleRegion().isEmpty();
  })) << "the button on the screen";

  FocusReportsHeld late;
  QCoreApplication::instance()->installNativeEventFilter(&late);
  platform::SetModalDialogHook([&](HWND dialog, const char*) {
    HWND tree = GetDlgItem(dialog, 100);
    if (HTREEITEM item = TreeView::FindObjectItem(tree, crank, true)) velto::test::ClickTreeItem(tree, item);
    late.holding = true;
    if (IsWindow(dialog) && IsWindowVisible(dialog)) EndDialog(dialog, 0);
  });
  RECT client{};
  GetClientRect(button, &client);
  velto::test::ClickIn(button, POINT{client.right / 2, client.bottom / 2});
  platform::SetModalDialogHook(nullptr);
  // The choice is over, the hand-back held back till now; then it comes, as Qt takes a window system's.
  late.holding = false;
  QCoreApplication::instance()->removeNativeEventFilter(&late);
  QWidget* window = platform::internal::WidgetOf(list_)->window();
  QApplication::setActiveWindow(window);
  EXPECT_TRUE(velto::test::WaitFor([&] {
    return QApplication::activeWindow() == window && (GetListViewCellEdit() != edit || Field()->hasFocus());
  })) << "the list's window is active again, and the focus settled";
  ASSERT_EQ(GetListViewCellEdit(), edit) << "the field stays open after the activation came back";
  EXPECT_EQ(Field()->text().toStdString(), "crank");
  EXPECT_TRUE(Field()->hasFocus());
  QTest::keyClick(Field(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(GetListViewCellEdit(), nullptr);
  EXPECT_NE(Text().find("point a=point( crank, 0 [m], 0 [m] );"), std::string::npos) << Text();
}

// Columns of equal width, titled with texts of the language library.
TEST_F(ReportListEditing, InsertedColumnsShareTheListsWidth) {
  HWND list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 301, 100, owner_,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  RECT client{};
  GetClientRect(list, &client);
  const int titles[3] = {126, 81, 82};
  InsertListViewColumns(list, 3, titles);
  ASSERT_EQ(SendMessage(list, LVM_GETCOLUMNCOUNT, 0, 0), 3);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0), client.right / 3) << c;
  DestroyWindow(list);
}

// A hundred values typed over the coordinates, then a hundred undos: the saved project is the one saved
// before the edits, byte for byte.
TEST_F(ReportListEditing, AHundredValuesTypedAndUndoneGiveBackTheSavedProject) {
  const auto first = dir_ / "listed-before.vlr";
  manager_->SetFileName(kvstring(first.string()));
  ASSERT_TRUE(manager_->Save());
  const std::string saved = velto::test::ReadFile(first);
  ASSERT_FALSE(saved.empty());
  const int count = static_cast<int>(rows_.size());
  for (int k = 0; k < 100; ++k) {
    const int row = (k * 7) % count;
    ASSERT_EQ(Begin(row, kValueColumn), kValueColumn) << k;
    char typed[16];
    std::snprintf(typed, sizeof typed, "%.3f", 0.5 + 0.001 * k);
    Type(typed);
    ASSERT_EQ(GetListViewCellEdit(), nullptr) << k;
    EXPECT_EQ(Cell(row, kValueColumn), std::string(typed) + " [ m ]");
  }
  EXPECT_EQ(g_cellNotices, 100);
  EditArchive* archive = EditArchive::Find(manager_->GetProject());
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetUndoCount(), 100);
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(archive->Undo()) << k;
  const auto second = dir_ / "listed-after.vlr";
  manager_->SetFileName(kvstring(second.string()));
  ASSERT_TRUE(manager_->Save());
  EXPECT_EQ(velto::test::ReadFile(second), saved);
}

}  // namespace
