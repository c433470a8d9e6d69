// What the analysis tasks' editors and run windows share: texts between the model's single-byte form,
// UTF-8 and Qt, language resources, objects carried by list and tree items (and the project tree they are
// chosen from), and the desk's pending messages taken off as one text for a warning box.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <initializer_list>
#include <string>
#include <vector>

class kvstring;
class mvkPassport;
class QAbstractButton;
class QDialog;
class QHBoxLayout;
class QListWidgetItem;
class QPushButton;
class QStringList;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QWidget;

namespace velto::iface::study {

// The item data role that holds an item's object.
inline constexpr int kObjectRole = Qt::UserRole + 1;

QString ToQt(const kvstring& text);
QString ToQt(const std::string& utf8);
inline std::string ToUtf8(const QString& text) { return text.toStdString(); }
// A string resource of the current language.
QString Res(int id);
// The object's dotted full name; empty without an object.
kvstring FullName(mvkPassport* obj);
// The object an item carries (kObjectRole); null without one.
mvkPassport* ObjectOf(const QTreeWidgetItem* item);
mvkPassport* ObjectOf(const QListWidgetItem* item);
QVariant Handle(mvkPassport* obj);
// Fills the tree with the objects of the container that pass the kind filter (at most the object number
// `highest`; -1: any), each carrying its object, the objects inside them as branches (eight levels deep).
void FillObjectTree(QTreeWidget* tree, mvkPassport* container, int filter, int highest);
// Makes the first item carrying the object current; false when no item carries it.
bool SelectObjectItem(QTreeWidget* tree, mvkPassport* object);
// A value (SI) of the object in the current units, "%W.De" followed by a blank and the unit text.
QString ValueText(mvkPassport* obj, double si, int width = 15, int digits = 7);
// The editors' lists of rows, an object a row with its values in the further columns: no branches,
// several rows chosen at once; with `editValues` a click on a value column edits it in place.
QTreeWidget* RowList(QWidget* owner, const QStringList& heads, bool editValues);
// Whether a row of the list carries the object.
bool Listed(const QTreeWidget* list, const mvkPassport* obj);
// A titled list in a column of the editor: its title with the mode button beside it, the list, then its
// delete button (none when null).
void AddListGroup(QVBoxLayout* column, const QString& title, QAbstractButton* mode, QWidget* list,
                  QPushButton* remove);
// Widgets one under the other.
QVBoxLayout* Stack(std::initializer_list<QWidget*> widgets);
// The buttons at the right end of a row.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);
// The editor's remark button ("R"): the remark editor on the command's own remark. When the editor is
// cancelled the remark, and the project's modified mark when only the remark changed it, are what they
// were when the editor opened.
QPushButton* RemarkButton(QDialog* editor, mvkPassport* command);
// Every pending desk message composed, oldest first, one per line; the desk is left empty.
std::string TakeDesk();
// A warning box with the program's caption.
void WarningBox(const std::string& utf8);
// A non-empty text kept in `shown` and shown in a warning box.
void Warn(const std::string& utf8, std::vector<std::string>& shown);

}  // namespace velto::iface::study
