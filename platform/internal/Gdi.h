// Qt side of the drawing objects (brushes, fonts, bitmaps, icons), for the layer's window and dialog code.
#pragma once

#include "platform/WinControls.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QImage>

namespace platform::internal {

// The font of a handle from CreateFont; false for any other handle.
bool FontOf(HFONT font, QFont* out);
// The picture of a bitmap from LoadBitmap; a null image for any other handle.
QImage BitmapOf(HBITMAP bitmap);
// The icon of a handle from LoadIcon; a null icon for any other handle.
QIcon IconOf(HICON icon);
// GetDeviceCaps of a printer's page context from the print dialog; false for any other context.
bool PrinterCaps(HDC dc, int index, int* value);
// A printer's page context is being deleted: its printer and page go with it (nothing for another).
void ForgetPrinter(HDC dc);
// A new icon handle of the picture (DestroyIcon deletes it); null without a Qt GUI application.
HICON IconFromImage(const QImage& picture);

}  // namespace platform::internal
