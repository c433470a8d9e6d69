// The object context menu in the running program: what its flag commands change in a project (and what
// they leave alone), the sensors a group hands to a board, and, on a display, the menu of an object
// under the cursor in the 3-D view, hiding and showing it there.
#include "Interface/ColourObjectDialogs.h"
#include "Interface/InterfaceMain.h"
#include "desk/VeltoError.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/WindowShell.h"
#include "elements/lines/PolyLine.h"
#include "kernel/ForceElement.h"
#include "Interface/ObjectTreeWindow.h"
#include "files/ProjectManager.h"
#include "model/AssemblyLeast.h"
#include "model/FactoryProducts.h"
#include "model/FlagString.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/catalogue/ObjectStruct.h"
#include "monitors/DigitalBoard.h"
#include "monitors/Monitor.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "render/Display3D.h"
#include "render/Easel3D.h"
#include "render/QtGLSurface.h"
#include "shell/FrameCommands.h"
#include "shell/ObjectMenu.h"
#include "texted/Notepad.h"
#include "tests/frame/BenchProgramFixture.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ColourDialogWindow.h"
#include "tests/support/ChildWindowClicks.h"
#include "tests/support/DialogClicks.h"
#include "tests/support/ListCellClicks.h"
#include "tests/support/ObjectMenuClicks.h"
#include "tests/support/TestSupport.h"
#include "ui/BenchWindow.h"
#include "ui/ObjectCommands.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include "render/GLPictureWidget.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A spring between two bodies, a joint switched off in its text, a sphere, and sensors in nested groups.
const std::string kObjMenuProject =
    "body g=body(  );\nbody b=body(  );\n"
    "point a=point( 0 [m], 0 [m], 0 [m] );\n"
    "point c=point( 0.5 [m], 0 [m], 0 [m] );\n"
    "vector ax=vector( 1, 0, 0 );\n"
    "solid ball=sphere( c, 0.05 [m], mass = 2 [kg] );\n"
    "body b < ( c, ball );\n"
    "set ground = g;\n"
    "joint slide=translational( g, b, c, ax );\n"
    "vector ez=vector( 0, 0, 1 );\n"
    "joint hj=rotational( g, b, a, ez, work = off: );\n"
    "force s=spring( g, a, b, c, 800 [N/m], s0 = 0.4 [m] );\n"
    "sensor x1=displacement( a, c, ax );\n"
    "sensor x2=displacement( a, c, ez );\n"
    "sensor x3=displacement( c, a, ax );\n"
    "group inner=group( list( x2, x3 ) );\n"
    "group outer=group( list( x1, inner ) );\n"
    "scalar len=250 [mm];\n"
    "command swing=autoRKF5( 1 [s], 0.001 [s], 1e-8 [s], 0.02 [s], 1e-9, 1e-9 );\n";

struct ObjMenuProject {
  explicit ObjMenuProject(const std::string& text, const char* name = "menu.vlr") : file(dir / name) {
    velto::test::WriteFile(file, text);
    m = CreateProjectManager();
    if (m && !m->Open(kvstring(file.string()), true, false)) {
      DestroyProjectManager(m);
      m = nullptr;
    }
  }
  ~ObjMenuProject() {
    if (!m) return;
    m->Close(false);
    DestroyProjectManager(m);
  }
  mvkPassport* Object(const char* name) const { return m->GetRoot()->FindChild(name); }
  velto::test::TempDir dir;
  fs::path file;
  manager* m = nullptr;
};

int ObjMenuKeyPosition(mvkPassport* object, int key) {
  return GetObjectStruct()->FindKeyParamPos(object->GetType(false), object->GetSubtype(), key);
}
mvkFLAG* ObjMenuFlagAt(mvkPassport* object, int key) {
  const int p = ObjMenuKeyPosition(object, key);
  return p < 0 ? nullptr : dynamic_cast<mvkFLAG*>(object->GetParameterRaw(p));
}

// What a menu holds: the command ids of every item, submenus included, and the texts of the top items.
struct ObjMenuContents {
  std::vector<int> commands;
  std::vector<std::string> texts;
};
void ObjMenuReadItems(HMENU menu, ObjMenuContents& out, bool top) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (top) {
      char text[256] = {};
      GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      out.texts.push_back(text);
    }
    if (HMENU sub = GetSubMenu(menu, i))
      ObjMenuReadItems(sub, out, false);
    else
      out.commands.push_back(static_cast<int>(GetMenuItemID(menu, i)));
  }
}

// Where the object stands in the project's list (-1: not there).
int ObjMenuPlace(manager* m, mvkPassport* object) {
  project* p = m->GetProject();
  p->Rewind(1);
  int i = 0;
  for (mvkPassport* x; (x = p->Next()) != nullptr; ++i)
    if (x == object) return i;
  return -1;
}

// The objects announced as changed (broadcast to a window of the program's own).
std::vector<LPARAM> g_objMenuAnnounced;
LRESULT ObjMenuAnnouncedProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == velto::broadcast::kObjectChanged) g_objMenuAnnounced.push_back(lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Edge cases of the flag commands: each row runs one command on a fresh project and tells whether a new
// flag stands at the key's position afterwards, with which value, and whether the project changed (and
// the object was announced as changed).
TEST(ObjectMenu, FlagCommandsChangeOnlyWhatDiffers) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  WNDCLASS wc{};
  wc.lpfnWndProc = ObjMenuAnnouncedProc;
  wc.lpszClassName = "ObjMenuAnnounced";
  RegisterClass(&wc);
  HWND recorder = CreateWindowEx(0, "ObjMenuAnnounced", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(recorder, nullptr);
  kvShell->AddOwnWindow(recorder, kvstring("objMenuAnnounced"));
  struct Case {
    const char* object;
    int command;
    int key;
    bool newFlag;
    int value;  // the option at the key afterwards (0: no flag)
    bool modified;
  };
  const Case cases[] = {
      {"s", 10009, 7, false, 0, false},    // switched on with an empty position: nothing
      {"s", 10010, 7, true, 17, true},     // switched off: an anonymous flag "off:"
      {"s", 16, 7, false, 0, false},       // the default option on an empty position: no flag
      {"hj", 17, 7, false, 17, false},     // the option it has already
      {"hj", 10009, 7, false, 16, true},   // switched on: its own flag takes "on:"
      {"s", 70, 7, false, 0, false},       // an option the kind does not accept ("lock:")
      {"slide", 10012, 45, false, 0, false},  // released without a lock flag: nothing
      {"slide", 10011, 45, true, 70, true},   // locked: a flag "lock:"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.command));
    ObjMenuProject project(kObjMenuProject);
    ASSERT_NE(project.m, nullptr);
    mvkPassport* object = project.Object(c.object);
    ASSERT_NE(object, nullptr);
    ASSERT_GE(ObjMenuKeyPosition(object, c.key), 0);
    mvkFLAG* before = ObjMenuFlagAt(object, c.key);
    const int count = static_cast<int>(project.m->GetProject()->GetCount());
    project.m->SetModified(false);
    g_objMenuAnnounced.clear();
    EXPECT_TRUE(velto::ui::RunObjectCommand(c.command, object));
    EXPECT_EQ(g_objMenuAnnounced, c.modified ? std::vector<LPARAM>{reinterpret_cast<LPARAM>(object)} : std::vector<LPARAM>{});
    mvkFLAG* after = ObjMenuFlagAt(object, c.key);
    EXPECT_EQ(after != before, c.newFlag);
    EXPECT_EQ(static_cast<int>(project.m->GetProject()->GetCount()), count + (c.newFlag ? 1 : 0));
    EXPECT_EQ(after ? after->GetValue() : 0, c.value);
    EXPECT_EQ(project.m->IsModified(), c.modified);
    if (c.newFlag) {
      ASSERT_NE(after, nullptr);
      EXPECT_TRUE(after->IsIndirect()) << "a new flag has no name";
      EXPECT_FALSE(after->IsFlag4()) << "a new flag is no system object";
      EXPECT_EQ(after->GetOwner(), project.m->GetRoot());
      EXPECT_LT(ObjMenuPlace(project.m, after), ObjMenuPlace(project.m, object))
          << "a new flag stands before its object";
    }
  }
  DestroyWindow(recorder);
  UnregisterClass("ObjMenuAnnounced", nullptr);
}

// Switching a force element off from its menu saves the same text as writing "work = off:" into it.
TEST(ObjectMenu, SwitchingOffSavesWhatTheTextFormWrites) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  std::string bySwitch, byText;
  {
    ObjMenuProject project(kObjMenuProject, "switched.vlr");
    ASSERT_NE(project.m, nullptr);
    ASSERT_TRUE(velto::ui::RunObjectCommand(10010, project.Object("s")));
    ASSERT_TRUE(project.m->Save());
    bySwitch = velto::test::ReadFile(project.file);
  }
  std::string edited = kObjMenuProject;
  const std::string spring = "s0 = 0.4 [m] );";
  ASSERT_NE(edited.find(spring), std::string::npos);
  edited.replace(edited.find(spring), spring.size(), "s0 = 0.4 [m], work = off: );");
  {
    ObjMenuProject project(edited, "typed.vlr");
    ASSERT_NE(project.m, nullptr);
    project.m->SetModified(true);
    ASSERT_TRUE(project.m->Save());
    byText = velto::test::ReadFile(project.file);
  }
  EXPECT_NE(bySwitch.find("work = off:"), std::string::npos) << bySwitch;
  EXPECT_EQ(bySwitch, byText);
}

// What the menu of an object holds by caller: the context's exclusions, the flag submenus (with the
// current option checked) and the kinds that get no menu.
TEST(ObjectMenu, TheMenuOffersWhatTheKindAndTheCallerAllow) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  const auto contents = [](mvkPassport* object, const char* context) {
    ObjMenuContents out;
    HMENU menu = velto::objmenu::BuildObjectMenu(object, context);
    if (!menu) return out;
    ObjMenuReadItems(menu, out, true);
    // The check marks of the switching items.
    for (int command : {10009, 10010, 22, 23})
      if (GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND) & MF_CHECKED) out.commands.push_back(-command);
    DestroyMenu(menu);
    return out;
  };
  const auto has = [](const ObjMenuContents& c, int command) {
    return std::find(c.commands.begin(), c.commands.end(), command) != c.commands.end();
  };
  struct Case {
    const char* object;
    const char* context;
    std::vector<int> offered;
    std::vector<int> missing;
  };
  const Case cases[] = {
      // A switched-off joint: its switching submenu with "off" checked.
      {"hj", "bench", {10000, 10001, 10009, 10010, -10010, 0}, {-10009, 10020, 10021, 10026}},
      // The dependents tree does not offer itself again.
      {"hj", "refTree", {10001, 10009}, {10000}},
      // The object editor's own menu: no switching, locking, picking, mass view or flag submenus.
      {"hj", "desktop", {10000}, {10009, 10010, 10011, 10012, 10015, 10023, -10001, -10004, 16, 17}},
      {"slide", "bench", {10011, 10012}, {}},
      {"slide", "desktop", {10000}, {10011, 10012, 70, 71}},
      // A spring with an empty "work" position counts as switched on.
      {"s", "bench", {10009, 10010, -10009, 10000}, {-10010, 10011}},
      // A sphere: its body, its mass view and its visibility options, "show:" checked.
      {"ball", "bench", {10004, 10015, 22, 23, -22}, {-23, 10009}},
      // In the object editor no flag submenus, no holding body and no mass view.
      {"ball", "desktop", {10000}, {22, 23, 10004, 10015}},
      // A sensor has no switching.
      {"x1", "bench", {10000, 10001}, {10009}},
      // A body opens the body worker while the project is edited; an assembly without formal objects has no
      // parameter dialog.
      {"b", "bench", {10019, 10000}, {10018}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + c.context);
    const ObjMenuContents menu = contents(project.Object(c.object), c.context);
    ASSERT_FALSE(menu.texts.empty());
    for (int command : c.offered) EXPECT_TRUE(has(menu, command)) << command;
    for (int command : c.missing) EXPECT_FALSE(has(menu, command)) << command;
  }
  // A scalar's value submenu: its value in the current units (SI by default) with their text.
  {
    HMENU menu = velto::objmenu::BuildObjectMenu(project.Object("len"), "bench");
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> values;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
      if (HMENU sub = GetSubMenu(menu, i)) {
        char text[256] = {};
        GetMenuString(sub, 0, text, sizeof text, MF_BYPOSITION);
        values.push_back(text);
      }
    DestroyMenu(menu);
    EXPECT_NE(std::find(values.begin(), values.end(), std::string("len=0.25 [ m ]")), values.end())
        << [&] {
             std::string all;
             for (const std::string& v : values) all += v + " | ";
             return all;
           }();
  }
  // The header names the object by its kind and subtype.
  const ObjMenuContents spring = contents(project.Object("s"), "bench");
  EXPECT_EQ(spring.texts.front().rfind("force s=spring(", 0), 0u) << spring.texts.front();
  // A number of the project gets no menu.
  mvkPassport* number = project.Object("s")->GetParam(4);
  ASSERT_NE(number, nullptr);
  if (number->GetType(false) == 7) {
    EXPECT_EQ(velto::objmenu::BuildObjectMenu(number, "bench"), nullptr);
  }
}

// A menu as rows "id picture/text [flags]", a submenu's rows indented under its entry ("-" a separator;
// "c" checked, "b" a new column).
void ObjMenuDump(HMENU menu, std::vector<std::string>& out, const std::string& indent = "") {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const auto at = static_cast<UINT>(i);
    const UINT state = GetMenuState(menu, at, MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      out.push_back(indent + "-");
      continue;
    }
    const ULONG_PTR data = platform::GetMenuItemData(menu, at, MF_BYPOSITION);
    HMENU sub = GetSubMenu(menu, i);
    std::string row = indent + (sub ? std::string("sub") : std::to_string(GetMenuItemID(menu, i)));
    if (state & MF_OWNERDRAW) row += " " + std::to_string(HIWORD(data)) + "/" + std::to_string(LOWORD(data));
    if (state & MF_CHECKED) row += " c";
    if (state & MF_MENUBREAK) row += " b";
    out.push_back(row);
    if (sub) ObjMenuDump(sub, out, indent + "  ");
  }
}

// What the menu of an object holds, item by item, with the pictures and texts its owner-drawn items
// carry: the header, the generic rows, one separator before the kind's rows, the flag submenus and the
// closing item; a number and the root assembly during research get none.
TEST(ObjectMenu, TheMenuHoldsTheRowsOfItsTablesInOrder) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  const auto dump = [](mvkPassport* object) {
    std::vector<std::string> rows;
    HMENU menu = velto::objmenu::BuildObjectMenu(object, "bench");
    if (!menu) return rows;
    ObjMenuDump(menu, rows);
    DestroyMenu(menu);
    return rows;
  };
  using Rows = std::vector<std::string>;
  // The parts every menu of these objects shares: the header opening the kind's picture, the generic
  // rows of the edit state, the visibility submenu and the closing item.
  const auto header = [](const char* picture) { return Rows{"sub 0/1", std::string("  10017 ") + picture + "/0", "-"}; };
  const Rows editRows{"10006 506/83", "10000 204/73", "10001 205/74", "10030 132/1571",
                      "sub 6019/254", "  10036 9184/0 b", "  10037 9180/0 b", "10024 510/164"};
  const Rows researchRows{"10000 204/73", "10001 205/74", "sub 127/155", "  10021 7000/0 c b", "  10020 7001/0 b"};
  const Rows tail{"-", "sub 127/87", "  22 c", "  23", "-", "0 207/187"};
  const auto join = [](std::initializer_list<Rows> parts) {
    Rows all;
    for (const Rows& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // The spring switched on (no flag): its on/off pair with "on" checked; it has no lock position.
  EXPECT_EQ(dump(project.Object("s")),
            join({header("9157"), editRows, {"-", "sub 127/86", "  10009 7002/0 c b", "  10010 7014/0 b"}, tail}));
  // The joint switched off in its text: lock, release, on, off with "released" and "off" checked.
  EXPECT_EQ(dump(project.Object("hj")),
            join({header("10007"), editRows,
                  {"-", "sub 127/86", "  10011 7060/0 b", "  10012 7061/0 c b", "  10009 7002/0 b", "  10010 7014/0 c b"},
                  tail}));
  // A list: no header, no dependents, no editing, no holding body; nothing of a kind.
  EXPECT_EQ(dump(project.Object("outer")->GetParameterRaw(0)),
            (Rows{"10001 205/74", "10030 132/1571", "10024 510/164", "-", "0 207/187"}));
  // A number of the project has no menu.
  mvkPassport* number = project.Object("s")->GetParameterRaw(4);
  ASSERT_NE(number, nullptr);
  ASSERT_EQ(number->GetType(false), 7);
  EXPECT_EQ(velto::objmenu::BuildObjectMenu(number, "bench"), nullptr);

  ASSERT_TRUE(project.m->BeginResearch());
  // During research the spring offers only "off" (it acts now), in the run-time switches.
  EXPECT_EQ(dump(project.Object("s")), join({header("9157"), researchRows, {"-", "sub 6026/150", "  10010 11052/0 b"}, tail}));
  // A joint that cannot be switched gets no run-time switches, and no separator for them.
  EXPECT_EQ(dump(project.Object("hj")), join({header("10007"), researchRows, tail}));
  // A joint that takes part in the run: lock it now, or destroy it.
  mvkPassport* slide = project.Object("slide");
  const std::string slidePicture = std::to_string(GetObjectStruct()->GetPromptId(113, slide->GetSubtype()));
  // It offers a board and a monitor of its own sensors (its coordinates).
  EXPECT_EQ(dump(slide), join({header(slidePicture.c_str()), researchRows, {"10026 180/119", "10027 103/18"},
                               {"-", "sub 6026/150", "  10011 10183/0 b", "  10013 10185/0 b"}, tail}));
  EXPECT_EQ(velto::objmenu::BuildObjectMenu(project.m->GetRoot(), "bench"), nullptr);
  project.m->EndResearch(false);
}

// Whether a command is offered, by object and project state: switching needs the kind's on/off position
// (during research: the element's present state), locking a joint's lock position (during research: a
// switchable joint), the switch submenu research, a board or monitor a sensor among the members or
// children, colours a visible object with a colour position; a number is never edited.
TEST(ObjectMenu, ACommandIsOfferedByTheObjectAndTheProjectsState) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  struct Case {
    int command;
    const char* object;
    bool research;
    bool offered;
  };
  const Case cases[] = {
      {10009, "s", false, true},     {10010, "s", false, true},      {10009, "x1", false, false},
      {10011, "slide", false, true}, {10012, "slide", false, true},  {10011, "s", false, false},
      {-10000, "s", false, false},   {-10000, "s", true, true},      {10009, "s", true, false},
      {10010, "s", true, true},      {10009, "hj", true, false},     {10011, "hj", true, false},
      {10026, "outer", false, true}, {10027, "inner", true, true},   {10026, "g", true, false},
      {10026, "len", false, false},  {10026, "x1", true, true},      {-10007, "ball", false, true},
      {10037, "ball", true, true},   {10006, "len", false, true},    {10006, "", false, false},
      {10018, "b", false, false},    {10023, "s", false, false},     {10025, "s", false, false},
      // Views of an object always; monitors of a flexible body and tire characteristics only for theirs.
      {1052, "s", false, true},      {1053, "ball", true, true},     {-10011, "b", false, false},
      {1048, "b", true, false},      {1054, "s", false, false},      {10042, "s", false, false},
      // A command runs during research when it can; other kinds have nothing to run.
      {10038, "swing", true, true},  {10038, "s", true, false},
  };
  for (bool research : {false, true}) {
    if (research) { ASSERT_TRUE(project.m->BeginResearch()); }
    for (const Case& c : cases) {
      if (c.research != research) continue;
      SCOPED_TRACE(std::to_string(c.command) + " " + c.object + (research ? " research" : ""));
      // "" is the number of the spring's stiffness.
      mvkPassport* object = *c.object ? project.Object(c.object) : project.Object("s")->GetParameterRaw(4);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(velto::ui::IsObjectCommandEnabled(c.command, object), c.offered);
    }
  }
  project.m->EndResearch(false);
}

// The owner-drawn items as the menu's window measures them: a text item 28 pixels high (the menu
// height here is below 29) and 29 pixels wider than its text, a picture item as wide as its bitmap less
// the check-mark width, a picture item whose bitmap is missing as a text item of its own text, and the
// header with room for a 32-pixel icon.
TEST(ObjectMenu, TheMenusWindowMeasuresTextAndPictureItems) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  HWND window = velto::objmenu::ObjectMenuWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  ASSERT_LT(GetSystemMetrics(SM_CYMENU), 29);
  const auto measure = [&](UINT id, ULONG_PTR data) {
    MEASUREITEMSTRUCT mi{ODT_MENU, 0, id, 0, 0, data};
    SendMessage(window, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
    return std::make_pair(static_cast<int>(mi.itemWidth), static_cast<int>(mi.itemHeight));
  };
  const auto textWidth = [](const std::string& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return static_cast<int>(size.cx);
  };
  // Every owner-drawn item of a menu: text items by their text, the header by the object's.
  HMENU menu = velto::objmenu::BuildObjectMenu(project.Object("s"), "bench");
  ASSERT_NE(menu, nullptr);
  int texts = 0;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const auto at = static_cast<UINT>(i);
    if (!(GetMenuState(menu, at, MF_BYPOSITION) & MF_OWNERDRAW)) continue;
    const ULONG_PTR data = platform::GetMenuItemData(menu, at, MF_BYPOSITION);
    char text[256] = {};
    GetMenuString(menu, at, text, sizeof text, MF_BYPOSITION);
    SCOPED_TRACE(text);
    const auto [width, height] = measure(GetMenuItemID(menu, i), data);
    if (LOWORD(data) == 1) {
      EXPECT_EQ(width, 32 + textWidth(text) + 5);
      EXPECT_EQ(height, 32);
      continue;
    }
    ASSERT_NE(LOWORD(data), 0u);
    EXPECT_EQ(height, 28);
    EXPECT_EQ(width, textWidth(text) + 29);
    ++texts;
  }
  DestroyMenu(menu);
  EXPECT_GE(texts, 4);
  // A picture item whose bitmap is there, and one whose bitmap is missing (its command's text shows).
  HBITMAP bitmap = LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(10000));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  DeleteObject(bitmap);
  EXPECT_EQ(measure(10021, 10000u << 16), std::make_pair(info.bmWidth - GetSystemMetrics(SM_CXMENUCHECK), info.bmHeight));
  ASSERT_EQ(LoadBitmap(kvShell->GetResources(), MAKEINTRESOURCE(7999)), nullptr);
  const std::string shown = velto::objmenu::GetObjectCommandText(10021).str();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(measure(10021, 7999u << 16), std::make_pair(textWidth(shown) + 29, 28));
}

// A picture item as the menu's window draws it: the picture's silver ground in the menu's colour, its
// drawing as it stands (the display step "10": the curve's first point and the label under it), and a
// picture that is missing as the item's text on the menu's colour.
TEST(ObjectMenu, TheMenusWindowDrawsPictureItemsOnTheMenusColour) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  HWND window = velto::objmenu::ObjectMenuWindow();
  ASSERT_NE(window, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, 64, 40);
  HGDIOBJ old = SelectObject(dc, surface);
  const auto draw = [&](ULONG_PTR data) {
    RECT all{0, 0, 64, 40};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, black);
    DeleteObject(black);
    DRAWITEMSTRUCT di{ODT_MENU, 0, 10045, ODA_DRAWENTIRE, 0, nullptr, dc, RECT{0, 0, 51, 40}, data};
    SendMessage(window, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
  };
  const COLORREF menu = GetSysColor(COLOR_MENU);
  const auto dark = [](COLORREF c) { return GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80; };
  draw(11276u << 16);
  EXPECT_EQ(GetPixel(dc, 2, 2), menu) << "the silver ground";
  EXPECT_EQ(GetPixel(dc, 45, 38), menu);
  EXPECT_TRUE(dark(GetPixel(dc, 6, 14))) << "the curve's first point";
  int label = 0;
  for (int y = 28; y < 38; ++y)
    for (int x = 24; x < 40; ++x) label += dark(GetPixel(dc, x, y)) ? 1 : 0;
  EXPECT_GT(label, 20) << "the step written under the curve";
  draw(7999u << 16);
  EXPECT_EQ(GetPixel(dc, 2, 2), menu) << "a missing picture leaves the menu's colour";
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
}

// The project's own menu (its root assembly) begins with the frame's save and save-as, and its save
// writes the project's file.
TEST(ObjectMenu, TheProjectsMenuSavesThroughTheFramesCommand) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  ASSERT_TRUE(velto::ui::RunObjectCommand(10010, project.Object("s")));
  ASSERT_TRUE(project.m->IsModified());
  const std::string switchedOff = "s0 = 0.4 [m], work = off:";
  ASSERT_EQ(velto::test::ReadFile(project.file).find(switchedOff), std::string::npos);
  ObjMenuContents shown;
  std::vector<std::string> rows;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    ObjMenuReadItems(menu, shown, true);
    ObjMenuDump(menu, rows);
    return 1104;
  };
  velto::ui::ShowObjectPopupMenu(project.m->GetRoot(), "refTree");
  velto::objmenu::ObjectMenuTracker() = nullptr;
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), (std::vector<std::string>{"1104", "1105", "-"}));
  EXPECT_FALSE(shown.texts[0].empty());
  EXPECT_FALSE(project.m->IsModified());
  EXPECT_NE(velto::test::ReadFile(project.file).find(switchedOff), std::string::npos);
}

// A right click on an item of a tree window opens the menu of the item's object, as the window's caller:
// the dependents tree does not offer the dependents again.
TEST(ObjectMenu, ATreeWindowOpensTheMenuOfAnItemsObject) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  std::vector<ObjMenuContents> shown;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    shown.emplace_back();
    ObjMenuReadItems(menu, shown.back(), true);
    return 0;
  };
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    shown.clear();
    ObjectTreeWindow* tree = OpenObjectTreeWindow(project.Object("s"), mode);
    ASSERT_NE(tree, nullptr);
    tree->show();
    velto::test::PumpMessages();
    QTreeWidgetItem* top = tree->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(ObjectTreeWindow::ItemObject(top), project.Object("s"));
    const QPoint at = tree->visualItemRect(top).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &click);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().texts.front().rfind("force s=spring(", 0), 0u) << shown.front().texts.front();
    const auto& commands = shown.front().commands;
    const bool dependents = std::find(commands.begin(), commands.end(), 10000) != commands.end();
    EXPECT_EQ(dependents, mode != 1);
    tree->close();
    velto::test::PumpMessages();
  }
  velto::objmenu::ObjectMenuTracker() = nullptr;
}

// The board of a group lists the sensors of its members and of its member groups.
TEST(ObjectMenu, ABoardOfAGroupListsTheSensorsOfNestedGroups) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  ASSERT_TRUE(velto::ui::RunObjectCommand(10026, project.Object("outer")));
  velto::test::PumpMessages();
  HWND client = kvShell->GetClient();
  velto::monitors::board* b =
      velto::monitors::board::Of(reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)));
  ASSERT_NE(b, nullptr);
  std::vector<mvkPassport*> rows;
  for (int i = 0; i < b->GetRowCount(); ++i) rows.push_back(b->GetRowObject(i));
  std::vector<mvkPassport*> sensors{project.Object("x1"), project.Object("x2"), project.Object("x3")};
  std::sort(rows.begin(), rows.end());
  std::sort(sensors.begin(), sensors.end());
  EXPECT_EQ(rows, sensors);
}

// A new colour chosen from an object's menu (its colour submenu, then the colour dialog): the colour
// becomes the object's colour, stands directly before the object with its values directly before it,
// and the saved text reads back with the chosen colour. A cancelled dialog leaves the text and the
// object count as they were; an index colour takes its one value the same way.
TEST(ObjectMenu, ANewColourStandsBeforeItsObjectWithItsValuesBeforeIt) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  struct Case {
    int command;
    bool ok;
    int values;
  };
  for (const Case c : {Case{10037, true, 3}, Case{10037, false, 3}, Case{10036, true, 1}}) {
    SCOPED_TRACE(std::to_string(c.command) + (c.ok ? " ok" : " cancel"));
    ObjMenuProject project(kObjMenuProject, "colour.vlr");
    ASSERT_NE(project.m, nullptr);
    mvkPassport* ball = project.Object("ball");
    ASSERT_NE(ball, nullptr);
    project.m->SetModified(true);
    ASSERT_TRUE(project.m->Save());
    const std::string before = velto::test::ReadFile(project.file);
    const int count = static_cast<int>(project.m->GetProject()->GetCount());
    std::string offeredName;
    // The RGB colour's system colour dialog (a dialog with a hook).
    const auto previousWindowHook = platform::SetModalDialogHook([&](HWND d, const char* name) {
      if (!name || std::string(name) != "CHOOSECOLOR") return;
      velto::test::ColourDialogWindow rgb(d);
      if (c.ok && rgb.NameEdit()) {
        offeredName = rgb.NameEdit()->text().toStdString();
        rgb.Colours()->setCurrentColor(QColor(0, 128, 255));
        velto::test::ColourDialogWindow::Click(rgb.OkButton());
      }
      rgb.Cancel();
    });
    const auto previous = SetModalQtDialogHook([&](QDialog& d) {
      if (!c.ok) return d.reject();
      if (auto* index = dynamic_cast<velto::iface::IndexColourDialog*>(&d)) {
        offeredName = index->NameEdit()->text().toStdString();
        velto::test::ClickButton(index->ColourButton(5));
        velto::test::ClickButton(index->OkButton());
      } else {
        d.reject();
      }
    });
    // The user opens the sphere's menu and picks the command in its colour submenu.
    bool offered = false;
    velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
      ObjMenuContents items;
      ObjMenuReadItems(menu, items, true);
      offered = std::find(items.commands.begin(), items.commands.end(), c.command) != items.commands.end();
      return offered ? c.command : 0;
    };
    velto::ui::ShowObjectPopupMenu(ball, "bench");
    velto::objmenu::ObjectMenuTracker() = nullptr;
    SetModalQtDialogHook(previous);
    platform::SetModalDialogHook(previousWindowHook);
    ASSERT_TRUE(offered);
    const int n = ball->GetParameterCount();
    ASSERT_GE(n, 2);
    mvkPassport* colour = ball->GetParameterRaw(static_cast<std::int16_t>(n - 2));
    if (!c.ok) {
      EXPECT_EQ(static_cast<int>(project.m->GetProject()->GetCount()), count);
      EXPECT_EQ(colour, nullptr);
      ASSERT_TRUE(project.m->Save());
      EXPECT_EQ(velto::test::ReadFile(project.file), before);
      continue;
    }
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetType(false), 126);
    EXPECT_EQ(colour->GetSubtype(), c.command == 10037 ? 209 : 2);
    EXPECT_EQ(static_cast<int>(project.m->GetProject()->GetCount()), count + 1 + c.values);
    // values, colour, object: one after another in the project's list.
    const int at = ObjMenuPlace(project.m, ball);
    EXPECT_EQ(ObjMenuPlace(project.m, colour), at - 1);
    for (int i = 0; i < c.values; ++i) {
      mvkPassport* value = colour->GetParameterRaw(static_cast<std::int16_t>(i));
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(ObjMenuPlace(project.m, value), at - 1 - c.values + i) << i;
    }
    EXPECT_TRUE(project.m->IsModified());
    ASSERT_TRUE(project.m->Save());
    const std::string saved = velto::test::ReadFile(project.file);
    ASSERT_FALSE(offeredName.empty());
    const std::size_t definition = saved.find("color " + offeredName + "=");
    ASSERT_NE(definition, std::string::npos) << saved;
    EXPECT_LT(definition, saved.find("solid ball=")) << saved;
    if (c.command == 10037) {
      EXPECT_NE(saved.find("color " + offeredName + "=RGB( 0, 128, 255 );"), std::string::npos) << saved;
    }
    // The saved text reads back with the sphere in the chosen colour.
    const COLORREF chosen = static_cast<mvkColor*>(colour)->GetColorValue();
    project.m->Close(false);
    ASSERT_TRUE(project.m->Open(kvstring(project.file.string()), true, false));
    mvkPassport* again = project.Object("ball");
    ASSERT_NE(again, nullptr);
    auto* read = dynamic_cast<mvkColor*>(again->GetParam(static_cast<std::int16_t>(again->GetParameterCount() - 2)));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetColorValue(), chosen);
  }
}

// During research a switch changes the running model through its change object and leaves nothing in
// the project: the spring stops and starts acting, no flag is made and the text is not marked changed.
// A kind without change objects for switching is a program error.
TEST(ObjectMenu, SwitchingDuringResearchChangesOnlyTheRunningModel) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  project.m->SetModified(false);
  ASSERT_TRUE(project.m->BeginResearch());
  auto* spring = dynamic_cast<ForceElement*>(project.Object("s"));
  ASSERT_NE(spring, nullptr);
  ASSERT_TRUE(spring->IsSwitchedOn());
  const int count = static_cast<int>(project.m->GetProject()->GetCount());
  EXPECT_FALSE(velto::ui::IsObjectCommandEnabled(10009, spring));
  ASSERT_TRUE(velto::ui::IsObjectCommandEnabled(10010, spring));
  EXPECT_TRUE(velto::ui::RunObjectCommand(10010, spring));
  EXPECT_FALSE(spring->IsSwitchedOn());
  EXPECT_TRUE(velto::ui::IsObjectCommandEnabled(10009, spring));
  EXPECT_TRUE(velto::ui::RunObjectCommand(10009, spring));
  EXPECT_TRUE(spring->IsSwitchedOn());
  EXPECT_EQ(static_cast<int>(project.m->GetProject()->GetCount()), count) << "the change objects are gone";
  EXPECT_EQ(ObjMenuFlagAt(spring, 7), nullptr);
  EXPECT_FALSE(project.m->IsModified());

  std::vector<std::string> errors;
  velto::SetErrorBoxHandler([&](const velto::ErrorBoxRequest& r) { errors.push_back(r.text.str()); });
  HMENU menu = velto::objmenu::BuildObjectMenu(project.Object("hj"), "bench");
  if (menu) DestroyMenu(menu);
  EXPECT_THROW(velto::objmenu::ObjectMenu::Do(10010), VeltoProgException);
  velto::SetErrorBoxHandler(nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find(kvstring("ObjectMenu.Do:некорректный тип объекта"_kv).str()), std::string::npos) << errors.front();
  project.m->EndResearch(false);
}

// What the text editor was opened on by the table command, and what the user then does there.
struct ObjMenuTableEdit {
  std::vector<std::string> opened;  // the editor's file each time it opened
  const char* typed = nullptr;      // saved into the file (null: closed without saving)
};
ObjMenuTableEdit g_tableEdit;

void ObjMenuEditTable(HWND, UINT, UINT_PTR id, DWORD) {
  HWND editor = kvNotepad::GetWindow();
  if (!editor) return;
  KillTimer(kvShell->GetFrame(), id);
  g_tableEdit.opened.push_back(kvNotepad::GetFileName().str());
  if (g_tableEdit.typed) {
    velto::test::PasteWholeText(kvNotepad::GetControl(), g_tableEdit.typed);
    velto::test::ClickBarButton(GetDlgItem(editor, 300), 406);  // Apply, on the editor's tool bar
  } else {
    kvNotepad::Close();
  }
}

// A string naming a table file (".tbl" or ".tb2", in any case) offers the editing of that file. The file
// opens in the text editor; once it is saved there, the project is read again. A string nobody uses
// edits the file through a used string naming the same file: names are completed against the project's
// folder and compared as they stand, so another folder or another case is another file.
TEST(ObjectMenu, TheTableFileOfAStringIsEditedAndTheProjectReadAgain) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ShowWindow(kvShell->GetFrame(), SW_SHOW);
  std::string text = velto::test::ReadFile(velto::test::SourceDir() / "examples" / "pendulum.vlr");
  const std::string named = "\"pendulum_result.tbl\"";
  ASSERT_NE(text.find(named), std::string::npos);
  text.replace(text.find(named), named.size(), "table");
  const std::string command = "command result=";
  text.insert(text.find(command),
              "string table=\"pendulum_result.tbl\";\n"
              "string spare=\"./pendulum_result.tbl\";\n"
              "string upper=\"PENDULUM_RESULT.TBL\";\n"
              "string elsewhere=\"/nowhere/pendulum_result.tbl\";\n"
              "string second=\"sub/Data.Tb2\";\n"
              "string note=\"readme.txt\";\n"
              "string plain=\"tbl\";\n");
  ObjMenuProject project(text, "pendulum.vlr");
  ASSERT_NE(project.m, nullptr);
  const fs::path table = project.dir / "pendulum_result.tbl";
  velto::test::WriteFile(table, "0 1\n");

  // Offered for table files only.
  std::vector<std::string> offered;
  for (const char* name : {"table", "spare", "upper", "elsewhere", "second", "note", "plain"}) {
    HMENU menu = velto::objmenu::BuildObjectMenu(project.Object(name), "bench");
    ASSERT_NE(menu, nullptr) << name;
    const UINT state = GetMenuState(menu, 10025, MF_BYCOMMAND);
    if (state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED))) offered.push_back(name);
    DestroyMenu(menu);
  }
  EXPECT_EQ(offered, (std::vector<std::string>{"table", "spare", "upper", "elsewhere", "second"}));

  // Chosen from the menu of each string: which file the editor opened, and whether the project was read
  // again after a save.
  struct Case {
    const char* object;
    bool opens;
    bool save;
  };
  const Case cases[] = {
      {"table", true, false},      // used: its own file; closed unsaved, the project stays
      {"spare", true, true},       // unused: the same file through "table"; saved, the project is read again
      {"upper", false, false},     // another case names another file, which no used string names
      {"elsewhere", false, false}, // another folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    g_tableEdit = {};
    const std::string typed = std::string("0 1\n1 ") + c.object + "\n";
    g_tableEdit.typed = c.save ? typed.c_str() : nullptr;
    auto* before = project.m->GetProject();
    velto::objmenu::ObjectMenuTracker() = [](HMENU) { return 10025; };
    SetTimer(kvShell->GetFrame(), 4712, 20, ObjMenuEditTable);
    velto::objmenu::ShowObjectPopupMenu(project.Object(c.object), "bench");
    velto::objmenu::ObjectMenuTracker() = nullptr;
    KillTimer(kvShell->GetFrame(), 4712);
    velto::test::PumpMessages();
    EXPECT_EQ(kvNotepad::GetWindow(), nullptr);
    EXPECT_EQ(g_tableEdit.opened, c.opens ? std::vector<std::string>{table.lexically_normal().string()} : std::vector<std::string>{});
    EXPECT_EQ(project.m->GetProject() != before, c.save) << "read again after a save only";
    if (c.save) {
      EXPECT_EQ(velto::test::ReadFile(table), typed);
      ASSERT_NE(project.Object("table"), nullptr) << "the project read again holds its objects";
    }
  }
}

// Four points under a smooth polyline and a straight one.
const std::string kObjMenuLines =
    "point a=point( 0 [m], 0 [m], 0 [m] );\n"
    "point b=point( 1 [m], 1 [m], 0 [m] );\n"
    "point c=point( 2 [m], 0 [m], 0 [m] );\n"
    "point d=point( 3 [m], 1 [m], 0 [m] );\n"
    "line smooth=polyLine( list( a, b, c, d ), lineApproximation = interpolateC2: );\n"
    "line straight=polyLine( list( a, b, c, d ) );\n"
    "line resampled=apprLine( smooth, 0.1 [m] );\n";

// The display step of a polyline, chosen from its menu: the step submenu is the menu's last entry before
// the flag submenus, its five pictures in the order auto, 1, 10, 100, 1000 with the line's own step
// checked; a chosen step draws the smooth curve through that many points per point of the line (the
// straight line keeps its corners), and the project's text does not change. Other lines have no steps.
TEST(ObjectMenu, APolylinesDisplayStepIsChosenFromItsMenu) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuLines, "lines.vlr");
  ASSERT_NE(project.m, nullptr);
  project.m->SetModified(true);
  ASSERT_TRUE(project.m->Save());
  const std::string before = velto::test::ReadFile(project.file);
  project.m->SetModified(false);
  auto* smooth = dynamic_cast<mvkBasePolyLine*>(project.Object("smooth"));
  auto* straight = dynamic_cast<mvkBasePolyLine*>(project.Object("straight"));
  ASSERT_NE(smooth, nullptr);
  ASSERT_NE(straight, nullptr);
  const auto drawn = [](mvkBasePolyLine* line) {
    std::vector<vector3> points;
    line->DrawingPoints(0, points);
    return static_cast<int>(points.size());
  };
  const int smoothAuto = drawn(smooth);
  ASSERT_GT(smoothAuto, 4);
  ASSERT_EQ(drawn(straight), 4);

  // The rows from the step submenu on (the rest of the menu is the generic rows of a line).
  const auto stepRows = [](mvkPassport* line) {
    std::vector<std::string> rows;
    HMENU menu = velto::objmenu::BuildObjectMenu(line, "bench");
    if (!menu) return rows;
    ObjMenuDump(menu, rows);
    DestroyMenu(menu);
    const auto at = std::find(rows.begin(), rows.end(), "sub 0/412");
    return at == rows.end() ? std::vector<std::string>{} : std::vector<std::string>(at, at + 6);
  };
  const auto steps = [](int checked) {
    std::vector<std::string> rows{"sub 0/412"};
    for (int i = 0; i < 5; ++i)
      rows.push_back("  " + std::to_string(10043 + i) + " " + std::to_string(11274 + i) + "/0" +
                     (i == checked ? " c" : "") + " b");
    return rows;
  };
  EXPECT_EQ(stepRows(smooth), steps(0));
  EXPECT_EQ(stepRows(straight), steps(0));
  EXPECT_TRUE(stepRows(project.Object("resampled")).empty());
  EXPECT_TRUE(stepRows(project.Object("a")).empty());

  struct Case {
    const char* line;
    int command;
    int checked;  // the step item checked afterwards
    int points;   // drawn afterwards
  };
  const Case cases[] = {
      {"smooth", 10045, 2, 4 * 10},  {"smooth", 10047, 4, 4 * 1000}, {"smooth", 10044, 1, 4},
      {"smooth", 10043, 0, smoothAuto}, {"straight", 10046, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.command));
    auto* line = dynamic_cast<mvkBasePolyLine*>(project.Object(c.line));
    bool offered = false;
    velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
      ObjMenuContents items;
      ObjMenuReadItems(menu, items, true);
      offered = std::find(items.commands.begin(), items.commands.end(), c.command) != items.commands.end();
      return offered ? c.command : 0;
    };
    velto::ui::ShowObjectPopupMenu(line, "bench");
    velto::objmenu::ObjectMenuTracker() = nullptr;
    EXPECT_TRUE(offered);
    EXPECT_EQ(stepRows(line), steps(c.checked));
    EXPECT_EQ(drawn(line), c.points);
  }
  EXPECT_FALSE(project.m->IsModified());
  project.m->SetModified(true);
  ASSERT_TRUE(project.m->Save());
  EXPECT_EQ(velto::test::ReadFile(project.file), before);
}

// A right click on a sensor's name on a board opens that sensor's menu; a click on its value opens none.
TEST(ObjectMenu, ARightClickOnABoardsRowOpensTheMenuOfItsSensor) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program(SW_SHOW);
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  ASSERT_TRUE(velto::ui::RunObjectCommand(10026, project.Object("x1")));
  velto::test::PumpMessages();
  velto::monitors::board* b = velto::monitors::board::Of(
      reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0)));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetRowCount(), 1);
  ASSERT_EQ(b->GetRowObject(0), project.Object("x1"));
  std::vector<ObjMenuContents> shown;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    shown.emplace_back();
    ObjMenuReadItems(menu, shown.back(), true);
    return 0;
  };
  const auto rightClick = [&](int column) {
    SendMessage(b->GetList(), LVM_ENSUREVISIBLE, 0, FALSE);
    RECT r{LVIR_LABEL, column, 0, 0};
    ASSERT_TRUE(SendMessage(b->GetList(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r)));
    QWidget* viewport = static_cast<QAbstractScrollArea*>(platform::internal::WidgetOf(b->GetList()))->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier,
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) - viewport->pos());
    velto::test::PumpMessages();
  };
  rightClick(0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown.front().texts.front().find(" x1="), std::string::npos) << shown.front().texts.front();
  rightClick(1);
  EXPECT_EQ(shown.size(), 1u) << "the value column opens no menu";

  // Shift+F10 and the menu key open the menu of the row under the pointer; away from the rows, none.
  QWidget* list = platform::internal::WidgetOf(b->GetList());
  RECT row{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessage(b->GetList(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  const struct {
    int y;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::size_t menus;  // menus shown after the key
  } keys[] = {
      {(row.top + row.bottom) / 2, Qt::Key_F10, Qt::ShiftModifier, 2},
      {(row.top + row.bottom) / 2, Qt::Key_F10, Qt::NoModifier, 2},
      {(row.top + row.bottom) / 2, Qt::Key_Menu, Qt::NoModifier, 3},
      {row.bottom + 3 * (row.bottom - row.top), Qt::Key_F10, Qt::ShiftModifier, 3},
  };
  for (const auto& k : keys) {
    QCursor::setPos(list->mapToGlobal(QPoint((row.left + row.right) / 2, k.y)));
    QTest::keyClick(list, k.key, k.modifiers);
    velto::test::PumpMessages();
    EXPECT_EQ(shown.size(), k.menus) << k.y << " " << k.key;
  }
  EXPECT_NE(shown.back().texts.front().find(" x1="), std::string::npos) << shown.back().texts.front();
  velto::objmenu::ObjectMenuTracker() = nullptr;
}

// A monitor of an object's sensors is titled "Monitor" (text 118), a blank and the title the object
// gives: " - " and the full name of a sensor; a group's members' sensors under no title of their own.
TEST(ObjectMenu, AMonitorOfAnObjectIsTitledByTheObject) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project(kObjMenuProject);
  ASSERT_NE(project.m, nullptr);
  kvstring monitorText;
  LoadResString(monitorText, 118);
  ASSERT_FALSE(monitorText.IsEmpty());
  struct Case {
    const char* object;
    std::string title;
    std::vector<std::string> sensors;
  };
  const Case cases[] = {
      {"x1", monitorText.str() + "  - x1", {"x1"}},
      {"outer", monitorText.str() + " ", {"x1", "x2", "x3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    ASSERT_TRUE(velto::ui::RunObjectCommand(10027, project.Object(c.object)));
    velto::test::PumpMessages();
    velto::monitors::monitor* m = velto::monitors::monitor::Of(
        reinterpret_cast<HWND>(SendMessage(kvShell->GetClient(), WM_MDIGETACTIVE, 0, 0)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetTitle().str(), c.title);
    std::vector<std::string> names;
    for (const kvstring& name : m->GetSensorNames()) names.push_back(name.str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.sensors);
    SendMessage(kvShell->GetClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m->GetWindow()), 0);
    velto::test::PumpMessages();
  }
}

// A flag option the object cannot be built with is taken back: no new flag stays in the project, the
// line keeps its way of being drawn, and the reason was reported (the desk is empty again). A smooth
// curve cannot pass twice through one place; straight segments can.
TEST(ObjectMenu, AnOptionTheObjectCannotTakeLeavesNoFlag) {
  velto::test::BoxRecorder boxes(IDOK);
  velto::test::RunningProgram program;
  ObjMenuProject project("point p0=point( 0 [m], 0 [m], 0 [m] );\n"
                         "point p1=point( 1 [m], 1 [m], 0 [m] );\n"
                         "point twin=point( 1 [m], 1 [m], 0 [m] );\n"
                         "point p2=point( 2 [m], 0 [m], 0 [m] );\n"
                         "line doubled=polyLine( list( p0, p1, twin, p2 ) );\n"
                         "line plain=polyLine( list( p0, p1, p2 ) );\n",
                         "smooth.vlr");
  ASSERT_NE(project.m, nullptr);
  int smooth = 0;
  for (int v = 1; v <= 205 && !smooth; ++v)
    if (GetObjectStruct()->GetWord(v) == kvstring("interpolateC2:")) smooth = v;
  ASSERT_NE(smooth, 0);
  struct Case {
    const char* line;
    bool taken;
  };
  for (const Case c : {Case{"doubled", false}, Case{"plain", true}}) {
    SCOPED_TRACE(c.line);
    auto* line = dynamic_cast<mvkBasePolyLine*>(project.Object(c.line));
    ASSERT_NE(line, nullptr);
    const int count = static_cast<int>(project.m->GetProject()->GetCount());
    project.m->SetModified(false);
    EXPECT_FALSE(velto::objmenu::IsObjectCommandChecked(line, smooth));
    EXPECT_TRUE(velto::ui::RunObjectCommand(smooth, line));
    EXPECT_EQ(static_cast<int>(project.m->GetProject()->GetCount()), count + (c.taken ? 1 : 0));
    EXPECT_EQ(line->GetMethod(), c.taken ? 1 : 0);
    EXPECT_EQ(velto::objmenu::IsObjectCommandChecked(line, smooth), c.taken);
    EXPECT_EQ(project.m->IsModified(), c.taken);
    EXPECT_EQ(GetInfoDesk()->GetCount(), 0);
  }
}

bool ObjMenuPumpUntil(const std::function<bool()>& done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    velto::test::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

bool ObjMenuRed(QRgb c) { return qRed(c) > 2 * qGreen(c) + 20 && qRed(c) > 2 * qBlue(c) + 20; }

// A right click on a sphere in the 3-D view shows the sphere's menu; hiding it there takes it off the
// picture where the projection puts it, and showing it puts it back.
TEST(ObjectMenuOnScreen, ARightClickOnASphereHidesAndShowsIt) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!qpa || std::string(qpa) != "xcb") GTEST_SKIP() << "no display with OpenGL";
  velto::test::WriteSettings("[HKEY_CURRENT_USER\\Software\\Tarnwell\\Velto]\n\"language\" = sz \"english\"\n");
  velto::test::BoxRecorder boxes(IDCANCEL);
  velto::test::RunningProgram program(SW_SHOW);
  ObjMenuProject project("color red=RGB( 255, 0, 0 );\n"
                      "point left=point( -1 [m], 0 [m], 0 [m] );\n"
                      "point right=point( 1 [m], 0 [m], 0 [m] );\n"
                      "solid a=sphere( left, 0.5 [m], mass = 1 [kg], color = red );\n"
                      "solid b=sphere( right, 0.5 [m], mass = 1 [kg], color = red );\n",
                      "spheres.vlr");
  ASSERT_NE(project.m, nullptr);
  HWND frame = kvShell->GetFrame();
  ShowWindow(frame, SW_SHOWNORMAL);
  MoveWindow(frame, 0, 0, 1000, 800, TRUE);
  velto::test::PumpMessages();
  velto::frame::ShowProjectWindows(frame, false);
  velto::ui::BenchWindow* bench = velto::ui::BenchWindow::Find(project.m);
  ASSERT_NE(bench, nullptr);
  MoveWindow(bench->GetWindow(), 0, 0, 640, 480, TRUE);
  auto* surface = dynamic_cast<velto::render::QtGLSurface*>(&bench->GetDisplay().GetCanvas().GetSurface());
  ASSERT_NE(surface, nullptr);
  if (!ObjMenuPumpUntil([&] { return surface->IsReady(); }, 3000)) GTEST_SKIP() << "no OpenGL context on the window";
  ASSERT_TRUE(ObjMenuPumpUntil([&] { return bench->HasPicture(); }));
  ObjMenuPumpUntil([] { return false; }, 300);
  bench->Redraw();
  const auto picture = [&] {
    bench->Redraw();
    velto::test::PumpMessages();
    return surface->GetWidget()->grabFramebuffer();
  };
  // Sphere a's centre, projected as the view draws it; a point inside its disc below and left of the
  // centre (its name is written up and right of it).
  const vector3 centre = bench->WorldToPixel(vector3(-1, 0, 0));
  const vector3 inside = bench->WorldToPixel(vector3(-1.15, -0.2, 0));
  const vector3 other = bench->WorldToPixel(vector3(0.85, -0.2, 0));
  const auto at = [](const QImage& image, const vector3& p) {
    return image.pixel(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  };
  ASSERT_TRUE(ObjMenuRed(at(picture(), inside)));

  ObjMenuContents shown;
  int choose = 0;
  velto::objmenu::ObjectMenuTracker() = [&](HMENU menu) {
    shown = {};
    ObjMenuReadItems(menu, shown, true);
    return choose;
  };
  const auto rightClick = [&] {
    velto::test::ClickIn(bench->GetWindow(), velto::test::ViewPoint(bench, centre.x, centre.y), Qt::RightButton);
  };
  rightClick();
  ASSERT_FALSE(shown.texts.empty());
  EXPECT_NE(shown.texts.front().find("sphere"), std::string::npos) << shown.texts.front();
  EXPECT_NE(shown.texts.front().find(" a="), std::string::npos) << shown.texts.front();
  const auto offers = [&](int command) {
    return std::find(shown.commands.begin(), shown.commands.end(), command) != shown.commands.end();
  };
  EXPECT_TRUE(offers(23)) << "a shown sphere can be hidden (its visibility option \"hide:\")";
  EXPECT_FALSE(offers(10020)) << "the research's hide command is not offered while editing";
  EXPECT_TRUE(offers(10006)) << "and edited";
  EXPECT_EQ(shown.commands.back(), 0) << "the last item closes the menu";

  choose = 23;
  rightClick();
  auto* a = dynamic_cast<mvkImage*>(project.Object("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsHidden());
  QImage hidden = picture();
  EXPECT_FALSE(ObjMenuRed(at(hidden, inside))) << "the hidden sphere is off the picture";
  EXPECT_TRUE(ObjMenuRed(at(hidden, other))) << "the other one stays";

  // The hidden sphere is no longer under the cursor: its menu comes from the project's contents, its row
  // of the reference book.
  choose = 0;
  velto::objmenu::ObjectMenuTracker() = nullptr;
  ASSERT_TRUE(velto::test::ChooseInObjectMenu(a, 22)) << "the show item of the hidden sphere's menu";
  EXPECT_FALSE(a->IsHidden());
  EXPECT_TRUE(ObjMenuRed(at(picture(), inside))) << "shown again";
}

}  // namespace
