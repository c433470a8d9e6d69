// The message desk: numbered messages for the user, and the program's numbered resource texts.
//
// Code that finds something to report pushes (group, number, up to five arguments). The text of a
// message is the message text with id group + number, in which "@1".."@5" stand for the arguments;
// a text begins with a prefix that ends at its first colon, and a text beginning with "E" (Latin or
// Cyrillic) marks an error. The desk is then flushed into the output window (every pending message in
// order) or its last message is shown in a box.
//
// The desk is used from the UI thread and from the run thread; every operation on it is serialised.
// Boxes, output lines and status texts are produced outside the desk's lock.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>
#include <mutex>
#include <vector>

class InfoDesk {
 public:
  // Argument kinds of AddMessage.
  enum ArgKind { kText = 0, kInt = 1, kDouble = 2 };

  InfoDesk() = default;
  virtual ~InfoDesk() = default;
  InfoDesk(const InfoDesk&) = delete;
  InfoDesk& operator=(const InfoDesk&) = delete;

  // kind 0: a kvstring*, 1: an int32*, 2: a double*; a null pointer (or another kind) leaves the
  // argument empty.
  void AddMessage(int group, int number, int kind1 = 0, const void* a1 = nullptr, int kind2 = 0,
                  const void* a2 = nullptr, int kind3 = 0, const void* a3 = nullptr, int kind4 = 0,
                  const void* a4 = nullptr, int kind5 = 0, const void* a5 = nullptr);
  // Convenience form with text arguments.
  void Add(int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {}, const kvstring& a3 = {},
           const kvstring& a4 = {}, const kvstring& a5 = {});

  // Drops the pending messages at positions n and above; nothing when n is outside 0..count.
  void SetTop(int n);
  // The number of pending messages; callers read it to remember the level before an attempt.
  int GetCount() const;
  int count() const { return GetCount(); }

  // Writes every pending message to the output window, in order, and empties the desk; the last line
  // goes to the status line (as the persistent error text when the batch held an error). Without an
  // output window the messages stay pending.
  void Flush();
  // Flush, answering the lines it wrote to the output window.
  std::vector<kvstring> FlushLines();
  // Takes back lines an earlier flush wrote, once what they reported is put right: each leaves the
  // output window, and the status line's error text goes when it is one of them.
  void Withdraw(const std::vector<kvstring>& lines);
  // While the desk is held Flush leaves every message pending, for a caller that reports them with the
  // outcome of its attempt; holds nest, each Hold ended by one Release.
  void Hold();
  void Release();
  // Pops the last pending message and shows it in a box captioned with resource text captionId; the
  // box's answer. The box is owned by `owner` when it is visible, by the focus window when `owner` is
  // hidden, by no window when `owner` is null.
  int Show(HWND owner, int captionId, UINT type);
  // Shows message group + number with its arguments in a box at once, as Show shows a pushed one, without
  // passing it through the pending messages: another thread that flushes or trims the desk meanwhile
  // (the run thread during a run) cannot take it away, and leaves its own messages pending. The answer.
  int ShowMessage(HWND owner, int captionId, UINT type, int group, int number, const kvstring& a1 = {},
                  const kvstring& a2 = {}, const kvstring& a3 = {});
  // Pops the last pending message; its text as Show would show it.
  kvstring& PopText(kvstring& out);
  // The text of one message with its arguments in place (empty when the text is missing).
  static kvstring& Compose(kvstring& out, int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {},
                           const kvstring& a3 = {}, const kvstring& a4 = {}, const kvstring& a5 = {});

  // Inspection of the pending messages (tests, the run's report).
  struct Pending {
    int group = 0;
    int number = 0;
    kvstring args[5];
  };
  Pending GetPending(int i) const;

 private:
  struct Entry {
    int group;
    int number;
    kvstring args[5];
  };
  bool PopLast(Entry& e);
  int ShowEntry(const Entry* e, HWND owner, int captionId, UINT type);
  static kvstring ShownText(const Entry& e);

  mutable std::recursive_mutex mutex_;
  int capacity_ = 0;
  int holds_ = 0;
  int count_ = 0;
  std::vector<int> groups_;
  std::vector<int> numbers_;
  std::vector<kvstring> args_;  // 5 per place
};

// The single desk of the program.
InfoDesk* GetInfoDesk();
void CreateInfoDesk();
void DeleteInfoDesk();

// The language resource text `id`, expanded by ExpandResString with the five argument pointers. A missing
// text shows a box captioned with the decimal id and gives an empty text.
kvstring& LoadResString(kvstring& out, int id, const void* a1 = nullptr, const void* a2 = nullptr,
                        const void* a3 = nullptr, const void* a4 = nullptr, const void* a5 = nullptr);
// Expansion of a resource text, character by character up to `length`:
//   "$"   a line feed;
//   "^k"  the decimal text of the int32 that argument k (1..5) points to;
//   "&k"  the text of the double that argument k points to;
//   "@k"  a copy of the kvstring that argument k points to.
// The character after "^", "&" or "@" is always consumed; a bad digit is reported as a programming error
// (and expansion goes on); a null argument adds nothing.
kvstring& ExpandResString(kvstring& out, const char* text, int length, const void* a1 = nullptr,
                          const void* a2 = nullptr, const void* a3 = nullptr, const void* a4 = nullptr,
                          const void* a5 = nullptr);
// 1 to 5 for the characters "1" to "5"; anything else is reported as a programming error (box and output
// line, nothing thrown) and gives -1.
int ParamDigit(char c);

namespace velto {

// The services the desk reaches: message texts, the output window, the status line, boxes and the
// program language. The shell installs them; a service left empty falls back to the platform (boxes,
// focus and visibility of windows, the resource store's texts) or does nothing.
struct DeskServices {
  // The message text with id group + number; false when missing.
  std::function<bool(int id, kvstring& text)> messageText;
  // A numbered text of the language resources (captions); false when missing.
  std::function<bool(int id, kvstring& text)> resourceText;
  // Whether the output window object exists, and adding a line to it.
  std::function<bool()> hasOutputWindow;
  std::function<void(const kvstring&)> addOutputLine;
  // Removing the latest output line with that text, and the status line's error text when it is that text.
  std::function<void(const kvstring&)> withdrawOutputLine;
  // Status line texts: the persistent error text, or a transient text shown at once.
  std::function<void(const kvstring&, bool isError)> statusText;
  // A message box with the owner already chosen; its answer.
  std::function<int(HWND owner, const kvstring& text, const kvstring& caption, UINT type)> messageBox;
  // The warning signal before a flushed batch.
  std::function<void()> beep;
  // True when the program runs in English.
  std::function<bool()> isEnglish;
  // The focus window and the visibility of a window (the owner of Show's box).
  std::function<HWND()> focusWindow;
  std::function<bool(HWND)> isWindowVisible;
  // File name of the Russian message texts, named in the missing-text box.
  kvstring russianMessageFile = "messages_ru";
};
void SetDeskServices(DeskServices services);
const DeskServices& GetDeskServices();

}  // namespace velto
