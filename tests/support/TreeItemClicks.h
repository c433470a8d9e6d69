// A user's clicks on the items of a tree view (the platform's tree control, drawn by a Qt item view).
#pragma once

#include "platform/WinTreeView.h"
#include "platform/internal/QtBridge.h"

#include <QtCore/QPoint>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>

#include <gtest/gtest.h>

namespace velto::test {

// The viewport of the tree's item view, which takes the mouse.
inline QWidget* TreeViewport(HWND tree) {
  return static_cast<QAbstractScrollArea*>(platform::internal::WidgetOf(tree))->viewport();
}

// The middle of the item's text in the viewport, the item made visible first (its branches opened).
inline QPoint TreeItemPoint(HWND tree, HTREEITEM item) {
  SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  RECT r{};
  TreeView_SetRectItem(&r, item);
  EXPECT_TRUE(SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) - TreeViewport(tree)->pos();
}

// A click on the item (which selects it) and, with `twice`, a double click after it.
inline void ClickTreeItem(HWND tree, HTREEITEM item, bool twice = false) {
  const QPoint at = TreeItemPoint(tree, item);
  QTest::mouseClick(TreeViewport(tree), Qt::LeftButton, Qt::NoModifier, at);
  if (twice) QTest::mouseDClick(TreeViewport(tree), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace velto::test
