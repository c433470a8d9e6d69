// The object editor's window and the creation palettes driven as a person drives them on a display: a
// kind's button clicked on the object bar, then the bar's create button, the way's item clicked in the
// palette that opens; the name and the cells' texts typed in the editor, the cells chosen with the mouse,
// the level confirmed with Enter. Shared by the suites that build models in the window.
#pragma once

#include "Interface/BodyWorkerDialog.h"
#include "editor/ObjectEditor.h"
#include "kit/MagicBox.h"
#include "kit/ObjectBar.h"
#include "kit/Toolbar.h"
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "tests/frame/FrameMenuClicks.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ShownWidgetWatch.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace velto::test {

// Control `id` of the object editor's window; null while the editor is closed.
inline QWidget* EditorControl(int id) {
  mvkDesktop* editor = mvkDesktop::Get();
  return editor && editor->GetWindow() ? platform::internal::WidgetOf(GetDlgItem(editor->GetWindow(), id)) : nullptr;
}

// The text typed over what field `id` holds (305 the name, 313 the value of the chosen cell).
inline void TypeInEditor(int id, const std::string& text) {
  auto* edit = qobject_cast<QLineEdit*>(EditorControl(id));
  ASSERT_NE(edit, nullptr) << id;
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
  PumpMessages();
}

// The editor's cell clicked in its list.
inline void ClickEditorCell(int cell) {
  auto* list = qobject_cast<QListWidget*>(EditorControl(312));
  ASSERT_NE(list, nullptr);
  ASSERT_LT(cell, list->count());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(cell)).center());
  PumpMessages();
}

// A key pressed in the editor's value field.
inline void PressInValueField(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  auto* edit = qobject_cast<QLineEdit*>(EditorControl(313));
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  QTest::keyClick(edit, key, modifiers);
  PumpMessages();
}

// The body worker a new body opened, closed with its button (the editor stays shut while it is open).
inline void CloseBodyWorker() {
  if (auto* worker = velto::iface::dlgBodyWorker::Current()) {
    QTest::mouseClick(worker->CloseButton(), Qt::LeftButton);
    PumpMessages();
  }
}

// The way (kind, subtype `way`) chosen by the program's palette hook in place of a click on its item: for
// the tests of the editor itself, which start from a new object of a given way. The hook stays until the
// next choice on the kind bar; any other palette it answers chooses nothing.
inline void ChooseThroughPaletteHook(int kind, int way) {
  CloseBodyWorker();
  GetMagicBoxServices().trackPalette = [kind, way](HMENU, int, int, HWND) {
    const auto& records = mvkMagicBox::Get()->GetRecords();
    for (std::size_t i = 0; i < records.size(); ++i)
      if (records[i].type == kind && records[i].subtype == way) mvkMagicBox::Get()->OnCommand(static_cast<int>(i));
    return -1;
  };
  mvkMagicBox::Get()->CreateObject(kind, 0);
  PumpMessages();
}

// Clicks the item `id` of a creation palette: a cell of the grid its items stand in (the cells in the
// order of their items), or an item of a palette of one column.
inline bool ClickPaletteItem(QMenu* palette, UINT id) {
  for (QGridLayout* grid : palette->findChildren<QGridLayout*>()) {
    const auto items = grid->parentWidget()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    for (int k = 0; k < items.size() && k < grid->count(); ++k) {
      QWidget* cell = grid->itemAt(k)->widget();
      if (items[k]->data().toUInt() != id || !cell) continue;
      QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
      return true;
    }
  }
  for (QAction* a : palette->actions()) {
    if (a->data().toUInt() != id) continue;
    ClickAt(palette, palette->actionGeometry(a).center());
    return true;
  }
  return false;
}

// The kind's button clicked on the object bar (a kind chosen already stays chosen), then the bar's create
// button; the way's item clicked in the creation palette that opens (a kind of a single way, and the flag,
// whose button starts a reference to one, start at once without a palette). The editor is then open on a
// new object of the kind. `look`, when given, sees the palette as it is shown, before the click.
inline void ChooseOnKindBar(int kind, int way, const std::function<void(QMenu*)>& look = {}) {
  CloseBodyWorker();
  GetMagicBoxServices().trackPalette = nullptr;
  Toolbar* bar = ObjectBar::GetToolbar();
  ASSERT_NE(bar, nullptr);
  if (ObjectBar::GetCheckedKind() != kind) {
    ASSERT_TRUE(ClickToolbarButton(bar->FindBar(kind), static_cast<UINT>(kind))) << "the kind's button " << kind;
  }
  ASSERT_EQ(ObjectBar::GetCheckedKind(), kind);
  const std::vector<PaletteRecord> records = CollectCreationRecords(kind, false);
  const auto record = std::find_if(records.begin(), records.end(),
                                   [&](const PaletteRecord& r) { return r.type == kind && r.subtype == way; });
  // A way the palette does not list is one the button starts at once.
  const bool palette = record != records.end() && (records.size() > 1 || OffersReferenceItem(kind));
  const UINT item = static_cast<UINT>(record - records.begin());
  bool shown = false, clicked = false;
  {
    const auto watch = WhenMenuShown([&](QMenu* menu) {
      shown = true;
      if (look) look(menu);
      clicked = ClickPaletteItem(menu, item);
      if (!clicked) QTest::keyClick(menu, Qt::Key_Escape);
    });
    ASSERT_TRUE(ClickToolbarButton(bar->FindBar(419), 419)) << "the object bar's create button";
  }
  ASSERT_EQ(shown, palette) << "a palette for kind " << kind;
  if (palette) {
    ASSERT_TRUE(clicked) << "the way's item in the palette";
  }
  ASSERT_TRUE(WaitFor([] { return mvkDesktop::Get() && mvkDesktop::Get()->GetWindow() && mvkDesktop::Get()->GetLevelCount() > 0; }))
      << "the editor on the new object of kind " << kind;
  mvkDesktop* editor = mvkDesktop::Get();
  mvkPassport* made = editor->GetLevel(editor->GetLevelCount() - 1)->object;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetType(false), kind);
}

}  // namespace velto::test
