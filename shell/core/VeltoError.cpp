#include "shell/core/VeltoError.h"

#include <cstdio>
#include <mutex>

namespace velto {
namespace {

std::mutex g_mutex;
std::function<void(const kvstring&)> g_sink;
std::function<void(const ErrorBoxRequest&)> g_box;

void ShowBox(const ErrorBoxRequest& r) {
  std::function<void(const ErrorBoxRequest&)> box;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    box = g_box;
  }
  if (box) {
    box(r);
  } else {
    std::fprintf(stderr, "Message: %s\n", r.text.ToUtf8().c_str());
  }
}

}  // namespace

void SetErrorLineSink(std::function<void(const kvstring&)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

void RecordErrorLine(const kvstring& text) {
  std::function<void(const kvstring&)> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    sink = g_sink;
  }
  if (sink) sink(text);
}

void SetErrorBoxHandler(std::function<void(const ErrorBoxRequest&)> handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_box = std::move(handler);
}

}  // namespace velto

void ReportError(const kvstring& text) {
  velto::RecordErrorLine(text);
  velto::ShowBox({text, false});
  throw VeltoProgException(text);
}

void ReportErrorSystemModal(int /*kind*/, const kvstring& text) {
  velto::RecordErrorLine(text);
  velto::ShowBox({text, true});
  throw VeltoProgException(text);
}
