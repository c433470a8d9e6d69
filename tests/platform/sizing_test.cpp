// Child windows with a sizing frame are sized by dragging the band along their edges, within the
// tracking sizes they give and at the edges their hit test allows; MDI children at the frame of their
// sub-window, where their hit test allows too.
#include "platform/WinUser.h"
#include "platform/internal/QtBridge.h"
#include "tests/platform/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <vector>

namespace {

using velto::test::MessageLog;
using velto::test::RecordingProc;
using velto::test::ScopedClass;

int g_minHeight = 0;

// Sizable at the bottom edge only, with a minimum height.
LRESULT BottomOnlyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog::Add({hwnd, message, wParam, lParam, GetCurrentThreadId()});
  if (message == WM_NCHITTEST) {
    const LRESULT hit = DefWindowProc(hwnd, message, wParam, lParam);
    return hit == HTBOTTOM ? HTBOTTOM : (hit == HTNOWHERE ? HTNOWHERE : HTCLIENT);
  }
  if (message == WM_GETMINMAXINFO) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize.y = g_minHeight;
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool g_keepSize = false;

// An MDI child that, while g_keepSize is set, answers its sizing borders as client area.
LRESULT KeepSizeChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = DefMDIChildProc(hwnd, message, wParam, lParam);
  if (message == WM_NCHITTEST && g_keepSize && r >= HTLEFT && r <= HTBOTTOMRIGHT) return HTCLIENT;
  return r;
}

std::vector<WPARAM> g_sizingEdges;

// An MDI child whose frame stays square while a border is dragged (WM_SIZING): the edge's opposite
// side moves with it; it writes down each edge it is told of.
LRESULT SquareChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZING) {
    g_sizingEdges.push_back(wParam);
    auto* r = reinterpret_cast<RECT*>(lParam);
    const LONG w = r->right - r->left, h = r->bottom - r->top;
    if (wParam == WMSZ_TOP || wParam == WMSZ_BOTTOM) r->right = r->left + h;
    else if (wParam == WMSZ_TOPLEFT || wParam == WMSZ_TOPRIGHT) r->top = r->bottom - w;
    else r->bottom = r->top + w;
    return 1;
  }
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

class Sizing : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageLog::Clear();
    g_minHeight = 20;
    top_ = CreateWindowEx(0, recorder_.name(), "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top_);
  }
  void TearDown() override {
    if (IsWindow(top_)) DestroyWindow(top_);
    velto::test::DrainQueue();
  }

  HWND Child(const char* cls, DWORD style, HWND parent, int x, int y, int w, int h) {
    return CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }

  // A left-button drag on the widget of `hwnd` from a point of its client area by (dx, dy).
  static void Drag(HWND hwnd, QPoint from, int dx, int dy) {
    QWidget* w = platform::internal::WidgetOf(hwnd);
    ASSERT_NE(w, nullptr);
    const QPoint g = w->mapToGlobal(from);
    auto send = [w](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseMove, g, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, g + QPoint(dx / 2, dy / 2), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, g + QPoint(dx, dy), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, g + QPoint(dx, dy), Qt::LeftButton, Qt::NoButton);
  }

  static RECT InParent(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT tl{r.left, r.top};
    ScreenToClient(GetParent(hwnd), &tl);
    return RECT{tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top};
  }

  ScopedClass recorder_{"SizingRecorder", RecordingProc};
  ScopedClass bottomOnly_{"SizingBottomOnly", BottomOnlyProc};
  ScopedClass keepSize_{"SizingKeepSize", KeepSizeChildProc};
  ScopedClass square_{"SizingSquare", SquareChildProc};
  HWND top_ = nullptr;
};

TEST_F(Sizing, TheBottomEdgeIsDraggedAndTheWindowHearsOfIt) {
  HWND strip = Child(bottomOnly_.name(), WS_THICKFRAME, top_, 0, 30, 400, 60);
  ASSERT_TRUE(strip);
  MessageLog::Clear();
  Drag(strip, QPoint(200, 58), 0, 35);
  const RECT r = InParent(strip);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom - r.top, 95);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(MessageLog::Count(WM_ENTERSIZEMOVE, strip), 1);
  EXPECT_EQ(MessageLog::Count(WM_EXITSIZEMOVE, strip), 1);
  const auto sizes = MessageLog::Only({WM_SIZE}, strip);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(sizes.back().lParam)), 95);
  // The press in the band is no click of the window.
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, strip, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
}

TEST_F(Sizing, TheWindowsHitTestAndTrackingSizeRule) {
  HWND strip = Child(bottomOnly_.name(), WS_THICKFRAME, top_, 0, 30, 400, 60);
  // The top edge answers HTCLIENT: nothing is sized and the press is an ordinary click.
  Drag(strip, QPoint(200, 1), 0, -20);
  EXPECT_EQ(InParent(strip).bottom - InParent(strip).top, 60);
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, strip, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  // Upwards from the bottom, not below the minimum height.
  g_minHeight = 45;
  Drag(strip, QPoint(200, 58), 0, -40);
  EXPECT_EQ(InParent(strip).top, 30);
  EXPECT_EQ(InParent(strip).bottom - InParent(strip).top, 45);
}

TEST_F(Sizing, TheBandLiesOverTheWindowsChildrenAndNeedsASizingFrame) {
  HWND strip = Child(bottomOnly_.name(), WS_THICKFRAME, top_, 0, 30, 400, 60);
  // A child that covers the whole strip, as a list box in it does.
  HWND inner = Child(recorder_.name(), 0, strip, 0, 0, 400, 60);
  ASSERT_TRUE(inner);
  Drag(inner, QPoint(100, 59), 0, 20);
  EXPECT_EQ(InParent(strip).bottom - InParent(strip).top, 80);
  // Without WS_THICKFRAME there is no band.
  HWND plain = Child(bottomOnly_.name(), 0, top_, 0, 150, 400, 60);
  Drag(plain, QPoint(200, 58), 0, 30);
  EXPECT_EQ(InParent(plain).bottom - InParent(plain).top, 60);
}

// The frame of an MDI child's sub-window: the default hit test names its caption, borders and corners,
// and a drag on a border sizes the window only while the child answers a sizing code there.
TEST_F(Sizing, AnMdiChildsFrameSizesItWhereItsHitTestAllows) {
  ShowWindow(top_, SW_SHOW);
  HWND client = Child("MDICLIENT", 0, top_, 0, 0, 400, 300);
  ASSERT_TRUE(client);
  g_keepSize = false;
  MDICREATESTRUCT mcs{keepSize_.name(), "framed", nullptr, 20, 20, 200, 150, WS_VISIBLE, 0};
  HWND child = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_TRUE(child);
  QWidget* sub = platform::internal::WidgetOf(child)->parentWidget();
  ASSERT_NE(sub, nullptr);
  RECT frame{}, inner{};
  GetWindowRect(child, &frame);
  GetClientRect(child, &inner);
  POINT origin{0, 0};
  ClientToScreen(child, &origin);
  ASSERT_GT(origin.x, frame.left);
  ASSERT_GT(origin.y, frame.top + 2 * (origin.x - frame.left));
  const int midX = (frame.left + frame.right) / 2, midY = (origin.y + origin.y + inner.bottom) / 2;
  const auto hit = [&](int x, int y) { return SendMessage(child, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y))); };
  const struct {
    int x, y;
    LRESULT expected;
  } cases[] = {
      {midX, midY, HTCLIENT},
      {midX, (frame.top + origin.y) / 2 + 1, HTCAPTION},
      {frame.left, midY, HTLEFT},
      {frame.right - 1, midY, HTRIGHT},
      {midX, frame.top, HTTOP},
      {midX, frame.bottom - 1, HTBOTTOM},
      {frame.right - 1, frame.bottom - 1, HTBOTTOMRIGHT},
      {frame.left, frame.top, HTTOPLEFT},
      {frame.right + 5, midY, HTNOWHERE},
  };
  for (const auto& c : cases) EXPECT_EQ(hit(c.x, c.y), c.expected) << c.x << "," << c.y;

  // A drag of the right border by 40 pixels, in the sub-window's own coordinates.
  const auto dragRight = [&](int dx) {
    const QPoint from = sub->mapFromGlobal(QPoint(frame.right - 1, midY));
    const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(local), QPointF(sub->mapToGlobal(local)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(sub, &e);
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
  };
  const int width = frame.right - frame.left;
  g_keepSize = true;
  EXPECT_EQ(hit(frame.right - 1, midY), HTCLIENT);
  dragRight(40);
  EXPECT_EQ(sub->width(), width);
  g_keepSize = false;
  dragRight(40);
  EXPECT_EQ(sub->width(), width + 40);
  GetWindowRect(child, &frame);
  EXPECT_EQ(frame.right - frame.left, width + 40);
}

// A drag of an MDI child's border tells the child the edge being dragged and the frame's new rectangle
// (WM_SIZING); the child's correction is the size the frame takes. Each border in turn, and a corner:
// the frame stays square, and a border where a corrected drag left it is dragged again.
TEST_F(Sizing, AnMdiChildHearsTheEdgeDraggedAndItsCorrectionHolds) {
  ShowWindow(top_, SW_SHOW);
  HWND client = Child("MDICLIENT", 0, top_, 0, 0, 400, 300);
  ASSERT_TRUE(client);
  MDICREATESTRUCT mcs{square_.name(), "square", nullptr, 60, 40, 150, 150, WS_VISIBLE, 0};
  HWND child = reinterpret_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  ASSERT_TRUE(child);
  QWidget* sub = platform::internal::WidgetOf(child)->parentWidget();
  ASSERT_NE(sub, nullptr);
  const struct {
    const char* border;
    QPoint (*from)(QSize);  // in the sub-window's coordinates
    QPoint by;
    WPARAM edge;
  } drags[] = {
      {"right", [](QSize s) { return QPoint(s.width() - 1, s.height() / 2); }, QPoint(40, 0), WMSZ_RIGHT},
      {"bottom", [](QSize s) { return QPoint(s.width() / 2, s.height() - 1); }, QPoint(0, -30), WMSZ_BOTTOM},
      {"left", [](QSize s) { return QPoint(0, s.height() / 2); }, QPoint(-20, 0), WMSZ_LEFT},
      {"bottom right", [](QSize s) { return QPoint(s.width() - 1, s.height() - 1); }, QPoint(16, 10), WMSZ_BOTTOMRIGHT},
      {"bottom again", [](QSize s) { return QPoint(s.width() / 2, s.height() - 1); }, QPoint(0, 24), WMSZ_BOTTOM},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.border);
    g_sizingEdges.clear();
    const QSize before = sub->size();
    const QPoint from = d.from(before);
    const auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(local), QPointF(sub->mapToGlobal(local)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(sub, &e);
    };
    send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + d.by / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + d.by, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + d.by, Qt::LeftButton, Qt::NoButton);
    ASSERT_FALSE(g_sizingEdges.empty()) << "the child heard of the drag";
    for (WPARAM e : g_sizingEdges) EXPECT_EQ(e, d.edge);
    EXPECT_NE(sub->size(), before) << "the drag sized the frame";
    EXPECT_EQ(sub->width(), sub->height()) << "the child's correction holds";
    RECT frame{};
    GetWindowRect(child, &frame);
    EXPECT_EQ(frame.right - frame.left, frame.bottom - frame.top);
  }
}

}  // namespace
