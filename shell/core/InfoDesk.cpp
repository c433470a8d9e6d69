#include "shell/core/InfoDesk.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace velto {
namespace {
DeskServices g_services;
}
void SetDeskServices(DeskServices services) { g_services = std::move(services); }
const DeskServices& GetDeskServices() { return g_services; }
}  // namespace velto

namespace {

std::unique_ptr<InfoDesk> g_desk;
std::once_flag g_deskOnce;

bool IsEnglish() {
  const auto& s = velto::GetDeskServices();
  return s.isEnglish && s.isEnglish();
}

kvstring ArgText(int kind, const void* p) {
  if (!p) return {};
  switch (kind) {
    case InfoDesk::kText:
      return *static_cast<const kvstring*>(p);
    case InfoDesk::kInt:
      return kvstring(*static_cast<const std::int32_t*>(p));
    case InfoDesk::kDouble:
      return kvstring::FromDouble(*static_cast<const double*>(p));
    default:
      return {};
  }
}

kvstring MissingText(int group, int number) {
  if (IsEnglish())
    return kvstring("Sorry,the message (") + kvstring(group) + ":" + kvstring(number) +
           ") is not translated to the English";
  return "Не найдено сообщение в "_kv + velto::GetDeskServices().russianMessageFile + "-" + kvstring(group) + ":" +
         kvstring(number);
}

bool IsErrorMarker(const kvstring& t) {
  const char c = t[0];
  return c == 'E' || static_cast<unsigned char>(c) == 0xC5;
}

}  // namespace

InfoDesk* GetInfoDesk() {
  if (!g_desk) CreateInfoDesk();
  return g_desk.get();
}

void CreateInfoDesk() {
  if (!g_desk) g_desk = std::make_unique<InfoDesk>();
}

void DeleteInfoDesk() { g_desk.reset(); }

void InfoDesk::AddMessage(int group, int number, int kind1, const void* a1, int kind2, const void* a2, int kind3,
                          const void* a3, int kind4, const void* a4, int kind5, const void* a5) {
  if (static_cast<int>(groups_.size()) < count_ + 1) {
    groups_.resize(count_ + 1);
    numbers_.resize(count_ + 1);
    args_.resize(5 * (count_ + 1));
  }
  groups_[count_] = group;
  numbers_[count_] = number;
  const int kinds[5] = {kind1, kind2, kind3, kind4, kind5};
  const void* ptrs[5] = {a1, a2, a3, a4, a5};
  for (int j = 0; j < 5; ++j) args_[5 * count_ + j] = ArgText(kinds[j], ptrs[j]);
  ++count_;
}

void InfoDesk::Add(int group, int number, const kvstring& a1, const kvstring& a2, const kvstring& a3,
                   const kvstring& a4, const kvstring& a5) {
  AddMessage(group, number, kText, &a1, kText, &a2, kText, &a3, kText, &a4, kText, &a5);
}

void InfoDesk::SetTop(int n) {
  if (n >= 0 && n <= count_) count_ = n;
}

InfoDesk::Pending InfoDesk::GetPending(int i) const {
  Pending p{};
  if (i < 0 || i >= count_) return p;
  p.group = groups_[i];
  p.number = numbers_[i];
  for (int j = 0; j < 5; ++j) p.args[j] = args_[5 * i + j];
  return p;
}

kvstring& InfoDesk::Compose(kvstring& out, int group, int number, const kvstring& a1, const kvstring& a2,
                            const kvstring& a3, const kvstring& a4, const kvstring& a5) {
  out = kvstring();
  kvstring text;
  const auto& s = velto::GetDeskServices();
  if (!s.messageText || !s.messageText(group + number, text)) return out;
  const kvstring* args[5] = {&a1, &a2, &a3, &a4, &a5};
  const int n = text.Length();
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '@' && i + 1 < n) {
      const char d = text[i + 1];
      if (d >= '1' && d <= '5') out += *args[d - '1'];
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

kvstring InfoDesk::LastText(bool pop) {
  kvstring text;
  if (count_ <= 0) return text;
  const int i = count_ - 1;
  Compose(text, groups_[i], numbers_[i], args_[5 * i], args_[5 * i + 1], args_[5 * i + 2], args_[5 * i + 3],
          args_[5 * i + 4]);
  if (!text.IsEmpty()) {
    if (text.Find(':')) text = text.RightPart(':');
  } else {
    text = MissingText(groups_[i], numbers_[i]);
  }
  if (pop) --count_;
  return text;
}

kvstring& InfoDesk::PopText(kvstring& out) {
  out = LastText(true);
  return out;
}

int InfoDesk::Show(HWND owner, int captionId, UINT type) {
  const kvstring text = LastText(true);
  const auto& s = velto::GetDeskServices();
  kvstring caption;
  if (s.resourceText) s.resourceText(captionId, caption);
  if (s.messageBox) return s.messageBox(owner, text, caption, type);
  std::fprintf(stderr, "%s: %s\n", caption.ToUtf8().c_str(), text.ToUtf8().c_str());
  return 1;  // IDOK
}

void InfoDesk::Flush() {
  const auto& s = velto::GetDeskServices();
  if (!s.hasOutputWindow || !s.hasOutputWindow()) return;
  if (count_ > 0 && s.beep) s.beep();
  bool error = false;
  kvstring line;
  for (int i = 0; i < count_; ++i) {
    kvstring text;
    Compose(text, groups_[i], numbers_[i], args_[5 * i], args_[5 * i + 1], args_[5 * i + 2], args_[5 * i + 3],
            args_[5 * i + 4]);
    if (!text.IsEmpty()) {
      if (!error && IsErrorMarker(text)) error = true;
      if (s.addOutputLine) s.addOutputLine(text);
      line = text;
    } else if (IsEnglish()) {
      line = kvstring("nSorry,the message (") + kvstring(groups_[i]) + ":" + kvstring(numbers_[i]) +
             ") is not translated to the English";
    } else {
      const kvstring box = MissingText(groups_[i], numbers_[i]);
      if (s.messageBox) s.messageBox(nullptr, box, kvstring("VELTO"), 0);
      else std::fprintf(stderr, "VELTO: %s\n", box.ToUtf8().c_str());
      line = kvstring();
    }
  }
  if (count_ > 0 && !line.IsEmpty() && s.statusText) s.statusText(line, error);
  count_ = 0;
}
