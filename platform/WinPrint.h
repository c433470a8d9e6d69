// Printing: the print dialog chooses a printer (or a PDF file as printer), its page and the number of
// copies, and hands back a device context of one page of that printer; the print job calls put what was
// drawn into that context on paper, one page at a time.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class QImage;
class QPrinter;

constexpr int HORZSIZE = 4;  // GetDeviceCaps: width and height of the printer's page in millimetres
constexpr int VERTSIZE = 6;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_RETURNDC = 0x00000100;

struct PRINTDLG {
  DWORD lStructSize = sizeof(PRINTDLG);
  HWND hwndOwner = nullptr;
  HDC hDC = nullptr;  // with PD_RETURNDC: the chosen printer's page, deleted by the caller (DeleteDC)
  DWORD Flags = 0;
  WORD nCopies = 1;
};

struct DOCINFO {
  int cbSize = sizeof(DOCINFO);
  LPCSTR lpszDocName = nullptr;
  LPCSTR lpszOutput = nullptr;
  LPCSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};

// The print dialog (with PD_PRINTSETUP the printer set-up dialog): TRUE when the user chose a printer (with PD_RETURNDC its page context in hDC, a
// memory context of the printable page at the printer's resolution: GetDeviceCaps answers HORZRES and
// VERTRES in its pixels, HORZSIZE and VERTSIZE in millimetres, LOGPIXELSX and LOGPIXELSY), FALSE when
// the dialog was cancelled (hDC null). The program keeps one printer: every dialog opens on the printer,
// page and orientation last chosen in any of them, and a choice made with OK becomes the program's
// printer.
BOOL PrintDlg(PRINTDLG* request);
// A print job on a printer context: StartDoc opens the document (> 0, or ≤ 0 when the printer cannot be
// written), StartPage clears the page to white, EndPage puts the page as drawn on paper, EndDoc ends the
// document. Each answers ≤ 0 for a context that is no printer's or a job that is not in the right state.
int StartDoc(HDC dc, const DOCINFO* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);

namespace platform {

// The print dialog as tests drive it (empty: the system's dialog): sets up the printer (its output file,
// page size, orientation) and the copies; false as if cancelled.
std::function<bool(QPrinter& printer, int& copies)>& PrintDialogHook();
// Called with every page a job puts on paper, as drawn (tests look at it).
std::function<void(const QImage& page)>& PrintedPageObserver();
// The program's printer forgotten: the next dialog opens on the system's default printer again.
void ForgetChosenPrinter();
// The resolution of the pages of a printer chosen in the print dialog, in dots per inch.
constexpr int kPrintResolution = 150;

}  // namespace platform
