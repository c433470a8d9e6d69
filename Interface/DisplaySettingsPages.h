// Further pages of a 3-D view's display-settings dialog: the filter page (which kinds of objects and
// names the view draws) and the grid page of a project's view (grid, snapping, steps). A page reports
// its edits to the sheet state (render/DisplaySettingsSheet.h); Apply writes it and answers the change
// flags it caused.
#pragma once

#include "model/NameTable.h"

#include <QtWidgets/QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velto::render {
class Display3D;
}
namespace velto::ui {
class BenchWindow;
}

namespace velto::iface {

class DisplayFilterPage : public QWidget {
 public:
  // The rows of the page: the type codes a visibility box stands for, its control id and the id of its
  // name box (0: none).
  struct Row {
    int types[2];
    int visibilityId;
    int nameId;
    const char* label;
  };
  static const std::vector<Row>& Rows();

  explicit DisplayFilterPage(velto::render::Display3D& view, QWidget* parent = nullptr);
  // Writes the boxes into the edited filter; when it then differs from the view's, the view takes it
  // (flag 0x4). Answers the flags.
  int Apply();

  // The controls by the ids of the page (visibility boxes, name boxes, 1070, 1071, 545, 131, 516, 1094,
  // 508); null for an unknown id.
  QWidget* Control(int id) const;
  QCheckBox* Box(int id) const;
  const TypeFilter& EditedFilter() const { return edited_; }
  // The buttons' actions.
  void OnFiltersSwitch();
  void OnStandard();
  void OnShowAll();

 private:
  void Changed();
  QCheckBox* AddBox(int id, const QString& text);
  velto::render::Display3D& view_;
  TypeFilter edited_;
  std::vector<std::pair<int, QWidget*>> controls_;
  QLabel* filteringNote_ = nullptr;
};

class DisplayGridPage : public QWidget {
 public:
  explicit DisplayGridPage(velto::ui::BenchWindow& bench, QWidget* parent = nullptr);
  // Whether both step fields read as steps: a number (in the current units), a number with its units in
  // brackets, a formula or a scalar's name, of a length and of an angle, that the view takes. A field
  // that does not read, a quantity of another kind ((5500, 9) for the length, (5500, 10) for the angle)
  // or steps the view refuses (5400, 44) are told in a message box, and false answered: the page stays.
  // The view keeps its steps.
  bool CheckSteps();
  // Grid on or off (0x400), snapping (0x800), steps (0x1000); steps that do not suit the view are
  // refused and the fields show the steps in force again.
  int Apply();
  bool Differs() const;
  QCheckBox* GridBox() const { return grid_; }
  QCheckBox* SnapBox() const { return snap_; }
  QLineEdit* LengthEdit() const { return length_; }
  QLineEdit* AngleEdit() const { return angle_; }

 private:
  void Edited();
  // The field's step in SI units; false when it does not read (the desk holds why).
  static bool ReadStep(QLineEdit* e, bool angle, double* out);
  velto::ui::BenchWindow& bench_;
  QCheckBox* grid_ = nullptr;
  QCheckBox* snap_ = nullptr;
  QLineEdit* length_ = nullptr;
  QLineEdit* angle_ = nullptr;
};

// The composition page: which parts the view's window shows — its tool bar, its coordinate bar, the
// coordinate-system window and the top view (those two, which this window does not have, stay off).
class DisplayCompositionPage : public QWidget {
 public:
  explicit DisplayCompositionPage(velto::ui::BenchWindow& bench, QWidget* parent = nullptr);
  // The parts whose box differs from what the window shows: tool bar 0x2000, coordinate bar 0x4000,
  // coordinate window 0x8000, top view 0x10000.
  int Apply() const;
  bool Differs() const { return Apply() != 0; }
  QCheckBox* ToolBarBox() const { return toolBar_; }
  QCheckBox* CoordinateBarBox() const { return coordinateBar_; }
  QCheckBox* TopViewBox() const { return topView_; }
  QCheckBox* CoordinateWindowBox() const { return coordinateWindow_; }

 private:
  velto::ui::BenchWindow& bench_;
  QCheckBox* toolBar_ = nullptr;
  QCheckBox* coordinateBar_ = nullptr;
  QCheckBox* coordinateWindow_ = nullptr;
  QCheckBox* topView_ = nullptr;
};

// The stereo page: stereo drawing on or off, the two eyes' switches and the eye base (twice the eye
// offset of the view's stereo record).
class DisplayStereoPage : public QWidget {
 public:
  explicit DisplayStereoPage(velto::render::Display3D& view, QWidget* parent = nullptr);
  // Writes the page into the view's stereo record; false, with the warning shown and nothing applied,
  // when the eye base is not a positive number.
  bool Apply();
  bool Differs() const;
  QCheckBox* StereoBox() const { return stereo_; }
  QCheckBox* LeftBox() const { return left_; }
  QCheckBox* RightBox() const { return right_; }
  QLineEdit* BaseEdit() const { return base_; }

 private:
  void Edited();
  velto::render::Display3D& view_;
  QCheckBox* stereo_ = nullptr;
  QCheckBox* left_ = nullptr;
  QCheckBox* right_ = nullptr;
  QLineEdit* base_ = nullptr;
};

}  // namespace velto::iface
