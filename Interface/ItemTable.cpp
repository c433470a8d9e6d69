#include "Interface/ItemTable.h"

#include "Interface/SelectObjectsDialog.h"
#include "Interface/VeltoTree.h"
#include "desk/VeltoError.h"
#include "model/ModelBridge.h"
#include "model/Units.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>

#include <algorithm>
#include <set>

namespace {

const BridgeCallbacks& Bridge() {
  velto::model::InstallBridgeCallbacks();
  return velto::model::GetBridgeCallbacks();
}

// True while the table code itself changes a cell: its change is not a user's edit.
bool gGuard = false;
// The background of a cell before it was refused.
QBrush& NormalBrush() {
  static QBrush brush;
  return brush;
}

struct GuardScope {
  bool previous = gGuard;
  GuardScope() { gGuard = true; }
  ~GuardScope() { gGuard = previous; }
};

std::string TextOf(const QTableWidgetItem* cell) { return cell->QTableWidgetItem::text().toStdString(); }

}  // namespace

// ---- cells

mvkListItemQt::mvkListItemQt(int kind) : QTableWidgetItem(0), mvkListItem(kind) {}

bool mvkListItemQt::CheckUnits(const std::string& typed) {
  bool ok = false;
  if (!freeUnits && Units() != nullptr) {
    ok = Bridge().checkUnitsText(Units(), typed);
  } else {
    // The text defines the cell's units: they go into a record of the cell's own, never into one it
    // borrows from an object.
    saUnits* parsed = nullptr;
    ok = Bridge().parseUnitsText(typed, &parsed);
    if (ok) OwnUnits(parsed);
  }
  if (ok)
    MarkItemValid(this);
  else
    MarkItemInvalid(this);
  return ok;
}

bool mvkListItemQt::CheckName(const std::string& typed) {
  if (Bridge().validateName(typed.c_str(), Object())) {
    MarkItemValid(this);
    return true;
  }
  if (!typed.empty()) MarkItemInvalid(this);
  return false;
}

mvkPassport* mvkListItemQt::ResolveObject(const std::string& typed, mvkPassport* container) {
  if (!typed.empty() && typed == mvkListItem::text && !icon().isNull()) return Object();
  if (mvkPassport* found = Bridge().findOrMakeScalar(typed, container)) return found;
  if (!typed.empty()) MarkItemInvalid(this);
  object = nullptr;
  return nullptr;
}

void ShowObjectInItem(mvkListItemQt* cell, mvkPassport* object) {
  ObjectDescription d;
  d.wantValue = true;
  d.fullName = true;
  Bridge().describeForTables(object, &d);
  cell->object = object;
  QFont f = cell->font();
  f.setWeight(d.readOnly ? QFont::Bold : QFont::Normal);
  cell->setFont(f);
  cell->setText(QString::fromStdString(d.name));
  cell->setIcon(MarkIcon(d));
  cell->setToolTip(QString::fromStdString(d.comment));
  cell->mvkListItem::text = d.name;
  MarkItemValid(cell);
}

bool IsItemInvalid(const QTableWidgetItem* cell) {
  return cell->background().style() != Qt::NoBrush && cell->background().color().red() == 255 &&
         cell->background().color().green() == 0;
}

void MarkItemInvalid(QTableWidgetItem* cell) {
  if (cell->background().color().red() != 255) NormalBrush() = cell->background();
  cell->setBackground(QBrush(QColor(255, 0, 0)));
  QTableWidget* table = cell->tableWidget();
  if (table == nullptr) return;
  table->viewport()->repaint();
  QWidget* page = table->parentWidget();
  if (page == nullptr || page->isVisible()) return;
  if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) {
    if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
      tabs->setCurrentWidget(page);
    else
      stack->setCurrentWidget(page);
    return;
  }
  page->show();
  page->raise();
  page->activateWindow();
}

void MarkItemValid(QTableWidgetItem* cell) {
  cell->setBackground(NormalBrush());
  if (QTableWidget* table = cell->tableWidget()) table->viewport()->repaint();
}

// ---- the table

mvkItemTable::mvkItemTable(std::uint16_t columns)
    : columns_(columns), editableColumns(columns, false), columnValues(columns, 0) {
  if (columns == 0) ReportError(kvstring("Interface/wgtVeltoTree/VeltoTree, line 196: scol>0"));
}

mvkTableQt::mvkTableQt(std::uint16_t columns, QWidget* parent) : QTableWidget(parent), mvkItemTable(columns) {
  setObjectName(QStringLiteral("mvkTableQt"));
  setColumnCount(columns);
  setIconSize(QSize(24, 24));
  setCornerButtonEnabled(false);
  connect(this, &QTableWidget::itemChanged, this, &mvkTableQt::myItemChanged);
  connect(this, &QTableWidget::itemClicked, this, &mvkTableQt::myItemActivated);
  connect(this, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem*) { delSelButton(); });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) { delSelButton(); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int, int) { delSelButton(); });
  horizontalHeader()->setStretchLastSection(true);
}

mvkTableQt::~mvkTableQt() = default;

void mvkTableQt::SetTitles(const std::list<std::string>& titles) {
  if (titles.size() != columns_)
    ReportError(kvstring("Interface/wgtVeltoTree/VeltoTreeQt, line 221: title.size() == size_col"));
  QStringList labels;
  for (const std::string& t : titles) labels << QString::fromStdString(t);
  setHorizontalHeaderLabels(labels);
}

void mvkTableQt::AddRow(const std::list<mvkListItem*>& cells) {
  if (cells.size() > columns_) {
    for (mvkListItem* c : cells) delete c;  // refused: the table does not take them
    ReportError(kvstring("Interface/wgtVeltoTree/VeltoTreeQt, line 241: col < size_col"));
  }
  adding = true;
  const int row = rowCount();
  insertRow(row);
  int column = 0;
  for (mvkListItem* c : cells) {
    auto* cell = dynamic_cast<mvkListItemQt*>(c);
    if (cell != nullptr) {
      Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
      if (editableColumns[column]) flags |= Qt::ItemIsEditable;
      cell->setFlags(flags);
      setItem(row, column, cell);
    }
    ++column;
  }
  adding = false;
}

void mvkTableQt::GetSelectedRows(std::list<mvkListItem*>& out) {
  for (QTableWidgetItem* cell : selectedItems()) {
    if (cell->column() != 0) continue;
    for (int c = 0; c < columns_; ++c) out.push_back(dynamic_cast<mvkListItem*>(item(cell->row(), c)));
  }
}

void mvkTableQt::GetAllItems(std::list<mvkListItem*>& out) {
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columns_; ++c) out.push_back(dynamic_cast<mvkListItem*>(item(r, c)));
}

void mvkTableQt::DeleteSelectedRows() {
  delSelButton();
  std::list<mvkListItem*> cells;
  GetSelectedRows(cells);
  std::set<int, std::greater<int>> rows;
  for (mvkListItem* c : cells)
    if (auto* cell = dynamic_cast<QTableWidgetItem*>(c); cell != nullptr && cell->column() == 0) rows.insert(cell->row());
  for (int r : rows) removeRow(r);
}

void mvkTableQt::DeleteAllRows() {
  delSelButton();
  for (int r = rowCount() - 1; r >= 0; --r) removeRow(r);
}

void mvkTableQt::myItemChanged(QTableWidgetItem* changed) {
  if (gGuard) return;
  const std::string typed = TextOf(changed);
  auto* cell = dynamic_cast<mvkListItemQt*>(changed);
  if (cell == nullptr) return;
  delSelButton();
  switch (cell->kind) {
    case mvkListItem::kObject: {
      mvkPassport* object = cell->ResolveObject(typed, container);
      if (object == nullptr) {
        cell->object = nullptr;
        cell->mvkListItem::text = typed;
        if (!cell->icon().isNull()) {
          GuardScope guard;
          cell->setIcon(QIcon());
        }
        return;
      }
      if (!adding) cell->mvkListItem::text = typed;
      if (object != cell->Object() || cell->icon().isNull()) {
        GuardScope guard;
        ShowObjectInItem(cell, object);
      }
      // The units cells of the row follow the object.
      for (mvkListItem* l : cell->linked) {
        auto* units = dynamic_cast<mvkListItemQt*>(l);
        if (units == nullptr || units->kind != mvkListItem::kUnits || cell->Object() == nullptr) continue;
        units->freeUnits = false;
        ObjectDescription d;
        d.wantValue = true;
        Bridge().describeForTables(cell->Object(), &d);
        units->object = d.units;
        units->mvkListItem::text = d.unitsText;
        units->setText(QString::fromStdString(d.unitsText));
      }
      return;
    }
    case mvkListItem::kUnits:
      cell->mvkListItem::text = typed;
      cell->CheckUnits(typed);
      return;
    case mvkListItem::kName:
      cell->mvkListItem::text = typed;
      cell->CheckName(typed);
      return;
    default:
      return;
  }
}

void mvkTableQt::myItemActivated(QTableWidgetItem* cell) {
  delSelButton();
  auto* item = dynamic_cast<mvkListItem*>(cell);
  if (item == nullptr || item->kind != mvkListItem::kObject) return;
  const QRect rect = visualItemRect(cell);
  const int width = std::max(20, rect.width() / 10);
  button_ = new QPushButton(QStringLiteral("..."), viewport());
  button_->setObjectName(QStringLiteral("btnSelectObject"));
  connect(button_, &QPushButton::clicked, this, &mvkTableQt::dlgSelectObj);
  // At the right end of the cell, over its full height.
  button_->setGeometry(rect.right() + 1 - width, rect.top(), width, rect.height());
  buttonCell_ = cell;
  button_->show();
}

void mvkTableQt::delSelButton() {
  if (button_ == nullptr) return;
  button_->hide();
  button_->deleteLater();
  button_ = nullptr;
}

void mvkTableQt::dlgSelectObj() {
  std::list<mvkPassport*> chosen;
  const velto::iface::SelectionFilter filter;
  velto::iface::dlgSelectObjects::Choose(nullptr, &chosen, false, nullptr, selectionType, &filter);
  if (!chosen.empty())
    if (auto* cell = dynamic_cast<mvkListItemQt*>(buttonCell_)) ShowObjectInItem(cell, chosen.front());
  buttonCell_ = nullptr;
  delSelButton();
}
