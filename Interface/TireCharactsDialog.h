// The tire characteristics dialog: a small modeless window that shows the stiffness coefficients of one
// tire's characteristic set as read-only numbers and offers one button that asks the tire's owner to
// draw the Ky graph. The owner hands it the tire's record (TireCharactsRecord) and is told through two
// call-backs when Ky is pressed and when the dialog is closed; the dialog never writes into the tire.
#pragma once

#include "Interface/ParamNamesMap.h"

#include <QtWidgets/QDialog>

class QGroupBox;
class QPushButton;

namespace velto::iface {

// The six values the dialog shows: tread stiffness across and along per contact area (N/m³), the ring's
// lateral stiffness (N/m), its tilting and twisting stiffness (N m/rad), and the ring's share of the
// nominal deflection. Registered under their names followed by the suffix; a null suffix registers
// nothing (a plain value holder).
class TireCharactsRecord : public QWParamNamesMap_MultiT<QLineEdit> {
 public:
  explicit TireCharactsRecord(const char* suffix);
  void RegisterNames(const char* suffix);
  void CopyValues(const TireCharactsRecord& from);

  double Cyp = 0.0, Cxp = 0.0, Cyr = 0.0, Cphir = 0.0, Cbetr = 0.0, kr = 0.0;
};

using TireCallback = void (*)(void* userData);

class dlgTireCharacts : public QDialog {
 public:
  // The user data and both call-backs must be given, and the call-backs must differ (a program error
  // otherwise).
  dlgTireCharacts(const char* title, void* userData, TireCallback showKy, TireCallback closed, QWidget* parent,
                  Qt::WindowFlags flags = {});
  ~dlgTireCharacts() override;

  // Remembers the record, shows its values and the dialog.
  void SetRecord(TireCharactsRecord* record);
  void Refresh();
  void RefreshAndRepaint();
  void EnableGraphs(bool on);

  void onClick_btn_Ky();
  void onClickClose();

  QPushButton* KyButton() const { return ky_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  TireCharactsRecord* record_ = nullptr;
  TireCharactsRecord own_;
  void* userData_;
  TireCallback showKy_, closed_;
  QGroupBox* graphs_ = nullptr;
  QPushButton* ky_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace velto::iface
