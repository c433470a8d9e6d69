// Messages of the NASTRAN readers: group 3300, the file name and the line number first, then up to three
// further arguments (whole numbers, reals or texts).
#pragma once

#include "kvcore/kvstring.h"

#include <initializer_list>
#include <string>

namespace velto::flex {

struct MessageArg {
  int kind;  // InfoDesk argument kind: 0 text, 1 int, 2 double
  int i = 0;
  double d = 0.0;
  kvstring s;

  MessageArg(int v) : kind(1), i(v) {}
  MessageArg(double v) : kind(2), d(v) {}
  MessageArg(const char* v) : kind(0), s(v) {}
  MessageArg(const std::string& v) : kind(0), s(v.c_str()) {}
};

// (3300, number) with the file, the line and the further arguments.
void ReaderMessage(int number, const kvstring& file, int line, std::initializer_list<MessageArg> more = {});
// (3300, 100): the file cannot be opened.
void OpenFailedMessage(const kvstring& file);

}  // namespace velto::flex
