// The program's exception types, its error routine and two number formats.
//
// Errors meant for the user go through the message desk (InfoDesk.h). Broken invariants and impossible
// states go through ReportError: the text is recorded in the output window, shown in a box titled
// "Message", and VeltoProgException is thrown so that the operation in progress ends. A caller that
// wants to go on after a programming error catches VeltoProgException and continues.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <functional>

// Raised by the error routine after the text has been shown and recorded. Carries no text of its own
// to the user; the text is kept for logs and tests.
class VeltoProgException {
 public:
  VeltoProgException() = default;
  explicit VeltoProgException(kvstring text) : text_(std::move(text)) {}
  const kvstring& Text() const { return text_; }

 private:
  kvstring text_;
};

// Raised where an operation is abandoned after the user has been told through the desk.
class VeltoException {
 public:
  VeltoException() = default;
  explicit VeltoException(kvstring text) : text_(std::move(text)) {}
  const kvstring& Text() const { return text_; }

 private:
  kvstring text_;
};

// Records the text in the output window, sounds the information signal when a project is current,
// shows the text in a box titled "Message" (owned by the object editor while it is open, else by the
// focus window) and throws VeltoProgException.
[[noreturn]] void ReportError(const kvstring& text);
// The same in a system-modal box, without sound and without regard to the object editor; kind is
// accepted and not used.
[[noreturn]] void ReportErrorSystemModal(int kind, const kvstring& text);
// Shows the system's text for the last error of this thread in a box "VELTO"; returns normally.
void ShowLastSystemError();

// x in fixed notation with the given field width and precision ("%<width>.<precision>f"), and in
// exponent notation ("%<width>.<precision>e"). The result is cut to fit the buffer (always terminated);
// any 16-bit width and precision are accepted.
void FormatFixedSpec(short width, short precision, double x, char* out, std::size_t outSize);
void FormatFloatSpec(short width, short precision, double x, char* out, std::size_t outSize);
template <std::size_t N>
void FormatFixedSpec(short width, short precision, double x, char (&out)[N]) {
  FormatFixedSpec(width, precision, x, out, N);
}
template <std::size_t N>
void FormatFloatSpec(short width, short precision, double x, char (&out)[N]) {
  FormatFloatSpec(width, precision, x, out, N);
}
kvstring FormatFixedSpec(short width, short precision, double x);
kvstring FormatFloatSpec(short width, short precision, double x);

namespace velto {

// Where the error routine records its lines (the output window installs itself here). Without a sink
// the line goes to standard error.
void SetErrorLineSink(std::function<void(const kvstring&)> sink);
void RecordErrorLine(const kvstring& text);

// How the error routine shows its box. Without a handler the box is a platform message box; a handler
// (tests, a batch run) receives the request instead.
struct ErrorBoxRequest {
  kvstring text;
  bool systemModal = false;
  HWND owner = nullptr;  // the object editor's window, or the focus window
  bool beeped = false;   // the information signal was sounded before the box
};
void SetErrorBoxHandler(std::function<void(const ErrorBoxRequest&)> handler);

}  // namespace velto
