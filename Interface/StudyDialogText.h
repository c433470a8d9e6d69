// What the analysis tasks' editors and run windows share: texts between the model's single-byte form,
// UTF-8 and Qt, language resources, objects carried by list and tree items (and the project tree they are
// chosen from), and the desk's pending messages taken off as one text for a warning box.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <string>

class kvstring;
class mvkPassport;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;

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
// Every pending desk message composed, oldest first, one per line; the desk is left empty.
std::string TakeDesk();

}  // namespace velto::iface::study
