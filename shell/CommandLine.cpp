#include "shell/CommandLine.h"

#include <string>

kvstring GetCommandOption(const kvstring& text) {
  if (text.IsEmpty()) return {};
  return text.RightPart('[').RightSplit(']');
}

kvstring GetCommandFile(const kvstring& text) {
  kvstring file = text;
  const int bracket = text.Find('[');  // position + 1, 0 when absent
  if (bracket == 1) {
    file = text.RightPart(']');
  } else if (bracket > 1) {
    file = text.RightSplit('[');
  }
  if (!file.IsEmpty()) {
    while (file[0] == ' ') file = file.Mid(1);
    while (file.Find('@')) file = file.RightSplit('@');
  }
  return file;
}

kvstring GetCommandObject(const kvstring& text) {
  if (text.IsEmpty()) return {};
  return text.RightPart('@');
}

kvstring GetFileExtension(const kvstring& name, bool lowerCase) {
  kvstring ext = name.Find('.') ? name.LastPart('.') : name;
  return lowerCase ? ext.ToLower() : ext;
}

namespace velto {

kvstring MakeCommandLine(int argc, const char* const* argv) {
  kvstring line;
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (i > 1) line += ' ';
    // Arguments arrive as UTF-8 bytes (file names); the program's text is code page 1251.
    line += kvstring::FromUtf8(argv[i]);
  }
  return line;
}

kvstring KeepQuotedPart(const kvstring& line) {
  if (line.IsEmpty() || !line.Find('"')) return line;
  return line.RightPart('"').LeftPart('"');
}

CommandObject SplitCommandObject(const kvstring& objectPart) {
  CommandObject o;
  if (objectPart.Find('@')) {
    o.flag = objectPart.RightPart('@');
    o.name = objectPart.RightSplit('@');
  } else {
    o.name = objectPart;
  }
  return o;
}

CommandOptions ParseCommandOption(const kvstring& option) {
  CommandOptions options;
  const std::string text = option.ToLower().c_str();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of(" ,\t", pos);
    const std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (word == "hide") options.hide = true;
    else if (word == "english") options.language = CommandLanguage::English;
    else if (word == "russian") options.language = CommandLanguage::Russian;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return options;
}

}  // namespace velto
