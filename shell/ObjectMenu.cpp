#include "shell/ObjectMenu.h"

#include "Interface/InterfaceMain.h"
#include "Interface/ModelWindows.h"
#include "Interface/ObjectTreeWindow.h"
#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/MenuOfCommand.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "editor/ObjectEditor.h"
#include "elements/flex/FlexBody.h"
#include "elements/joints/Joint.h"
#include "elements/lines/PolyLine.h"
#include "elements/tires/TireParams.h"
#include "experiments/Builders.h"
#include "experiments/Command.h"
#include "experiments/Reforms.h"
#include "kernel/ForceElement.h"
#include "model/ObjectStateHooks.h"
#include "kit/BitmapButtons.h"
#include "kit/Menus.h"
#include "kit/StatusLine.h"
#include "kit/TypeIcons.h"
#include "model/AssemblyLeast.h"
#include "model/FlagString.h"
#include "model/Function.h"
#include "model/Groups.h"
#include "model/ImageLeast.h"
#include "model/Manager.h"
#include "model/ProjectLeast.h"
#include "model/Units.h"
#include "model/Variables.h"
#include "model/catalogue/Factory.h"
#include "model/catalogue/ObjectStruct.h"
#include "monitors/DigitalBoard.h"
#include "monitors/Monitor.h"
#include "platform/WinControls.h"
#include "platform/WinGdi.h"
#include "platform/WinImageList.h"
#include "shell/VeltoDoc.h"
#include "texted/Notepad.h"
#include "texted/RemarkEditor.h"
#include "render/Camera.h"
#include "ui/BenchTools.h"
#include "ui/BenchWindow.h"
#include "ui/CameraDialogs.h"
#include "ui/ObjectCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace velto::objmenu {

using namespace velto::broadcast;

namespace {

// When a row of the command table is offered: only while editing, only while the project is busy
// (research or a journal), or in both states.
enum Shown { kEdit, kResearch, kAlways };

struct CommandRow {
  int kind;  // 100: every kind
  int command;  // negative: a submenu
  int text;
  int picture;  // the icon beside the text (0: none; -1: the command's picture for the object)
  Shown shown;
  bool tested;
};

// The object command table, in menu order.
constexpr CommandRow kCommandRows[] = {
    {101, 10008, 85, 0, kEdit, false},  {101, 10022, 160, 0, kEdit, false},
    {100, 10006, 83, 506, kEdit, true},  {100, 10023, 163, 506, kAlways, true},
    {100, 10000, 73, 204, kAlways, false},  {100, 10001, 74, 205, kAlways, false},
    {100, -10004, 84, 201, kAlways, false},  {100, 10030, 1571, 132, kAlways, true},
    {100, -10002, 155, 127, kResearch, true},  {100, -10007, 254, 6019, kEdit, true},
    {100, 10024, 164, 510, kEdit, true},  {100, 10026, 119, 180, kResearch, true},
    {100, 10027, 18, 103, kResearch, true},  {121, -10003, 82, 128, kAlways, false},
    {136, -10003, 82, 128, kEdit, true},  {122, -10003, 82, 128, kAlways, false},
    {122, 10025, 168, 141, kEdit, true},  {120, -10005, 81, 137, kAlways, false},
    {115, -10005, 81, 137, kAlways, false},  {115, -10003, 82, 128, kAlways, false},
    {112, 10019, 149, 202, kEdit, true},  {112, 10002, 80, 201, kAlways, false},
    {112, 10015, 147, 142, kAlways, false},  {112, -10006, 195, 127, kAlways, true},
    {113, -10000, 150, 6026, kResearch, true},  {113, -10001, 86, 127, kEdit, false},
    {132, -10001, 86, 127, kEdit, false},  {114, -10000, 150, 6026, kResearch, true},
    {114, -10001, 86, 127, kEdit, false},  {117, -10000, 150, 6026, kResearch, true},
    {117, -10001, 86, 127, kEdit, false},  {103, -10001, 86, 127, kEdit, false},
    {118, -10001, 86, 127, kEdit, false},  {118, -10000, 150, 6026, kResearch, true},
    {131, -10000, 150, 6026, kResearch, true},  {131, -10001, 86, 127, kEdit, false},
    {119, -10000, 150, 6026, kResearch, true},  {105, 10015, 147, 142, kAlways, false},
    {105, -10006, 195, 127, kAlways, true},  {125, 10015, 147, 142, kAlways, false},
    {102, 10032, 1573, 138, kEdit, true},  {102, 10033, 199, 139, kEdit, true},
    {102, 10034, 200, 140, kEdit, true},  {102, 10018, 148, 6007, kEdit, true},
    {102, 10031, 1572, 132, kAlways, true},  {102, -10006, 195, 127, kAlways, true},
    {301, 10038, 309, -1, kResearch, true},  {303, 10038, 309, 6039, kEdit, true},
    {302, 10038, 90, 6038, kAlways, false},  {120, -10009, 328, 0, kAlways, false},
    {120, -10008, 327, 0, kAlways, false},  {115, -10008, 327, 0, kAlways, false},
    {127, -10010, 368, 0, kAlways, true},  {130, 10039, 400, 103, kResearch, true},
    {130, 10040, 401, 103, kResearch, true},  {130, 10041, 402, 103, kResearch, true},
    {137, -10011, 1574, 0, kResearch, true},  {137, -10012, 1575, 0, kEdit, false},
    {137, 10015, 147, 142, kAlways, false},  {134, 1054, 470, 0, kAlways, true},
};

// The items the submenus hold: their command, text and picture. An item with a picture is a picture item
// (side by side with the others, no text of its own: the text is what the menu keeps for itself and what
// shows where the picture is missing); kNoPicture makes a text item.
constexpr int kByObject = -1, kNoPicture = 0;
struct SubmenuItem {
  int command;
  int text;
  int picture;
};
constexpr SubmenuItem kSubmenuItems[] = {
    {10011, 88, kByObject},    {10012, 89, kByObject},    {10010, 91, kByObject},    {10009, 90, kByObject},
    {10013, 1580, 10185},      {10014, 1581, kByObject},  {10020, 1576, 7001},       {10021, 1577, 7000},
    {10028, 1576, 7001},       {10029, 1577, 7000},       {10036, 1578, 9184},       {10037, 1579, 9180},
    {1048, 435, kNoPicture},   {1049, 436, kNoPicture},   {1050, 437, kNoPicture},   {1051, 438, kNoPicture},
    {1052, 447, kNoPicture},   {1053, 448, kNoPicture},
};

// The kinds that never offer a command.
struct KindExclusion {
  int kind;
  int command;
};
constexpr KindExclusion kKindExclusions[] = {
    {3, 10000},     {3, 10006},     {3, -10004},    {7, 10006},     {136, -10004},  {122, -10004}, {114, -10004},
    {113, -10004},  {112, -10004},  {115, -10004},  {117, -10004},  {103, -10004},  {121, -10004}, {9, -10004},
    {120, -10004},  {118, -10004},  {104, -10004},  {126, -10004},  {119, -10004},  {123, -10004}, {128, -10004},
    {301, -10004},  {303, -10004},  {302, -10004},  {102, -10004},  {131, -10004},  {130, -10004}, {129, -10004},
    {132, -10004},  {133, -10004},
};

// The callers for whom a command is not offered.
struct ContextExclusion {
  int command;
  const char* context;
};
constexpr ContextExclusion kContextExclusions[] = {
    {10000, "refTree"},  {10001, "usageTree"},   {10002, "workerTree"},       {-10004, "workerTree"},
    {-10004, "desktop"}, {-10001, "desktop"},    {10011, "desktop"},          {10012, "desktop"},
    {10010, "desktop"},  {10009, "desktop"},     {10015, "desktop"},          {10023, "desktop"},
    {10023, "group"},    {10023, "replaceParameter"}, {10023, "bodyWorker"}, {10015, "bodyWorker"},
    {10006, "benchcontents"},
};

// The flag submenus: key parameter, only while editing, text.
struct FlagSubmenu {
  int key;
  bool editOnly;
  int text;
};
constexpr FlagSubmenu kFlagSubmenus[] = {
    {26, false, 87}, {35, true, 57}, {36, true, 58}, {37, true, 152},
    {41, true, 153}, {40, true, 154}, {55, false, 250}, {109, true, 413},
};

// Key parameters and flag values the commands use.
constexpr int kOnOffKey = 7, kLockKey = 45, kVisibleKey = 26, kColorKey = 2;
constexpr int kSwitchedOn = 16, kSwitchedOff = 17, kLocked = 70, kReleased = 71, kShown = 22, kHidden = 23;
constexpr int kCloseItemText = 187, kMaxFlagOption = 205, kMaxKey = 177;
constexpr int kHeader = 10016, kHeaderPicture = 10017;
constexpr int kFormalCommand = 10008, kUnbindCommand = 10022;
// The display-step submenu of polylines: its entry, its text, and one picture item per step.
constexpr int kDisplayStepCommand = 10042, kDisplayStepText = 412;
struct DisplayStepItem {
  int command;
  int picture;
  int step;
};
constexpr DisplayStepItem kDisplaySteps[] = {
    {10043, 11274, 0}, {10044, 11275, 1}, {10045, 11276, 10}, {10046, 11277, 100}, {10047, 11278, 1000},
};
// The icons of the closing item and of the flag submenus; the header's high word that asks for the
// command's picture of the object.
constexpr int kCloseItemIcon = 207, kFlagSubmenuIcon = 127, kObjectsIcon = 0xFFFF;

mvkPassport* g_menuObject = nullptr;
// The chosen-flag pair that the parameter choice popup would hand over (never filled).
mvkPassport* g_chosenFlag = nullptr;
mvkPassport* g_chosenOwner = nullptr;

// ---------------------------------------------------------------------------------------------------
// The state the rules read

manager* Manager() { return GetCurrentManager(); }
project* Project() {
  manager* m = Manager();
  return m ? m->GetProject() : nullptr;
}
assembly* Root() {
  project* p = Project();
  return p ? p->GetRoot() : nullptr;
}
bool IsBusy() {
  manager* m = Manager();
  return m && m->IsProjectBusy();
}
bool IsResearch() {
  project* p = Project();
  return p && p->IsFixed() && !(Manager() && Manager()->IsJournalView());
}
bool IsJournalView() {
  manager* m = Manager();
  return m && m->IsJournalView();
}
bool IsAccessible(mvkPassport* object) {
  assembly* root = Root();
  return root && object && (object == root || root->Contains(object, true));
}
bool IsVisible(mvkPassport* object) { return object && object->IsKindOf(1); }
bool IsEditorObject(mvkPassport* object) {
  mvkDesktop* editor = mvkDesktop::Get();
  return editor && object && editor->HasItemObject(object);
}
bool HasUnsavedText() { return IsTextEditorModified(); }
int TypeOf(mvkPassport* object) { return object ? object->GetType(false) : 0; }
mvkObjectStruct& Catalogue() { return *GetObjectStruct(); }
int KeyPosition(mvkPassport* object, int key) {
  return Catalogue().FindKeyParamPos(TypeOf(object), object->GetSubtype(), key);
}
mvkFLAG* FlagAt(mvkPassport* object, int position) {
  if (position < 0 || position >= object->GetParameterCount()) return nullptr;
  mvkPassport* held = object->GetParam(position);
  return held ? dynamic_cast<mvkFLAG*>(held->Dereference()) : nullptr;
}
std::vector<mvkPassport*> ItemsOf(saList<mvkPassport> list) {
  std::vector<mvkPassport*> out;
  list.Rewind(1);
  for (mvkPassport* x; (x = list.Next()) != nullptr;) out.push_back(x);
  return out;
}
void Announce(mvkPassport* object) {
  if (kvShell) kvShell->SendAll(kObjectChanged, 0, reinterpret_cast<LPARAM>(object));
}
void SetModified() {
  if (manager* m = Manager()) m->SetModified(true);
}
void FlushDesk() {
  if (InfoDesk* desk = GetInfoDesk()) desk->Flush();
}
kvstring Text(int id) {
  kvstring out;
  LoadResString(out, id);
  return out;
}
bool IsKindExcluded(int kind, int command) {
  for (const KindExclusion& row : kKindExclusions)
    if (row.kind == kind && row.command == command) return true;
  return false;
}
bool IsContextExcluded(int command, const kvstring& context) {
  for (const ContextExclusion& row : kContextExclusions)
    if (row.command == command && context == kvstring(row.context)) return true;
  return false;
}
// The first key parameter of the object's kind that allows option v and has a position; 0 when none.
int KeyOfOption(mvkPassport* object, int v, int* position) {
  const int t = TypeOf(object), s = object->GetSubtype();
  for (int k = 0; k <= kMaxKey; ++k) {
    if (!Catalogue().IsMethodFlagAllowed(t, s, k, v)) continue;
    const int p = Catalogue().FindKeyParamPos(t, s, k);
    if (p < 0) continue;
    if (position) *position = p;
    return k;
  }
  return 0;
}
mvkPassport* MassChild(mvkPassport* object) {
  switch (TypeOf(object)) {
    case 102: return object->FindChild("assemblyMC");
    case 105: return object->FindChild("solidMC");
    case 112: return object->FindChild("bodyMC");
    default: return nullptr;
  }
}
// The lines whose drawn curve takes a display step: polylines through points and table polylines.
bool IsDisplayStepLine(mvkPassport* object) {
  const int s = object->GetSubtype();
  return TypeOf(object) == 107 && (s == 10 || s == 202) && dynamic_cast<mvkBasePolyLine*>(object) != nullptr;
}

bool HasSensorChild(mvkPassport* object) {
  for (mvkPassport* child : ItemsOf(object->GetChildren()))
    if (TypeOf(child) == 115) return true;
  return false;
}

// A new flag of option v at position p of the object: anonymous, in the project just before the object,
// adopted by the root assembly.
mvkFLAG* NewFlag(mvkPassport* object, int position, int v) {
  auto* flag = new mvkFLAG(8, 0);
  flag->Set(v);
  mvkPassport::MarkAnonymous(flag, false);
  if (project* p = Project()) p->InsertBefore(object, flag);
  object->SetParameter(static_cast<std::int16_t>(position), flag, true);
  if (assembly* root = Root()) root->SetChild(flag, false);
  return flag;
}

kvstring StringText(mvkPassport* object) {
  auto* text = dynamic_cast<mvkString*>(object);
  return text ? text->GetString() : kvstring();
}

// A table file: the text's part after its last '.' is "tbl" or "tb2" in any case.
bool NamesTableFile(const kvstring& text) {
  const std::string s = text.str();
  const std::size_t dot = s.rfind('.');
  if (dot == std::string::npos) return false;
  std::string tail = s.substr(dot + 1);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == "tbl" || tail == "tb2";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Enabling, checking, texts and pictures

bool IsObjectCommandEnabled(int command, mvkPassport* object) {
  // Without an object, 10023 asks whether a pick is under way: the model is being edited or a view is
  // picking a base system (a second view then refuses its own base pick).
  if (!object) return command == 10023 && (IsModelBusy() || velto::ui::BenchTools::IsBasePickActive());

  const int t = TypeOf(object);
  manager* m = Manager();
  if (IsKindExcluded(t, command)) return false;
  switch (command) {
    case -10011:
    case 1048:
    case 1049:
    case 1050:
    case 1051: {
      // The monitors of a flexible body's modal coordinates, while the body is not computed as rigid.
      auto* body = dynamic_cast<mvkFlexBody*>(object);
      return body && !body->IsRigid();
    }
    case 1052:
    case 1053: return true;
    case 1054: return dynamic_cast<MvkTireT*>(object->GetTemplate()) != nullptr;
    case -10010:
    case -10002:
      if (IsEditorObject(object)) return false;
      if (t == 127) {
        saList<mvkImage> images;
        static_cast<group*>(object)->AllImages(images);
        return !images.IsEmpty();
      }
      return IsVisible(object);
    case -10007:
    case 10036:
    case 10037:
      if (mvkPassport::IsEditing()) return false;
      return IsAccessible(object) && !HasUnsavedText() && IsVisible(object) && !object->IsFlag4() && t != 102 &&
             KeyPosition(object, kColorKey) >= 0;
    case -10006: {
      auto* image = dynamic_cast<mvkImage*>(object);
      return IsVisible(object) && image && !image->IsHidden();
    }
    case -10003: return true;
    case -10000:
      return IsBusy() && !IsJournalView() && !(t == 119 && object->GetSubtype() == 150 && StatusLine::GetState() == 2);
    case 10006:
      if (t == 136) return !object->IsIndirect();
      if (t < 140 && Catalogue().GetPromptId(t, object->GetSubtype()) == mvkObjectStruct::kGenericPrompt) return false;
      if (!IsModelEditable()) return false;
      if (Catalogue().IsCompatible(121, t, object) && t != 121 && t != 115 && t != 120) return false;
      if (t == 126) return IsAccessible(object);
      return object != Root();
    case 10009:
    case 10010: {
      if (HasUnsavedText() || IsEditorObject(object) || KeyPosition(object, kOnOffKey) < 0) return false;
      const bool on = command == 10009;
      if (IsBusy()) {
        if (t == 103 || t == 113) return false;
        if (t == 114)
          if (auto* force = dynamic_cast<ForceElement*>(object)) return on != force->IsSwitchedOn();
        mvkFLAG* flag = FlagAt(object, KeyPosition(object, kOnOffKey));
        return !flag || flag->GetValue() != (on ? kSwitchedOn : kSwitchedOff);
      }
      return IsAccessible(object) && !object->IsFlag4();
    }
    case 10011:
    case 10012:
      if (HasUnsavedText() || IsEditorObject(object)) return false;
      if (!IsBusy()) return KeyPosition(object, kLockKey) >= 0 && IsAccessible(object) && !object->IsFlag4();
      if (IsJournalView() || t != 113) return false;
      if (auto* j = dynamic_cast<joint*>(object); j && j->IsSwitchable())
        return (command == 10011) == j->IsElementActive();
      return false;
    case 10013: {
      auto* j = dynamic_cast<joint*>(object);
      return IsBusy() && !IsJournalView() && j && j->IsSwitchable();
    }
    case 10014:
      return IsBusy() && !IsJournalView() && t == 119 &&
             !(object->GetSubtype() == 150 && StatusLine::GetState() == 2);
    case 10023:
      // While the model is being edited a picked object goes to the editor, while a view picks a base
      // system to that view; an implicit object only from the accessible part of the project.
      if (!IsModelBusy() && !velto::ui::BenchTools::IsBasePickActive()) return false;
      return !object->IsIndirect() || IsAccessible(object);
    case 10020:
    case 10021:
    case 10028:
    case 10029: return !IsEditorObject(object) && IsVisible(object) && !HasUnsavedText();
    case 10024: {
      VeltoDoc* doc = kvShell && m ? kvShell->FindDocument(m) : nullptr;
      return doc && !IsBusy() && velto::doc::ConfirmChange(*doc, object, false);
    }
    case 10026:
    case 10027:
      if (t == 115 || (t == 121 && !object->IsConstant())) return IsJournalView() || object->IsDefined();
      if (t == 127) {
        saList<mvkPassport> members;
        static_cast<group*>(object)->AllMembers(members);
        for (mvkPassport* x : ItemsOf(members))
          if (TypeOf(x) == 115) return true;
        return false;
      }
      if (t == 113) {
        auto* j = dynamic_cast<joint*>(object);
        if (!IsJournalView() && !(j && j->IsSwitchable())) return false;
      }
      return HasSensorChild(object);
    case 10018: {
      // The parameter dialog of an assembly of the root that has formal objects, while nothing else edits.
      auto* a = dynamic_cast<assembly*>(object);
      return a && IsModelEditable() && !IsFormParameterOpen() && !IsBodyWorkerOpen() && !mvkPassport::IsEditing() &&
             !HasUnsavedText() && object->GetOwner() == Root() && !a->GetFormalObjects().empty();
    }
    case 10019: return IsAccessible(object) && IsModelEditable() && !object->IsFlag4();
    case 10032:
      return t == 102 && object != Root() && IsModelEditable() && m && !m->GetFileName().IsEmpty();
    case 10033: return object == Root() && IsModelEditable() && m && m->FindSubproject(object) != nullptr;
    case 10034: return t == 102 && object != Root() && m && m->FindSubproject(object) != nullptr;
    case 10038:
      if (t == 301) {
        auto* cmd = dynamic_cast<mvkCommand*>(object);
        return cmd && cmd->CanExecute() && !IsJournalView() && StatusLine::GetState() == 0;
      }
      return t == 303 && IsAccessible(object);
    case 10039:
    case 10040:
    case 10041: return velto::ui::IsVibrationGraphEnabled(command, object);
    case 10030:
      // The remark is edited where the object may be changed, and only read elsewhere.
      if (!IsBusy() && IsAccessible(object)) {
        if (object->IsFlag4() && !object->HasComment()) return false;
        return !HasUnsavedText();
      }
      return object->HasComment();
    case 10031: {
      auto* a = dynamic_cast<assembly*>(object);
      return a && (object == Root() || !a->GetRemark().IsEmpty());
    }
    case 10025: return t == 122 && IsModelEditable() && IsAccessible(object) && NamesTableFile(StringText(object));
    case kDisplayStepCommand: return IsDisplayStepLine(object);
    default: return false;
  }
}

bool IsObjectCommandChecked(mvkPassport* object, int command) {
  if (!object) return false;
  const int t = TypeOf(object);
  auto* image = dynamic_cast<mvkImage*>(object);
  if (command == 10020 || command == 10021 || command == kShown || command == kHidden) {
    if (!IsVisible(object) || !image) return false;
    const bool hidden = image->IsHidden();
    return hidden ? (command == 10020 || command == kHidden) : (command == 10021 || command == kShown);
  }
  if (command == 10028 || command == 10029) {
    if (t != 102 && t != 105 && t != 112) return true;
    auto* child = dynamic_cast<mvkImage*>(MassChild(object));
    if (!child) return false;
    return child->IsHidden() ? command == 10028 : command == 10029;
  }
  if ((command == 10009 || command == 10010) && KeyPosition(object, kOnOffKey) >= 0) {
    mvkFLAG* flag = FlagAt(object, KeyPosition(object, kOnOffKey));
    const bool on = !flag || flag->GetValue() == kSwitchedOn;
    return on == (command == 10009);
  }
  if (command >= 10009 && command <= 10012) {
    if (t != 113 || command < 10011) return false;
    mvkFLAG* flag = FlagAt(object, KeyPosition(object, kLockKey));
    const bool locked = flag && flag->GetValue() == kLocked;
    return locked == (command == 10011);
  }
  int position = -1;
  const int key = KeyOfOption(object, command, &position);
  if (key == 0) return false;
  mvkFLAG* flag = FlagAt(object, position);
  const int current = flag ? flag->GetValue() : Catalogue().GetKeyFlagDefault(t, object->GetSubtype(), key);
  return current == command;
}

kvstring GetObjectCommandText(int command) {
  for (const CommandRow& row : kCommandRows)
    if (row.command == command) return Text(row.text);
  for (const SubmenuItem& item : kSubmenuItems)
    if (item.command == command) return Text(item.text);
  return kvstring();
}

int GetObjectCommandPicture(mvkPassport* object, int command) {
  const int t = TypeOf(object);
  const bool research = IsResearch();
  switch (command) {
    case 10009:
    case 10010: {
      if (!research) return command == 10009 ? 7002 : 7014;
      const int off = command == 10010 ? 2 : 0;
      switch (t) {
        case 114: return 11050 + off;
        case 117: return 11088 + off;
        case 118: return 10193 + off;
        case 131: return 9640 + off;
        default: return -1;
      }
    }
    case 10011: return research ? 10183 : 7060;
    case 10012: return research ? 10181 : 7061;
    case 10014: return object ? Catalogue().GetPromptId(t, object->GetSubtype()) : -1;
    case kHeader:
    case 10038:
      if (auto* cmd = dynamic_cast<mvkCommand*>(object); cmd && t == 301) return cmd->GetSubtype();
      return GetObjectCommandPicture(object, 10009);
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------
// Building the menu

namespace {

void AddSeparator(HMENU menu) { AppendMenu(menu, MF_SEPARATOR, 0, nullptr); }

// Item data of the owner-drawn items: the picture number in the high word, the text number in the low
// word.
ULONG_PTR ItemData(int picture, int text) {
  return (static_cast<ULONG_PTR>(static_cast<WORD>(picture)) << 16) | static_cast<WORD>(text);
}

// Appends an owner-drawn item. Its text stays with it: the entry of a submenu, GetMenuString, and what
// the item shows where its picture is missing.
void AppendDrawn(HMENU menu, UINT flags, UINT_PTR idOrPopup, const kvstring& text, ULONG_PTR data) {
  AppendMenu(menu, flags | MF_STRING, idOrPopup, text.c_str());
  const auto at = static_cast<UINT>(GetMenuItemCount(menu) - 1);
  ModifyMenu(menu, at, MF_BYPOSITION | flags | MF_OWNERDRAW, idOrPopup, reinterpret_cast<LPCSTR>(data));
}

// Adds a command row as a text item (a submenu for a negative command, added only when it got items):
// the row's icon, or the command's picture for the object, beside the text. With separatorFirst a
// separator goes before the item, when the item is added. False when nothing was added.
bool AddEntry(HMENU menu, mvkPassport* object, const CommandRow& row, bool separatorFirst) {
  HMENU sub = nullptr;
  if (row.command < 0) {
    sub = CreatePopupMenu();
    FillObjectSubmenu(sub, row.command);
    if (GetMenuItemCount(sub) == 0) {
      DestroyMenu(sub);
      return false;
    }
  }
  if (separatorFirst) AddSeparator(menu);
  const int picture = row.picture < 0 ? GetObjectCommandPicture(object, row.command) : row.picture;
  const ULONG_PTR data = ItemData(std::max(picture, 0), row.text);
  if (sub)
    AppendDrawn(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), Text(row.text), data);
  else
    AppendDrawn(menu, 0, static_cast<UINT_PTR>(row.command), Text(row.text), data);
  return true;
}

// Adds a submenu item: a picture item in a column of its own (left out without a picture), or a text item.
void AddSubmenuItem(HMENU menu, mvkPassport* object, const SubmenuItem& item, UINT check) {
  if (item.picture == kNoPicture) {
    AppendDrawn(menu, check, static_cast<UINT_PTR>(item.command), Text(item.text), ItemData(0, item.text));
    return;
  }
  const int picture = item.picture == kByObject ? GetObjectCommandPicture(object, item.command) : item.picture;
  if (picture <= 0) return;
  AppendDrawn(menu, check | MF_MENUBREAK, static_cast<UINT_PTR>(item.command), Text(item.text), ItemData(picture, 0));
}

// The label of a flag option: the catalogue's word without its colon.
kvstring OptionLabel(int v) {
  kvstring word = Catalogue().GetWord(v);
  if (word.IsEmpty()) return kvstring(std::to_string(v).c_str());
  if (word[word.Length() - 1] == ':') word = word.Left(word.Length() - 1);
  return word;
}

// What a display-step item shows where its picture is missing: the step, "auto" for 0.
kvstring DisplayStepLabel(int step) { return step == 0 ? kvstring("auto") : kvstring(std::to_string(step).c_str()); }

kvstring HeaderText(mvkPassport* object) {
  const int t = TypeOf(object);
  kvstring name;
  object->GetFullName(name);
  return Catalogue().GetKeyword(t) + " " + name + "=" + Catalogue().GetSubtypeKeyword(t, object->GetSubtype()) +
         "(...)";
}

// Copies the frame menu's item of the command (found in any of its submenus) when it is neither grey nor
// disabled, with its text; false when it was not copied.
bool CopyFrameItem(HMENU menu, int command) {
  HMENU frameMenu = kvShell && kvShell->GetFrame() ? GetMenu(kvShell->GetFrame()) : nullptr;
  HMENU holder = frameMenu ? FindMenuOfCommand(frameMenu, command, true) : nullptr;
  if (!holder) return false;
  const UINT state = GetMenuState(holder, static_cast<UINT>(command), MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED))) return false;
  kvstring text;
  if (state & MF_OWNERDRAW) {
    if (const kvMenuItem* item = kvMenuItem::Find(platform::GetMenuItemData(holder, static_cast<UINT>(command), MF_BYCOMMAND)))
      text = item->GetText();
  } else {
    char buffer[256] = {};
    GetMenuString(holder, static_cast<UINT>(command), buffer, sizeof buffer, MF_BYCOMMAND);
    text = buffer;
  }
  AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());
  return true;
}

void AddRows(HMENU menu, mvkPassport* object, int kindOnly, const kvstring& context) {
  const int t = TypeOf(object);
  const bool busy = IsBusy();
  bool pending = false;
  for (const CommandRow& row : kCommandRows) {
    if ((row.shown == kEdit && busy) || (row.shown == kResearch && !busy)) continue;
    if (kindOnly && row.kind != kindOnly) continue;
    if (row.kind != 100 && row.kind != t) continue;
    if (row.tested && !IsObjectCommandEnabled(row.command, object)) continue;
    if (IsKindExcluded(t, row.command) || IsContextExcluded(row.command, context)) continue;
    if (row.kind == 100) {
      AddEntry(menu, object, row, false);
      pending = true;
    } else if (AddEntry(menu, object, row, pending)) {
      // One separator between the generic rows and the kind's, and none for a kind row that came out
      // empty.
      pending = false;
    }
  }
}

}  // namespace

void FillObjectSubmenu(HMENU menu, int submenu) {
  mvkPassport* object = g_menuObject;
  if (!object) return;
  const auto items = [&](std::initializer_list<int> commands, bool checked) {
    for (int command : commands) {
      if (!IsObjectCommandEnabled(command, object)) continue;
      const UINT check = checked && IsObjectCommandChecked(object, command) ? MF_CHECKED : MF_UNCHECKED;
      for (const SubmenuItem& item : kSubmenuItems)
        if (item.command == command) AddSubmenuItem(menu, object, item, check);
    }
  };
  const int t = TypeOf(object);
  switch (submenu) {
    case -10000: items({10009, 10010, 10014, 10011, 10012, 10013}, false); break;
    case -10001: items({10011, 10012, 10009, 10010}, true); break;
    case -10002:
    case -10010: items({10021, 10020}, true); break;
    case -10006: items({10029, 10028}, true); break;
    case -10007: items({10036, 10037}, false); break;
    case -10011: items({1048, 1049, 1050, 1051}, false); break;
    case -10012: items({1052, 1053}, false); break;
    case -10003: {
      kvstring name, text;
      object->GetFullName(name);
      if (t == 136) {
        AppendMenu(menu, MF_STRING, 0, OptionLabel(static_cast<mvkFLAG*>(object)->GetValue()).c_str());
        break;
      }
      if (t == 122) {
        auto* string = dynamic_cast<mvkString*>(object);
        const kvstring quoted = kvstring("\"") + (string ? string->GetString() : kvstring()) + "\"";
        AppendMenu(menu, MF_STRING, 0, (object->IsIndirect() ? quoted : name + "=" + quoted).c_str());
        break;
      }
      // The value in the current units with its units text, the reason it cannot be read, or "not
      // defined".
      kvstring prefix;
      auto* variable = dynamic_cast<mvkBaseVariable*>(object);
      if (object->IsDefined() && variable) {
        double value = 0.0;
        const saUnits* units = object->GetUnits();
        const kvstring unitsText = units ? units->GetUnitsText() : kvstring();
        if (variable->GetCachedValue(&value)) {
          char number[64];
          std::snprintf(number, sizeof number, "%15.7g", units ? ToCurrentUnits(*units, value) : value);
          prefix = kvstring(number).Trim();
          text = unitsText;
        } else {
          prefix = "error:";
          if (InfoDesk* desk = GetInfoDesk()) desk->PopText(text);
        }
      } else if (!object->IsDefined()) {
        text = Text(27);
      }
      AppendMenu(menu, MF_STRING, 0, (object->IsIndirect() ? prefix + text : name + "=" + prefix + text).c_str());
      break;
    }
    case -10004: {
      mvkPassport* body = object->GetContainer();
      while (body && TypeOf(body) != 112) body = body->GetContainer();
      if (!body) {
        if (object->GetContainer()) AppendMenu(menu, MF_STRING, 0, Text(161).c_str());
        break;
      }
      kvstring name;
      body->GetFullName(name);
      AppendMenu(menu, MF_STRING, 10004, name.c_str());
      break;
    }
    case -10005: {
      // The units of a function (its value, then each argument) or of a sensor.
      const auto unitsText = [](const saUnits* units) {
        kvstring text = units ? units->GetUnitsText() : kvstring();
        return text.IsEmpty() ? kvstring("[]") : text;
      };
      auto* f = dynamic_cast<function*>(object);
      if (t == 120 && f) {
        kvstring name;
        object->GetFullName(name);
        const kvstring head = object->IsIndirect() ? kvstring("f() ") : name + "() ";
        AppendMenu(menu, MF_STRING, 0, (head + unitsText(object->GetUnits())).c_str());
        for (short k = 1; k <= f->GetArgCount(); ++k) {
          const kvstring item = kvstring("x(") + std::to_string(k).c_str() + ") " +
                                unitsText(f->GetArgUnits(static_cast<short>(k - 1)));
          AppendMenu(menu, MF_STRING, static_cast<UINT_PTR>(k), item.c_str());
        }
      } else if (t == 115) {
        AppendMenu(menu, MF_STRING, 0, unitsText(object->GetUnits()).c_str());
      }
      break;
    }
    case -10008:
    case -10009:
      // The derivative order with respect to time, or to the arguments.
      if (auto* f = dynamic_cast<function*>(object)) {
        const int order = submenu == -10008 ? f->GetDerivOrderByTime() : f->GetDerivOrderByArg();
        AppendMenu(menu, MF_STRING, 0, std::to_string(order).c_str());
      }
      break;
    default: break;
  }
}

HMENU BuildObjectMenu(mvkPassport* object, const kvstring& context) {
  if (!object || TypeOf(object) == 7) return nullptr;
  g_menuObject = object;
  const int t = TypeOf(object);
  const bool busy = IsBusy();
  assembly* root = Root();
  if (object == root && busy) return nullptr;
  HMENU menu = CreatePopupMenu();
  if (object == root) {
    // The frame's save (for a project with a file) and save-as, where the frame offers them now.
    bool copied = false;
    manager* m = Manager();
    for (const int command : {1104, 1105}) {
      if (command == 1104 && (!m || m->GetFileName().IsEmpty())) continue;
      if (CopyFrameItem(menu, command)) copied = true;
    }
    if (copied) AddSeparator(menu);
    AddRows(menu, object, 102, context);
  } else {
    const int r = Catalogue().GetPromptId(t, object->GetSubtype());
    if (r != mvkObjectStruct::kGenericPrompt && t > 100 && t < 400) {
      // The header opens the kind's picture.
      HMENU picture = CreatePopupMenu();
      AppendDrawn(picture, 0, kHeaderPicture, HeaderText(object), ItemData(r, 0));
      AppendDrawn(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(picture), HeaderText(object), ItemData(0, 1));
      AddSeparator(menu);
    } else if (t > 140 && t < 400) {
      AppendDrawn(menu, 0, kHeader, HeaderText(object), ItemData(kObjectsIcon, 1));
      AddSeparator(menu);
    }
    AddRows(menu, object, 0, context);
    if (IsObjectCommandEnabled(kDisplayStepCommand, object)) {
      // The display steps side by side, the line's own checked.
      const int current = static_cast<mvkBasePolyLine*>(object)->GetDisplayStep();
      HMENU steps = CreatePopupMenu();
      for (const DisplayStepItem& item : kDisplaySteps)
        AppendDrawn(steps, MF_MENUBREAK | (item.step == current ? MF_CHECKED : MF_UNCHECKED),
                    static_cast<UINT_PTR>(item.command), DisplayStepLabel(item.step), ItemData(item.picture, 0));
      AppendDrawn(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(steps), Text(kDisplayStepText),
                  ItemData(0, kDisplayStepText));
    }
  }
  // One submenu per flag-valued setting of the kind.
  if (context != kvstring("desktop") && !HasUnsavedText()) {
    bool separated = false;
    for (const FlagSubmenu& row : kFlagSubmenus) {
      if (row.editOnly && (busy || !IsAccessible(object))) continue;
      if (IsEditorObject(object) || KeyPosition(object, row.key) < 0) continue;
      HMENU sub = CreatePopupMenu();
      for (int v = 1; v <= kMaxFlagOption; ++v) {
        if (!Catalogue().IsMethodFlagAllowed(t, object->GetSubtype(), row.key, v)) continue;
        const UINT check = IsObjectCommandChecked(object, v) ? MF_CHECKED : MF_UNCHECKED;
        AppendMenu(sub, MF_STRING | check, static_cast<UINT_PTR>(v), OptionLabel(v).c_str());
      }
      if (GetMenuItemCount(sub) == 0) {
        DestroyMenu(sub);
        continue;
      }
      if (!separated) AddSeparator(menu);
      separated = true;
      AppendDrawn(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), Text(row.text), ItemData(kFlagSubmenuIcon, row.text));
    }
  }
  // The items that make the object a parameter of its assembly, and that unbind a parameter of an
  // assembly of the project from its actual object.
  if (!IsEditorObject(object) && !busy) {
    mvkPassport* container = object->GetContainer();
    if (IsAccessible(object) && !object->IsIndirect() && !object->IsFlag4() && container &&
        TypeOf(container) == 102 && Catalogue().IsReferable(t) && context != kvstring("desktop")) {
      AddSeparator(menu);
      AddEntry(menu, object, kCommandRows[0], false);
      CheckMenuItem(menu, kFormalCommand, MF_BYCOMMAND | (object->HasReferent() ? MF_CHECKED : MF_UNCHECKED));
    }
    mvkPassport* owner = object->GetOwner();
    if (!IsFormParameterOpen() && object->HasReferent() && object->GetSemantic(false) && owner &&
        owner->GetOwner() == root) {
      AddSeparator(menu);
      AddEntry(menu, object, kCommandRows[1], false);
    }
  }
  AddSeparator(menu);
  AppendDrawn(menu, 0, 0, Text(kCloseItemText), ItemData(kCloseItemIcon, kCloseItemText));
  return menu;
}

// ---------------------------------------------------------------------------------------------------
// Owner-drawn items and the menu window

namespace {

constexpr int kItemIconSize = 24, kHeaderIconSize = 32, kTextGap = 5, kLeastTextItemHeight = 28;
constexpr int kSelectionPicture = 5000, kCheckedIcon = 163;
constexpr COLORREF kSilver = 0xC0C0C0;

HWND g_menuWindow = nullptr;
WNDPROC g_staticProcedure = nullptr;

HINSTANCE MenuResources() { return kvShell ? kvShell->GetResources() : nullptr; }
HFONT MenuTextFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int MenuTextWidth(const kvstring& text) {
  if (text.IsEmpty()) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuTextFont());
  SIZE size{};
  GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.Length()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

int TextItemHeight() {
  const int height = GetSystemMetrics(SM_CYMENU);
  return height < 29 ? kLeastTextItemHeight : height;
}

bool IsHeaderData(ULONG_PTR data) { return LOWORD(data) == 1 && (HIWORD(data) == 0 || HIWORD(data) == kObjectsIcon); }

HBITMAP LoadPicture(int picture) {
  return picture > 0 ? LoadBitmap(MenuResources(), MAKEINTRESOURCE(picture)) : nullptr;
}

// The text an item shows: the header's, the text number's, or (a picture item without its picture) the
// item's own.
kvstring ItemText(UINT id, ULONG_PTR data) {
  if (IsHeaderData(data) || id == kHeaderPicture) return g_menuObject ? HeaderText(g_menuObject) : kvstring();
  if (LOWORD(data) != 0) return Text(LOWORD(data));
  return GetObjectCommandText(static_cast<int>(id));
}

void DrawIconAt(HDC dc, int id, int x, int y, int size) {
  if (id <= 0) return;
  if (HICON icon = LoadIcon(MenuResources(), MAKEINTRESOURCE(id))) {
    DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
}

void DrawItemText(const DRAWITEMSTRUCT* di, const kvstring& text, int left, COLORREF colour) {
  HDC dc = di->hDC;
  HGDIOBJ old = SelectObject(dc, MenuTextFont());
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF previous = SetTextColor(dc, colour);
  TEXTMETRIC metrics{};
  GetTextMetrics(dc, &metrics);
  const RECT& r = di->rcItem;
  const int top = r.top + (r.bottom - r.top - static_cast<int>(metrics.tmHeight)) / 2;
  TextOut(dc, r.left + left, top, text.c_str(), static_cast<int>(text.Length()));
  SetTextColor(dc, previous);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
}

LRESULT ObjectMenuWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM:
      if (wParam == 0) {
        MeasureObjectMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        return TRUE;
      }
      break;
    case WM_DRAWITEM:
      if (wParam == 0) {
        DrawObjectMenuItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      break;
    case WM_COMMAND: ObjectMenu::Do(LOWORD(wParam)); return 0;
    case WM_MENUSELECT: return HIWORD(wParam) == 0xFFFF && lParam == 0 ? 0 : 1;
    default: break;
  }
  return g_staticProcedure ? CallWindowProc(g_staticProcedure, hwnd, message, wParam, lParam)
                           : DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void MeasureObjectMenuItem(MEASUREITEMSTRUCT* mi) {
  if (!mi || mi->CtlType != ODT_MENU) return;
  const ULONG_PTR data = mi->itemData;
  int width = 0, height = 0;
  if (IsHeaderData(data)) {
    width = kHeaderIconSize + MenuTextWidth(ItemText(mi->itemID, data)) + kTextGap;
    height = std::max(GetSystemMetrics(SM_CYMENU), kHeaderIconSize);
  } else if (LOWORD(data) == 0 && mi->itemID != 0) {
    if (HBITMAP bitmap = LoadPicture(HIWORD(data))) {
      BITMAP info{};
      GetObject(bitmap, sizeof info, &info);
      DeleteObject(bitmap);
      width = info.bmWidth - GetSystemMetrics(SM_CXMENUCHECK);
      height = info.bmHeight;
    }
  }
  if (width <= 0 || height <= 0) {
    width = MenuTextWidth(ItemText(mi->itemID, data)) + kItemIconSize + kTextGap;
    height = TextItemHeight();
  }
  mi->itemWidth = static_cast<UINT>(width);
  mi->itemHeight = static_cast<UINT>(height);
}

void DrawObjectMenuItem(const DRAWITEMSTRUCT* di) {
  if (!di || di->CtlType != ODT_MENU || !di->hDC) return;
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  const bool checked = (di->itemState & ODS_CHECKED) != 0;
  const ULONG_PTR data = di->itemData;
  const RECT& r = di->rcItem;
  const int high = r.bottom - r.top;
  FillRect(di->hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  const COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
  if (IsHeaderData(data)) {
    if (HIWORD(data) == kObjectsIcon) {
      DrawIconAt(di->hDC, GetObjectCommandPicture(g_menuObject, kHeader), r.left, r.top + (high - kHeaderIconSize) / 2,
                 kHeaderIconSize);
    } else if (HIMAGELIST icons = AcquireLargeTypeIcons()) {
      const int index = g_menuObject ? GetObjectIconIndex(g_menuObject) : -1;
      if (index >= 0) ImageList_Draw(icons, index, di->hDC, r.left, r.top, ILD_NORMAL);
      ReleaseTypeIcons();
    }
    DrawItemText(di, ItemText(di->itemID, data), kHeaderIconSize + kTextGap, text);
    return;
  }
  if (LOWORD(data) == 0 && di->itemID != 0) {
    if (HBITMAP bitmap = LoadPicture(HIWORD(data))) {
      if (selected) {
        if (HBITMAP selection = LoadPicture(kSelectionPicture)) {
          DrawTransparentBitmap(di->hDC, selection, r.left, r.top, 0, 0, 0, 0, nullptr, kFrameNone, kSilver);
          DeleteObject(selection);
        }
      } else {
        FillRect(di->hDC, &r, GetSysColorBrush(COLOR_MENU));
      }
      DrawTransparentBitmap(di->hDC, bitmap, r.left, r.top, 0, 0, 0, 0, nullptr, kFrameNone, kSilver);
      DeleteObject(bitmap);
      if (checked) DrawIconAt(di->hDC, kCheckedIcon, r.left, r.top, std::min(80, high));
      return;
    }
  }
  // A text item (or a picture item without its picture): the icon in its column, the text beside it.
  const int iconTop = r.top + (high - kItemIconSize) / 2;
  if (LOWORD(data) != 0) DrawIconAt(di->hDC, HIWORD(data), r.left, iconTop, kItemIconSize);
  if (checked) DrawIconAt(di->hDC, kCheckedIcon, r.left, iconTop, kItemIconSize);
  DrawItemText(di, ItemText(di->itemID, data), kItemIconSize + kTextGap, text);
}

HWND ObjectMenuWindow() {
  if (g_menuWindow && IsWindow(g_menuWindow)) return g_menuWindow;
  HWND parent = kvShell && kvShell->GetFrame() ? kvShell->GetFrame() : GetFocus();
  g_menuWindow = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 5, 5, 5, 5, parent, nullptr,
                                kvShell ? kvShell->GetInstance() : nullptr, nullptr);
  if (!g_menuWindow) return nullptr;
  ShowWindow(g_menuWindow, SW_HIDE);
  g_staticProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(g_menuWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ObjectMenuWndProc)));
  return g_menuWindow;
}

std::function<int(HMENU)>& ObjectMenuTracker() {
  static std::function<int(HMENU)> tracker;
  return tracker;
}

void ShowObjectPopupMenu(mvkPassport* object, const kvstring& context) {
  if (!object || TypeOf(object) == 7) return;
  g_chosenFlag = nullptr;
  g_chosenOwner = nullptr;
  HMENU menu = BuildObjectMenu(object, context);
  if (!menu) return;
  if (kvShell) kvShell->SetWaitCursor(IDC_ARROW);
  int chosen = 0;
  if (const auto& track = ObjectMenuTracker()) {
    chosen = track(menu);
  } else {
    POINT cursor{};
    GetCursorPos(&cursor);
    chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0,
                            ObjectMenuWindow(), nullptr);
  }
  DestroyMenu(menu);
  if (chosen) ObjectMenu::Do(chosen);
}

bool RunObjectCommand(int command, mvkPassport* object) {
  mvkPassport* saved = g_menuObject;
  g_menuObject = object;
  const bool done = ObjectMenu::Do(command);
  g_menuObject = saved;
  return done;
}

bool ApplyFlagChoice(int value) {
  // Nothing fills the pair: a flag option chosen outside the editor changes nothing.
  (void)value;
  (void)g_chosenFlag;
  (void)g_chosenOwner;
  return false;
}

// ---------------------------------------------------------------------------------------------------
// The commands

namespace {

// A research-time change: the reform of the code with the list (or the object itself) as parameter 0.
bool RunReform(int code, mvkPassport* parameter) {
  auto* change = dynamic_cast<reform*>(MakeReform(code));
  if (!change) return false;
  change->SetParameter(0, parameter, true);
  bool applied = false;
  if (change->Build()) {
    applied = change->Apply();
    if (!applied) {
      FlushDesk();
    } else if (project* p = Project(); p && p->IsModelMarkedForRebuild()) {
      p->DeleteModel();
    }
  }
  change->SetParameter(0, nullptr, true);
  delete change;
  return applied;
}

bool SwitchOnOff(mvkPassport* object, bool on) {
  const int v = on ? kSwitchedOn : kSwitchedOff;
  const int t = TypeOf(object);
  if (IsResearch()) {
    int code = 0;
    switch (t) {
      case 114: code = on ? 144 : 145; break;
      case 117: code = on ? 148 : 149; break;
      case 118: code = on ? 157 : 158; break;
      case 131: code = on ? 159 : 160; break;
      default: ReportError("ObjectMenu.Do:некорректный тип объекта"_kv);
    }
    auto* list = new mvkList;
    list->SetParameter(0, object, true);
    RunReform(code, list);
    delete list;
    return true;
  }
  const int p = KeyPosition(object, kOnOffKey);
  if (p < 0) return true;
  mvkFLAG* flag = FlagAt(object, p);
  if (!flag) {
    if (on) return true;  // an empty position counts as on
    NewFlag(object, p, v);
  } else if (flag->GetValue() != v) {
    flag->Set(v);
    flag->ClearPassportFlag4();
  } else {
    return true;
  }
  project::Verify(object, false);
  Announce(object);
  SetModified();
  return true;
}

bool LockRelease(mvkPassport* object, bool lock) {
  if (IsResearch()) {
    RunReform(lock ? 137 : 136, object);
    return true;
  }
  const int p = KeyPosition(object, kLockKey);
  if (p < 0) return true;
  mvkFLAG* flag = FlagAt(object, p);
  if (lock) {
    if (!flag) {
      NewFlag(object, p, kLocked);
    } else if (flag->GetValue() != kLocked) {
      flag->Set(kLocked);
      flag->ClearPassportFlag4();
    } else {
      return true;
    }
  } else {
    if (!flag) return true;
    flag->Set(kReleased);
  }
  SetModified();
  project::Verify(object, false);
  Announce(object);
  return true;
}

bool SetVisibility(mvkPassport* object, bool show) {
  auto* image = dynamic_cast<mvkImage*>(object);
  if (!image || !IsVisible(object)) return true;
  image->SetVisible(show);
  if (show && object->IsVariable()) object->Verify();
  Announce(object);
  return true;
}

bool ShowMassCharacteristics(mvkPassport* object, bool show) {
  auto* child = dynamic_cast<mvkImage*>(MassChild(object));
  if (!child) return true;
  if (child->IsHidden() == show) {
    child->SetVisible(show);
    Announce(object);
  }
  return true;
}

// Sensors of the object for a board or a monitor, and the title.
std::vector<mvkPassport*> SensorsOf(mvkPassport* object, kvstring& title) {
  std::vector<mvkPassport*> out;
  const int t = TypeOf(object);
  kvstring name;
  object->GetFullName(name);
  if (t == 115 || (t == 121 && !object->IsConstant())) {
    out.push_back(object);
    title = kvstring(" - ") + name;
  } else if (t == 127) {
    saList<mvkPassport> members;
    static_cast<group*>(object)->AllMembers(members);
    for (mvkPassport* x : ItemsOf(members))
      if (TypeOf(x) == 115) out.push_back(x);
  } else {
    for (mvkPassport* child : ItemsOf(object->GetChildren()))
      if (TypeOf(child) == 115 && !child->IsFlag3()) out.push_back(child);
    title = Text(192) + " " + name;
  }
  return out;
}

// The file a string names, as a full path: a name that does not begin with '/' lies in the folder of the
// project's file (the working folder for a project without one). Names are compared as they stand
// (file names differ by case here).
kvstring CompletedFileName(const kvstring& text) {
  std::filesystem::path name(text.str());
  if (!name.is_absolute()) {
    manager* m = Manager();
    const kvstring own = m ? m->GetFileName() : kvstring();
    const std::filesystem::path folder =
        own.IsEmpty() ? std::filesystem::current_path() : std::filesystem::path(own.str()).parent_path();
    name = folder / name;
  }
  return kvstring(name.lexically_normal().string());
}

// The table file a used string names, edited in the text editor; a save reads the project again (a
// project that does not read again stays as it was, with the reader's messages).
void EditTableFile(const kvstring& file) {
  if (!OpenTextFileInEditor(file, true)) return;
  if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  if (manager* m = Manager(); m && !m->Reload(false)) FlushDesk();
  if (kvShell) kvShell->RestoreCursor();
}

// Command 10025 on a string: its file is edited when some object uses the string, else the file of the
// first used string of the project that names the same file.
bool EditStringsTableFile(mvkPassport* object) {
  const kvstring file = CompletedFileName(StringText(object));
  if (object->HasUsers() > 0) {
    EditTableFile(file);
    return true;
  }
  project* p = Project();
  if (!p) return true;
  std::vector<mvkPassport*> strings;
  p->Rewind(1);
  for (mvkPassport* x; (x = p->Next()) != nullptr;)
    if (x != object && TypeOf(x) == 122) strings.push_back(x);
  for (mvkPassport* other : strings)
    if (other->HasUsers() > 0 && CompletedFileName(StringText(other)) == file) {
      EditTableFile(file);
      break;
    }
  return true;
}

// A flag option value v chosen for the object.
bool ApplyOption(mvkPassport* object, int v) {
  if (v == 0) return true;
  const int t = TypeOf(object);
  if (t == 136) {
    auto* owned = dynamic_cast<mvkFLAG*>(object->GetParam(0) ? object->GetParam(0)->Dereference() : nullptr);
    if (!owned || owned->GetValue() == v) return true;
    const int old = owned->GetValue();
    owned->Set(v);
    if (object->Build() && project::Verify(object, false)) {
      SetModified();
      Announce(object);
      return true;
    }
    owned->Set(old);
    object->Build();
    project::Verify(object, false);
    return false;
  }
  int p = -1;
  const int m = KeyOfOption(object, v, &p);
  if (m == kVisibleKey) {
    if (!IsVisible(object)) return true;
    auto* image = dynamic_cast<mvkImage*>(object);
    if (!image) return true;
    if (v == kShown && image->IsHidden()) return SetVisibility(object, true);
    if (v == kHidden && !image->IsHidden()) return SetVisibility(object, false);
    return true;
  }
  if (m <= 0 || m > kMaxKey || v <= 0 || v > kMaxFlagOption || p < 0) return true;
  mvkFLAG* flag = FlagAt(object, p);
  const bool made = flag == nullptr;
  int old = 0;
  if (!flag) {
    if (v == Catalogue().GetKeyFlagDefault(t, object->GetSubtype(), m)) return true;
    flag = NewFlag(object, p, v);
  } else {
    if (flag->GetValue() == v) return true;
    old = flag->GetValue();
    flag->ClearPassportFlag4();
    flag->Set(v);
  }
  const bool accessible = IsAccessible(object);
  const bool built = object->Build() && (m == 55 || project::Verify(object, false));
  if (built) {
    if (!object->IsFlag4() && !IsBusy() && accessible && (m != 55 || object != Root())) SetModified();
    Announce(object);
    return true;
  }
  FlushDesk();
  if (!made) {
    flag->Set(old);
  } else {
    object->SetParameter(static_cast<std::int16_t>(p), nullptr, true);
  }
  object->Build();
  if (m != 55) project::Verify(object, false);
  // A new flag nobody uses goes (the project deletes what it removes).
  if (made && flag->HasUsers() == 0) {
    if (project* pr = Project())
      pr->Remove(flag);
    else
      delete flag;
  }
  return true;
}

// Command 10008: the object becomes a formal parameter of its assembly, or (marked already) an ordinary
// object again where the project allows the change.
bool ToggleFormal(mvkPassport* object) {
  if (!IsModelEditable()) return true;
  if (object->HasReferent()) {
    manager* m = Manager();
    if (!m) {
      object->UnmarkFormal();
    } else if (!m->CheckObjectEditable(object)) {
      return true;
    }
  } else {
    object->MarkFormal();
    if (auto* host = dynamic_cast<assembly*>(object->GetContainer())) host->AddIndirectObject(object);
  }
  SetModified();
  project::Verify(object, false);
  Announce(object);
  return true;
}

// Command 10022: a parameter of an assembly loses its actual object.
bool Unbind(mvkPassport* object) {
  if (!IsModelEditable() || !object->HasReferent() || !object->GetSemantic(false)) return true;
  if (!object->SetFactValue(nullptr, 0)) {
    FlushDesk();
    return true;
  }
  SetModified();
  project::Verify(object, false);
  Announce(object);
  return true;
}

// Commands 10043 to 10047 on a polyline: its display step, the line drawn again.
bool SetDisplayStep(mvkPassport* object, int command) {
  auto* line = dynamic_cast<mvkBasePolyLine*>(object);
  if (!line) return false;
  for (const DisplayStepItem& item : kDisplaySteps)
    if (item.command == command) line->SetDisplayStep(item.step);
  object->Verify();
  Announce(object);
  return true;
}

bool NewColour(mvkPassport* object, int subtype) {
  project* p = Project();
  if (!p) return false;
  p->SetInsertionPoint(object);
  mvkPassport* colour = project::NewObject(126, subtype);
  if (colour) {
    const int n = object->GetParameterCount();
    if (n >= 2) object->SetParameter(static_cast<std::int16_t>(n - 2), colour, true);
    // The colour directly before the object, its values directly before the colour, in their order
    // (wherever the dialog put them).
    p->InsertBefore(object, colour);
    for (int i = 0; i < (subtype == 209 ? 3 : 1); ++i)
      if (mvkPassport* part = colour->GetParameterRaw(static_cast<std::int16_t>(i))) p->InsertBefore(colour, part);
    project::Verify(object, false);
    Announce(colour);
  }
  p->SetInsertionPoint(nullptr);
  return true;
}

bool Edit(mvkPassport* object) {
  if (object->HasReferent() && object->GetSemantic(false)) {
    HWND owner = GetFocus();
    if (MessageBox(owner, Text(433).c_str(), Text(44).c_str(), MB_YESNO) != IDYES) return true;
    object = object->GetSemantic(true);
  }
  velto::editor::EditInDesktop(object);
  return true;
}

}  // namespace

mvkPassport* ObjectMenu::Object() { return g_menuObject; }

bool ObjectMenu::Do(int command) {
  mvkPassport* object = g_menuObject;
  if (!object) return false;
  if (kvShell) kvShell->SetWaitCursor(IDC_WAIT);
  struct Restore {
    ~Restore() {
      if (kvShell) kvShell->RestoreCursor();
    }
  } restore;
  const int t = TypeOf(object);
  switch (command) {
    case 0:
    case kHeader:
    case kHeaderPicture: return true;
    case 1104:
      if (manager* m = Manager(); m && !m->Save()) FlushDesk();
      return true;
    case 1105:
      if (kvShell) velto::doc::SaveWorkAssembly(kvShell->GetFrame());
      return true;
    case 10000: return OpenObjectTreeWindow(object, 1) != nullptr;
    case 10001: return OpenObjectTreeWindow(object, 2) != nullptr;
    case 10002: return OpenObjectTreeWindow(object, 3) != nullptr;
    case 10004: {
      mvkPassport* body = object->GetContainer();
      while (body && TypeOf(body) != 112) body = body->GetContainer();
      if (!body) return true;
      OpenObjectTreeWindow(body, 3);
      if (kvShell) kvShell->SendAll(kHighlight, 0, reinterpret_cast<LPARAM>(object));
      return true;
    }
    case 10006: return Edit(object);
    case kFormalCommand: return ToggleFormal(object);
    case kUnbindCommand: return Unbind(object);
    case 10043:
    case 10044:
    case 10045:
    case 10046:
    case 10047: return SetDisplayStep(object, command);
    case 10030:
    case 10031: {
      RemarkEditRequest request{object, command == 10030 ? 1 : 0};
      if (kvShell) kvShell->RestoreCursor();
      EditRemark(kvShell ? kvShell->GetFrame() : nullptr, &request);
      return true;
    }
    case 10009:
    case 10010: return SwitchOnOff(object, command == 10009);
    case 10011:
    case 10012: return LockRelease(object, command == 10011);
    case 10013: RunReform(138, object); return true;
    case 10014: {
      auto* change = dynamic_cast<reform*>(object);
      if (!change) return true;
      if (!change->Apply()) {
        FlushDesk();
      } else if (project* p = Project(); p && p->IsModelMarkedForRebuild()) {
        p->DeleteModel();
      }
      return true;
    }
    case 10015:
      OpenMassView(kvShell ? kvShell->GetFrame() : nullptr, object);
      if (kvShell) SetFocus(kvShell->GetFrame());
      return true;
    case 10018:
      if (t != 102) return false;
      if (kvShell) kvShell->RestoreCursor();
      OpenFormParameter(object);
      return true;
    case 10019:
      if (t != 112) return false;
      OpenBodyWorker(object);
      return true;
    case 10020:
    case 10021: return SetVisibility(object, command == 10021);
    case 10023:
      if (kvShell) kvShell->SendAll(kPickedObject, 0, reinterpret_cast<LPARAM>(object));
      return true;
    case 10024: {
      manager* m = Manager();
      VeltoDoc* doc = kvShell && m ? kvShell->FindDocument(m) : nullptr;
      if (doc && velto::doc::ConfirmChange(*doc, object, true)) velto::doc::DeleteObject(*doc, object);
      return true;
    }
    case 10026:
    case 10027: {
      kvstring title;
      const std::vector<mvkPassport*> sensors = SensorsOf(object, title);
      if (command == 10027)
        velto::monitors::CreateMonitorFromObjects(sensors, Text(118) + " " + title);
      else
        velto::monitors::OpenBoardForObjects(sensors, title);
      return true;
    }
    case 10028:
    case 10029: return ShowMassCharacteristics(object, command == 10029);
    case 10032: return Manager() && t == 102 && Manager()->StartSubproject(static_cast<assembly*>(object));
    case 10033: return Manager() && Manager()->EndSubproject(true, false);
    case 10034:
      if (!Manager() || t != 102 || !Manager()->SaveSubproject(static_cast<assembly*>(object))) FlushDesk();
      return true;
    case 10025: return t == 122 && EditStringsTableFile(object);
    case 10036: return NewColour(object, 2);
    case 10037: return NewColour(object, 209);
    case 10038:
      if (auto* cmd = dynamic_cast<mvkCommand*>(object); cmd && t == 301) {
        if (StatusLine* line = GetStatusLineObject()) line->Clear();
        cmd->Execute(true);
      } else if (auto* builder = dynamic_cast<mvkBuilder*>(object); builder && t == 303) {
        builder->Make(nullptr);
      } else if (auto* cam = dynamic_cast<camera*>(object); cam && t == 302) {
        velto::ui::OpenCameraWindow(cam);
      }
      return true;
    case 10039:
    case 10040:
    case 10041: return velto::ui::RunVibrationGraph(command, object);
    case 1048:
    case 1049:
    case 1050:
    case 1051:
    case 1052:
    case 1053: {
      auto* body = dynamic_cast<mvkFlexBody*>(object);
      return body && velto::ui::BenchWindow::RunFlexBodyCommand(command, body);
    }
    case 1054: {
      auto* tire = dynamic_cast<MvkTireT*>(object->GetTemplate());
      return tire && tire->ShowCharacteristics();
    }
    default: return ApplyOption(object, command);
  }
}

namespace {

bool IsSwitchableObject(mvkPassport* object) {
  for (int command = 10009; command <= 10012; ++command)
    if (IsObjectCommandEnabled(command, object)) return true;
  return false;
}

// In the running model: a joint that does not take part is frozen.
bool IsFrozenNow(mvkPassport* object) {
  auto* j = dynamic_cast<joint*>(object);
  return j && !j->IsElementActive();
}

bool IsSwitchedOffNow(mvkPassport* object) {
  mvkFLAG* flag = FlagAt(object, KeyPosition(object, kOnOffKey));
  const bool flagOff = flag && flag->GetValue() == kSwitchedOff;
  if (auto* j = dynamic_cast<joint*>(object)) return !j->IsSwitchable() || flagOff;
  if (auto* force = dynamic_cast<ForceElement*>(object)) return !force->IsSwitchedOn();
  return flagOff;
}

}  // namespace

void InstallObjectMenu() {
  velto::ui::ObjectMenuService& hooks = velto::ui::ObjectMenuHooks();
  hooks.show = ShowObjectPopupMenu;
  hooks.run = RunObjectCommand;
  hooks.enabled = IsObjectCommandEnabled;
  velto::model::ObjectStateHooks& state = velto::model::GetObjectStateHooks();
  state.isSwitchable = IsSwitchableObject;
  state.isFrozenNow = IsFrozenNow;
  state.isSwitchedOffNow = IsSwitchedOffNow;
  state.showMenu = [](mvkPassport* object, const char* context) { ShowObjectPopupMenu(object, kvstring(context)); };
}

}  // namespace velto::objmenu
