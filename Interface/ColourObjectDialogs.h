// The editors of the project's colour objects: an RGB colour is chosen in the system colour dialog with
// a panel for the object's name below it; an index colour is picked from the program's palette of 100 colours.
// Both have "Rem" (the object's remark in the remark editor) and "par" (whether the object is a
// parameter: checked it marks the object, unchecked the manager is asked to take the mark off; an
// object without a name cannot become one: desk message 2800/1, and the dialog stays). On OK the
// colour's values get the chosen numbers and texts (a new colour gets new values first), the project is
// marked modified and the views redraw what takes the colour; Cancel gives back the name and the mark.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <QtWidgets/QDialog>

#include <vector>

class mvkColor;
class mvkColorIndex;
class mvkColorRGB;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velto::iface {

// The system colour dialog for an RGB colour object, starting from its colour, with the name panel
// ("OBJECTNAME") below the colours: the object's name, its remark (701) and whether it is a parameter
// (702). The dialog is moved to the frame's top, OK is disabled for a colour outside the work assembly or
// a system one; a refused name, or a parameter without a name, keeps the dialog open; Cancel gives back the
// name and the mark. On OK the colour's three values get the chosen red, green and blue (numbers and
// texts), the object is rebuilt and checked and the project marked modified: true. False when cancelled
// or when the object lies outside the work assembly. The 16 custom colours are the program's.
bool ChooseObjectColor(mvkColorRGB* object, HWND owner);

// The palette dialog of an index colour object: 100 colour buttons, the chosen index and a name field.
class IndexColourDialog : public QDialog {
 public:
  explicit IndexColourDialog(mvkColorIndex& colour, QWidget* parent = nullptr);
  // The colour button of an index (0..99), the index shown and the name field.
  QPushButton* ColourButton(int index) const;
  int CurrentIndex() const { return current_; }
  QLineEdit* NameEdit() const { return name_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* RemarkButton() const { return remark_; }
  QPushButton* ParameterButton() const { return parameter_; }
  void reject() override;

 private:
  void Pick(int index);
  void OnOk();
  mvkColorIndex& colour_;
  kvstring openingName_;
  kvstring openingRemark_;
  bool openingParameter_ = false;
  QPushButton* remark_ = nullptr;
  QPushButton* parameter_ = nullptr;
  int initial_ = 0;
  int current_ = 0;
  QLineEdit* name_ = nullptr;
  QLabel* index_ = nullptr;
  QWidget* sample_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::vector<QPushButton*> buttons_;
};

// Edits an index or RGB colour object (a new one, not yet in the project, is placed in it on OK); true
// when it was changed.
bool EditColourObject(mvkColor* colour);
// Makes these dialogs the editors of colour objects.
void InstallColourObjectEditors();

}  // namespace velto::iface
