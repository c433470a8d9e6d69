#include "Interface/StudyDialogText.h"

#include "desk/Broadcasts.h"
#include "desk/InfoDesk.h"
#include "desk/VeltoError.h"
#include "desk/WindowShell.h"
#include "kvcore/kvstring.h"
#include "model/Manager.h"
#include "model/ModelBridge.h"
#include "model/Passport.h"
#include "model/Units.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "studies/StudyValues.h"
#include "texted/RemarkEditor.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidgetItem>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItem>
#include <QtWidgets/QTreeWidgetItemIterator>

#include <cstdio>
#include <list>

namespace velto::iface::study {

QString ToQt(const kvstring& text) { return QString::fromStdString(text.ToUtf8()); }
QString ToQt(const std::string& utf8) { return QString::fromStdString(utf8); }

QString Res(int id) {
  kvstring text;
  LoadResString(text, id);
  return ToQt(text);
}

kvstring FullName(mvkPassport* obj) {
  kvstring name;
  if (obj) obj->GetFullName(name, '.');
  return name;
}

mvkPassport* ObjectOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<mvkPassport*>(item->data(0, kObjectRole).value<qulonglong>()) : nullptr;
}
mvkPassport* ObjectOf(const QListWidgetItem* item) {
  return item ? reinterpret_cast<mvkPassport*>(item->data(kObjectRole).value<qulonglong>()) : nullptr;
}
QString ValueText(mvkPassport* obj, double si, int width, int digits) {
  const saUnits dimension = velto::studies::DimensionOf(obj);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*e", width, digits, ToCurrentUnits(dimension, si));
  return QString::fromLatin1(buf) + " " + ToQt(dimension.GetUnitsText()).trimmed();
}

QVariant Handle(mvkPassport* obj) { return QVariant::fromValue(reinterpret_cast<qulonglong>(obj)); }

namespace {

void FillBranch(QTreeWidgetItem* parent, QTreeWidget* tree, mvkPassport* container, int filter, int highest,
                int depth) {
  std::list<mvkPassport*> objects;
  velto::model::ListObjects(objects, container, 0, filter, highest, nullptr, 0);
  for (mvkPassport* obj : objects) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQt(obj->GetName()));
    item->setData(0, kObjectRole, Handle(obj));
    if (depth < 8 && obj != container) FillBranch(item, tree, obj, filter, highest, depth + 1);
  }
}

}  // namespace

void FillObjectTree(QTreeWidget* tree, mvkPassport* container, int filter, int highest) {
  FillBranch(nullptr, tree, container, filter, highest, 0);
}

bool SelectObjectItem(QTreeWidget* tree, mvkPassport* object) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (ObjectOf(*it) == object) {
      tree->setCurrentItem(*it);
      return true;
    }
  return false;
}

std::string TakeDesk() {
  InfoDesk* desk = GetInfoDesk();
  std::string text;
  while (desk && desk->GetCount() > 0) {
    const InfoDesk::Pending p = desk->GetPending(desk->GetCount() - 1);
    kvstring line;
    InfoDesk::Compose(line, p.group, p.number, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4]);
    if (line.IsEmpty()) line = kvstring(std::to_string(p.group) + "/" + std::to_string(p.number));
    text = line.ToUtf8() + (text.empty() ? "" : "\n" + text);
    desk->SetTop(desk->GetCount() - 1);
  }
  return text;
}

QTreeWidget* RowList(QWidget* owner, const QStringList& heads, bool editValues) {
  auto* list = new QTreeWidget(owner);
  list->setRootIsDecorated(false);
  list->setColumnCount(heads.size());
  list->setHeaderLabels(heads);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (editValues) {
    // The value columns are edited in place; the object's name is not.
    QObject::connect(list, &QTreeWidget::itemClicked, list, [list](QTreeWidgetItem* item, int column) {
      if (column > 0 && list->isEnabled()) list->editItem(item, column);
    });
  }
  return list;
}

bool Listed(const QTreeWidget* list, const mvkPassport* obj) {
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (ObjectOf(list->topLevelItem(i)) == obj) return true;
  return false;
}

void AddListGroup(QVBoxLayout* column, const QString& title, QAbstractButton* mode, QWidget* list,
                  QPushButton* remove) {
  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(title));
  if (mode) head->addWidget(mode);
  column->addLayout(head);
  column->addWidget(list);
  if (remove) column->addWidget(remove);
}

QVBoxLayout* Stack(std::initializer_list<QWidget*> widgets) {
  auto* stack = new QVBoxLayout;
  for (QWidget* w : widgets) stack->addWidget(w);
  return stack;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

void WarningBox(const std::string& utf8) {
  kvstring caption;
  LoadResString(caption, 44);
  MessageBox(nullptr, kvstring::FromUtf8(utf8).c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void Warn(const std::string& utf8, std::vector<std::string>& shown) {
  if (utf8.empty()) return;
  shown.push_back(utf8);
  WarningBox(utf8);
}

QPushButton* RemarkButton(QDialog* editor, mvkPassport* command) {
  auto* button = new QPushButton(QStringLiteral("R"), editor);
  button->setObjectName(QStringLiteral("remark"));
  button->setToolTip(QCoreApplication::translate("StudyDialogs", "Пояснения к объекту"));
  if (!command) {
    button->setEnabled(false);
    return button;
  }
  manager* m = GetCurrentManager();
  const kvstring remark = command->GetComment();
  const bool modified = m && m->IsModified();
  QObject::connect(button, &QPushButton::clicked, editor, [editor, command] {
    RemarkEditRequest request;
    request.object = command;
    request.which = 1;
    EditRemark(platform::internal::NearestWindowOf(editor), &request);
  });
  QObject::connect(editor, &QDialog::rejected, editor, [command, remark, modified, m] {
    if (command->GetComment() == remark) return;
    command->SetComment(remark);
    if (m && m == GetCurrentManager() && !modified) m->SetModified(false);
    if (kvShell) kvShell->PostAll(velto::broadcast::kObjectChanged, 0, reinterpret_cast<LPARAM>(command));
  });
  return button;
}

}  // namespace velto::iface::study
