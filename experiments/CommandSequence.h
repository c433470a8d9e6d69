// The command sequence ("sequence", 301/246): parameter 0 a list of commands run one after another, as
// one command. A command may stand in the list more than once. Each member runs non-interactively, in
// list order, on a run thread of its own (the caller waits); the first member that fails ends the
// sequence with false.
//
// Build: an empty list (or an element that is no command) is (3000, 2) with the sequence's full name;
// a member that cannot run inside another command is (3000, 69) with the member's full name; a sequence
// that reaches itself through its members (directly or through other sequences) is (3000, 81) with its
// own and the member's full names; such a sequence never runs (Execute answers false).
#pragma once

#include "experiments/Command.h"

#include <vector>

class ComList : public mvkCommand {
 public:
  ComList();
  bool Build() override;
  bool Verify() override { return Build(); }
  bool Execute(bool interactive) override;
  // Every member can be started (true for an empty list); false for a sequence that reaches itself.
  bool CanExecute() override;
  // Every member can run inside another command; false for a sequence that reaches itself.
  bool CanRunInSequence() override;

  // The members in running order (null for an element that is no command).
  std::vector<mvkCommand*> Members() const;
  // The member through which the sequence reaches itself; null when it does not.
  mvkCommand* FindLoop() const;

 private:
  static bool RunProc(void* self);
  bool busy_ = false;  // a question or a run of this sequence is in progress
};
