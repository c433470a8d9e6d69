// The digital board: an MDI child of the "digitalboard" kind listing chosen sensors with their current
// values, one row per sensor (name, value, units), refreshed at every model state of a run or of a
// journal played back. The units of a row can be changed (a text of the same dimension), the number
// format is common to the rows, and the table can be taken as text ("name value units" per line).
//
// Values are shown as SI value x the row's factor: at first the factor into the current unit system,
// after SetUnits 1 / the SI size of the unit typed.
#pragma once

#include "desk/WindowShell.h"

#include <string>
#include <vector>

class mvkPassport;

namespace velto::monitors {

// How a board shows a value, and the value it last showed (in the row's units).
struct BoardValueFormat {
  bool fixed = false;  // fixed-point; else exponent notation
  short width = 12;
  short precision = 4;
  double value = 0.0;
  // The value with the format's field width and precision ("%*.*f" or "%*.*e").
  std::string Format() const;
};

class board : public kvWindow {
 public:
  // The board of `window`, listing in `list` the sensors of the names (in their order).
  board(HWND window, HWND list, const std::vector<kvstring>& names, const kvstring& title);
  ~board() override;
  board(const board&) = delete;
  board& operator=(const board&) = delete;

  static board* Of(HWND hwnd);
  static const MessageWorker* KindTable();
  // Boards made since the program started (numbers untitled boards).
  static int& Counter();

  HWND GetWindow() const { return window_; }
  HWND GetList() const { return list_; }
  const kvstring& GetTitle() const { return title_; }
  int GetRowCount() const;
  std::string CellText(int row, int column) const;
  // The sensor of a row (null outside the rows).
  mvkPassport* GetRowObject(int row) const;
  int FindRow(mvkPassport* sensor) const;
  // The row under a point of the screen, or -1.
  int HitTest(POINT screen) const;

  // Builds the rows: one per name that names a sensor, in the names' order.
  void FillRows();
  // Shows every row's current value.
  void UpdateValues();
  // Shows the sensor's values in the units of the text; false when the text is not units of the
  // sensor's dimension (desk message (5500, 12) for another dimension).
  bool SetUnits(mvkPassport* sensor, const kvstring& text);
  // Every row takes this number format.
  void SetNumberFormat(bool fixed, short width, short precision);
  // The number format dialog, started from the first row's format; on OK every row takes the format
  // chosen. False when there are no rows or the dialog was cancelled.
  bool ChooseNumberFormat();
  // The rows as text: name, value and units separated by single blanks, each row ended by a line feed.
  std::string CopyText() const;
  // Puts CopyText on the clipboard; a beep says it is there. False when there is no clipboard.
  bool CopyToClipboard() const;

  LRESULT OnBroadcast(UINT message, WPARAM wParam, LPARAM lParam);
  void Layout(int width, int height);

 private:
  int IndexOf(mvkPassport* sensor) const;
  void ShowValue(int row, std::size_t index, bool* failed);

  HWND window_ = nullptr;
  HWND list_ = nullptr;
  kvstring title_;
  std::vector<kvstring> names_;
  std::vector<mvkPassport*> sensors_;
  std::vector<double> factors_;
  std::vector<BoardValueFormat> formats_;
  // The sensor index of each row.
  std::vector<std::size_t> rows_;
};

// A board of the listed objects (full dotted names); false when its window could not be made.
bool OpenBoardForObjects(const std::vector<mvkPassport*>& objects, const kvstring& title);

}  // namespace velto::monitors
