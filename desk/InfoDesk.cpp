#include "desk/InfoDesk.h"

#include "desk/DeskPlatform.h"
#include "desk/VeltoError.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace velto {
namespace {
std::mutex g_servicesMutex;
DeskServices g_services;
}  // namespace

void SetDeskServices(DeskServices services) {
  std::lock_guard<std::mutex> lock(g_servicesMutex);
  g_services = std::move(services);
}

const DeskServices& GetDeskServices() {
  // The services are installed once at start-up (and by tests before they use the desk); readers take
  // a copy per thread so that a replacement never tears a running call.
  thread_local DeskServices copy;
  std::lock_guard<std::mutex> lock(g_servicesMutex);
  copy = g_services;
  return copy;
}

}  // namespace velto

namespace {

std::mutex g_deskMutex;
std::unique_ptr<InfoDesk> g_desk;

velto::DeskServices Services() { return velto::GetDeskServices(); }

bool IsEnglish(const velto::DeskServices& s) { return s.isEnglish && s.isEnglish(); }

int Box(const velto::DeskServices& s, HWND owner, const kvstring& text, const kvstring& caption, UINT type) {
  if (s.messageBox) return s.messageBox(owner, text, caption, type);
  return velto::desk_platform::MessageBoxText(owner, text, caption, type);
}

HWND FocusWindow(const velto::DeskServices& s) {
  return s.focusWindow ? s.focusWindow() : velto::desk_platform::FocusWindow();
}

bool IsVisible(const velto::DeskServices& s, HWND w) {
  return s.isWindowVisible ? s.isWindowVisible(w) : velto::desk_platform::IsVisible(w);
}

bool MessageText(const velto::DeskServices& s, int id, kvstring& text) {
  if (s.messageText) return s.messageText(id, text);
  return velto::desk_platform::MessageText(id, IsEnglish(s), text);
}

bool ResourceText(const velto::DeskServices& s, int id, kvstring& text) {
  if (s.resourceText) return s.resourceText(id, text);
  return velto::desk_platform::ResourceText(id, text);
}

kvstring ArgText(int kind, const void* p) {
  if (!p) return {};
  switch (kind) {
    case InfoDesk::kText:
      return *static_cast<const kvstring*>(p);
    case InfoDesk::kInt:
      return kvstring(static_cast<int>(*static_cast<const std::int32_t*>(p)));
    case InfoDesk::kDouble:
      return kvstring::FromDouble(*static_cast<const double*>(p));
    default:
      return {};
  }
}

kvstring IdText(int group, int number) { return kvstring(group) + ":" + kvstring(number); }

kvstring RussianMissingText(const velto::DeskServices& s, int group, int number) {
  return "Не найдено сообщение в "_kv + s.russianMessageFile + "-" + IdText(group, number);
}

bool IsErrorMarker(const kvstring& t) {  // t[0] of an empty text is the terminating zero
  const unsigned char c = static_cast<unsigned char>(t[0]);
  return c == 'E' || c == 0xC5;  // Latin E or Cyrillic Е of code page 1251
}

// The icon bits of a message box's type (the values of the platform's MB_ICON... constants).
constexpr UINT kIconMask = 0xF0;
constexpr UINT kIconWarning = 0x30;
constexpr UINT kIconInformation = 0x40;

bool IsInformationMarker(const kvstring& t) {
  return t[0] == 'I' && t[1] >= '0' && t[1] <= '9';
}

}  // namespace

InfoDesk* GetInfoDesk() {
  std::lock_guard<std::mutex> lock(g_deskMutex);
  if (!g_desk) g_desk = std::make_unique<InfoDesk>();
  return g_desk.get();
}

void CreateInfoDesk() {
  std::lock_guard<std::mutex> lock(g_deskMutex);
  if (!g_desk) g_desk = std::make_unique<InfoDesk>();
}

void DeleteInfoDesk() {
  std::lock_guard<std::mutex> lock(g_deskMutex);
  g_desk.reset();
}

void InfoDesk::AddMessage(int group, int number, int kind1, const void* a1, int kind2, const void* a2, int kind3,
                          const void* a3, int kind4, const void* a4, int kind5, const void* a5) {
  const int kinds[5] = {kind1, kind2, kind3, kind4, kind5};
  const void* ptrs[5] = {a1, a2, a3, a4, a5};
  kvstring texts[5];
  for (int j = 0; j < 5; ++j) texts[j] = ArgText(kinds[j], ptrs[j]);

  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (capacity_ < count_ + 1) {
    // The desk grows by one place at a time and never shrinks.
    capacity_ = count_ + 1;
    groups_.resize(capacity_);
    numbers_.resize(capacity_);
    args_.resize(5 * static_cast<std::size_t>(capacity_));
  }
  groups_[count_] = group;
  numbers_[count_] = number;
  for (int j = 0; j < 5; ++j) args_[5 * count_ + j] = std::move(texts[j]);
  ++count_;
}

void InfoDesk::Add(int group, int number, const kvstring& a1, const kvstring& a2, const kvstring& a3,
                   const kvstring& a4, const kvstring& a5) {
  AddMessage(group, number, kText, &a1, kText, &a2, kText, &a3, kText, &a4, kText, &a5);
}

void InfoDesk::SetTop(int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (n >= 0 && n <= count_) count_ = n;
}

int InfoDesk::GetCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return count_;
}

InfoDesk::Pending InfoDesk::GetPending(int i) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Pending p;
  if (i < 0 || i >= count_) return p;
  p.group = groups_[i];
  p.number = numbers_[i];
  for (int j = 0; j < 5; ++j) p.args[j] = args_[5 * i + j];
  return p;
}

kvstring& InfoDesk::Compose(kvstring& out, int group, int number, const kvstring& a1, const kvstring& a2,
                            const kvstring& a3, const kvstring& a4, const kvstring& a5) {
  out = kvstring();
  kvstring loaded;
  if (!MessageText(Services(), group + number, loaded)) return out;
  const kvstring& text = loaded;  // reading past the end gives the terminating zero
  const kvstring* args[5] = {&a1, &a2, &a3, &a4, &a5};
  const int n = text.Length();
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '@') {
      // "@" and a digit 1..5 insert that argument; "@" and anything else insert nothing. Both
      // characters are consumed.
      const char d = text[i + 1];
      if (d >= '1' && d <= '5') out += *args[d - '1'];
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

bool InfoDesk::PopLast(Entry& e) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (count_ <= 0) return false;
  const int i = count_ - 1;
  e.group = groups_[i];
  e.number = numbers_[i];
  for (int j = 0; j < 5; ++j) e.args[j] = args_[5 * i + j];
  --count_;
  return true;
}

kvstring InfoDesk::ShownText(const Entry& e) {
  const auto s = Services();
  kvstring text;
  Compose(text, e.group, e.number, e.args[0], e.args[1], e.args[2], e.args[3], e.args[4]);
  if (!text.IsEmpty()) return text.Find(':') ? text.RightPart(':') : text;
  if (IsEnglish(s))
    return kvstring("Sorry,the message (") + IdText(e.group, e.number) + ") is not translated to the English";
  return RussianMissingText(s, e.group, e.number);
}

kvstring& InfoDesk::PopText(kvstring& out) {
  Entry e;
  out = PopLast(e) ? ShownText(e) : kvstring();
  return out;
}

int InfoDesk::Show(HWND owner, int captionId, UINT type) {
  Entry e;
  const bool popped = PopLast(e);
  return ShowEntry(popped ? &e : nullptr, owner, captionId, type);
}

int InfoDesk::ShowMessage(HWND owner, int captionId, UINT type, int group, int number, const kvstring& a1,
                          const kvstring& a2, const kvstring& a3) {
  Entry e{group, number, {a1, a2, a3, kvstring(), kvstring()}};
  return ShowEntry(&e, owner, captionId, type);
}

// The box of message `e` (an empty one without a message).
int InfoDesk::ShowEntry(const Entry* e, HWND owner, int captionId, UINT type) {
  const kvstring text = e ? ShownText(*e) : kvstring();
  // A message that is marked as information ("I" and its number, which the box does not show) is shown
  // as one, also where its caller expected a warning.
  kvstring marked;
  if (e) Compose(marked, e->group, e->number, e->args[0], e->args[1], e->args[2], e->args[3], e->args[4]);
  if (IsInformationMarker(marked) && (type & kIconMask) == kIconWarning) type = (type & ~kIconMask) | kIconInformation;
  const auto s = Services();
  kvstring caption;
  LoadResString(caption, captionId);
  HWND boxOwner = nullptr;
  if (owner) boxOwner = IsVisible(s, owner) ? owner : FocusWindow(s);
  return Box(s, boxOwner, text, caption, type);
}

void InfoDesk::Hold() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++holds_;
}

void InfoDesk::Release() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (holds_ > 0) --holds_;
}

void InfoDesk::Flush() { FlushLines(); }

void InfoDesk::Withdraw(const std::vector<kvstring>& lines) {
  const auto s = Services();
  if (!s.withdrawOutputLine) return;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) s.withdrawOutputLine(*line);
}

std::vector<kvstring> InfoDesk::FlushLines() {
  std::vector<kvstring> written;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (holds_ > 0) return written;
  }
  const auto s = Services();
  if (!s.hasOutputWindow || !s.hasOutputWindow()) return written;

  // Take the batch as it stands; messages pushed meanwhile (another thread) stay for the next flush.
  std::vector<Entry> batch;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    batch.resize(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
      batch[i].group = groups_[i];
      batch[i].number = numbers_[i];
      for (int j = 0; j < 5; ++j) batch[i].args[j] = args_[5 * i + j];
    }
  }
  if (batch.empty()) return written;

  if (s.beep) s.beep();
  bool error = false;
  kvstring line;
  for (const Entry& e : batch) {
    kvstring text;
    Compose(text, e.group, e.number, e.args[0], e.args[1], e.args[2], e.args[3], e.args[4]);
    if (!text.IsEmpty()) {
      if (!error && IsErrorMarker(text)) error = true;
      if (s.addOutputLine) s.addOutputLine(text);
      written.push_back(text);
      line = text;
    } else if (IsEnglish(s)) {
      line = kvstring("nSorry,the message (") + IdText(e.group, e.number) + ") is not translated to the English";
    } else {
      Box(s, FocusWindow(s), RussianMissingText(s, e.group, e.number), kvstring("VELTO"), 0 /* MB_OK */);
      line = kvstring();
    }
  }
  if (!line.IsEmpty() && s.statusText) s.statusText(line, error);

  // Remove the flushed messages, keeping any pushed while the batch was written.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int n = static_cast<int>(batch.size());
  if (count_ >= n) {
    for (int i = n; i < count_; ++i) {
      groups_[i - n] = groups_[i];
      numbers_[i - n] = numbers_[i];
      for (int j = 0; j < 5; ++j) args_[5 * (i - n) + j] = args_[5 * i + j];
    }
    count_ -= n;
  } else {
    count_ = 0;  // a SetTop during the flush dropped part of the batch
  }
  return written;
}

int ParamDigit(char c) {
  const kvstring digit(c);
  long long k = 0;
  if (c != '\0' && digit.Str_int(&k) && k >= 1 && k <= 5) return static_cast<int>(k);
  try {
    ReportError("\nMVK_Message:Mistake in number of parameter");
  } catch (const VeltoProgException&) {
  }
  return -1;
}

kvstring& ExpandResString(kvstring& out, const char* text, int length, const void* a1, const void* a2,
                          const void* a3, const void* a4, const void* a5) {
  out = kvstring();
  if (!text) return out;
  const void* args[5] = {a1, a2, a3, a4, a5};
  for (int i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '$') {
      out += '\n';
      continue;
    }
    if (c == '^' || c == '&' || c == '@') {
      // The marker consumes the next character, even the terminating one.
      const char d = (i + 1 < length) ? text[i + 1] : '\0';
      ++i;
      const int k = ParamDigit(d);
      if (k < 1) continue;
      const void* p = args[k - 1];
      if (!p) continue;
      if (c == '^') out += kvstring(static_cast<int>(*static_cast<const std::int32_t*>(p)));
      else if (c == '&') out += kvstring::FromDouble(*static_cast<const double*>(p));
      else out += *static_cast<const kvstring*>(p);
      continue;
    }
    out += c;
  }
  return out;
}

kvstring& LoadResString(kvstring& out, int id, const void* a1, const void* a2, const void* a3, const void* a4,
                        const void* a5) {
  const auto s = Services();
  kvstring text;
  if (ResourceText(s, id, text) && text.Length() > 0) {
    // Resource texts hold at most 1999 characters.
    const int length = text.Length() < 2000 ? text.Length() : 1999;
    return ExpandResString(out, text.c_str(), length, a1, a2, a3, a4, a5);
  }
  const kvstring message = IsEnglish(s) ? kvstring("\nSorry, the message is not translated into English:") + kvstring(id)
                                        : kvstring("\nMVK_Message:The message is not found:") + kvstring(id);
  Box(s, FocusWindow(s), message, kvstring(id), 0 /* MB_OK */);
  out = kvstring();
  return out;
}
