// The program's exception types and its error routine.
//
// Errors meant for the user go through the message desk (InfoDesk.h). Broken invariants and impossible
// states go through ReportError: the text is recorded in the output window, shown in a box titled
// "Message", and VeltoProgException is thrown so that the operation in progress ends.
#pragma once

#include "kvcore/kvstring.h"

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

// Records the text, shows it in a box titled "Message" and throws VeltoProgException.
[[noreturn]] void ReportError(const kvstring& text);
// The same in a system-modal box, without sound; kind is accepted and not used.
[[noreturn]] void ReportErrorSystemModal(int kind, const kvstring& text);

namespace velto {

// Where the error routine records its lines (the output window installs itself here). Without a sink
// the line goes to standard error.
void SetErrorLineSink(std::function<void(const kvstring&)> sink);
void RecordErrorLine(const kvstring& text);

// How the error routine shows its box (the shell installs the window-owning variant). The default
// shows a platform message box with the focus window as owner.
struct ErrorBoxRequest {
  kvstring text;
  bool systemModal = false;
};
void SetErrorBoxHandler(std::function<void(const ErrorBoxRequest&)> handler);

}  // namespace velto
