// A plain word scan of a project's saved text, written without the program's reader: each statement
// "keyword name=definition" uses the declared names that occur as words in its definition, and each
// "keyword host < ( a, b )" attaches a and b to host. The object-tree tests check what the program shows
// against it.
#pragma once

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velto::test {

using NameSet = std::set<std::string>;

struct ScannedProject {
  std::map<std::string, NameSet> uses;      // declared name -> declared names its definition mentions
  std::map<std::string, NameSet> attached;  // host -> names in its "<" lists
};

// Words of a definition: identifiers outside quotes and unit brackets, not a kind or function name (a
// word before "("), not a keyword given a value (a word before a single "=").
inline std::vector<std::string> DefinitionWords(const std::string& s) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      i = s.find('"', i + 1) + 1;
      continue;
    }
    if (c == '[') {
      i = s.find(']', i) + 1;
      continue;
    }
    if (!(std::isalpha(c) || c == '_') || (i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '.'))) {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_')) ++e;
    std::size_t k = e;
    while (k < s.size() && s[k] == ' ') ++k;
    const bool call = k < s.size() && s[k] == '(';
    const bool keyword = k < s.size() && s[k] == '=' && (k + 1 == s.size() || s[k + 1] != '=');
    if (!call && !keyword) words.push_back(s.substr(i, e - i));
    i = e;
  }
  return words;
}

inline ScannedProject Scan(const std::string& text) {
  std::vector<std::string> statements;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!quoted && text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ';' && !quoted) {
      statements.push_back(current);
      current.clear();
    } else {
      current += text[i] == '\n' ? ' ' : text[i];
    }
  }
  std::map<std::string, std::string> definitions;
  std::vector<std::pair<std::string, std::string>> links;
  for (const std::string& st : statements) {
    std::size_t a = st.find_first_not_of(' ');
    if (a == std::string::npos) continue;
    const std::size_t b = st.find(' ', a);
    const std::string keyword = st.substr(a, b - a);
    if (keyword == "set" || b == std::string::npos) continue;
    const std::size_t c = st.find_first_not_of(' ', b);
    std::size_t d = c;
    while (d < st.size() && (std::isalnum(static_cast<unsigned char>(st[d])) || st[d] == '_')) ++d;
    const std::string name = st.substr(c, d - c);
    const std::size_t rest = st.find_first_not_of(' ', d);
    if (rest == std::string::npos) continue;
    if (st[rest] == '=') definitions[name] = st.substr(rest + 1);
    if (st[rest] == '<') links.emplace_back(name, st.substr(rest + 1));
  }
  ScannedProject p;
  for (const auto& [name, def] : definitions) {
    NameSet& used = p.uses[name];
    for (const std::string& w : DefinitionWords(def))
      if (definitions.count(w)) used.insert(w);
  }
  for (const auto& [host, list] : links)
    for (const std::string& w : DefinitionWords(list)) p.attached[host].insert(w);
  return p;
}

// Every declared name that uses `name`, directly or through other declared names.
inline NameSet AllUsersInText(const ScannedProject& p, const std::string& name) {
  NameSet out;
  std::vector<std::string> todo{name};
  while (!todo.empty()) {
    const std::string n = todo.back();
    todo.pop_back();
    for (const auto& [user, used] : p.uses)
      if (used.count(n) && out.insert(user).second) todo.push_back(user);
  }
  out.erase(name);
  return out;
}

}  // namespace velto::test
