#include "elements/flex/ElementTypes.h"

#include "storage/MappedLineReader.h"
#include "kvcore/kvstring.h"
#include "elements/flex/NastranText.h"
#include "desk/InfoDesk.h"

namespace velto::flex {

namespace {

bool IsNumber(const std::string& s, int& v) {
  std::int16_t x = 0;
  if (!ParseShortField(s, x)) return false;
  v = x;
  return true;
}

// Reads the lines of one entry: no comments, no blank lines skipped.
class EntryReader {
 public:
  EntryReader(MappedLineReader& r, const kvstring& path) : reader_(r), path_(path) {}

  bool Line(std::string& line) {
    if (!reader_.ReadLine(line)) return false;
    ++count_;
    return true;
  }
  void Message(int number) {
    int line = count_;
    GetInfoDesk()->AddMessage(3300, number, InfoDesk::kText, &path_, InfoDesk::kInt, &line);
  }
  void Message(int number, int arg) {
    int line = count_;
    GetInfoDesk()->AddMessage(3300, number, InfoDesk::kText, &path_, InfoDesk::kInt, &line, InfoDesk::kInt, &arg);
  }
  void Message(int number, const std::string& arg) {
    int line = count_;
    kvstring text = kvstring::FromUtf8(arg);
    GetInfoDesk()->AddMessage(3300, number, InfoDesk::kText, &path_, InfoDesk::kInt, &line, InfoDesk::kText, &text);
  }
  // The next line of an entry; message 14 at the end of the file.
  bool EntryLine(std::string& line) {
    if (Line(line)) return true;
    Message(14);
    return false;
  }

 private:
  MappedLineReader& reader_;
  const kvstring& path_;
  int count_ = 0;
};

bool ReadEntry(EntryReader& in, std::string nameLine, std::vector<ElementType>& types) {
  ElementType t;
  t.name = Trimmed(nameLine);
  for (char c : t.name) {
    if (c == ' ' || c == '\t') {
      in.Message(12);
      return false;
    }
  }
  if (FindElementType(types, t.name)) {
    in.Message(13, t.name);
    return false;
  }

  // A [B]
  std::string line;
  if (!in.EntryLine(line)) return false;
  int a = 0;
  if (!IsNumber(TakeToken(line), a)) return in.Message(15), false;
  if (a < 3) return in.Message(16), false;
  t.firstNodeField = static_cast<std::uint16_t>(a);
  if (!Trimmed(line).empty()) {
    int b = 0;
    if (!IsSingleTokenFrom(line) || !IsNumber(Trimmed(line), b) || b < 3 || b >= a) return false;
    t.leadNodeField = static_cast<std::uint16_t>(b);
  }

  // C [D [E]]
  if (!in.EntryLine(line)) return false;
  const std::string c = TakeToken(line);
  int cn = 0;
  if (c == "n") {
    t.nodeCountOpen = true;
  } else {
    if (!IsNumber(c, cn)) return in.Message(17), false;
    if (cn == 0) return in.Message(18), false;
    t.nodeCount = static_cast<std::uint16_t>(cn);
  }
  if (Trimmed(line).empty()) {
    if (t.leadNodeField != 0) return false;
    t.requiredNodes = static_cast<std::uint16_t>(cn);
  } else {
    int d = 0;
    if (!IsNumber(TakeToken(line), d)) return in.Message(19), false;
    if (d == 0) return in.Message(20), false;
    if (!t.nodeCountOpen && d > cn) return in.Message(21), false;
    t.requiredNodes = static_cast<std::uint16_t>(d);
    if (!Trimmed(line).empty()) {
      int e = 0;
      if (!IsSingleTokenFrom(line) || !IsNumber(Trimmed(line), e) || e <= 0 || t.leadNodeField + e > a) return false;
      t.leadNodeCount = static_cast<std::uint16_t>(e);
    }
  }

  // F
  if (!in.EntryLine(line)) return false;
  const std::string f = TakeToken(line);
  int fn = 0;
  if (f == "n") {
    t.facesFromElement = true;
    fn = 1;
  } else {
    if (!IsNumber(f, fn)) return in.Message(22), false;
    if (fn <= 0) return in.Message(23), false;
  }
  if (!Trimmed(line).empty()) return false;
  t.faceCount = static_cast<std::uint16_t>(fn);

  for (int i = 0; i < fn; ++i) {
    if (!in.EntryLine(line)) return false;
    int k = 0;
    if (!IsSingleTokenFrom(line)) return in.Message(24), false;
    if (!IsNumber(Trimmed(line), k)) return in.Message(24), false;
    if (k <= 0) return in.Message(25), false;
    if (!t.nodeCountOpen && k > cn + 1) return in.Message(26), false;
    if (!in.EntryLine(line)) return false;
    ElementFace face;
    for (int j = 0; j < k; ++j) {
      std::string item = TakeToken(line);
      FaceCorner corner;
      if (item == "n") {
        corner.absent = true;
      } else {
        if (!item.empty() && item[0] == '%') {
          corner.marked = true;
          item.erase(0, 1);
        }
        if (!IsNumber(item, corner.node)) return in.Message(27), false;
        if (corner.node < 1) return in.Message(28), false;
        const bool closingRepeat = j == k - 1 && !face.corners.empty() && !face.corners[0].absent &&
                                   face.corners[0].node == corner.node;
        if (!closingRepeat) {
          for (const FaceCorner& earlier : face.corners) {
            if (!earlier.absent && earlier.node == corner.node) return in.Message(29, corner.node), false;
          }
        }
      }
      face.corners.push_back(corner);
    }
    if (!Trimmed(line).empty()) return false;
    const auto same = [](const FaceCorner& x, const FaceCorner& y) { return x.absent == y.absent && x.node == y.node; };
    if (!t.nodeCountOpen && k == cn + 1 && !same(face.corners.front(), face.corners.back())) return in.Message(26), false;
    t.faces.push_back(std::move(face));
  }
  for (ElementFace& face : t.faces) {
    if (face.corners.size() > 1 && face.corners.front().absent == face.corners.back().absent &&
        face.corners.front().node == face.corners.back().node) {
      face.closed = 1;
      face.corners.pop_back();
    } else {
      face.closed = 2;
    }
  }

  // S [M, masks]
  if (!in.EntryLine(line)) return false;
  int s = 0;
  if (!IsSingleTokenFrom(line) || !IsNumber(Trimmed(line), s) || s < 0) return false;
  t.stressComponents = static_cast<std::uint16_t>(s);
  if (s != 0) {
    std::string countLine, maskLine;
    if (!in.Line(countLine) || !in.Line(maskLine)) return false;
    int m = 0;
    if (!IsSingleTokenFrom(countLine) || !IsNumber(Trimmed(countLine), m) || m < 1) return false;
    std::vector<std::string> items;
    for (std::string item = TakeToken(maskLine); !item.empty(); item = TakeToken(maskLine)) items.push_back(item);
    if (items.size() != 1 && items.size() != static_cast<std::size_t>(m)) return false;
    if (items.size() == 1 && m > 1 && items[0][0] == '%') return false;
    int digitSum = 0;
    for (int i = 0; i < m; ++i) {
      std::string item = items[items.size() == 1 ? 0 : i];
      StressMask mask;
      if (item[0] == '%') {
        mask.marked = true;
        item.erase(0, 1);
      }
      if (!ParseDigitString(item, mask.digits)) return false;
      const int cls = ClassifyStressMask(mask.digits);
      if (cls < 0) return false;
      mask.dimension = mask.marked ? 3 : cls;
      std::optional<StressTenzorMask> made =
          mask.marked ? MakeMarkedStressMask(mask.digits) : MakeStressMask(mask.dimension, mask.digits);
      if (!made) return false;
      mask.tensorMask = *made;
      digitSum += static_cast<int>(mask.digits.size());
      t.stressMasks.push_back(std::move(mask));
    }
    if (digitSum != s) return false;
  }
  types.push_back(std::move(t));
  return true;
}

}  // namespace

bool ParseDigitString(const std::string& text, std::vector<int>& digits) {
  digits.clear();
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    digits.push_back(c - '0');
  }
  return true;
}

int ClassifyStressMask(const std::vector<int>& digits) {
  if (digits.empty()) return -1;
  bool allOnes = digits.size() <= 4;
  for (int d : digits) allOnes = allOnes && d == 1;
  if (allOnes) return 1;
  if (digits == std::vector<int>{1, 2, 4}) return 2;
  // Three dimensions: up to six distinct components 1..6.
  if (digits.size() > 6) return -1;
  bool seen[7] = {};
  for (int d : digits) {
    if (d < 1 || d > 6 || seen[d]) return -1;
    seen[d] = true;
  }
  return 3;
}

bool ReadElementTypes(const kvstring& path, std::vector<ElementType>& types) {
  types.clear();
  types.reserve(20);
  MappedLineReader reader(path);
  if (reader.IsFailed()) {
    GetInfoDesk()->AddMessage(3300, 100, InfoDesk::kText, &path);
    return false;
  }
  EntryReader in(reader, path);
  std::string line;
  while (in.Line(line)) {
    const std::size_t comment = line.find("//");
    const std::string text = Trimmed(comment == std::string::npos ? line : line.substr(0, comment));
    if (text.empty()) continue;
    if (!ReadEntry(in, text, types)) return false;
  }
  return true;
}

const ElementType* FindElementType(const std::vector<ElementType>& types, const std::string& name) {
  for (const ElementType& t : types) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace velto::flex
