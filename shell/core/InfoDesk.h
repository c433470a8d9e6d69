// The message desk: numbered messages for the user.
//
// Code that finds something to report pushes (group, number, up to five arguments). The text of a
// message is the resource text with id group + number, in which "@1".."@5" stand for the arguments.
// The desk is then flushed into the output window (every pending message in order) or its last
// message is shown in a box.
#pragma once

#include "kvcore/kvstring.h"
#include "platform/WinTypes.h"

#include <functional>
#include <vector>

class InfoDesk {
 public:
  // Argument kinds of AddMessage.
  enum ArgKind { kText = 0, kInt = 1, kDouble = 2 };

  InfoDesk() = default;
  virtual ~InfoDesk() = default;
  InfoDesk(const InfoDesk&) = delete;
  InfoDesk& operator=(const InfoDesk&) = delete;

  // kind 0: a kvstring*, 1: an int32*, 2: a double*; a null pointer leaves the argument empty.
  void AddMessage(int group, int number, int kind1 = 0, const void* a1 = nullptr, int kind2 = 0,
                  const void* a2 = nullptr, int kind3 = 0, const void* a3 = nullptr, int kind4 = 0,
                  const void* a4 = nullptr, int kind5 = 0, const void* a5 = nullptr);
  // Convenience form with text arguments.
  void Add(int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {}, const kvstring& a3 = {},
           const kvstring& a4 = {}, const kvstring& a5 = {});

  // Drops the pending messages at positions n and above; nothing when n is outside 0..count.
  void SetTop(int n);
  int GetCount() const { return count_; }
  int count() const { return count_; }

  // Writes every pending message to the output window and empties the desk. Without an output window
  // the messages stay pending.
  void Flush();
  // Pops the last pending message and shows it in a box; the box's answer.
  int Show(HWND owner, int captionId, UINT type);
  // Pops the last pending message; its text as Show would show it.
  kvstring& PopText(kvstring& out);
  // The text of one message with its arguments in place (empty when the text is missing).
  static kvstring& Compose(kvstring& out, int group, int number, const kvstring& a1 = {}, const kvstring& a2 = {},
                           const kvstring& a3 = {}, const kvstring& a4 = {}, const kvstring& a5 = {});

  // Inspection of the pending messages (tests, the run's report).
  struct Pending {
    int group;
    int number;
    kvstring args[5];
  };
  Pending GetPending(int i) const;

 private:
  kvstring LastText(bool pop);

  int count_ = 0;
  std::vector<int> groups_;
  std::vector<int> numbers_;
  std::vector<kvstring> args_;  // 5 per place
};

// The single desk of the program.
InfoDesk* GetInfoDesk();
void CreateInfoDesk();
void DeleteInfoDesk();

namespace velto {

// The services the desk reaches: message texts, the output window, the status line, boxes and the
// program language. The shell installs them; without them texts are missing and lines go to stderr.
struct DeskServices {
  // The message text with id group + number; false when missing.
  std::function<bool(int id, kvstring& text)> messageText;
  // A numbered text of the language resources (captions); false when missing.
  std::function<bool(int id, kvstring& text)> resourceText;
  // Whether the output window object exists, and adding a line to it.
  std::function<bool()> hasOutputWindow;
  std::function<void(const kvstring&)> addOutputLine;
  // Status line texts: the persistent error text, or a transient text.
  std::function<void(const kvstring&, bool isError)> statusText;
  // A message box; its answer.
  std::function<int(HWND owner, const kvstring& text, const kvstring& caption, UINT type)> messageBox;
  // The warning sound before a flushed batch.
  std::function<void()> beep;
  // True when the program runs in English.
  std::function<bool()> isEnglish;
  // File name of the Russian message texts, named in the missing-text box.
  kvstring russianMessageFile = "messages_ru";
};
void SetDeskServices(DeskServices services);
const DeskServices& GetDeskServices();

}  // namespace velto
