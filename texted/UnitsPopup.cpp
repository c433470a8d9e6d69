#include "texted/UnitsPopup.h"

#include "model/Units.h"
#include "model/catalogue/ObjectStruct.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"

#include <string>
#include <vector>

namespace {

bool g_menuActive = true;
kvstring (*g_chooser)() = nullptr;

CHARRANGE Selection(HWND edit) {
  CHARRANGE r{0, 0};
  SendMessage(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r;
}

// The caret line, and the caret's place in it.
std::string CaretLine(HWND edit, int* caretInLine) {
  const CHARRANGE r = Selection(edit);
  const int line = static_cast<int>(SendMessage(edit, EM_EXLINEFROMCHAR, 0, r.cpMax));
  const int start = static_cast<int>(SendMessage(edit, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  const int length = static_cast<int>(SendMessage(edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
  std::vector<char> buffer(static_cast<std::size_t>(length) + 3, '\0');
  TEXTRANGE range{{start, start + length}, buffer.data()};
  SendMessage(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  *caretInLine = r.cpMax - start;
  return std::string(buffer.data());
}

}  // namespace

UnitsPopup::UnitsPopup(HWND edit, HWND label) : edit_(edit), label_(label) {}

bool UnitsPopup::IsMenuActive() { return g_menuActive; }
void UnitsPopup::SetMenuActive(bool on) { g_menuActive = on; }
void UnitsPopup::SetChooser(kvstring (*chooser)()) { g_chooser = chooser; }

kvstring UnitsPopup::GetTextBeforeCaret() const {
  int at = 0;
  const std::string line = CaretLine(edit_, &at);
  return kvstring(line.substr(0, static_cast<std::size_t>(std::max(at, 0))).c_str());
}

kvstring UnitsPopup::GetTextAfterCaret() const {
  int at = 0;
  const std::string line = CaretLine(edit_, &at);
  return at < static_cast<int>(line.size()) ? kvstring(line.substr(static_cast<std::size_t>(at)).c_str()) : kvstring();
}

bool UnitsPopup::LastBracketIsClosing(const kvstring& text) {
  for (int i = text.Length() - 1; i >= 0; --i) {
    if (text.c_str()[i] == ']') return true;
    if (text.c_str()[i] == '[') return false;
  }
  return true;
}

bool UnitsPopup::LastBracketIsOpening(const kvstring& text) {
  for (int i = text.Length() - 1; i >= 0; --i) {
    if (text.c_str()[i] == '[') return true;
    if (text.c_str()[i] == ']') return false;
  }
  return true;
}

bool UnitsPopup::IsUnitsMenuKey(int key, bool shift) const {
  const bool bracket = key == VK_OEM_4;
  const bool slash = key == VK_OEM_2 || key == VK_DIVIDE;
  if (key == VK_F3) g_menuActive = true;
  if (!g_menuActive) return false;
  if (!bracket && !slash && key != VK_SPACE && key != VK_F3) return false;
  if (shift) return false;
  if (key == VK_F3) return true;
  const bool inside = !LastBracketIsClosing(GetTextBeforeCaret());
  if (key == VK_SPACE || slash) return inside;
  // "[": unless a closing bracket follows on the line.
  return LastBracketIsOpening(GetTextAfterCaret());
}

void UnitsPopup::InsertUnit(const kvstring& unit) {
  const CHARRANGE sel = Selection(edit_);
  std::string text;
  int caretBack = 0;  // characters before the end of the insertion where the caret ends
  if (sel.cpMax > sel.cpMin) {
    text = unit.c_str();
  } else {
    const kvstring before = GetTextBeforeCaret();
    const kvstring after = GetTextAfterCaret();
    if (LastBracketIsClosing(before)) {
      text = std::string("[ ") + unit.c_str() + " ]";
      caretBack = 2;
    } else if (!LastBracketIsOpening(after)) {
      const bool blankBefore = before.Length() > 0 && before.c_str()[before.Length() - 1] == ' ';
      const bool blankAfter = after.Length() == 0 || after.c_str()[0] == ' ';
      text = std::string(blankBefore ? "" : " ") + unit.c_str();
      if (!blankAfter) {
        text += " ";
        caretBack = 1;
      }
    } else {
      text = std::string(" ") + unit.c_str() + " ]";
      caretBack = 2;
    }
  }
  SendMessage(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  const int end = sel.cpMin + static_cast<int>(text.size());
  SendMessage(edit_, EM_SETSEL, static_cast<WPARAM>(end - caretBack), end - caretBack);
  SetFocus(edit_);
}

void UnitsPopup::SetUnits(const saUnits& units) {
  if (!label_) return;
  units_ = units;
  const kvstring text = units_.GetUnitsText().Trim();
  SetWindowText(label_, text.IsEmpty() ? "[  ]" : text.c_str());
}

bool UnitsPopup::AppendUnits(kvstring& text) {
  if (!label_ || !IsWindowVisible(label_)) return false;
  double number = 0.0;
  if (!text.Str_num(&number)) return false;
  text += units_.GetUnitsText();
  const CHARRANGE sel = Selection(edit_);
  if (sel.cpMax == sel.cpMin) SendMessage(edit_, EM_SETSEL, 0, -1);
  SendMessage(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  return true;
}

bool UnitsPopup::ShowUnitsMenu(int x, int y) {
  const NamedUnitRow* units = GetNamedUnits();
  kvstring chosen;
  if (g_chooser) {
    chosen = g_chooser();
  } else {
    HMENU menu = CreatePopupMenu();
    mvkObjectStruct* catalogue = GetObjectStruct();
    for (int kind = 1; kind <= 16; ++kind) {
      HMENU sub = CreatePopupMenu();
      for (int i = 0; i < saUnits::kNamedUnitCount; ++i)
        if (units[i].kind == kind) AppendMenu(sub, MF_STRING, static_cast<UINT_PTR>(100 + i), units[i].name);
      const kvstring title = catalogue ? catalogue->LoadPromptText(kind) : kvstring(GetUnitKinds()[kind - 1].name);
      AppendMenu(menu, MF_POPUP | (kind == 9 ? MF_MENUBREAK : 0), reinterpret_cast<UINT_PTR>(sub),
                 title.IsEmpty() ? GetUnitKinds()[kind - 1].name : title.c_str());
    }
    const int id = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, edit_, nullptr);
    DestroyMenu(menu);
    if (id >= 100 && id < 100 + saUnits::kNamedUnitCount) chosen = units[id - 100].name;
  }
  if (chosen.IsEmpty()) {
    g_menuActive = false;
    return false;
  }
  g_menuActive = true;
  InsertUnit(chosen);
  return true;
}
