// The solver settings dialog: the recommended values (read-only, "_def" line edits) beside the values
// in force (line edits named by the bare names), the flexible-mass level as three radio buttons and the
// two correction switches. OK reads every value back with its check (the first refused text keeps the
// dialog open, with the warning of the named-parameter maps), copies them into the caller's record and
// applies the two zero tolerances at once; the default button fills the current column with the
// recommended values; Cancel changes nothing. Outside editing (during a research) every current widget
// and the default button are disabled and OK only closes. The values reach the registry at shutdown,
// not here.
#pragma once

#include "Interface/ParamNamesMap.h"
#include "model/UnitSystem.h"

#include <QtWidgets/QDialog>

class QPushButton;

namespace velto::iface {

// The names of a CalcSettings record, for the widgets that show it. A null suffix registers nothing.
class CalcSettingsNames : public QWParamNamesMap_MultiT<QLineEdit>,
                          public QWParamNamesMap_MultiT<QCheckBox>,
                          public QWParamNamesMap_MultiT<QGroupBox> {
 public:
  using LineEdits = QWParamNamesMap_MultiT<QLineEdit>;
  using CheckBoxes = QWParamNamesMap_MultiT<QCheckBox>;
  using GroupBoxes = QWParamNamesMap_MultiT<QGroupBox>;

  CalcSettingsNames(CalcSettings& values, const char* suffix);

  // On the check boxes, the line edits and the group boxes, in this order.
  void SetEnabled(QObject* parent, bool on);
  void SaveToRegistry(HKEY key);
  // Then makes the two zero tolerances those of the program.
  void LoadFromRegistry(HKEY key);

  CalcSettings& Values() { return values_; }

 private:
  CalcSettings& values_;
};

// The program's recommended settings (the defaults).
const CalcSettings& RecommendedCalcSettings();

class dlgCalcSettings : public QDialog {
 public:
  explicit dlgCalcSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~dlgCalcSettings() override;

  // Shows the record (its zero tolerances first refreshed from those in force) and runs the dialog.
  int Run(CalcSettings* record, bool editable);
  // Run without the modal loop, for the program's tests.
  void Prepare(CalcSettings* record, bool editable);

  void ShowValues();
  bool ReadValues();
  void SetEditable(bool on);

  void onClickOK();
  void onClickCancel();
  void onClickSetDefault();

  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* DefaultButton() const { return setDefault_; }

 private:
  void BuildForm();

  CalcSettings* record_ = nullptr;
  CalcSettings working_;
  CalcSettingsNames workingNames_;
  CalcSettings recommended_;
  CalcSettingsNames recommendedNames_;
  bool editable_ = true;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* setDefault_ = nullptr;
};

// The radio buttons of an enumeration value, found by object name: checks the first whose value is
// `value` (none: unchanged); reads the value of the first checked one (none: the last pair's value).
struct RadioPair {
  const char* name;
  std::int32_t value;
};
void SetRadioByValue(QWidget* parent, std::int32_t value, const RadioPair* pairs, int count);
bool GetRadioValue(QWidget* parent, std::int32_t* address, const RadioPair* pairs, int count);

}  // namespace velto::iface
