#include "shell/CommandLine.h"

#include <string>
#include <vector>

kvstring GetCommandOption(const kvstring& text) {
  if (text.IsEmpty()) return {};
  return text.RightPart('[').RightSplit(']');
}

namespace {

std::vector<std::string> OptionWords(const kvstring& option) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : option.str() + " ") {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

bool SameWord(const std::string& a, const char* b) { return kvstring(a).ToLower() == kvstring(b).ToLower(); }

}  // namespace

bool HasOptionFlag(const kvstring& option, const char* flag) {
  for (const std::string& w : OptionWords(option))
    if (SameWord(w, flag)) return true;
  return false;
}

bool GetOptionSetting(const kvstring& option, const char* name, kvstring* value) {
  for (const std::string& w : OptionWords(option)) {
    const std::size_t eq = w.find('=');
    if (eq != std::string::npos && SameWord(w.substr(0, eq), name)) {
      *value = kvstring(w.substr(eq + 1));
      return true;
    }
  }
  return false;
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
  options.hide = HasOptionFlag(option, "hide");
  if (HasOptionFlag(option, "english")) options.language = CommandLanguage::English;
  else if (HasOptionFlag(option, "russian")) options.language = CommandLanguage::Russian;
  return options;
}

}  // namespace velto
