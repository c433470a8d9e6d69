// What the analysis tasks' editors and run windows share: texts between the model's single-byte form,
// UTF-8 and Qt, language resources, objects carried by list and tree items, and the desk's pending
// messages taken off as one text for a warning box.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <string>

class kvstring;
class mvkPassport;
class QListWidgetItem;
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
// Every pending desk message composed, oldest first, one per line; the desk is left empty.
std::string TakeDesk();

}  // namespace velto::iface::study
