// The entry of the Qt dialogs for the rest of the program: plain functions whose signatures carry no
// Qt class by value (window handles, C strings, model records and objects, bools and pointers to
// interfaces). The dialogs in turn reach the model only through the bridge call-backs
// (model/ModelBridge.h), which InitInterface installs.
//
// Every dialog is parented to a native window through a host widget (QWinWidget) made on the window's
// handle and centred over it; deleting the host deletes the dialog it parents.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class QApplication;
class QDialog;
class QWidget;
class QWinWidget;
struct CalcSettings;
class CoSimSettings;
class mvkPassport;
class mvkVeltoTree;
class mvkItemTable;
namespace velto::iface {
class TireCharactsRecord;
}

// Once, early at start-up, after the application exists: takes the application (null: the one made by
// the platform layer, or a new one), keeps number conversions independent of the user's locale and
// installs the bridge call-backs. A second call is a program error ("!pQApp").
void InitInterface(QApplication* app);
// Whether InitInterface has run (for the program's tests, which share one process).
bool IsInterfaceInitialised();

// The width a dialog needs for its whole title in its title bar (the title's text in the dialog's font made
// bold, beside the bar's icon and buttons), and the dialog kept at least that wide as far as its maximum
// width allows.
int TitleWidth(const QDialog& dialog);
void FitTitle(QDialog& dialog);
// Runs a dialog modally, first kept wide enough for its title: QDialog::exec, or, with a hook set (the
// program's tests of the frame), the hook, which acts on the shown dialog and closes it. Returns the
// dialog's result.
int RunModalDialog(QDialog& dialog);
// Sets the hook (null: exec again); returns the previous one.
std::function<void(QDialog&)> SetModalQtDialogHook(std::function<void(QDialog&)> hook);
// Whether a hook is set (dialogs that run their own message loop are then run through RunModalDialog).
bool HasModalQtDialogHook();

// F1 anywhere in the window opens a help topic ("::/MonteCarlo1_p0.htm") of the language's help file.
void ShowHelpOnF1(QWidget* window, const char* topic);
// The solver settings dialog on the record, modal; editable outside a research. Always true.
bool OpenCalcSettings(HWND parent, CalcSettings* record, bool editable);

// The units dialog, modal: IDOK, or -1 when cancelled.
int ShowUnitsDialog(HWND parent);
// The ground body dialog, modal: IDOK, or 0 when cancelled.
int ShowSetGroundDialog(HWND parent);

// The mass sum view of the current project, modal.
void OpenMassSum(HWND parent);
// The mass view of one object (null: the bodies, nothing shown), modal.
void OpenMassView(HWND parent, mvkPassport* object);

// The tire characteristics dialog (modeless). With the dialog slot already filled: the dialog only
// takes the title (UTF-8) and the answer is false. Otherwise a host on the parent window and the dialog
// are made and stored in the two slots; true. The owner deletes them with DeleteQtWidget(host).
bool OpenTireCharacts(HWND parent, const char* title, QWidget** dialogSlot, QWinWidget** hostSlot, void* userData,
                      void (*showKy)(void*), void (*closed)(void*));
// Shows the record in the dialog (and the dialog); false for a null dialog.
bool ShowTireCharacts(QWidget* dialog, velto::iface::TireCharactsRecord* record);
// Shows the record's values again; null: nothing.
void UpdateTireCharacts(QWidget* dialog);
// Enables or disables the dialog's graph button; null: nothing.
void EnableTireCharacts(QWidget* dialog, bool on);

// The co-simulation dialog on the object's settings record (modal); a null owner does nothing.
void EditSimulinkObject(HWND parent, mvkPassport* object, mvkPassport* owner, CoSimSettings* record);

// A new table widget of that many columns without parent, through its plain interface (null when it
// cannot be made).
mvkItemTable* NewItemTable(int columns);
// A new model tree widget without parent, through its plain interface.
mvkVeltoTree* NewVeltoTree();

// The host of a dialog on a native window (the window's widget; none for a null or message-only window).
class QWinWidget;
QWinWidget* NewWinWidget(HWND parent);
// Deletes the widget (a host deletes the dialog it parents); null: nothing.
void DeleteQtWidget(QWidget* widget);
