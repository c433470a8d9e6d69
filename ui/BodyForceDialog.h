// The body-force dialog of a 3-D view: the forces acting on one body during research, one row per force
// (its inertia force, its weight and the load of every attached element) with whether it is shown, its
// colour, the magnitudes of its force and moment in the current units and its reduction point. The user
// switches single arrows on and off, recolours them, sets the arrow length of the selected force with the
// force and moment sliders (every other arrow follows the same scale), and picks a reduction point in the
// view. The dialog is light: it closes when it loses activation unless it is pinned or picking a point.
#pragma once

#include "expressions/Table.h"
#include "platform/WinTypes.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

class mvkImageForce;
class mvkPassport;
class QEvent;
class QPushButton;
class QSlider;
class QToolButton;
class QTreeWidget;

namespace velto::ui {

class BodyForceView;

class BodyForceDialog : public QDialog {
 public:
  // Columns of the list.
  enum Column { kColName = 0, kColShown, kColColour, kColForce, kColMoment, kColPoint, kColumnCount };

  BodyForceDialog(BodyForceView& view, mvkPassport* body);
  ~BodyForceDialog() override;

  // The number format dialog the value columns' headers open (installed by the program's dialogs):
  // true when the format was changed.
  using FormatEditor = std::function<bool(QWidget* parent, NumberFormat* format)>;
  static FormatEditor& NumberFormatEditor();

  // The open dialogs of every view.
  static const std::vector<BodyForceDialog*>& All();
  // The dialog of the view that lists the body; null when there is none.
  static BodyForceDialog* Find(const BodyForceView& view, const mvkPassport* body);

  BodyForceView& GetView() const { return view_; }
  mvkPassport* GetBody() const { return body_; }
  mvkImageForce* ImageAt(int row) const;
  int RowCount() const;
  int SelectedRow() const;

  // A click on a cell, as the user makes it: the shown column switches the force, the colour column
  // chooses its colour.
  void ClickCell(int row, int column);
  // The selected row (one at a time; -1 deselects): enables the sliders and the reduction-point pick.
  void SelectRow(int row);
  // The sliders' positions for the selected force (also after the scene size changed).
  void UpdateSliders();
  // Writes |F| and |M| of every row again (a new model state).
  void UpdateValues();
  // Repaints the rows' shown state and colours.
  void Repaint();
  // The broadcasts the dialog hears.
  void OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Closes and deletes the dialog (deselecting, ending a pending point pick).
  void CloseDialog();

  QTreeWidget* List() const { return list_; }
  QSlider* ForceSlider() const { return forceSlider_; }
  QSlider* MomentSlider() const { return momentSlider_; }
  QToolButton* PickButton() const { return pick_; }
  QToolButton* PinButton() const { return pin_; }
  QPushButton* OffButton() const { return off_; }
  const NumberFormat& ForceFormat() const { return forceFormat_; }

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FillRow(int row);
  void OnSliderMoved(bool moment);
  void OnPickToggled(bool on);
  void OnPicked(mvkPassport* object);
  void ToggleForce(int row);
  void ChooseColour(int row);
  void ChooseFormat(bool moment);
  void Highlight(mvkImageForce* image);
  void Redraw();

  BodyForceView& view_;
  mvkPassport* body_;
  std::vector<mvkImageForce*> images_;
  NumberFormat forceFormat_;
  NumberFormat momentFormat_;
  QTreeWidget* list_ = nullptr;
  QSlider* forceSlider_ = nullptr;
  QSlider* momentSlider_ = nullptr;
  QToolButton* pick_ = nullptr;
  QToolButton* pin_ = nullptr;
  QPushButton* off_ = nullptr;
  HWND relay_ = nullptr;
  bool closing_ = false;
  bool sending_ = false;
};

// The dialogs of one view: closed (the view goes, research ends) / their lists repainted.
void CloseBodyForceDialogs(const BodyForceView& view);
void RepaintBodyForceDialogs(const BodyForceView& view);

}  // namespace velto::ui
