// The palettes of creation methods and the object bar on the program's own (hidden) frame: palette
// layout, the records offered per kind, the reference item, what a choice starts; the bar's kinds,
// columns, checks, the marked corner and the help pick.
#include "kit/MagicBox.h"
#include "kit/ObjectBar.h"
#include "kit/Toolbar.h"

#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "files/ProjectManager.h"
#include "model/Manager.h"
#include "model/AssemblyLeast.h"
#include "model/PassportInternal.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinGdi.h"
#include "platform/WinToolbar.h"
#include "platform/internal/Core.h"
#include "platform/internal/Gdi.h"
#include "shell/VeltoDoc.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MouseInput.h"
#include "tests/support/PaletteItems.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QFontMetrics>
#include <QtWidgets/QAction>
#include <QtWidgets/QToolBar>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using velto::test::RunningProgram;

// A window that notes the palettes' messages to it (6038, 6056, 6057).
std::vector<std::tuple<UINT, WPARAM, LPARAM>> g_paletteHeard;
LRESULT CALLBACK PaletteHearerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 6038 || message == 6056 || message == 6057) g_paletteHeard.emplace_back(message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}
HWND MakePaletteHearer() {
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = PaletteHearerProc;
    wc.lpszClassName = "PaletteHearer";
    return RegisterClass(&wc) != 0;
  }();
  g_paletteHeard.clear();
  return registered ? CreateWindowEx(0, "PaletteHearer", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr) : nullptr;
}

class Palettes : public ::testing::Test {
 protected:
  void SetUp() override {
    velto::test::EnsureApplication();
    velto::test::ResetSettings();
    program_ = std::make_unique<RunningProgram>();
    velto::SetErrorBoxHandler([](const velto::ErrorBoxRequest&) {});
    saved_ = GetMagicBoxServices();
    GetMagicBoxServices().startNewObject = [this](int t, int s) { started_.push_back({t, s}); };
    GetMagicBoxServices().trackPalette = [this](HMENU menu, int, int, HWND) {
      shown_.clear();
      for (int i = 0; i < GetMenuItemCount(menu); ++i) shown_.push_back(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION));
      ++tracked_;
      return choose_;
    };
  }
  void TearDown() override {
    GetMagicBoxServices() = saved_;
    velto::SetErrorBoxHandler(nullptr);
    while (!kvShell->GetDocuments().empty()) {
      manager* m = kvShell->GetDocuments().front()->GetManager();
      m->Close(false);
      DestroyProjectManager(m);
    }
    program_.reset();
  }
  // The program started again with its interface in `language`.
  void StartIn(const char* language) {
    program_.reset();
    velto::test::WriteSettings(std::string("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"") + language +
                               "\"\n");
    program_ = std::make_unique<RunningProgram>();
  }
  manager* OpenPendulum() {
    std::filesystem::copy_file(velto::test::SourceDir() / "examples" / "pendulum.vlr", dir_ / "pendulum.vlr");
    manager* m = CreateProjectManager();
    EXPECT_TRUE(m && m->Open(kvstring((dir_ / "pendulum.vlr").string()), true, false));
    return m;
  }
  std::unique_ptr<RunningProgram> program_;
  MagicBoxServices saved_;
  std::vector<std::pair<int, int>> started_;
  std::vector<UINT> shown_;
  int tracked_ = 0;
  int choose_ = -1;
  velto::test::TempDir dir_;
};

TEST_F(Palettes, RowsAndWidthFollowTheItemCount) {
  struct Case {
    int items, rows;
  };
  for (const Case& c : {Case{1, 1}, Case{4, 1}, Case{5, 2}, Case{8, 2}, Case{9, 3}, Case{12, 3}, Case{13, 4}, Case{40, 4}})
    EXPECT_EQ(PaletteRowCount(c.items), c.rows) << c.items;
  // ceil(items / rows) * (item + SM_CXMENUCHECK + 2 SM_CXBORDER) + 2 SM_CXBORDER.
  const int check = GetSystemMetrics(SM_CXMENUCHECK), border = GetSystemMetrics(SM_CXBORDER);
  EXPECT_EQ(PaletteWidth(13, 4, 100), 4 * (100 + check + 2 * border) + 2 * border);
  EXPECT_EQ(PaletteWidth(5, 2, 40), 3 * (40 + check + 2 * border) + 2 * border);
  EXPECT_EQ(PaletteWidth(3, 1, 40), 3 * (40 + check + 2 * border) + 2 * border);
  // Items widened for their names: a long palette takes more rows rather than leave the screen with its
  // last columns; one that fits keeps the rows of its count.
  const int screen = GetSystemMetrics(SM_CXSCREEN);
  ASSERT_GT(screen, 400);
  for (const Case& c : {Case{4, 1}, Case{12, 3}, Case{40, 4}}) EXPECT_EQ(PaletteRowsOnScreen(c.items, 40), c.rows) << c.items;
  for (int items : {34, 41}) {
    const int wide = screen / 6;
    const int rows = PaletteRowsOnScreen(items, wide);
    EXPECT_GT(rows, 4) << items;
    EXPECT_LE(PaletteWidth(items, rows, wide), screen) << items;
    EXPECT_GT(PaletteWidth(items, rows - 1, wide), screen) << items << ": no more rows than it needs";
  }
}

TEST_F(Palettes, TheReferenceItemOnlyForKindsOfReferenceSubtypeFour) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  ASSERT_NE(catalogue, nullptr);
  int offered = 0;
  for (int kind = 100; kind <= 139; ++kind) {
    const bool excluded = kind == 115 || kind == 121 || kind == 122 || kind == 126;
    EXPECT_EQ(OffersReferenceItem(kind), !excluded && catalogue->GetReferenceSubtype(kind) == 4) << kind;
    offered += OffersReferenceItem(kind);
  }
  for (int kind : {115, 121, 122, 126}) EXPECT_FALSE(OffersReferenceItem(kind)) << kind;
  EXPECT_GT(offered, 0);
}

TEST_F(Palettes, RecordsAreTheKindsPaletteMethods) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (int kind = 100; kind <= 139; ++kind) {
    const std::vector<PaletteRecord> records = CollectCreationRecords(kind, false);
    std::vector<std::pair<int, int>> own;
    catalogue->ForEachMethodOfType(kind, [&](const mvkMethodType& m) {
      if (m.inMenu) own.push_back({m.typeCode, m.subtype});
    });
    ASSERT_GE(records.size(), own.size()) << kind;
    // The kind's own methods first, in table order, each with its picture's id.
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(records[i].type, own[i].first) << kind;
      EXPECT_EQ(records[i].subtype, own[i].second) << kind;
      EXPECT_EQ(records[i].bitmap, catalogue->FindMethodRecord(records[i].type, records[i].subtype)->promptId) << kind;
    }
  }
}

TEST_F(Palettes, OneWayStartsAtOnceSeveralShowThePalette) {
  mvkMagicBox* box = mvkMagicBox::Get();
  // A wrong mode is a program error.
  try {
    box->CreateObject(111, 2);
    ADD_FAILURE() << "no program error";
  } catch (const VeltoProgException& e) {
    EXPECT_EQ(e.Text().ToUtf8(), "mvkMagicBox.CreateObject:error index");
  }
  // A kind with a single way and no reference item: started without a palette in mode 0, shown in
  // mode 3.
  int single = 0, several = 0;
  for (int kind = 100; kind <= 139 && (!single || !several); ++kind) {
    if (kind == 136) continue;
    const std::size_t n = CollectCreationRecords(kind, false).size() + (OffersReferenceItem(kind) ? 1 : 0);
    if (n == 1 && CollectCreationRecords(kind, false).size() == 1 && !single) single = kind;
    if (n >= 5 && !several) several = kind;
  }
  if (single) {
    box->CreateObject(single, 0);
    EXPECT_EQ(tracked_, 0) << single;
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].first, CollectCreationRecords(single, false)[0].type);
    box->CreateObject(single, 3);
    EXPECT_EQ(tracked_, 1) << "announcing shows even one way";
  }
  ASSERT_NE(several, 0) << "no kind with five ways";
  started_.clear();
  const std::vector<PaletteRecord> records = CollectCreationRecords(several, false);
  const int items = static_cast<int>(records.size()) + (OffersReferenceItem(several) ? 1 : 0);
  const int rows = PaletteRowCount(items);
  choose_ = 1;
  box->CreateObject(several, 0);
  ASSERT_EQ(static_cast<int>(shown_.size()), items) << several;
  for (int i = 0; i < items; ++i) {
    EXPECT_TRUE(shown_[static_cast<std::size_t>(i)] & MF_OWNERDRAW);
    EXPECT_EQ((shown_[static_cast<std::size_t>(i)] & MF_MENUBREAK) != 0, i > 0 && i % rows == 0) << "column break at " << i;
  }
  // The chosen way starts the new object; the first item (id 0) is a choice like any other, and a
  // palette closed without a choice starts nothing.
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (std::pair<int, int>{records[1].type, records[1].subtype}));
  for (int pick : {0, -1}) {
    started_.clear();
    choose_ = pick;
    box->CreateObject(several, 0);
    if (pick < 0) {
      EXPECT_TRUE(started_.empty());
    } else {
      ASSERT_EQ(started_.size(), 1u) << pick;
      EXPECT_EQ(started_[0], (std::pair<int, int>{records[0].type, records[0].subtype}));
    }
  }
  choose_ = 1;
  EXPECT_FALSE(box->ItemCaption(1).IsEmpty()) << "the hint of an item";
  // The flag 136 starts its reference way at once.
  started_.clear();
  box->CreateObject(136, 0);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (std::pair<int, int>{136, 4}));
}

// F1 over a creation palette opens the help of the highlighted way; for the reference item that of the
// kind's reference way (subtype 4). A flag palette offers no help.
TEST_F(Palettes, HelpOpensTheHighlightedWaysTopic) {
  int kind = 0;
  for (int k = 100; k <= 139 && !kind; ++k)
    if (k != 136 && OffersReferenceItem(k) && CollectCreationRecords(k, false).size() >= 2) kind = k;
  ASSERT_NE(kind, 0) << "no kind with ways and a reference item";
  const std::vector<PaletteRecord> records = CollectCreationRecords(kind, false);
  std::vector<std::pair<int, int>> topics;
  GetMagicBoxServices().showParameterHelp = [&topics](int t, int s) { topics.push_back({t, s}); };
  struct Case {
    int highlight;
    std::pair<int, int> topic;
  };
  const int reference = static_cast<int>(records.size());
  for (const Case& c : {Case{0, {records[0].type, records[0].subtype}}, Case{1, {records[1].type, records[1].subtype}},
                        Case{reference, {kind, 4}}}) {
    topics.clear();
    GetMagicBoxServices().trackPalette = [&c](HMENU menu, int, int, HWND owner) {
      SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(c.highlight), MF_HILITE | MF_OWNERDRAW),
                  reinterpret_cast<LPARAM>(menu));
      HELPINFO info{sizeof(HELPINFO), HELPINFO_MENUITEM, 0, reinterpret_cast<HANDLE>(menu), 0, {}};
      EXPECT_EQ(SendMessage(owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1);
      return -1;
    };
    mvkMagicBox::Get()->CreateObject(kind, 3);
    ASSERT_EQ(topics.size(), 1u) << c.highlight;
    EXPECT_EQ(topics[0], c.topic) << c.highlight;
  }
  EXPECT_TRUE(started_.empty()) << "help chooses nothing";
}

// The values of a flag kind, numbered from 1: the chosen one goes to the window as 6056 (value, 0); a
// palette closed without a choice sends nothing.
TEST_F(Palettes, AFlagValueChosenGoesToTheWindow) {
  const mvkObjectStruct* catalogue = GetObjectStruct();
  int flagKind = -1;
  std::vector<int> values;
  for (int k = 0; k < 2000 && flagKind < 0; ++k) {
    if (catalogue->GetKeyParamType(k) != 136) continue;
    values.clear();
    for (int w = 0; w <= 205; ++w)
      if (catalogue->IsKeyFlagAllowed(k, w)) values.push_back(w);
    if (values.size() >= 2) flagKind = k;
  }
  ASSERT_GE(flagKind, 0) << "no flag kind with two values";
  HWND hearer = MakePaletteHearer();
  ASSERT_NE(hearer, nullptr);
  std::vector<UINT> ids;
  for (int pick : {2, 1, 0, -1}) {
    g_paletteHeard.clear();
    GetMagicBoxServices().trackPalette = [&ids, pick](HMENU menu, int, int, HWND) {
      ids.clear();
      for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
      return pick;
    };
    mvkMagicBox::Get()->ChooseFlagValue(flagKind, hearer);
    EXPECT_EQ(mvkMagicBox::Get()->GetMode(), 4);
    ASSERT_EQ(ids.size(), values.size());
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), static_cast<UINT>(values.size()));
    if (pick >= 1) {
      ASSERT_EQ(g_paletteHeard.size(), 1u) << pick;
      EXPECT_EQ(g_paletteHeard[0], std::make_tuple(6056u, static_cast<WPARAM>(values[static_cast<std::size_t>(pick - 1)]), LPARAM{0}));
    } else {
      EXPECT_TRUE(g_paletteHeard.empty()) << pick;
    }
  }
  DestroyWindow(hearer);
}

// The object-choice palette: numbered texts, the anonymous system object as the default item, a new
// column after 22 items; the choice goes to the enabled editor, else to every window as a broadcast.
TEST_F(Palettes, AnObjectChosenGoesToTheEditorOrEveryWindow) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  std::vector<mvkPassport*> objects = velto::model::detail::Items(m->GetProject()->GetRoot()->GetChildren());
  ASSERT_GE(objects.size(), 2u);
  std::vector<mvkPassport*> offered;
  for (int i = 0; i < 23; ++i) offered.push_back(objects[static_cast<std::size_t>(i) % objects.size()]);
  GetMagicBoxServices().assignCandidates = [&offered](mvkPassport*, std::vector<mvkPassport*>* out) {
    *out = offered;
    return true;
  };
  HWND editor = MakePaletteHearer();
  HWND other = MakePaletteHearer();
  kvShell->AddOwnWindow(other);
  std::vector<std::string> texts;
  std::vector<UINT> states;
  struct Case {
    HWND enabledEditor;
    HWND hears;
  };
  for (const Case& c : {Case{editor, editor}, Case{nullptr, other}}) {
    GetMagicBoxServices().enabledEditor = [&c] { return c.enabledEditor; };
    GetMagicBoxServices().trackPalette = [&](HMENU menu, int, int, HWND) {
      texts.clear();
      states.clear();
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char buffer[256] = {};
        GetMenuString(menu, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
        texts.emplace_back(buffer);
        states.push_back(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION));
      }
      return 1;
    };
    g_paletteHeard.clear();
    mvkMagicBox::Get()->ShowParameterChoiceMenu(objects[0], 0);
    EXPECT_EQ(mvkMagicBox::Get()->GetMode(), 2);
    ASSERT_EQ(texts.size(), offered.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i], CandidateText(offered[i], objects[0], static_cast<int>(i) + 1).str()) << i;
      EXPECT_EQ((states[i] & MF_MENUBREAK) != 0, i == 22) << i;
      if (states[i] & MF_DEFAULT) {
        EXPECT_TRUE(offered[i]->IsAnonymousSystem()) << i;
      }
    }
    // The menu has one default item: an anonymous system object's, when one is offered.
    const bool anyAnonymous = std::any_of(offered.begin(), offered.end(), [](mvkPassport* o) { return o->IsAnonymousSystem(); });
    EXPECT_EQ(std::count_if(states.begin(), states.end(), [](UINT st) { return (st & MF_DEFAULT) != 0; }), anyAnonymous ? 1 : 0);
    EXPECT_EQ(texts[0].rfind("1) ", 0), 0u);
    // The second candidate (id 1) reaches the editor, or every window without one.
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> heard;
    for (const auto& h : g_paletteHeard)
      if (std::get<0>(h) == 6038) heard.push_back(h);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(std::get<2>(heard.back()), reinterpret_cast<LPARAM>(offered[1]));
  }
  DestroyWindow(editor);
  DestroyWindow(other);
}

// Without candidates of its own to assign, the object-choice palette offers the objects a parameter has
// held (its history), in the order they were put there; a parameter that held only what it holds now
// offers nothing and shows no palette.
TEST_F(Palettes, TheObjectChoiceOffersWhatTheParameterHeldBefore) {
  manager* m = OpenPendulum();
  ASSERT_NE(m, nullptr);
  mvkPassport* root = m->GetProject()->GetRoot();
  mvkPassport* x = root->FindChild("x");  // displacement( pivot, centre, ex )
  mvkPassport* pivot = root->FindChild("pivot");
  mvkPassport* centre = root->FindChild("centre");
  ASSERT_TRUE(x && pivot && centre);
  ASSERT_EQ(x->GetParameterRaw(0), pivot);
  EXPECT_FALSE(x->HasHistory(0)) << "only what it holds";
  GetMagicBoxServices().assignCandidates = nullptr;
  std::vector<std::string> texts;
  GetMagicBoxServices().trackPalette = [&](HMENU menu, int, int, HWND) {
    texts.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char buffer[256] = {};
      GetMenuString(menu, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
      texts.emplace_back(buffer);
    }
    ++tracked_;
    return -1;
  };
  mvkMagicBox::Get()->ShowParameterChoiceMenu(x, 0);
  EXPECT_EQ(tracked_, 0) << "nothing to offer";

  x->SetParameter(0, centre, true);
  x->SetParameter(0, pivot, true);
  ASSERT_TRUE(x->HasHistory(0));
  std::vector<mvkPassport*> held = velto::model::detail::Items(x->GetHistory(0));
  ASSERT_GE(held.size(), 2u);
  EXPECT_NE(std::find(held.begin(), held.end(), centre), held.end());
  EXPECT_NE(std::find(held.begin(), held.end(), pivot), held.end());
  mvkMagicBox::Get()->ShowParameterChoiceMenu(x, 0);
  ASSERT_EQ(tracked_, 1);
  EXPECT_EQ(mvkMagicBox::Get()->GetMode(), 2);
  ASSERT_EQ(texts.size(), held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    kvstring name;
    held[i]->GetFullName(name, '.');
    EXPECT_EQ(texts[i], std::to_string(i + 1) + ") " + name.str()) << i;
  }
}

// The kinds palette: one owner-drawn item per kind (id the kind), a column break after every given number,
// the chosen kind sent to the owner as 6057 (kind, -1).
TEST_F(Palettes, TheKindsPaletteAnnouncesTheChosenKind) {
  const int kinds[] = {111, 112, 113, 114, 115, 140};
  HWND owner = MakePaletteHearer();
  ASSERT_NE(owner, nullptr);
  std::vector<std::pair<UINT, UINT>> items;
  GetMagicBoxServices().trackPalette = [&items](HMENU menu, int, int, HWND) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      items.push_back({GetMenuItemID(menu, i), GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)});
    return 113;
  };
  ShowKindPaletteMenu(owner, 10, 10, 2, kinds);
  ASSERT_EQ(items.size(), 5u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].first, static_cast<UINT>(kinds[i]));
    EXPECT_TRUE(items[i].second & MF_OWNERDRAW);
    EXPECT_EQ((items[i].second & MF_MENUBREAK) != 0, i == 2 || i == 4) << i;
  }
  ASSERT_EQ(g_paletteHeard.size(), 1u);
  EXPECT_EQ(g_paletteHeard[0], std::make_tuple(6057u, WPARAM{113}, LPARAM{-1}));
  // An item is its kind's picture; a highlighted one gets a raised frame.
  HWND palette = GetKindPaletteWindow();
  ASSERT_NE(palette, nullptr);
  MEASUREITEMSTRUCT mi{};
  SendMessage(palette, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
  EXPECT_EQ(mi.itemHeight, 24u);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateCompatibleBitmap(dc, 40, 40);
  HGDIOBJ old = SelectObject(dc, canvas);
  DRAWITEMSTRUCT di{};
  di.CtlType = ODT_MENU;
  di.itemID = 111;
  di.itemState = ODS_SELECTED;
  di.hDC = dc;
  di.rcItem = RECT{0, 0, 30, 24};
  SendMessage(palette, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
  EXPECT_EQ(GetPixel(dc, 1, 10), GetSysColor(COLOR_BTNHIGHLIGHT)) << "the light left edge";
  EXPECT_EQ(GetPixel(dc, 28, 10), GetSysColor(COLOR_3DDKSHADOW)) << "the dark right edge";
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
  DestroyWindow(owner);
}

TEST_F(Palettes, PaletteItemsPaintAPicture) {
  mvkMagicBox* box = mvkMagicBox::Get();
  choose_ = -1;
  box->CreateObject(111, 0);
  const SIZE item = box->GetItemSize();
  ASSERT_GT(item.cx, 24);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateCompatibleBitmap(dc, item.cx, item.cy);
  HGDIOBJ old = SelectObject(dc, canvas);
  const DRAWITEMSTRUCT di{ODT_MENU, 0, 0, ODA_DRAWENTIRE, 0, nullptr, dc, RECT{0, 0, item.cx, item.cy},
                          static_cast<ULONG_PTR>(box->GetRecords().empty() ? 0 : box->GetRecords()[0].bitmap)};
  box->DrawItem(&di);
  int drawn = 0;
  for (int x = 0; x < item.cx; ++x)
    for (int y = 0; y < item.cy; ++y) drawn += GetPixel(dc, x, y) != GetSysColor(COLOR_MENU);
  EXPECT_GT(drawn, 40) << "never an empty item";
  SelectObject(dc, old);
  DeleteObject(canvas);
  DeleteDC(dc);
}

// The short name an item of a creation palette draws beside its picture (32 pixels from the item's left
// edge) stands whole in the width the item asks for when it is measured, in both languages, for every
// kind that has a palette; widths measured with the metrics of the font the names are drawn in.
TEST_F(Palettes, TheItemsNamesFitTheirItems) {
  QFont font;
  ASSERT_TRUE(platform::internal::FontOf(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), &font));
  const QFontMetrics metrics(font);
  for (const char* language : {"english", "russian"}) {
    SCOPED_TRACE(language);
    StartIn(language);
    mvkMagicBox* box = mvkMagicBox::Get();
    int named = 0;
    GetMagicBoxServices().trackPalette = [&](HMENU menu, int, int, HWND owner) {
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        MEASUREITEMSTRUCT mi{ODT_MENU, 0, id, 0, 0, 0};
        SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
        const kvstring label = box->ItemLabel(static_cast<int>(id));
        if (label.IsEmpty() || velto::test::HasOwnWidePicture(box, static_cast<UINT>(id))) continue;
        ++named;
        EXPECT_LE(32 + metrics.horizontalAdvance(QString::fromStdString(label.ToUtf8())), static_cast<int>(mi.itemWidth))
            << label.ToUtf8();
      }
      return -1;
    };
    for (int kind = 100; kind <= 139; ++kind)
      if (kind != 136) box->CreateObject(kind, 3);
    EXPECT_GT(named, 20);
  }
}

// ---- the object bar

// The tooltip a kind button shows when the pointer comes onto it is the catalogue's caption of the kind in
// the interface language: the Russian text with the keyword after it in parentheses; in English the
// keyword alone, which the catalogue gives as the English caption of a kind.
TEST_F(Palettes, TheKindButtonsTooltipsAreTheCataloguesCaptions) {
  for (const char* language : {"english", "russian"}) {
    SCOPED_TRACE(language);
    StartIn(language);
    ShowWindow(kvShell->GetFrame(), SW_SHOW);
    velto::test::PumpMessages();
    const mvkObjectStruct* catalogue = GetObjectStruct();
    Toolbar* buttons = ObjectBar::GetToolbar();
    ASSERT_NE(buttons, nullptr);
    int seen = 0;
    for (int kind : ObjectBar::GetKinds()) {
      const std::string keyword = catalogue->GetKeyword(kind).ToUtf8();
      SCOPED_TRACE(keyword);
      const auto record = platform::internal::FindWindowRecord(buttons->FindBar(kind));
      auto* bar = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
      ASSERT_NE(bar, nullptr);
      ASSERT_FALSE(bar->actions().isEmpty());
      QAction* button = bar->actions().front();
      button->hover();
      const QString tip = button->toolTip();
      if (std::string(language) == "english") {
        EXPECT_EQ(tip.toStdString(), keyword);
      } else {
        const QString suffix = QString::fromStdString("(" + keyword + ")");
        ASSERT_TRUE(tip.endsWith(suffix)) << tip.toStdString();
        const QString caption = tip.left(tip.size() - suffix.size()).trimmed();
        EXPECT_FALSE(caption.isEmpty()) << tip.toStdString();
        EXPECT_TRUE(std::any_of(caption.begin(), caption.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
            << tip.toStdString();
      }
      ++seen;
    }
    EXPECT_GT(seen, 25);
  }
}

TEST_F(Palettes, TheBarKeepsTheKindsWithWaysAndLaysThemOut) {
  ObjectBar::CompactKinds();
  const std::vector<int>& kinds = ObjectBar::GetKinds();
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 136), kinds.end()) << "the flag always stays";
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (int kind : {111, 109, 110, 107, 108, 105, 106, 125, 131, 102, 120, 121, 124, 123, 127, 112, 113, 114, 115, 103,
                   104, 117, 118, 119, 128, 126, 122, 133, 134, 138, 139}) {
    bool ways = false;
    catalogue->ForEachMethodOfType(kind, [&](const mvkMethodType& m) { ways = ways || m.inMenu; });
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), kind) != kinds.end(), ways) << kind;
  }
  // One column exactly when (h - 69) / 32 reaches the kind count.
  const int n = static_cast<int>(kinds.size());
  EXPECT_EQ(ObjectBar::GetColumnCount(69 + 32 * n), 1);
  EXPECT_GE(ObjectBar::GetColumnCount(69 + 32 * n - 1), 2);
  EXPECT_EQ(ObjectBar::GetColumnCount(10), 2) << "too low for a row";
  struct Icon {
    int kind, index;
  };
  for (const Icon& c : {Icon{102, 3}, Icon{112, 4}, Icon{111, 16}, Icon{136, 39}, Icon{139, 41}, Icon{999, 42}})
    EXPECT_EQ(GetKindIconIndex(c.kind), c.index) << c.kind;
}

TEST_F(Palettes, TheBarChecksKindsAndCreatesFromTheMarkedCorner) {
  HWND bar = ObjectBar::GetWindow();
  ASSERT_NE(bar, nullptr);
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  MoveWindow(kvShell->GetFrame(), 0, 0, 1000, 800, TRUE);
  velto::test::PumpMessages();
  Toolbar* buttons = ObjectBar::GetToolbar();
  ASSERT_NE(buttons, nullptr);
  // Create, help and one button per kind, each its own one-button bar.
  EXPECT_EQ(buttons->GetBars().size(), ObjectBar::GetKinds().size() + 2);
  // The kind buttons show the kind pictures of the strip.
  if (LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(5002))) {
    const auto record = platform::internal::FindWindowRecord(buttons->FindBar(112));
    auto* qbar = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
    ASSERT_NE(qbar, nullptr);
    ASSERT_FALSE(qbar->actions().isEmpty());
    EXPECT_FALSE(qbar->actions().front()->icon().isNull());
  }
  // A kind compatible with a scalar is shown as the scalar.
  const mvkObjectStruct* catalogue = GetObjectStruct();
  for (int kind = 100; kind <= 139; ++kind) {
    if (kind == 115 || kind == 121 || !catalogue->IsCompatible(121, kind)) continue;
    ObjectBar::CheckKindButton(kind);
    EXPECT_EQ(ObjectBar::GetCheckedKind(), 121) << kind;
    break;
  }
  // A kind outside the bar (a command) unchecks all and is remembered.
  ObjectBar::CheckKindButton(301);
  EXPECT_EQ(ObjectBar::GetCheckedKind(), 301);
  ObjectBar::CheckKindButton(111);
  EXPECT_EQ(ObjectBar::GetCheckedKind(), 111);
  ObjectBar::OnKindMessage(6039, 0, -777);
  EXPECT_EQ(ObjectBar::GetCheckedKind(), 0) << "6039 (0, -777) unchecks everything";

  ASSERT_NE(OpenPendulum(), nullptr);
  velto::test::PumpMessages();
  // The pointer pressed at a point of a button, given from the button's top-left corner (each button is a
  // bar of its own).
  const auto clickButton = [&](int id, int dx, int dy) {
    const RECT r = buttons->GetButtonRect(id);
    ASSERT_GT(r.right - r.left, dx) << id;
    HWND own = buttons->FindBar(id);
    POINT at{r.left + dx, r.top + dy};
    ScreenToClient(own, &at);
    velto::test::ClickIn(own, at);
  };
  // A click away from the corner only chooses the kind.
  choose_ = -1;
  ASSERT_NO_FATAL_FAILURE(clickButton(111, 15, 15));
  EXPECT_EQ(ObjectBar::GetCheckedKind(), 111);
  EXPECT_EQ(tracked_ + static_cast<int>(started_.size()), 0) << "nothing created";
  EXPECT_TRUE(buttons->IsButtonEnabled(419)) << "the create button is ready";
  // The marked corner creates at once: the palette of points opens.
  ASSERT_NO_FATAL_FAILURE(clickButton(111, 1, 1));
  EXPECT_EQ(tracked_ + static_cast<int>(started_.size()), 1);
  // Help pick: a click on a kind asks for its help and leaves the mode.
  int helped = 0;
  GetObjectBarServices().showKindHelp = [&helped](int kind) { helped = kind; };
  ASSERT_NO_FATAL_FAILURE(clickButton(415, 12, 12));
  ASSERT_TRUE(ObjectBar::IsHelpPick());
  const bool before = buttons->IsButtonChecked(109);
  ASSERT_NO_FATAL_FAILURE(clickButton(109, 12, 12));
  EXPECT_EQ(helped, 109);
  EXPECT_FALSE(ObjectBar::IsHelpPick());
  EXPECT_EQ(buttons->IsButtonChecked(109), before) << "the kind explained is not chosen: its check stays as it was";
}

TEST_F(Palettes, StandardImagesHavePictures) {
  HWND owner = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, kvShell->GetFrame(), nullptr,
                              nullptr, nullptr);
  Toolbar bars(owner);
  bars.CreateAt(0, 0, 900, TBSTATE_ENABLED, TBSTYLE_BUTTON, -1, kStandardImages, 0, 24, 24, 8);
  const auto record = platform::internal::FindWindowRecord(bars.GetBars().front());
  auto* qbar = record ? qobject_cast<QToolBar*>(record->widget) : nullptr;
  ASSERT_NE(qbar, nullptr);
  if (LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(kStandardImagesStrip))) {
    EXPECT_FALSE(qbar->actions().front()->icon().isNull()) << "the save picture of the standard images";
  }
  DestroyWindow(owner);
}

}  // namespace
