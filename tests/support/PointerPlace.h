// The display's pointer put where a hand puts it before it presses or clicks: the window system is asked to
// move it there, and the test waits until the window system reports it there (code that reads the cursor's
// place then finds it). Qt alone, for tests with the program's shell and for those without it.
#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QPoint>
#include <QtGui/QCursor>
#include <QtWidgets/QApplication>

namespace velto::test {

// The pointer put over `global` (screen coordinates); waits up to 5 s for the display to have it there (a
// busy machine may take seconds). Whether it is there.
inline bool PlacePointer(QPoint global) {
  if (QCursor::pos() == global) return true;
  QCursor::setPos(global);
  QElapsedTimer wait;
  wait.start();
  while (QCursor::pos() != global && wait.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return QCursor::pos() == global;
}

}  // namespace velto::test
