// The units dialog (frame command 1407): the project's unit system, one of the program's named systems or
// the user system, set quantity by quantity. Combo 0 names the system; combos 1..16 hold the unit names
// of length, mass, time, angle, force, work, pressure, power, frequency, temperature, current, voltage,
// resistance, capacity, charge and induction. A unit typed into a combo is checked when the combo loses
// the focus (a unit of another dimension is refused with desk message 5500/8, shown when the combo gets
// the focus back or at OK); a set of units that equals a named system shows that system's name, any other
// shows "user". OK makes the set current and the project's own, tells every window (6042) and marks the
// project modified when the set changed; Cancel changes nothing and drops the queued messages.
#pragma once

#include "kvcore/kvstring.h"
#include "model/UnitSystem.h"

#include <QtWidgets/QDialog>

#include <array>

class QComboBox;

namespace velto::iface {

// Whether a unit text has the dimension of the quantity (1..16): the dimension of the named units of that
// quantity. A text that does not read is reported by the unit reader; another dimension queues desk
// message 5500/8 with the text. Both answer false.
bool CheckUnitText(const kvstring& text, int quantity);

class dlgUnits : public QDialog {
 public:
  static constexpr int kQuantities = 16;

  explicit dlgUnits(QWidget* parent = nullptr);
  ~dlgUnits() override;

  // Fills the combos from the current unit-name set and the list of systems (the dialog's opening).
  void Prepare();

  // The combo of entry i: 0 the system, 1..16 the quantities.
  QComboBox* Combo(int i) const { return combos_[static_cast<std::size_t>(i)]; }
  // A system chosen in combo 0.
  void OnSystemChosen();
  // A unit chosen in combo i, or its text left (focusLeft: the text is checked first).
  void OnUnitChanged(int i, bool focusLeft);
  // Combo i gets the focus: a unit refused before is reported now.
  void OnUnitFocused(int i);
  // OK: every unit checked, the set made current and the project's; false (the dialog stays) at the
  // first refused unit.
  bool Apply();
  void Cancel();

  const saUnitSystem& WorkingCopy() const { return work_; }
  bool HasRejectedEntry() const { return rejected_; }

 protected:
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(const saUnitSystem& set);
  void DropUserEntryAfter(const kvstring& shownBefore, const kvstring& chosen);
  void ShowLastMessage();

  std::array<QComboBox*, kQuantities + 1> combos_{};
  saUnitSystem work_;
  saUnitSystem saved_;
  kvstring shownName_;
  bool rejected_ = false;
  int deskCount_ = 0;
  bool applied_ = false;
};

}  // namespace velto::iface
