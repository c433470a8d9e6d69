#include "desk/VeltoError.h"

#include "desk/DeskPlatform.h"
#include "desk/ProgramState.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace velto {
namespace {

std::mutex g_errorMutex;
std::function<void(const kvstring&)> g_sink;
std::function<void(const ErrorBoxRequest&)> g_box;

constexpr UINT kIconInformation = 0x40;  // MB_ICONINFORMATION
constexpr UINT kIconWarning = 0x30;      // MB_ICONWARNING
constexpr UINT kSystemModal = 0x1000;    // MB_SYSTEMMODAL

void ShowBox(const ErrorBoxRequest& r) {
  std::function<void(const ErrorBoxRequest&)> box;
  {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    box = g_box;
  }
  if (box) {
    box(r);
    return;
  }
  desk_platform::MessageBoxText(r.owner, r.text, kvstring("Message"),
                                kIconWarning | (r.systemModal ? kSystemModal : 0u));
}

}  // namespace

void SetErrorLineSink(std::function<void(const kvstring&)> sink) {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  g_sink = std::move(sink);
}

void RecordErrorLine(const kvstring& text) {
  std::function<void(const kvstring&)> sink;
  {
    std::lock_guard<std::mutex> lock(g_errorMutex);
    sink = g_sink;
  }
  if (sink) sink(text);
  else std::fprintf(stderr, "%s\n", text.ToUtf8().c_str());
}

void SetErrorBoxHandler(std::function<void(const ErrorBoxRequest&)> handler) {
  std::lock_guard<std::mutex> lock(g_errorMutex);
  g_box = std::move(handler);
}

}  // namespace velto

void ReportError(const kvstring& text) {
  velto::RecordErrorLine(text);
  velto::ErrorBoxRequest r;
  r.text = text;
  if (velto::IsProjectCurrent()) {
    velto::ProgramBeep(velto::kIconInformation);
    r.beeped = true;
  }
  r.owner = velto::GetObjectEditorWindow();
  if (!r.owner) r.owner = velto::desk_platform::FocusWindow();
  velto::ShowBox(r);
  throw VeltoProgException(text);
}

void ReportErrorSystemModal(int /*kind*/, const kvstring& text) {
  velto::RecordErrorLine(text);
  velto::ErrorBoxRequest r;
  r.text = text;
  r.systemModal = true;
  r.owner = velto::desk_platform::FocusWindow();
  velto::ShowBox(r);
  throw VeltoProgException(text);
}

void ShowLastSystemError() {
  const DWORD code = GetLastError();
  velto::desk_platform::MessageBoxText(velto::desk_platform::FocusWindow(), velto::desk_platform::SystemErrorText(code),
                                       kvstring("Velto"), velto::kIconInformation);
}

namespace {

// The text of "%<width>.<precision>f" (or "e"): the width and precision are passed as values, which is
// the same format for every width and precision a caller can write, defined for all 16-bit values (a
// negative width left-aligns, a negative precision takes the default).
void FormatSpec(short width, short precision, double x, char conversion, char* out, std::size_t outSize) {
  if (!out || outSize == 0) return;
  if (conversion == 'f') std::snprintf(out, outSize, "%*.*f", static_cast<int>(width), static_cast<int>(precision), x);
  else std::snprintf(out, outSize, "%*.*e", static_cast<int>(width), static_cast<int>(precision), x);
}

kvstring FormatSpecText(short width, short precision, double x, char conversion) {
  const int w = width, p = precision;
  // Formatted once into a buffer that holds every usual text; only a longer one is formatted again.
  char buffer[128];
  const int n = conversion == 'f' ? std::snprintf(buffer, sizeof buffer, "%*.*f", w, p, x)
                                  : std::snprintf(buffer, sizeof buffer, "%*.*e", w, p, x);
  if (n <= 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buffer) return kvstring(std::string(buffer, static_cast<std::size_t>(n)));
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  FormatSpec(width, precision, x, conversion, s.data(), s.size());
  s.resize(static_cast<std::size_t>(n));
  return kvstring(std::move(s));
}

}  // namespace

void FormatFixedSpec(short width, short precision, double x, char* out, std::size_t outSize) {
  FormatSpec(width, precision, x, 'f', out, outSize);
}

void FormatFloatSpec(short width, short precision, double x, char* out, std::size_t outSize) {
  FormatSpec(width, precision, x, 'e', out, outSize);
}

kvstring FormatFixedSpec(short width, short precision, double x) { return FormatSpecText(width, precision, x, 'f'); }

kvstring FormatFloatSpec(short width, short precision, double x) { return FormatSpecText(width, precision, x, 'e'); }
