// The bulk-data file: element sets and the stress request of the case control, then the grid points
// (GRID), the boundary set (ASET1) and the element cards of the element-type list, up to ENDDATA.
#include "storage/MappedLineReader.h"
#include "elements/flex/FlexBodyData.h"
#include "elements/flex/NastranText.h"
#include "elements/flex/ReaderMessages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

namespace velto::flex {

namespace {

bool PositiveInt(const std::string& text, int& value) {
  std::int32_t v = 0;
  if (!ParseIntField(text, v) || v < 1) return false;
  value = v;
  return true;
}

std::vector<std::string> Tokens(std::string text) {
  std::vector<std::string> out;
  for (std::string t = TakeToken(text); !t.empty(); t = TakeToken(text)) out.push_back(t);
  return out;
}

int CountPoints(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '.')); }

// A field the element reader passes over that still holds a number has to be one: "nan", "inf" or a
// number out of range (or written so that it reads as none) is a damaged card, not a value to pass over.
// Words (an offset code like "GGG", a continuation mark) are left alone.
bool LooksLikeNumber(const std::string& text) {
  const std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) return true;
  std::string word = text.substr(i);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word == "nan" || word == "inf" || word == "infinity";
}

bool ReadsAsNumber(const std::string& text) {
  std::int32_t whole = 0;
  double real = 0.0;
  return ParseIntField(text, whole) || (ParseRealField(text, real) && std::isfinite(real));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Case control

bool FlexBodyData::ReadCaseControl(CardLines& lines, const kvstring& path, bool check) {
  bool ended = false;
  if (ReadCaseControlLines(lines, path, check, ended)) return true;
  // A SET or STRESS request that cannot be read is named with its line, as the file's end is.
  if (!ended) ReaderMessage(33, path, lines.LineCount());
  return false;
}

bool FlexBodyData::ReadCaseControlLines(CardLines& lines, const kvstring& path, bool check, bool& ended) {
  std::string line;
  for (;;) {
    if (!lines.Next(line)) {
      ReaderMessage(30, path, lines.LineCount());
      ended = true;
      return false;
    }
    const std::string text = Trimmed(line);
    if (text.empty()) continue;
    if (text == "BEGIN BULK") return true;
    std::string rest = text;
    const std::string word = TakeToken(rest);
    if (word == "SET") {
      const std::size_t eq = rest.find('=');
      if (eq == std::string::npos) return false;
      int id = 0;
      if (!PositiveInt(Trimmed(rest.substr(0, eq)), id)) return false;
      if (check) {
        for (const ElementSet& s : elementSets) {
          if (s.id == id) return false;
        }
      }
      elementSets.push_back(ElementSet());
      ElementSet& set = elementSets.back();
      set.id = id;
      std::string list = rest.substr(eq + 1);
      for (;;) {
        const std::size_t comma = list.find(',');
        const std::string item = Trimmed(comma == std::string::npos ? list : list.substr(0, comma));
        if (item.empty()) {
          if (!lines.Next(list)) return false;
          continue;
        }
        const std::vector<std::string> t = Tokens(item);
        const auto has = [&](int e) {
          return std::find(set.elementIds.begin(), set.elementIds.end(), e) != set.elementIds.end();
        };
        if (t.size() == 1) {
          int e = 0;
          if (!PositiveInt(t[0], e)) return false;
          if (check && has(e)) return false;
          set.elementIds.push_back(e);
        } else if (t.size() == 3 && t[1] == "THRU") {
          int a = 0, b = 0;
          if (!PositiveInt(t[0], a) || !PositiveInt(t[2], b) || b < a) return false;
          if (check) {
            for (int e : set.elementIds) {
              if (e >= a && e <= b) return false;
            }
          }
          for (int e = a; e <= b; ++e) set.elementIds.push_back(e);
        } else {
          return false;
        }
        if (comma == std::string::npos) break;
        list = list.substr(comma + 1);
      }
    } else if (text.size() >= 6 && text.compare(0, 6, "STRESS") == 0) {
      stressRequested = true;
      std::size_t i = 6;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i >= text.size() || text[i] != '(') return false;
      const std::size_t close = text.find(')', i);
      if (close == std::string::npos) return false;
      i = close + 1;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i >= text.size() || text[i] != '=') return false;
      const std::vector<std::string> t = Tokens(text.substr(i + 1));
      if (t.size() != 1) return false;
      if (t[0] == "ALL") {
        stressSetId = -1;
      } else if (!PositiveInt(t[0], stressSetId)) {
        return false;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// GRID

bool FlexBodyData::ReadGrid(Card& card, CardLines& lines, const kvstring& path, bool check) {
  const auto fail = [&](int number, std::initializer_list<MessageArg> more = {}) {
    ReaderMessage(number, path, lines.LineCount(), more);
    return false;
  };
  if (!card.free) {
    if (card.rest.size() <= 32) return fail(35);
    std::string window;
    const int cls = TakeFieldWindow(card.rest.substr(16), 16, window, Delims::kBlank);
    if (cls == 2 || (cls == 1 && CountPoints(window) >= 2)) {
      card.width = 8;
    } else if (cls == 1 && CountPoints(window) == 1) {
      return fail(60, {4, 5, "GRID"});
    } else {
      card.width = 16;
      if (card.rest.size() <= 48) return fail(35);
    }
  }
  std::string text;
  bool comma = false;
  FlexNode node;

  // ID
  int f = card.field;
  if (card.NextField(text, &comma) != 1) return fail(36, {f, "GRID"});
  if (!PositiveInt(text, node.id)) return fail(39, {f, "GRID"});
  if (card.free && !comma) return fail(35);

  // CP, and later CD: blank or 0.
  const auto frame = [&](int field, const std::string& t, int cls) -> bool {
    if (cls == 2) return fail(36, {field, "GRID"});
    if (cls == 1) {
      std::int32_t v = 0;
      if (!ParseIntField(t, v)) return fail(44, {field, "GRID"});
      if (v != 0) return fail(45);
    }
    return true;
  };
  f = card.field;
  if (!frame(f, text, card.NextField(text, &comma))) return false;
  if (card.free && !comma) return fail(35);

  double x[3] = {0, 0, 0};
  for (int k = 0; k < 2; ++k) {
    f = card.field;
    if (card.NextField(text, &comma) != 1) return fail(36, {f, "GRID"});
    if (!ParseRealField(text, x[k])) return fail(46, {f, "GRID"});
    if (card.free && !comma) return fail(35);
  }

  // X3: on the continuation line with large fixed fields.
  if (!card.free && card.width == 16) {
    int kind = 0;
    bool eof = false;
    const int r = card.ReadContinuation(lines, text, kind, eof);
    if (r == -1) return fail(40);
    if (r != 0) return fail(37, {6, "GRID"});
    if (kind != 1) return fail(36, {6, "GRID"});
  } else if (!card.free && card.rest.empty()) {
    text.clear();
  } else if (card.NextField(text, &comma) != 1) {
    return fail(36, {6, "GRID"});
  }
  if (!ParseRealField(text, x[2])) return fail(46, {6, "GRID"});

  // CD, when text follows.
  std::size_t pos = 0;
  if ((card.free ? comma : true) && !IsBlankFrom(card.rest, pos, card.free ? Delims::kBlankTab : Delims::kBlank)) {
    const int field = card.field;
    const int cls = card.NextField(text, &comma);
    if (!frame(field, text, cls)) return false;
  }

  node.position = vector3(x[0], x[1], x[2]);
  if (!nodes.InsertNode(node, check)) return fail(48, {node.id});
  return true;
}

// ---------------------------------------------------------------------------------------------------
// ASET1

bool FlexBodyData::ReadAset(Card& card, CardLines& lines, const kvstring& path, bool check, std::vector<int>& ids,
                            int& largest) {
  const auto fail = [&](int number, std::initializer_list<MessageArg> more = {}) {
    ReaderMessage(number, path, lines.LineCount(), more);
    return false;
  };
  std::string text;
  bool comma = false;
  if (card.free) {
    if (card.NextField(text, &comma) != 1) return fail(36, {2, "ASET1"});
    if (!comma) return fail(35);
  } else {
    if (card.rest.size() <= 8) return fail(35);
    std::string window;
    const int cls = TakeFieldWindow(card.rest, 16, window, Delims::kBlank);
    if (cls == 0) return fail(37, {2, "ASET1"});
    if (cls == 1) {
      if (card.rest.size() <= 16) return fail(35);
      card.width = 16;
    } else {
      card.width = 8;
    }
    if (card.NextField(text) != 1) return fail(36, {2, "ASET1"});
  }
  if (text != "123456") return fail(38, {2, "123456"});

  const auto add = [&](int id) -> bool {
    if (check) {
      if (id <= largest) {
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) return fail(43, {id});
      }
      largest = std::max(largest, id);
    }
    ids.push_back(id);
    return true;
  };

  int f = card.field;
  if (card.NextField(text, &comma) != 1) return fail(36, {f, "ASET1"});
  int previous = 0;
  if (!PositiveInt(text, previous)) return fail(39, {f, "ASET1"});
  if (!add(previous)) return false;
  bool single = true;  // the last item was a single identifier

  // The next field: 1 a token in text, 0 the card has ended, -1 failed (message queued).
  const auto next = [&](bool thruEnd) -> int {
    f = card.field;
    if (card.free) {
      if (card.lineEnded) return 0;
      const int cls = card.NextField(text, &comma);
      if (cls == 2) return fail(36, {f, "ASET1"}), -1;
      return cls == 0 ? 2 : 1;
    }
    if (card.IsContinuationField(f)) {
      int kind = 0;
      bool eof = false;
      const int r = card.ReadContinuation(lines, text, kind, eof);
      if (r == -1) return fail(40), -1;
      if (r != 0) return thruEnd ? (fail(37, {f, "ASET1"}), -1) : 0;
      if (kind != 1) return fail(36, {f, "ASET1"}), -1;
      return 1;
    }
    if (card.rest.empty()) return thruEnd ? (fail(37, {f, "ASET1"}), -1) : 0;
    const int cls = card.NextField(text);
    if (cls == 2) return fail(36, {f, "ASET1"}), -1;
    return cls == 0 ? 2 : 1;
  };

  for (;;) {
    const int r = next(false);
    if (r < 0) return false;
    if (r == 0) break;
    if (r == 2) continue;  // a blank field
    std::int32_t v = 0;
    if (ParseIntField(text, v)) {
      if (v < 1) return fail(39, {f, "ASET1"});
      if (!add(v)) return false;
      previous = v;
      single = true;
      continue;
    }
    if (text != "THRU" || !single) return fail(41, {f, "ASET1"});
    const int r2 = next(true);
    if (r2 < 0) return false;
    if (r2 != 1 || !ParseIntField(text, v)) return fail(39, {f, "ASET1"});
    if (v <= previous) return fail(42);
    if (check) {
      for (int id : ids) {
        if (id > previous && id <= v) return fail(43, {id});
      }
    }
    for (int id = previous + 1; id <= v; ++id) ids.push_back(id);
    if (check) largest = std::max(largest, v);
    previous = v;
    single = false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Element cards

bool FlexBodyData::ReadElement(Card& card, CardLines& lines, const kvstring& path, bool check, const ElementType& T) {
  const std::string name = T.name;
  const auto fail = [&](int number, std::initializer_list<MessageArg> more = {}) {
    ReaderMessage(number, path, lines.LineCount(), more);
    return false;
  };
  elements.push_back(FlexElement());
  FlexElement& element = elements.back();
  element.type = &T;

  struct Group {
    int first, count, required;
    bool open;
  };
  std::vector<Group> groups;
  if (T.HasLeadGroup()) groups.push_back({T.leadNodeField, T.leadNodeCount, T.leadNodeCount, false});
  groups.push_back({T.firstNodeField, T.nodeCount, T.requiredNodes, T.nodeCountOpen});
  const int S1 = groups.front().first;
  const int R = T.requiredNodes;

  std::string text;
  bool comma = false;
  if (card.free) {
    if (card.NextField(text, &comma) != 1) return fail(36, {2, name});
    if (!comma) return fail(35);
  } else {
    if (card.rest.size() <= 8) return fail(35);
    std::string window;
    const int cls = TakeFieldWindow(card.rest, 16, window, Delims::kBlank);
    if (cls == 0) return fail(37, {2, name});
    const int size = static_cast<int>(card.rest.size());
    if (cls == 1) {
      card.width = 16;
      const int need = S1 <= 5 ? std::min(16 * (S1 + R - 3), 48) : 16;
      if (size <= need) return fail(35);
    } else {
      card.width = 8;
      if (S1 <= 9 && size <= std::min(8 * (S1 + R) - 24, 48)) return fail(35);
    }
    if (card.NextField(text) != 1) return fail(36, {2, name});
  }
  if (!PositiveInt(text, element.id)) return fail(49, {2, name});
  if (check) {
    for (std::size_t k = 0; k + 1 < elements.size(); ++k) {
      if (elements[k].id == element.id) return fail(50, {element.id});
    }
  }

  bool cardEnded = false;
  for (const Group& g : groups) {
    if (cardEnded) {
      if (g.required > 0) return fail(51, {name});
      for (int k = 0; !g.open && k < g.count; ++k) element.nodeIds.push_back(0);
      continue;
    }
    // Skip to the group's first field.
    while (card.field < g.first) {
      const int f = card.field;
      int cls = 0;
      if (card.free) {
        if (card.lineEnded) return fail(35);
        cls = card.NextField(text, &comma);
        if (cls == 2) return fail(36, {f, name});
        if (!comma) return fail(35);
      } else if (card.IsContinuationField(f)) {
        int kind = 0;
        bool eof = false;
        const int r = card.ReadContinuation(lines, text, kind, eof);
        if (r == -1) return fail(40);
        if (r == -2 || r == -3) return fail(51, {name});
        if (r == 0 && kind == 2) return fail(36, {f, name});
        cls = r == 0 ? kind : 0;
      } else if (card.rest.empty()) {
        if (card.LineIndexOf(g.first) == card.LineIndexOf(f)) return fail(35);
        const int step = card.width == 8 ? 8 : 4;
        card.field = 2 + ((f - 2) / step + 1) * step;
      } else {
        cls = card.NextField(text);
        if (cls == 2) return fail(36, {f, name});
      }
      // The fields in front of the nodes (a property or a component number) hold whole numbers.
      std::int32_t whole = 0;
      if (cls == 1 && !ParseIntField(text, whole)) return fail(44, {f, name});
    }
    // The nodes.
    int taken = 0;
    const auto absentRest = [&]() {
      for (; !g.open && taken < g.count; ++taken) element.nodeIds.push_back(0);
    };
    while (g.open || taken < g.count) {
      const int f = card.field;
      int cls = 0;
      if (card.free) {
        if (card.lineEnded) {
          if (taken < g.required) return fail(35);
          absentRest();
          cardEnded = true;
          break;
        }
        cls = card.NextField(text, &comma);
        if (cls == 2) return fail(36, {f, name});
      } else if (card.IsContinuationField(f)) {
        int kind = 0;
        bool eof = false;
        const int r = card.ReadContinuation(lines, text, kind, eof);
        if (r == -1) return fail(40);
        if (r == -2 || r == -3) {
          if (taken < g.required) return fail(51, {name});
          absentRest();
          cardEnded = true;
          break;
        }
        if (r == 1) {
          if (taken < g.required) return fail(51, {name});
          if (g.open) {
            cardEnded = true;
            break;
          }
          element.nodeIds.push_back(0);
          ++taken;
          continue;
        }
        cls = kind;
        if (cls == 2) return fail(36, {f, name});
      } else if (card.rest.empty()) {
        if (taken < g.required) return fail(51, {name});
        if (g.open) {
          cardEnded = true;
          break;
        }
        const int last = g.first + g.count - 1;
        if (card.LineIndexOf(last) == card.LineIndexOf(f)) {
          absentRest();
          cardEnded = true;
          break;
        }
        const int step = card.width == 8 ? 8 : 4;
        const int nextLine = 2 + ((f - 2) / step + 1) * step;
        for (; card.field < nextLine && taken < g.count; ++card.field, ++taken) element.nodeIds.push_back(0);
        card.field = nextLine;
        continue;
      } else {
        cls = card.NextField(text);
        if (cls == 2) return fail(36, {f, name});
      }
      int id = 0;
      if (cls == 1) {
        std::int32_t v = 0;
        if (!ParseIntField(text, v)) {
          if (g.open) break;
          // A node field that holds no whole number: told with the file, the line and the field.
          elements.pop_back();
          ReaderMessage(49, path, lines.LineCount(), {f, name});
          return false;
        }
        if (v < 1) return fail(49, {f, name});
        id = v;
        if (check) {
          for (int other : element.nodeIds) {
            if (other == id) return fail(52, {id});
          }
        }
      } else if (taken < g.required) {
        return fail(51, {name});
      }
      element.nodeIds.push_back(id);
      ++taken;
      if (card.free && card.lineEnded && (g.open || taken < g.count)) {
        if (taken < g.required) return fail(35);
        absentRest();
        cardEnded = true;
        break;
      }
    }
  }
  // The fields behind the nodes on the line where they end (orientation, offsets, mass) are not read,
  // but a number there must read as one.
  while (!cardEnded) {
    const int f = card.field;
    int cls = 0;
    if (card.free) {
      if (card.lineEnded) break;
      cls = card.NextField(text, &comma);
    } else {
      if (card.rest.empty() || card.IsContinuationField(f)) break;
      cls = card.NextField(text);
    }
    if (cls == 1 && LooksLikeNumber(text) && !ReadsAsNumber(text)) return fail(47, {f, name, text});
    if (card.free && !comma) break;
  }
  ++elementCount;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Finishing

bool FlexBodyData::FinishBulk(const kvstring& path, int line, bool check, const std::vector<int>& asetIds) {
  const auto fail = [&](int number, std::initializer_list<MessageArg> more = {}) {
    ReaderMessage(number, path, line, more);
    return false;
  };
  nodes.Renumber();
  if (nodes.Count() == 0) return fail(54);
  if (asetIds.empty()) return fail(55);
  if (static_cast<int>(asetIds.size()) > nodes.Count()) return fail(56);
  if (elementCount < 1) return fail(57);
  const int n = static_cast<int>(asetIds.size());
  nodes.TakeAsetNodes(n);
  if (check) {
    std::vector<int> sorted = asetIds;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) {
      if (sorted[k] != nodes.NodeAt(nodes.Count() - n + k).id) return fail(59, {sorted[k]});
    }
  }
  std::unordered_map<int, int> byId;
  if (!nodes.IsDense()) {
    for (int i = 0; i < nodes.Count(); ++i) byId.emplace(nodes.NodeAt(i).id, i);
  }
  const int firstId = nodes.NodeAt(0).id;
  const int lastId = nodes.NodeAt(nodes.Count() - 1).id;
  for (std::size_t e = 0; e < elements.size(); ++e) {
    FlexElement& element = elements[e];
    element.nodeIndices.clear();
    for (int id : element.nodeIds) {
      int index = -1;
      if (id != 0) {
        if (id < firstId || id > lastId) return fail(58, {id, element.id});
        if (nodes.IsDense()) {
          index = id - firstId;
        } else {
          const auto it = byId.find(id);
          if (it == byId.end()) return fail(58, {id, element.id});
          index = it->second;
        }
        std::vector<int>& uses = nodes.NodeAt(index).elements;
        if (uses.empty() || uses.back() != static_cast<int>(e)) uses.push_back(static_cast<int>(e));
      }
      element.nodeIndices.push_back(index);
    }
  }
  for (const FlexElement& element : elements) {
    if (!element.type->HasLeadGroup() || element.nodeIndices.empty()) continue;
    const int master = element.nodeIndices[0];
    for (std::size_t k = element.type->leadNodeCount; k < element.nodeIndices.size(); ++k) {
      const int j = element.nodeIndices[k];
      if (j >= 0 && j != master && master >= 0) nodes.MakeDependent(j, master);
    }
  }
  for (int i = 0; i < nodes.Count(); ++i) {
    if (nodes.NodeAt(i).elements.empty()) return fail(61, {nodes.NodeAt(i).id});
  }
  nodes.BuildIndependentList();
  for (ElementSet& set : elementSets) {
    set.elementIndices.clear();
    for (int id : set.elementIds) {
      const auto it = std::find_if(elements.begin(), elements.end(), [id](const FlexElement& x) { return x.id == id; });
      if (it == elements.end()) return false;
      set.elementIndices.push_back(static_cast<int>(it - elements.begin()));
    }
  }
  if (stressRequested && stressSetId != -1) {
    const auto it = std::find_if(elementSets.begin(), elementSets.end(),
                                 [this](const ElementSet& s) { return s.id == stressSetId; });
    if (it == elementSets.end()) return false;
    stressSet = std::make_unique<ElementSet>(*it);
  }
  return true;
}

bool FlexBodyData::ReadBulkData(const kvstring& path, bool checkBulk) {
  MappedLineReader reader(path);
  if (reader.IsFailed()) {
    OpenFailedMessage(path);
    return false;
  }
  CardLines lines(reader, false);
  if (!ReadCaseControl(lines, path, checkBulk)) return false;

  lines.SetStripComments(true);
  CardLines& bulk = lines;
  nodes.Clear();
  elements.clear();
  elements.reserve(64);
  elementCount = 0;
  std::vector<int> asetIds;
  int largest = 0;
  bool asetSeen = false;
  std::string line;
  // Element records refer to their types by address: the list does not change while reading.
  for (;;) {
    if (!bulk.Next(line)) {
      ReaderMessage(31, path, lines.LineCount());
      return false;
    }
    std::size_t first = 0;
    if (IsBlankFrom(line, first)) continue;
    if (line.compare(first, 7, "ENDDATA") == 0) break;
    Card card;
    bool firstIsComma = false;
    if (!card.Start(line, firstIsComma)) {
      if (firstIsComma) {
        ReaderMessage(32, path, lines.LineCount());
        return false;
      }
      continue;
    }
    bool ok = true;
    if (card.name == "ASET1") {
      if (asetSeen) {
        ReaderMessage(34, path, lines.LineCount());
        return false;
      }
      asetSeen = true;
      ok = ReadAset(card, bulk, path, checkBulk, asetIds, largest);
    } else if (card.name == "GRID") {
      ok = ReadGrid(card, bulk, path, checkBulk);
    } else if (const ElementType* type = FindElementType(elemTypes, card.name)) {
      ok = ReadElement(card, bulk, path, checkBulk, *type);
    }
    if (!ok) return false;
  }
  return FinishBulk(path, lines.LineCount(), checkBulk, asetIds);
}

}  // namespace velto::flex
