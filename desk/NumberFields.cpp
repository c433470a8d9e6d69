#include "desk/NumberFields.h"

#include "desk/InfoDesk.h"
#include "platform/WinControls.h"
#include "platform/WinRichEdit.h"
#include "platform/WinUser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace velto {

bool ReadNumberText(const char* text, double* value) {
  if (!text) return false;
  const char* first = text;
  const char* last = text + std::strlen(text);
  while (first < last && (*first == ' ' || *first == '\t')) ++first;
  while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
  const bool plus = first < last && *first == '+';
  if (plus) ++first;
  if (first == last || (plus && (*first == '+' || *first == '-'))) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ReadNumberWithUnitText(const char* text, double* value, std::optional<std::string>* unit, DeskRefusal refusal) {
  const auto refuse = [&refusal] {
    if (refusal.group != 0)
      if (InfoDesk* desk = GetInfoDesk()) desk->Add(refusal.group, refusal.number);
    return false;
  };
  if (!text) return refuse();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const char* first = text;
  const char* last = text + std::strlen(text);
  while (first < last && blank(*first)) ++first;
  while (last > first && blank(last[-1])) --last;
  const bool plus = first < last && *first == '+';
  if (plus) ++first;
  if (first == last || (plus && (*first == '+' || *first == '-'))) return refuse();
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end == first || !std::isfinite(v)) return refuse();
  const char* rest = end;
  while (rest < last && blank(*rest)) ++rest;
  // What follows the number: nothing, or one bracketed unit.
  if (rest < last && (last - rest < 2 || *rest != '[' || last[-1] != ']')) return refuse();
  *value = v;
  if (!unit) return true;
  if (rest == last) {
    unit->reset();
    return true;
  }
  const char* inner = rest + 1;
  const char* innerEnd = last - 1;
  while (inner < innerEnd && blank(*inner)) ++inner;
  while (innerEnd > inner && blank(innerEnd[-1])) --innerEnd;
  unit->emplace(inner, innerEnd);
  return true;
}

bool ReadNumberField(HWND dialog, int id, double* value) {
  char text[256] = {};
  GetDlgItemText(dialog, id, text, sizeof text);
  return ReadNumberText(text, value);
}

void RefuseField(HWND dialog, int id, int number, int caption) {
  if (InfoDesk* desk = GetInfoDesk()) {
    desk->Add(5400, number);
    desk->Show(dialog, caption, MB_OK | MB_ICONWARNING);
  }
  if (id == 0) return;
  if (HWND field = GetDlgItem(dialog, id)) {
    SetFocus(field);
    SendMessage(field, EM_SETSEL, 0, -1);
  }
}

}  // namespace velto
